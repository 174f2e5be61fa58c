#include "library/GxPresetManager.h"

#include "library/GxPackTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A preset root without its sample references, for comparing what an import wrote with what was exported. */
juce::String withoutSamples (const juce::File& presetFile)
{
    auto root = juce::parseXML (presetFile);
    if (root == nullptr)
        return "unreadable";

    for (int t = 0; t < 8; ++t)
        root->removeAttribute ("s" + juce::String (t));

    return root->toString();
}

/** Builds an archive by hand: entries from text, in order. */
juce::File writeArchive (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 0, name,
                          juce::Time::getCurrentTime());

    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (builder.writeToStream (out, nullptr));
    return file;
}

juce::String importDescriptor (const juce::String& name, const juce::String& children = "<Presets/><Samples/>")
{
    return "<Quellafonic.Trommix3_Pack v=\"1\" name=\"" + name + "\">" + children + "</Quellafonic.Trommix3_Pack>";
}
} // namespace

/** An archive exported from a library with two presets and two samples, then a fresh home to import it into. */
class GxPackImportTest : public GxPackTest
{
protected:
    void SetUp() override
    {
        build();
        kickSize = writeSample ("Kits/kick.wav", 1000).getSize();
        snareSize = writeSample ("snare.wav", 2000).getSize();
        savePresetWithSamples ("UGroove", { { 0, "Kits/kick.wav" }, { 1, "snare.wav" } });
        savePresetWithSamples ("UFill", { { 2, "snare.wav" } });

        const auto index = addPack ("Drums", { "UGroove", "UFill" });
        presets().setPackImage (index, {}, juce::Image (juce::Image::RGB, 400, 100, true), nullptr);
        ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs[0]->image.first.isNotEmpty(); }));
        ASSERT_TRUE (exportPack (index, archive));

        exported["Groove"] = withoutSamples (presets().getPresetFile ("UGroove"));
        exported["Fill"] = withoutSamples (presets().getPresetFile ("UFill"));

        // A fresh home: nothing of the library or its samples is left.
        engine.reset();
        presetsFolder.deleteRecursively();
        musicFolder.deleteRecursively();
        build();
        recorder.events.clear();
    }

    GxTempFolder outside;
    const juce::File archive = outside / "Drums.tmpack";
    std::map<juce::String, juce::String> exported;
    juce::int64 kickSize = 0, snareSize = 0;
};

TEST_F (GxPackImportTest, AnExportedPackComesBackWithItsPresetsSamplesAndPicture)
{
    importPack (archive);

    EXPECT_EQ (jobsStarted, 1);
    EXPECT_EQ (jobsFinished, 1);
    EXPECT_TRUE (popupTypes().empty());
    EXPECT_DOUBLE_EQ (presets().progress.load(), 1.0);

    ASSERT_EQ (presets().packs.size(), 1u);
    const auto& pack = *presets().packs[0];
    EXPECT_EQ (pack.name, "Drums");
    EXPECT_EQ (pack.author, "Author of Drums");
    EXPECT_EQ (pack.description, "About Drums");
    EXPECT_EQ (pack.image.first, "img");
    EXPECT_EQ (pack.image.second.getBounds(), juce::Rectangle<int> (0, 0, 200, 50));
    EXPECT_TRUE (presets().imageCacheFolder.getChildFile ("img.png").existsAsFile());
    EXPECT_EQ (std::vector<juce::String> (pack.presets.begin(), pack.presets.end()),
               (std::vector<juce::String> { "UFill", "UGroove" }));

    EXPECT_EQ (presets().browserPackIndex, 0);
    EXPECT_EQ (presets().browserFolder, GxPresetManager::FolderId::pack);
    EXPECT_TRUE (presets().userPresets.count ("UGroove") > 0 && presets().userPresets.count ("UFill") > 0);
    EXPECT_TRUE (recorder.events.contains ("packs"));

    // The same presets, now pointing at the unpacked samples by absolute path.
    const auto folder = importedSamples.getChildFile ("Drums");
    for (const auto& [name, content] : exported)
        EXPECT_EQ (withoutSamples (presets().getPresetFile ("U" + name)), content) << name;

    const auto groove = readFile (presets().getPresetFile ("UGroove"));
    EXPECT_EQ (groove->getStringAttribute ("s0"), folder.getChildFile ("kick.wav").getFullPathName());
    EXPECT_EQ (groove->getStringAttribute ("s1"), folder.getChildFile ("snare.wav").getFullPathName());
    EXPECT_EQ (groove->getStringAttribute ("s2"), "");
    EXPECT_EQ (readFile (presets().getPresetFile ("UFill"))->getStringAttribute ("s2"),
               folder.getChildFile ("snare.wav").getFullPathName());
    EXPECT_EQ (folder.getChildFile ("snare.wav").getSize(), snareSize);

    // The index keeps the pack.
    presets().updateContent();
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->presets.size(), 2u);
}

TEST_F (GxPackImportTest, ASecondImportOfThePackIsRefusedAndChangesNothing)
{
    importPack (archive);
    presets().updateContent();
    const auto before = listAll (juce::File ("~"));

    importPack (archive);
    presets().updateContent();

    EXPECT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackNameExists }));
    const auto& message = manager().getPopupController().getPopup (0)->getMessageText();
    EXPECT_TRUE (message.endsWith ("\nDrums")) << message;
    EXPECT_EQ (jobsFinished, 2);
    EXPECT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (listAll (juce::File ("~")), before);
}

TEST_F (GxPackImportTest, NamesInUseAreMadeUniqueAndUserPresetsAreReplacedButFactoryPresetsAreNot)
{
    // What a pack of the same name, deleted without its samples, left behind.
    ASSERT_TRUE (gxWriteSilentWav (importedSamples.getChildFile ("Drums/kick.wav"), 5));
    const auto leftBehind = importedSamples.getChildFile ("Drums/kick.wav").loadFileAsString();
    // An older picture of the same name.
    ASSERT_TRUE (presets().imageCacheFolder.getChildFile ("img.png").replaceWithText ("old"));
    // A user preset of the same name, a favourite in quick slot 3 and in another pack; a factory preset "Fill".
    savePresetWithVolume ("UGroove", 0.25f);
    presets().setFavorite ("UGroove", true);
    presets().fastPresets[3] = "UGroove";
    addPack ("Other", { "UGroove" });
    writePresetFile (presets().factoryFolder.getChildFile ("Fill.gxp"), {});
    presets().factoryPresets.insert ("FFill");

    importPack (archive);

    const auto folder = importedSamples.getChildFile ("Drums");
    EXPECT_EQ (folder.getChildFile ("kick.wav").loadFileAsString(), leftBehind);
    EXPECT_EQ (readFile (presets().getPresetFile ("UGroove"))->getStringAttribute ("s0"),
               folder.getChildFile ("kick(2).wav").getFullPathName());
    EXPECT_EQ (presets().imageCacheFolder.getChildFile ("img.png").loadFileAsString(), "old");
    EXPECT_EQ (presets().packs.back()->image.first, "img(2)");

    // The old preset is gone with its references; the factory preset keeps its name.
    EXPECT_EQ (withoutSamples (presets().getPresetFile ("UGroove")), exported["Groove"]);
    EXPECT_EQ (presets().favoritePresets.count ("UGroove"), 0u);
    EXPECT_EQ (presets().fastPresets[3], "");
    EXPECT_TRUE (presets().packs[0]->presets.empty());
    EXPECT_FALSE (presets().getPresetFile ("UFill").exists());
    EXPECT_EQ (
        std::vector<juce::String> (presets().packs.back()->presets.begin(), presets().packs.back()->presets.end()),
        (std::vector<juce::String> { "UGroove" }));
}

TEST_F (GxPackImportTest, AUserPresetIsReplacedOnlyByAPresetThatWasReadWhole)
{
    savePresetWithVolume ("UGroove", 0.25f);
    const auto kept = presets().getPresetFile ("UGroove").loadFileAsString();

    writeArchive (outside / "Broken.tmpack",
                  { { "_presets/p0.gxp", "<NotAPreset/>" },
                    { "_presets/p1.gxp", "<Quellafonic.Trommix3_Preset" },
                    { "pack.gxx", importDescriptor ("Broken", "<Presets><P name=\"Groove\"/><P name=\"Groove\"/>"
                                                              "<P name=\"Groove\"/></Presets>") } });
    importPack (outside / "Broken.tmpack");

    EXPECT_EQ (presets().getPresetFile ("UGroove").loadFileAsString(), kept);
    EXPECT_EQ (presets().userPresets.count ("UGroove"), 1u);
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_TRUE (presets().packs[0]->presets.empty());
}

TEST_F (GxPackImportTest, PresetsWhoseNamesDifferOnlyInLetterCaseAreAllKeptUnderNamesOfTheirOwn)
{
    // A user preset already holds the first number the import would give.
    savePresetWithVolume ("Ucase(2)", 0.25f);
    const auto kept = presets().getPresetFile ("Ucase(2)").loadFileAsString();

    const juce::StringArray names { "Case", "case", "CASE", "Twice", "Twice" };
    std::vector<std::pair<juce::String, juce::String>> entries;
    juce::String list;
    for (int j = 0; j < names.size(); ++j)
    {
        entries.push_back ({ "_presets/p" + juce::String (j) + ".gxp",
                             "<Quellafonic.Trommix3_Preset v=\"2\" marker=\"" + juce::String (j) + "\"/>" });
        list << "<P name=\"" << names[j] << "\"/>";
    }
    entries.push_back ({ "pack.gxx", importDescriptor ("Cases", "<Presets>" + list + "</Presets><Samples/>") });
    writeArchive (outside / "Cases.tmpack", entries);

    importPack (outside / "Cases.tmpack");

    ASSERT_EQ (presets().packs.size(), 1u);
    const auto& pack = *presets().packs[0];
    const std::vector<juce::String> expected { "UCase", "Ucase(3)", "UCASE(4)", "UTwice", "UTwice(2)" };
    ASSERT_EQ (pack.presets.size(), expected.size());

    for (size_t j = 0; j < expected.size(); ++j)
    {
        SCOPED_TRACE (expected[j]);
        EXPECT_EQ (pack.presets.count (expected[j]), 1u);
        const auto file = presets().getPresetFile (expected[j]);
        EXPECT_EQ (file.getFileNameWithoutExtension(), GxPresetManager::getPresetName (expected[j]));
        const auto root = readFile (file);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getIntAttribute ("marker", -1), (int) j);
        EXPECT_EQ (presets().userPresets.count (expected[j]), 1u);
    }

    EXPECT_EQ (presets().getPresetFile ("Ucase(2)").loadFileAsString(), kept);
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPackImportTest, AnArchiveThatIsNoPackIsRefusedAndChangesNothing)
{
    const auto notZip = outside / "text.tmpack";
    ASSERT_TRUE (notZip.replaceWithText ("just text"));

    struct Case
    {
        const char* what;
        juce::File file;
    };

    const std::vector<Case> cases {
        { "no file", outside / "missing.tmpack" },
        { "a folder", outside.getFile() },
        { "not a zip", notZip },
        { "no importDescriptor", writeArchive (outside / "a.tmpack", { { "other.gxx", importDescriptor ("A") } }) },
        { "a importDescriptor that is no XML", writeArchive (outside / "b.tmpack", { { "pack.gxx", "<<<" } }) },
        { "a foreign root", writeArchive (outside / "c.tmpack", { { "pack.gxx", "<Other name=\"C\"/>" } }) },
        { "a importDescriptor in a sub-folder",
          writeArchive (outside / "d.tmpack", { { "x/pack.gxx", importDescriptor ("D") } }) },
        { "an empty pack name", writeArchive (outside / "e.tmpack", { { "pack.gxx", importDescriptor ("") } }) },
    };

    presets().updateContent();
    const auto before = listAll (juce::File ("~"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto popupsBefore = popupTypes().size();

        importPack (c.file);
        presets().updateContent();

        EXPECT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportFailed);
        EXPECT_TRUE (presets().packs.empty());
        EXPECT_EQ (listAll (juce::File ("~")), before);
    }
}

TEST_F (GxPackImportTest, DescriptorsWithMissingPartsStillImport)
{
    writeArchive (outside / "Sparse.tmpack",
                  { { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\" s4=\"kept?\"/>" },
                    { "pack.gxx", "<quellafonic.trommix3_pack name=\"Sparse\"><Presets>"
                                  "<P name=\"One\" s0=\"0\" s1=\"-1\" s2=\"99\" s3=\"x\"/></Presets>"
                                  "<Samples><S/></Samples></quellafonic.trommix3_pack>" } });
    importPack (outside / "Sparse.tmpack");

    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->image.first, "");

    const auto one = readFile (presets().getPresetFile ("UOne"));
    ASSERT_NE (one, nullptr);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (one->getStringAttribute ("s" + juce::String (t)), "") << t;
}

TEST_F (GxPackImportTest, AnImportStoppedByTheLibraryGoingLeavesOnlyWholeFiles)
{
    const auto home = juce::File ("~");
    presets().importPack (juce::URL (archive));

    // Whenever the stop arrives, each file the import made is whole and no temporary file is left.
    for (auto delay : { 0, 2, 20 })
    {
        SCOPED_TRACE (delay);
        juce::Thread::sleep (delay);
        engine.reset();
        gxPumpPosted();

        for (const auto& path : listAll (home))
            EXPECT_FALSE (home.getChildFile (path).getFileName().startsWithChar ('.') && path.contains ("Trommix 3/"))
                << path;

        for (const auto& file : importedSamples.findChildFiles (juce::File::findFiles, true))
            EXPECT_TRUE (file.getSize() == snareSize || file.getSize() == kickSize) << file.getFullPathName();

        presetsFolder.getChildFile ("library.gxx").deleteFile();
        build();
        presets().importPack (juce::URL (archive));
    }

    engine.reset();
}
