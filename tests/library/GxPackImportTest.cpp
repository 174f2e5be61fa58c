#include "library/presets/GxPresetManager.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxDrivePresence.h"
#include "core/GxFileNames.h"
#include "core/GxFileIdentity.h"
#include "core/GxListingExecutor.h"
#include "core/GxOwnedFile.h"
#include "core/GxSafeFile.h"
#include "library/GxHeldFolderLock.h"
#include "library/packs/GxImportStaging.h"
#include "library/GxPackTestSupport.h"
#include "library/packs/GxPlacement.h"
#include "library/GxRemountSupport.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxPoolGate.h"
#include "support/GxSpawnedProcess.h"
#include "support/GxStoreWorkerGate.h"
#include "support/GxSmallFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

/** A pack without picture: numSamples samples "hit<k>.wav" of sampleBytes bytes each and one preset using the
    first. */
juce::File writeArchiveOfSamples (const juce::File& file, const juce::String& name, int numSamples, int sampleBytes)
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    juce::String list;
    for (int k = 0; k < numSamples; ++k)
    {
        entries.push_back ({ "_samples/s" + juce::String (k), juce::String::repeatedString ("x", sampleBytes) });
        list << "<S>hit" << k << ".wav</S>";
    }

    entries.push_back ({ "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" });
    entries.push_back (
        { "pack.gxx", importDescriptor (name, "<Presets><P name=\"" + name + "\" s0=\"0\"/></Presets><Samples>" + list
                                                  + "</Samples>") });
    return writeArchive (file, entries);
}

/** Polls the condition without running the message loop, so that nothing posted to it arrives meanwhile. */
bool waitWithoutMessages (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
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

        freshHome();
    }

    /** Nothing of the library or its samples is left. */
    void freshHome()
    {
        engine.reset();
        EXPECT_TRUE (clearPresetsFolder());
        musicFolder.deleteRecursively();
        build();
        recorder.events.clear();
    }

    /** Every file and folder an import may write to, by the folder's name and the path below it. */
    std::set<juce::String> importedFiles() const
    {
        std::set<juce::String> paths;
        for (const auto& folder : { importedSamples, userFolder, imageCache })
            for (const auto& path : listAll (folder))
                paths.insert (folder.getFileName() + "/" + path);
        return paths;
    }

    /** What the files below the folder hold in all, in bytes. */
    juce::int64 bytesIn (const juce::File& folder) const
    {
        juce::int64 total = 0;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            total += file.getSize();
        return total;
    }

    /** Starts an import and holds the pool once its unpacking is queued, before anything is unpacked; null when
        it never got that far. */
    std::unique_ptr<GxPoolGate> startImportHeld (const juce::File& file)
    {
        presets().onJobStarted = [this] { ++jobsStarted; };
        presets().onJobFinished = [this] { ++jobsFinished; };
        presets().importPack (juce::URL (file));

        // The descriptor is read before the gate's jobs run; its unpacking then waits behind them.
        auto gate = std::make_unique<GxPoolGate>();
        if (! gate->waitUntilHeld()
            || ! gxPumpUntil ([&] { return manager().threadPool->getNamesOfAllJobs (false).contains ("import-pack"); },
                              20000))
            return nullptr;

        return gate;
    }

    /** Imports the pack, the drive unplugged as its eleventh sample moves into place. */
    void importUnpluggingAtTheEleventhSample (const juce::File& pack, GxUnpluggableFolder& drive)
    {
        int moves = 0;
        GxPlacement::setMoveForTesting (
            [&] (const juce::File& from, const juce::File& to)
            {
                if (to.isAChildOf (importedSamples) && ++moves == 11)
                {
                    EXPECT_TRUE (drive.unplug());
                }
                return GxSafeFile::moveWithoutReplacing (from, to);
            });
        importPack (pack);
        GxPlacement::setMoveForTesting (nullptr);
    }

    /** Finishes the take-backs that tests before this one left noted in the process: a start removed what they
        recorded, and the library's own reads of its drives finish them at any moment, so that counting from them
        would race. */
    static void settlePendingTakeBacks()
    {
        GxListingExecutor listings;
        GxImportStaging::finishPendingTakeBacks (listings);
        EXPECT_TRUE (gxPumpUntil ([] { return GxImportStaging::numPendingTakeBacks() == 0; }));
    }

    /** Leaves what an import of the pack stopped with both its samples in place leaves, and settles the take-backs
        earlier tests left noted: the folder made for the samples, and the staging folder holding the record. */
    std::pair<juce::File, juce::File> leaveStoppedImportOfTwoSamples (const juce::String& pack)
    {
        const auto folder = importedSamples.getChildFile (pack);
        const auto staging = userFolder.getChildFile (GxImportStaging::newName());
        placeAsStoppedImport (staging.getFileName(), pack,
                              { folder.getChildFile ("a.wav"), folder.getChildFile ("b.wav") }, folder);
        settlePendingTakeBacks();
        return { folder, staging };
    }

    /** The files in the hidden staging folders directly inside the folder. */
    static juce::StringArray stagedFiles (const juce::File& folder)
    {
        juce::StringArray files;
        for (const auto& staging :
             juce::RangedDirectoryIterator (folder, false, ".gx-import-*", juce::File::findDirectories))
            for (const auto& file :
                 juce::RangedDirectoryIterator (staging.getFile(), false, "*", juce::File::findFiles))
                files.add (file.getFile().getFileName());
        return files;
    }

    /** Leaves what an import stopped while it moved files leaves: in a staging folder of the user presets, the
        record of the pack's files (each holding "placed"), of which the first numPlaced (all when negative) are in
        place, and of the folder made for them. */
    void placeAsStoppedImport (const juce::String& stagingName, const juce::String& pack,
                               const juce::Array<juce::File>& targets, const juce::File& folder, int numPlaced = -1)
    {
        const auto staging = userFolder.getChildFile (stagingName);
        ASSERT_TRUE (staging.createDirectory().wasOk());
        GxPlacement placement (GxImportStaging::placementListIn (staging), pack);

        for (int i = 0; i < targets.size(); ++i)
        {
            const auto staged = staging.getChildFile ("f" + juce::String (i));
            ASSERT_TRUE (staged.replaceWithText ("placed"));
            placement.add (staged, targets[i], nullptr);
        }

        placement.makeFolder (folder);
        ASSERT_TRUE (placement.begin());
        for (int i = 0; i < (numPlaced < 0 ? targets.size() : numPlaced); ++i)
            ASSERT_TRUE (placement.place (i)) << targets[i].getFullPathName();
    }

    const juce::File userFolder = presetsFolder.getChildFile ("User");
    const juce::File imageCache = presetsFolder.getChildFile ("ImageCache");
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
    gxUpdateOnceWritten (presets());
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->presets.size(), 2u);
}

TEST_F (GxPackImportTest, ASecondImportOfThePackIsRefusedAndChangesNothing)
{
    importPack (archive);
    gxUpdateOnceWritten (presets());
    const auto before = listAll (juce::File ("~"));

    importPack (archive);
    gxUpdateOnceWritten (presets());

    EXPECT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackNameExists }));
    const auto& message = manager().getPopupController().getPopup (0)->getMessageText();
    EXPECT_TRUE (message.endsWith ("\nDrums")) << message;
    EXPECT_EQ (jobsFinished, 2);
    EXPECT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (listAll (juce::File ("~")), before);
}

TEST_F (GxPackImportTest, AnImportOfAPackAnotherCopyAddedShowsThatPackAndIsRefused)
{
    presets().updateContent();
    const auto before = importedFiles();

    // Another running copy imported the pack; this one has not read the library since.
    const auto tag = GxGlobal::presetLibraryXmlTag;
    ASSERT_TRUE (presets().libraryFile.replaceWithText ("<" + tag + "><Packs><Pack name=\"Drums\"><P>UGroove</P></Pack>"
                                                        + "</Packs></" + tag + ">"));
    ASSERT_TRUE (presets().packs.empty());
    recorder.events.clear();

    importPack (archive);

    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackNameExists }));
    EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith ("\r\n\r\nDrums"));
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->name, "Drums");
    EXPECT_EQ (presets().browserPackIndex, 0);
    EXPECT_TRUE (recorder.events.contains ("packs"));
    EXPECT_EQ (importedFiles(), before);
    EXPECT_EQ (jobsFinished, jobsStarted);
}

TEST_F (GxPackImportTest, NamesInUseAreMadeUniqueAndNothingOfTheUsersIsReplaced)
{
    // What a pack of the same name, deleted without its samples, left behind: a kick of other bytes.
    ASSERT_TRUE (gxWriteSilentWav (importedSamples.getChildFile ("Drums/kick.wav"), 5));
    const auto leftBehind = importedSamples.getChildFile ("Drums/kick.wav").loadFileAsString();
    // An older picture of the same name.
    ASSERT_TRUE (imageCache.getChildFile ("img.png").replaceWithText ("old"));
    // The user's own "Groove", a favourite in quick slot 3 and in another pack, and "fill", the pack's "Fill" in
    // other letters.
    savePresetWithVolume ("UGroove", 0.25f);
    savePresetWithVolume ("Ufill", 0.5f);
    const auto groove = presets().getPresetFile ("UGroove").loadFileAsString();
    const auto fill = presets().getPresetFile ("Ufill").loadFileAsString();
    presets().setFavorite ("UGroove", true);
    presets().fastPresets[3] = "UGroove";
    addPack ("Other", { "UGroove" });

    importPack (archive);

    // The presets that took other names are named.
    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
    const auto& message = manager().getPopupController().getPopup (0)->getMessageText();
    EXPECT_TRUE (message.endsWith ("\r\n\r\nsample kick.wav arrived as kick(2).wav, preset Fill arrived as Fill(2), "
                                   "preset Groove arrived as Groove(2)"))
        << message;
    const auto folder = importedSamples.getChildFile ("Drums");
    EXPECT_EQ (folder.getChildFile ("kick.wav").loadFileAsString(), leftBehind);
    EXPECT_EQ (imageCache.getChildFile ("img.png").loadFileAsString(), "old");
    EXPECT_EQ (presets().packs.back()->image.first, "img(2)");

    // The user's presets keep their files and every reference; the pack's arrive under numbered names.
    EXPECT_EQ (presets().getPresetFile ("UGroove").loadFileAsString(), groove);
    EXPECT_EQ (presets().getPresetFile ("Ufill").loadFileAsString(), fill);
    EXPECT_EQ (presets().favoritePresets.count ("UGroove"), 1u);
    EXPECT_EQ (presets().fastPresets[3], "UGroove");
    EXPECT_EQ (presets().packs[0]->presets.count ("UGroove"), 1u);

    const auto& pack = *presets().packs.back();
    EXPECT_EQ (std::vector<juce::String> (pack.presets.begin(), pack.presets.end()),
               (std::vector<juce::String> { "UFill(2)", "UGroove(2)" }));
    EXPECT_EQ (withoutSamples (presets().getPresetFile ("UGroove(2)")), exported["Groove"]);
    EXPECT_EQ (withoutSamples (presets().getPresetFile ("UFill(2)")), exported["Fill"]);
    const auto imported = readFile (presets().getPresetFile ("UGroove(2)"));
    ASSERT_NE (imported, nullptr);
    EXPECT_EQ (imported->getStringAttribute ("s0"), folder.getChildFile ("kick(2).wav").getFullPathName());
    EXPECT_EQ (presets().userPresets.count ("UGroove(2)"), 1u);
}

TEST_F (GxPackImportTest, APackOfFactoryPresetsRoundTripsAndLeavesTheFactoryFilesAlone)
{
    // A factory preset in a pack with a user preset.
    const auto factoryFile = presets().factoryFolder.getChildFile ("Afro Groove.gxp");
    writePresetFile (factoryFile, {});
    presets().factoryPresets.insert ("FAfro Groove");
    const auto factoryBytes = factoryFile.loadFileAsString();
    savePresetWithVolume ("UOwn", 0.5f);
    const auto grooves = outside / "Grooves.tmpack";
    ASSERT_TRUE (exportPack (addPack ("Grooves", { "FAfro Groove", "UOwn" }), grooves));
    presets().removePack (0, true);

    importPack (grooves);

    const std::vector<juce::String> members { "FAfro Groove", "UOwn" };
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (std::vector<juce::String> (presets().packs[0]->presets.begin(), presets().packs[0]->presets.end()),
               members);
    EXPECT_EQ (factoryFile.loadFileAsString(), factoryBytes);
    EXPECT_FALSE (userFolder.getChildFile ("Afro Groove.gxp").exists());
    EXPECT_TRUE (popupTypes().empty());

    // The index keeps it, and it goes out again as it came in.
    gxUpdateOnceWritten (presets());
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->presets.size(), 2u);
    const auto again = outside / "Again.tmpack";
    ASSERT_TRUE (exportPack (0, again));
    const auto descriptor = juce::parseXML (readWithPython (again, "pack.gxx"));
    ASSERT_NE (descriptor, nullptr);
    juce::StringArray names;
    for (const auto* p : descriptor->getChildByName ("Presets")->getChildIterator())
        names.add (p->getStringAttribute ("name"));
    EXPECT_EQ (names, (juce::StringArray { "Afro Groove", "Own" }));

    // Removing the pack with its presets leaves the factory preset.
    presets().removePack (0, true);
    EXPECT_EQ (factoryFile.loadFileAsString(), factoryBytes);
    EXPECT_EQ (presets().factoryPresets.count ("FAfro Groove"), 1u);
}

TEST_F (GxPackImportTest, PartsTheArchiveHoldsDamagedOrNotAtAllAreLeftOutAndNamed)
{
    writeArchive (outside / "Damaged.tmpack",
                  { { "cover.png", "no picture" },
                    { "_samples/s0", "good" },
                    { "_samples/s2", "escaping" },
                    { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
                    { "_presets/p1.gxp", "<Quellafonic.Trommix3_Preset" },
                    { "pack.gxx", "<Quellafonic.Trommix3_Pack name=\"Damaged\" image=\"cover\"><Presets>"
                                  "<P name=\"Good\" s0=\"0\" s1=\"1\"/><P name=\"Broken\"/><P name=\"Gone\"/>"
                                  "</Presets><Samples><S>good.wav</S><S>missing.wav</S><S>../escape.wav</S>"
                                  "</Samples></Quellafonic.Trommix3_Pack>" } });

    importPack (outside / "Damaged.tmpack");

    ASSERT_EQ (presets().packs.size(), 1u);
    const auto& pack = *presets().packs[0];
    EXPECT_EQ (std::vector<juce::String> (pack.presets.begin(), pack.presets.end()),
               (std::vector<juce::String> { "UGood" }));
    EXPECT_EQ (pack.image.first, "");
    EXPECT_EQ (importedFiles(), (std::set<juce::String> { "Imported Samples/Damaged",
                                                          "Imported Samples/Damaged/good.wav", "User/Good.gxp" }));

    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportIncomplete }));
    EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith (
        "\r\n\r\npicture cover.png, sample missing.wav, sample ../escape.wav, preset Broken, preset Gone"))
        << manager().getPopupController().getPopup (0)->getMessageText();
    EXPECT_EQ (jobsFinished, 1);
}

TEST_F (GxPackImportTest, AnImportThatRunsOutOfDiskIsRefusedWholeAndLeavesNothing)
{
    // What each part of a whole import writes, learnt from one.
    importPack (archive);
    const auto pictureBytes = bytesIn (imageCache);
    const auto sampleBytes = bytesIn (importedSamples);
    const auto allBytes = pictureBytes + sampleBytes + bytesIn (userFolder);
    freshHome();
    gxUpdateOnceWritten (presets());
    const auto before = importedFiles();

    struct Case
    {
        const char* where;
        juce::int64 freeBytes;
        juce::File folder;
    };

    const Case cases[] = {
        { "at the picture", 0, imageCache },
        { "at the first sample", pictureBytes + 1, importedSamples.getChildFile ("Drums") },
        { "at the first preset", pictureBytes + sampleBytes + 1, userFolder },
        { "at the last preset", allBytes - 1, userFolder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        const auto popupsBefore = popupTypes().size();

        GxCheckedFileStream::limitFreeSpaceForTesting (c.freeBytes);
        importPack (archive);
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
        gxUpdateOnceWritten (presets());

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportNotWritten);
        const auto& message = manager().getPopupController().getPopup ((int) popupsBefore)->getMessageText();
        EXPECT_TRUE (message.contains ("\r\n" + c.folder.getFullPathName() + "\r\n")) << message;
        EXPECT_EQ (jobsFinished, jobsStarted);
        EXPECT_TRUE (presets().packs.empty());
        EXPECT_TRUE (presets().userPresets.empty());
        EXPECT_EQ (importedFiles(), before);
    }

    // With room again, it goes in: nothing of the refused attempts is in the way.
    importPack (archive);
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->image.first, "img");
    EXPECT_TRUE (importedSamples.getChildFile ("Drums/kick.wav").existsAsFile());
}

TEST_F (GxPackImportTest, OnADiskTooSmallForItsSamplesTheImportIsRefusedWhole)
{
    const auto big = writeArchiveOfSamples (outside / "Big.tmpack", "Big", 8, 200000);
    GxSmallFileSystem smallDisk (importedSamples, "1m");
    if (! smallDisk.mounted())
        GTEST_SKIP() << "this process may not mount a file system";

    gxUpdateOnceWritten (presets());
    const auto before = importedFiles();

    importPack (big);
    gxUpdateOnceWritten (presets());

    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportNotWritten }));
    EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().contains (
        importedSamples.getChildFile ("Big").getFullPathName()));
    EXPECT_TRUE (presets().packs.empty());
    EXPECT_EQ (importedFiles(), before);
}

TEST_F (GxPackImportTest, ANameTakenJustBeforeItsFileMovesSendsTheFileToTheNextFreeName)
{
    struct Case
    {
        const char* what;
        juce::File taken;
        std::function<void()> check;
    };

    const Case cases[] = {
        { "a sample", importedSamples.getChildFile ("Drums/kick.wav"),
          [&]
          {
              EXPECT_EQ (readFile (presets().getPresetFile ("UGroove"))->getStringAttribute ("s0"),
                         importedSamples.getChildFile ("Drums/kick(2).wav").getFullPathName());
              EXPECT_EQ (importedSamples.getChildFile ("Drums/kick(2).wav").getSize(), kickSize);
              ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
              EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith (
                  "\r\n\r\nsample kick.wav arrived as kick(2).wav"));
          } },
        { "a preset", userFolder.getChildFile ("Groove.gxp"),
          [&]
          {
              EXPECT_EQ (presets().packs[0]->presets, (GxPresetManager::PresetSet { "UFill", "UGroove(2)" }));
              EXPECT_EQ (withoutSamples (presets().getPresetFile ("UGroove(2)")), exported["Groove"]);
              ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
              EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith (
                  "Groove arrived as Groove(2)"));
          } },
        { "the picture", imageCache.getChildFile ("img.png"),
          [&]
          {
              EXPECT_EQ (presets().packs[0]->image.first, "img(2)");
              EXPECT_TRUE (presets().packs[0]->image.second.isValid());
              EXPECT_TRUE (popupTypes().empty());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freshHome();

        // Another copy writes a file of the name after this one chose it, just before its file moves there.
        auto isTaken = false;
        GxPlacement::setMoveForTesting (
            [&] (const juce::File& from, const juce::File& to)
            {
                if (to == c.taken && ! isTaken)
                    isTaken = to.replaceWithText ("another copy's");
                return GxSafeFile::moveWithoutReplacing (from, to);
            });
        importPack (archive);
        GxPlacement::setMoveForTesting (nullptr);

        ASSERT_TRUE (isTaken);
        EXPECT_EQ (c.taken.loadFileAsString(), "another copy's");
        ASSERT_EQ (presets().packs.size(), 1u);
        c.check();
    }
}

TEST_F (GxPackImportTest, AFileThatCannotBePlacedSaysWhyAndOnlyAFullDiskIsCalledAFullDrive)
{
    presets().updateContent();
    const auto before = importedFiles();
    const auto folder = importedSamples.getChildFile ("Drums");

    struct Case
    {
        int errorNumber;
        GxPopupType popup;
        const char* says;
        bool namesTheFile;
    };

    const Case cases[] = {
        { ENOSPC, GxPopupType::PackImportNotWritten, "The drive may be full.", false },
        { EDQUOT, GxPopupType::PackImportNotWritten, "The drive may be full.", false },
        { EEXIST, GxPopupType::PackImportNameClash, "kept taking the names", false },
        { EROFS, GxPopupType::PackImportReadOnly, "The drive is read-only.", false },
        { EACCES, GxPopupType::PackImportNoPermission, "You have no permission", false },
        { EPERM, GxPopupType::PackImportNoPermission, "You have no permission", false },
        { EINVAL, GxPopupType::PackImportBadName, "cannot hold the name of this file", true },
        { ENAMETOOLONG, GxPopupType::PackImportBadName, "cannot hold the name of this file", true },
        { EILSEQ, GxPopupType::PackImportBadName, "cannot hold the name of this file", true },
        { EXDEV, GxPopupType::PackImportRefused, "would not take its files", false },
        { EIO, GxPopupType::PackImportRefused, "would not take its files", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::strerror (c.errorNumber));
        const auto popupsBefore = popupTypes().size();

        // Every move fails the same way; a taken name is found taken again at each next name.
        juce::StringArray tried;
        GxPlacement::setMoveForTesting (
            [&c, &tried] (const juce::File&, const juce::File& to)
            {
                tried.add (to.getFullPathName());
                errno = c.errorNumber;
                return false;
            });
        importPack (archive);
        GxPlacement::setMoveForTesting (nullptr);

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), c.popup);
        const auto& message = manager().getPopupController().getPopup ((int) popupsBefore)->getMessageText();
        EXPECT_TRUE (message.contains (c.says)) << message;
        EXPECT_EQ (message.contains ("full"), c.popup == GxPopupType::PackImportNotWritten) << message;
        const auto place = c.namesTheFile ? tried[0] : folder.getFullPathName();
        EXPECT_TRUE (message.contains ("\r\n" + place + "\r\n")) << message;
        EXPECT_TRUE (message.endsWith ("Nothing of the pack was kept.")) << message;
        EXPECT_TRUE (presets().packs.empty());
        EXPECT_TRUE (gxPumpUntil ([&] { return importedFiles() == before; }, 20000));
        EXPECT_EQ (importedFiles(), before);
    }
}

TEST_F (GxPackImportTest, ANameTheDriveCannotHoldIsNamedInThePopup)
{
    // As exFAT and FAT refuse ":" and "?": every move fails as theirs do, through the move's own seam.
    const auto odd =
        writeArchive (outside / "Odd.tmpack",
                      { { "_samples/s0", "tight" },
                        { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
                        { "pack.gxx", importDescriptor ("Odd", "<Presets><P name=\"Hat?\" s0=\"0\"/></Presets><Samples>"
                                                               "<S>Snare: tight.wav</S></Samples>") } });
    presets().updateContent();
    const auto before = importedFiles();
    const auto named = importedSamples.getChildFile ("Odd/Snare: tight.wav").getFullPathName();

    struct Case
    {
        int errorNumber;
        GxPopupType popup;
        juce::String place;
    };

    const Case cases[] = {
        { EINVAL, GxPopupType::PackImportBadName, named },
        { EILSEQ, GxPopupType::PackImportBadName, named },
        { EACCES, GxPopupType::PackImportNoPermission, importedSamples.getChildFile ("Odd").getFullPathName() },
        { ENOSPC, GxPopupType::PackImportNotWritten, importedSamples.getChildFile ("Odd").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::strerror (c.errorNumber));
        const auto popupsBefore = popupTypes().size();

        GxSafeFile::failMovesForTesting (c.errorNumber);
        importPack (odd);
        GxSafeFile::failMovesForTesting (0);

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), c.popup);
        const auto& message = manager().getPopupController().getPopup ((int) popupsBefore)->getMessageText();
        EXPECT_TRUE (message.contains ("\r\n\r\n" + c.place + "\r\n\r\n")) << message;
        EXPECT_EQ (message.contains ("full"), c.errorNumber == ENOSPC) << message;
        EXPECT_TRUE (presets().packs.empty());
        EXPECT_TRUE (gxPumpUntil ([&] { return importedFiles() == before; }, 20000));
    }
}

TEST_F (GxPackImportTest, ANameTheDrivesRulesRefuseIsNamedBeforeAnythingIsWritten)
{
    // Through FUSE exFAT answers "no such file" for a name with ":", FAT "not permitted": the names are judged by the
    // drive's own rules first. The music folder (imported samples) and then the user folder stand as a stick.
    const auto real = [] (const juce::File& f)
    { return juce::String (std::filesystem::canonical (f.getFullPathName().toStdString()).string()); };
    const auto mountAt = [] (const juce::String& point, const char* type)
    {
        GxDrivePresence::useMountsForTesting (GxDrivePresence::Mounts {
            {},
            {},
            {},
            { { "/", "ext4", "/dev/disk/by-uuid/root" }, { point, type, "/dev/disk/by-uuid/stick" } } });
    };

    const auto writeOdd =
        [this] (const juce::String& packName, const juce::String& presetName, const juce::String& sampleName)
    {
        return writeArchive (outside / "Odd.tmpack",
                             { { "_samples/s0", "tight" },
                               { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
                               { "pack.gxx", importDescriptor (packName, "<Presets><P name=\"" + presetName
                                                                             + "\" s0=\"0\"/></Presets><Samples><S>"
                                                                             + sampleName + "</S></Samples>") } });
    };

    ASSERT_TRUE (musicFolder.createDirectory().wasOk());
    presets().updateContent();
    const auto before = importedFiles();

    struct Case
    {
        const char* type;
        juce::File stick;
        juce::String pack, preset, sample;
        juce::File named;
    };

    const Case cases[] = {
        { "exfat", musicFolder, "Odd", "Hat", "Snare: tight.wav",
          importedSamples.getChildFile ("Odd/Snare: tight.wav") },
        { "fuseblk", musicFolder, "Odd", "Hat", "Why?.wav", importedSamples.getChildFile ("Odd/Why?.wav") },
        { "vfat", musicFolder, "Odd.", "Hat", "kick.wav", importedSamples.getChildFile ("Odd.") },
        { "msdos", presets().userFolder, "Odd", "Hat|Hit", "kick.wav",
          presets().userFolder.getChildFile ("Hat|Hit.gxp") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.type << " " << c.named.getFullPathName());
        const auto popupsBefore = popupTypes().size();

        mountAt (real (c.stick), c.type);
        importPack (writeOdd (c.pack, c.preset, c.sample));
        GxDrivePresence::useMountsForTesting (std::nullopt);

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportBadName);
        const auto& message = manager().getPopupController().getPopup ((int) popupsBefore)->getMessageText();
        EXPECT_TRUE (message.contains ("\r\n\r\n" + c.named.getFullPathName() + "\r\n\r\n")) << message;
        EXPECT_TRUE (presets().packs.empty());
        EXPECT_TRUE (gxPumpUntil ([&] { return importedFiles() == before; }, 20000));
    }

    // The same names on the drive of this system go in.
    importPack (writeOdd ("Odd", "Hat|Hit", "Snare: tight.wav"));
    EXPECT_EQ (presets().packs.size(), 1u);
    EXPECT_TRUE (importedSamples.getChildFile ("Odd/Snare: tight.wav").existsAsFile());
}

// Every name the drive cannot hold is named at once, so that one renaming round is enough; the pack's files are
// judged before anything is written, and nothing of the pack stays.
TEST_F (GxPackImportTest, EachNameTheDriveCannotHoldIsNamed)
{
    const auto real = juce::String (std::filesystem::canonical (musicFolder.getFullPathName().toStdString()).string());
    ASSERT_TRUE (musicFolder.createDirectory().wasOk());
    GxDrivePresence::useMountsForTesting (GxDrivePresence::Mounts {
        {},
        {},
        {},
        { { "/", "ext4", "/dev/disk/by-uuid/root" }, { real, "exfat", "/dev/disk/by-uuid/stick" } } });
    const auto odd = writeArchive (
        outside / "Odd.tmpack",
        { { "_samples/s0", "tight" },
          { "_samples/s1", "open" },
          { "_samples/s2", "kick" },
          { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
          { "pack.gxx", importDescriptor ("Odd", "<Presets><P name=\"Hat\" s0=\"0\" s1=\"1\"/></Presets><Samples>"
                                                 "<S>Snare: tight.wav</S><S>kick.wav</S><S>Hat: open.wav</S>"
                                                 "</Samples>") } });
    presets().updateContent();
    const auto before = importedFiles();

    importPack (odd);
    GxDrivePresence::useMountsForTesting (std::nullopt);

    ASSERT_EQ (popupTypes().size(), 1u);
    EXPECT_EQ (popupTypes().back(), GxPopupType::PackImportBadNames);
    const auto& message = manager().getPopupController().getPopup (0)->getMessageText();
    const auto named = [this] (const char* name) { return importedSamples.getChildFile ("Odd").getChildFile (name); };
    EXPECT_TRUE (message.contains ("cannot hold the names of these files")) << message;
    EXPECT_TRUE (message.contains ("\r\n\r\n" + named ("Snare: tight.wav").getFullPathName() + "\r\n"
                                   + named ("Hat: open.wav").getFullPathName() + "\r\n\r\n"))
        << message;
    EXPECT_FALSE (message.contains ("kick.wav")) << message;
    EXPECT_TRUE (presets().packs.empty());
    EXPECT_TRUE (gxPumpUntil ([&] { return importedFiles() == before; }, 20000));
}

TEST_F (GxPackImportTest, APresetImportedUnderTheNameOfTheDeletedLoadedOneIsNotWhatPlays)
{
    ASSERT_TRUE (presets().savePreset ("UGroove", {}));
    presets().removePreset ("UGroove", false);
    ASSERT_TRUE (presets().isLoadedPresetDeleted());

    importPack (writeArchive (outside / "Grooves.tmpack",
                              { { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
                                { "pack.gxx", importDescriptor ("Grooves", "<Presets><P name=\"Groove\"/></Presets>"
                                                                           "<Samples/>") } }));
    ASSERT_EQ (presets().userPresets.count ("UGroove"), 1u);

    EXPECT_EQ (presets().loadedPreset, "UGroove");
    EXPECT_TRUE (presets().isLoadedPresetDeleted());

    presets().loadPreset ("UGroove", GxPresetManager::LoadingMode::full);
    EXPECT_FALSE (presets().isLoadedPresetDeleted());
}

// FAT drives take a pack although they refuse to set permissions (a FUSE driver has no fchmod, the kernel's refuses
// a mode it cannot hold) or times.
TEST_F (GxPackImportTest, AFatDriveThatRefusesPermissionsAndTimesTakesThePack)
{
    for (const auto error : { ENOSYS, EPERM })
    {
        SCOPED_TRACE (std::strerror (error));
        freshHome();
        GxSafeFile::pretendNoReplaceRenameMissingForTesting (true);
        GxSafeFile::failClaimAttributesForTesting (error, error);
        importPack (archive);
        GxSafeFile::failClaimAttributesForTesting (0, 0);
        GxSafeFile::pretendNoReplaceRenameMissingForTesting (false);

        EXPECT_TRUE (popupTypes().empty());
        ASSERT_EQ (presets().packs.size(), 1u);
        EXPECT_EQ (importedSamples.getChildFile ("Drums/snare.wav").getSize(), snareSize);
        EXPECT_EQ (withoutSamples (presets().getPresetFile ("UGroove")), exported["Groove"]);
    }
}

// On a drive without renames (exFAT, FAT) each file is copied into place, and a failed placement reads each placed
// file whole to take it back: none of that runs on the message thread, which answers throughout.
TEST_F (GxPackImportTest, NoFileIsCopiedOrReadWholeOnTheMessageThread)
{
    std::atomic<int> copies { 0 }, takenBack { 0 }, onMessageThread { 0 };
    const auto note = [&] (std::atomic<int>& count)
    {
        ++count;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++onMessageThread;
    };

    GxSafeFile::pretendNoReplaceRenameMissingForTesting (true);
    GxSafeFile::setClaimStepHookForTesting (
        [&] (const juce::File&, GxSafeFile::ClaimStep step)
        {
            if (step == GxSafeFile::ClaimStep::filled)
                note (copies);
        });
    GxOwnedFile::setAfterMoveAsideForTesting ([&] (const juce::File&) { note (takenBack); });

    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 8, 65536);
    for (const auto fails : { false, true })
    {
        SCOPED_TRACE (fails ? "a placement that fails at its fifth file" : "a placement that succeeds");
        freshHome();
        int moves = 0;
        GxPlacement::setMoveForTesting (
            [&] (const juce::File& from, const juce::File& to)
            {
                if (fails && ++moves == 5)
                {
                    errno = EIO;
                    return false;
                }
                return GxSafeFile::moveWithoutReplacing (from, to);
            });
        importPack (many);
        GxPlacement::setMoveForTesting (nullptr);
        EXPECT_EQ (presets().packs.size(), fails ? 0u : 1u);
    }

    GxOwnedFile::setAfterMoveAsideForTesting (nullptr);
    GxSafeFile::setClaimStepHookForTesting (nullptr);
    GxSafeFile::pretendNoReplaceRenameMissingForTesting (false);

    EXPECT_GE (copies.load(), 8 + 4);
    EXPECT_GE (takenBack.load(), 4);
    EXPECT_EQ (onMessageThread.load(), 0);
}

// A start takes back what a stopped import placed, reading each file whole to prove it is the one placed: on a thread
// of its own, so that neither the window nor a host building the plug-in waits for that; the presets it took back
// leave the list.
TEST_F (GxPackImportTest, AStartReadsNoFileWholeOnTheMessageThread)
{
    engine.reset();
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    const auto folder = importedSamples.getChildFile ("Stopped");
    const juce::Array<juce::File> targets { folder.getChildFile ("a.wav"), userFolder.getChildFile ("Stopped.gxp") };
    placeAsStoppedImport (".gx-import-999999998-f1.partial", "Stopped", targets, folder);

    std::atomic<int> hashes { 0 }, onMessageThread { 0 };
    GxFileIdentity::setBeforeHashForTesting (
        [&]
        {
            ++hashes;
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++onMessageThread;
        });
    build();
    GxFileIdentity::setBeforeHashForTesting (nullptr);

    EXPECT_FALSE (targets[0].exists());
    EXPECT_FALSE (targets[1].exists());
    EXPECT_EQ (presets().userPresets.count ("UStopped"), 0u);
    EXPECT_GE (hashes.load(), 2);
    EXPECT_EQ (onMessageThread.load(), 0);
}

TEST_F (GxPackImportTest, APackWhoseSamplesRepeatAFileNameImportsWithEachPresetKeepingItsOwnSample)
{
    // As older exports wrote a preset's samples from two folders: both "kick.wav", with other bytes.
    const auto repeated = writeArchive (
        outside / "Repeated.tmpack",
        { { "_samples/s0", "first kick" },
          { "_samples/s1", "second kick" },
          { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
          { "_presets/p1.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
          { "pack.gxx", importDescriptor ("Kicks", "<Presets><P name=\"One\" s0=\"0\"/><P name=\"Two\" s0=\"1\" "
                                                   "s1=\"0\"/></Presets><Samples><S>kick.wav</S><S>kick.wav</S>"
                                                   "</Samples>") } });
    const auto first = importedSamples.getChildFile ("Kicks/kick.wav");
    const auto second = importedSamples.getChildFile ("Kicks/kick(2).wav");

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        importPack (repeated);

        // The second took a number, and the popup says so; imported again, both are found in place.
        ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
        EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith (
            "\r\n\r\nsample kick.wav arrived as kick(2).wav"));
        ASSERT_EQ (presets().packs.size(), 1u);
        EXPECT_EQ (first.loadFileAsString(), "first kick");
        EXPECT_EQ (second.loadFileAsString(), "second kick");
        EXPECT_EQ (readFile (presets().getPresetFile ("UOne"))->getStringAttribute ("s0"), first.getFullPathName());
        EXPECT_EQ (readFile (presets().getPresetFile ("UTwo"))->getStringAttribute ("s0"), second.getFullPathName());
        EXPECT_EQ (readFile (presets().getPresetFile ("UTwo"))->getStringAttribute ("s1"), first.getFullPathName());

        // Imported again, it finds both in place.
        EXPECT_EQ (first.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
        presets().removePack (0, true);
    }
}

// exFAT and FAT hold "Kick.wav", "kick.wav" and "KICK.WAV" for one name: each sample gets a name of its own there too.
TEST_F (GxPackImportTest, SampleNamesThatDifferOnlyInLetterCaseAreGivenNamesOfTheirOwn)
{
    const juce::StringArray names { "Kick.wav", "kick.wav", "KICK.WAV" };
    std::vector<std::pair<juce::String, juce::String>> entries;
    juce::String presetList, sampleList;
    for (int k = 0; k < names.size(); ++k)
    {
        entries.push_back ({ "_samples/s" + juce::String (k), "kick number " + juce::String (k) });
        entries.push_back ({ "_presets/p" + juce::String (k) + ".gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" });
        presetList << "<P name=\"P" << k << "\" s0=\"" << k << "\"/>";
        sampleList << "<S>" << names[k] << "</S>";
    }
    entries.push_back ({ "pack.gxx", importDescriptor ("Cases", "<Presets>" + presetList + "</Presets><Samples>"
                                                                    + sampleList + "</Samples>") });

    importPack (writeArchive (outside / "Cases.tmpack", entries));

    ASSERT_EQ (presets().packs.size(), 1u);
    std::set<juce::String> caseless;
    for (const auto& file : importedSamples.getChildFile ("Cases").findChildFiles (juce::File::findFiles, false))
        caseless.insert (file.getFileName().toUpperCase());
    EXPECT_EQ (caseless.size(), 3u);

    for (int k = 0; k < names.size(); ++k)
    {
        const auto preset = readFile (presets().getPresetFile ("UP" + juce::String (k)));
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (juce::File (preset->getStringAttribute ("s0")).loadFileAsString(),
                   "kick number " + juce::String (k));
    }
}

TEST_F (GxPackImportTest, ARenamedPresetIsNamedWholeHoweverLongItsName)
{
    const juce::String name ("Groove for the big room with the long reverb tail and the side chain");
    savePresetWithVolume ("U" + name, 0.25f);
    writeArchive (outside / "Long.tmpack",
                  { { "_presets/p0.gxp", "<Quellafonic.Trommix3_Preset v=\"2\"/>" },
                    { "pack.gxx", importDescriptor ("Long", "<Presets><P name=\"" + name + "\"/></Presets>") } });

    importPack (outside / "Long.tmpack");

    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
    const auto& message = manager().getPopupController().getPopup (0)->getMessageText();
    EXPECT_TRUE (message.endsWith ("\r\n\r\npreset " + name + " arrived as " + name + "(2)")) << message;
}

TEST_F (GxPackImportTest, AReimportUsesTheSamplesAndPictureItFindsInsteadOfCopies)
{
    importPack (archive);
    const auto afterFirst = importedFiles();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        presets().removePack (0, true);
        importPack (archive);

        EXPECT_TRUE (popupTypes().empty());
        ASSERT_EQ (presets().packs.size(), 1u);
        EXPECT_EQ (presets().packs[0]->image.first, "img");
        EXPECT_EQ (importedFiles(), afterFirst);
        EXPECT_EQ (readFile (presets().getPresetFile ("UGroove"))->getStringAttribute ("s0"),
                   importedSamples.getChildFile ("Drums/kick.wav").getFullPathName());
    }
}

TEST_F (GxPackImportTest, AFailedImportNeverRemovesTheSamplesItFoundInUse)
{
    // The pack goes, its presets stay and use its samples.
    importPack (archive);
    presets().removePack (0, false);
    // The index is written before the disk fills.
    gxUpdateOnceWritten (presets());
    const auto before = importedFiles();
    const auto groove = presets().getPresetFile ("UGroove").loadFileAsString();

    // The samples and the picture are found in place; the first preset cannot be written.
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    importPack (archive);
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);

    EXPECT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportNotWritten }));
    EXPECT_EQ (importedFiles(), before);
    EXPECT_EQ (presets().getPresetFile ("UGroove").loadFileAsString(), groove);
    EXPECT_TRUE (presets().packs.empty());
}

TEST_F (GxPackImportTest, AnImportStoppedOrWhoseResultNeverArrivesLeavesNothing)
{
    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 20, 65536);

    struct Case
    {
        const char* when;
        std::function<bool()> reached;
    };

    const Case cases[] = {
        { "while it unpacks", [&] { return stagedFiles (importedSamples).size() >= 3; } },
        { "once it has ended, before its result arrives",
          [&] { return ! manager().threadPool->getNamesOfAllJobs (false).contains ("import-pack"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        gxUpdateOnceWritten (presets());
        const auto before = importedFiles();

        // Held with its unpacking queued: from here on nothing posted to the message loop arrives until the library
        // is gone.
        auto gate = startImportHeld (many);
        ASSERT_NE (gate, nullptr);
        gate.reset();

        ASSERT_TRUE (waitWithoutMessages (c.reached, 20000));
        engine.reset();

        EXPECT_TRUE (gxPumpUntil ([&] { return importedFiles() == before; }, 20000));
        EXPECT_EQ (importedFiles(), before);

        build();
        EXPECT_TRUE (presets().packs.empty());
    }
}

TEST_F (GxPackImportTest, AUserPresetIsKeptWhateverThePacksPresetOfItsNameHolds)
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
    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
    const auto& message = manager().getPopupController().getPopup (0)->getMessageText();
    EXPECT_TRUE (message.endsWith (
        "\r\n\r\npreset case arrived as case(3), preset CASE arrived as CASE(4), preset Twice arrived as Twice(2)"))
        << message;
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

    gxUpdateOnceWritten (presets());
    const auto before = listAll (juce::File ("~"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto popupsBefore = popupTypes().size();

        importPack (c.file);
        gxUpdateOnceWritten (presets());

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

    // The sample without name or entry is left out, and said to be.
    ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportIncomplete }));
    EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith ("sample without a name"));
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

//==============================================================================
namespace
{
/** Keeps the folder, hidden files included, as a process killed at this moment would leave it: each file is linked,
    so it keeps its identity, as a kill leaves it. The import may go on writing meanwhile: a file it renamed or
    removed before it was reached is not there to keep. */
void copyFolder (const juce::File& from, const juce::File& to)
{
    (void) to.deleteRecursively();
    (void) to.createDirectory();

    for (const auto& entry : juce::RangedDirectoryIterator (from, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto target = to.getChildFile (entry.getFile().getRelativePathFrom (from));

        if (entry.isDirectory())
        {
            (void) target.createDirectory();
        }
        else if (entry.getFile().getFileName().contains (".journal-"))
        {
            // A journal grows in place: a link would not hold it as it was at this moment.
            EXPECT_TRUE (entry.getFile().copyFileTo (target));
        }
        else if (::link (entry.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            // A file the import moved away meanwhile; a temporary of the same name may stand there again already.
            EXPECT_EQ (errno, ENOENT) << entry.getFile().getFullPathName();
        }
    }
}
} // namespace

TEST_F (GxPackImportTest, AnImportStoppedAnywhereLeavesNothingForTheNextStart)
{
    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 20, 65536);
    const auto noImportJob = [&] { return ! manager().threadPool->getNamesOfAllJobs (false).contains ("import-pack"); };

    struct Case
    {
        const char* when;
        bool movesIntoPlace;
        std::function<bool()> reached;
    };

    const Case cases[] = {
        { "while its samples are unpacked", false, [&] { return stagedFiles (importedSamples).size() >= 3; } },
        { "unpacked whole, before it moves into place", false, noImportJob },
        { "moved into place, before the index holds its pack", true, noImportJob },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        gxUpdateOnceWritten (presets());
        const auto before = importedFiles();

        // The record naming the pack waits for the store's thread, held from the start, while the files move into
        // place on the pool; then the pool is held too.
        std::unique_ptr<GxStoreWorkerGate> storeGate;
        if (c.movesIntoPlace)
        {
            storeGate = std::make_unique<GxStoreWorkerGate>();
            ASSERT_TRUE (storeGate->waitUntilHeld());
        }

        auto gate = startImportHeld (many);
        ASSERT_NE (gate, nullptr);
        gate.reset();
        ASSERT_TRUE (waitWithoutMessages (c.reached, 20000));

        if (c.movesIntoPlace)
        {
            ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs.size() == 1; }, 20000));
            gate = std::make_unique<GxPoolGate>();
            ASSERT_TRUE (gate->waitUntilHeld());
            ASSERT_TRUE (importedSamples.getChildFile ("Many/hit0.wav").existsAsFile());
        }

        // What a kill leaves at this moment.
        const auto killedPresets = outside / "killed-presets";
        const auto killedMusic = outside / "killed-music";
        copyFolder (presetsFolder, killedPresets);
        copyFolder (musicFolder, killedMusic);

        gate.reset();
        storeGate.reset();
        engine.reset();
        gxPumpPosted();
        (void) presetsFolder.deleteRecursively();
        (void) musicFolder.deleteRecursively();
        copyFolder (killedPresets, presetsFolder);
        copyFolder (killedMusic, musicFolder);

        build();

        EXPECT_TRUE (presets().packs.empty());
        EXPECT_TRUE (presets().userPresets.empty());
        EXPECT_EQ (importedFiles(), before);

        // The pack goes in as if it had never been tried.
        importPack (many);
        ASSERT_EQ (presets().packs.size(), 1u);
        EXPECT_EQ (presets().userPresets, (GxPresetManager::PresetSet { "UMany" }));
        EXPECT_EQ (readFile (presets().getPresetFile ("UMany"))->getStringAttribute ("s0"),
                   importedSamples.getChildFile ("Many/hit0.wav").getFullPathName());
        presets().removePack (0, true);
        ASSERT_TRUE (importedSamples.getChildFile ("Many").deleteRecursively());
    }
}

TEST_F (GxPackImportTest, AStartUndoesAPlacementOnlyWhenTheIndexSurelyLacksItsPack)
{
    // An index of more nodes than a preset may have still names the pack; a damaged one may.
    // Grown in a stream: a string appended to 90,000 times is copied each time, minutes under the sanitizers.
    juce::MemoryOutputStream padding;
    for (int i = 0; i < 90000; ++i)
        padding << "<X>" << i << "</X>";
    const auto tag = GxGlobal::presetLibraryXmlTag;
    const juce::String holding = "<" + tag + "><Packs><Pack name=\"Kept\"><P>UKept</P></Pack></Packs><Padding>"
                                 + padding.toString() + "</Padding></" + tag + ">";

    struct Case
    {
        const char* name;
        std::optional<juce::String> index;
        bool stays;
    };
    const Case cases[] = {
        { "large index holding the pack", holding, true },
        { "damaged index", juce::String ("<") + tag + "><Packs><Pack name=\"", true },
        { "no index", std::nullopt, false },
    };

    const auto sample = importedSamples.getChildFile ("Kept/kick.wav");
    const auto staging = userFolder.getChildFile (".gx-import-999999998-d1.partial");
    const auto index = presetsFolder.getChildFile ("library.gxx");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        for (const auto& old : presetsFolder.findChildFiles (juce::File::findFiles, false, "library*.gxx"))
        {
            ASSERT_TRUE (old.deleteFile());
        }
        if (c.index)
        {
            ASSERT_TRUE (index.replaceWithText (*c.index));
        }

        (void) sample.deleteFile();
        placeAsStoppedImport (staging.getFileName(), "Kept", { sample }, sample.getParentDirectory());

        build();

        EXPECT_EQ (sample.existsAsFile(), c.stays);
        EXPECT_FALSE (staging.exists());
    }
}

TEST_F (GxPackImportTest, AStartRemovesOnlyWhatAStoppedImportLeft)
{
    engine.reset();

    // Earlier versions named a staging folder by their process id and locked nothing: one naming a process that runs
    // (1 always does, and this one) may be filled now and stays; one naming no process goes. A running import of
    // ours holds its folder's lock.
    const auto running = GxImportStaging::create (importedSamples, GxImportStaging::newName());
    ASSERT_TRUE (running.isHeld());
    const auto abandoned = [] (const char* tag) { return ".gx-import-999999998-" + juce::String (tag) + ".partial"; };
    const auto writeFile = [] (const juce::File& file, const juce::String& content)
    { ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (content)); };

    // Files moved into place by an import whose pack the index holds, and by one whose pack it does not.
    const auto recordedSample = importedSamples.getChildFile ("Kept/kick.wav");
    const auto recordedPreset = userFolder.getChildFile ("Kept.gxp");
    const auto unrecordedSample = importedSamples.getChildFile ("Lost/kick.wav");
    const auto unrecordedPreset = userFolder.getChildFile ("Lost.gxp");
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    placeAsStoppedImport (abandoned ("a1"), "Kept", { recordedSample, recordedPreset },
                          recordedSample.getParentDirectory());
    placeAsStoppedImport (abandoned ("a2"), "Lost", { unrecordedSample, unrecordedPreset },
                          unrecordedSample.getParentDirectory());
    writeFile (presetsFolder.getChildFile ("library.gxx"),
               "<" + GxGlobal::presetLibraryXmlTag + "><Packs><Pack name=\"Kept\"><P>UKept</P></Pack></Packs></"
                   + GxGlobal::presetLibraryXmlTag + ">");

    struct Case
    {
        juce::File file;
        bool stays;
    };

    const std::vector<Case> cases {
        { importedSamples.getChildFile (abandoned ("b1")).getChildFile ("hit.wav"), false },
        { userFolder.getChildFile (abandoned ("b2")).getChildFile ("p0.gxp"), false },
        { imageCache.getChildFile (abandoned ("b3")).getChildFile ("img.png"), false },
        { unrecordedSample, false },
        { unrecordedPreset, false },
        // What the index records stays, and so does anything that is not a stopped import's.
        { recordedSample, true },
        { recordedPreset, true },
        { importedSamples.getChildFile (".gx-import-1-c1.partial/hit.wav"), true },
        { userFolder.getChildFile (".gx-import-" + juce::String ((int) ::getpid()) + "-c4.partial/p0.gxp"), true },
        { importedSamples.getChildFile (GxImportStaging::newName()).getChildFile ("hit.wav"), false },
        { running.getFile().getChildFile ("hit.wav"), true },
        { importedSamples.getChildFile (".gx-import-999999998-c2.other/hit.wav"), true },
        { importedSamples.getChildFile (".gx-import-999999998-c3.partial.wav"), true },
        { importedSamples.getChildFile ("Lost/mine.wav"), true },
        { importedSamples.getChildFile ("Other/kick.wav"), true },
        { userFolder.getChildFile ("Mine.gxp"), true },
        { userFolder.getChildFile (".notes"), true },
    };

    for (const auto& c : cases)
        if (! c.file.exists())
            writeFile (c.file, "content");

    build();

    for (const auto& c : cases)
        EXPECT_EQ (c.file.existsAsFile(), c.stays) << c.file.getFullPathName();

    for (const auto& folder : { importedSamples, userFolder, imageCache })
        for (const auto& staging : juce::RangedDirectoryIterator (folder, false, ".gx-import-999999998-*.partial",
                                                                  juce::File::findFilesAndDirectories))
            ADD_FAILURE() << staging.getFile().getFullPathName() << " was left";

    EXPECT_EQ (presets().userPresets, (GxPresetManager::PresetSet { "UKept", "UMine" }));
    ASSERT_EQ (presets().packs.size(), 1u);
}

// A clean-up stopped after hiding what it removes (".<name>.<tag>.gxremoving"), and on exFAT a chain of stops that
// cut short putting it back: every later start finishes the removal, wherever the program places files, and keeps
// what it cannot prove to be the program's.
TEST_F (GxPackImportTest, AStartFinishesEveryRemovalAStoppedCleanUpBegan)
{
    engine.reset();
    ASSERT_TRUE (userFolder.createDirectory().wasOk() && imageCache.createDirectory().wasOk());
    const auto hiddenFor = [] (const juce::File& file)
    { return file.getSiblingFile ("." + file.getFileName() + "." + GxOwnedFile::uniqueTag() + ".gxremoving"); };

    // Staging folders of stopped imports, moved aside by a clean-up; one put back only as far as its empty claim.
    juce::Array<juce::File> left;
    for (const auto& folder : { importedSamples, userFolder, imageCache })
    {
        const auto aside = hiddenFor (folder.getChildFile (GxImportStaging::newName()));
        ASSERT_TRUE (aside.getChildFile ("hit.wav").create().wasOk());
        left.add (aside);
    }
    const auto claimed = importedSamples.getChildFile (GxImportStaging::newName());
    ASSERT_TRUE (claimed.createDirectory().wasOk());
    const auto claimedAside = hiddenFor (claimed);
    ASSERT_TRUE (claimedAside.getChildFile ("hit.wav").create().wasOk());
    left.add (claimed);
    left.add (claimedAside);

    // A stopped import's samples, hidden by its take-back; putting them back was stopped with half the bytes at one
    // place and all of them, without their time, at the other.
    const auto folder = importedSamples.getChildFile ("Lost");
    const juce::Array<juce::File> targets { folder.getChildFile ("a.wav"), folder.getChildFile ("b.wav") };
    placeAsStoppedImport (GxImportStaging::newName(), "Lost", targets, folder);
    for (const auto& target : targets)
    {
        const auto aside = hiddenFor (target);
        ASSERT_TRUE (target.moveFileTo (aside));
        left.add (aside);
        left.add (target);
    }
    ASSERT_TRUE (targets[0].replaceWithText ("pla"));
    ASSERT_TRUE (targets[1].replaceWithText ("placed"));
    ASSERT_TRUE (targets[1].setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)));

    // A user's file at a place whose hidden file holds other bytes: neither is the program's to drop.
    const auto mine = importedSamples.getChildFile ("Other/mine.wav");
    ASSERT_TRUE (mine.create().wasOk() && mine.replaceWithText ("the user's"));
    const auto mineAside = hiddenFor (mine);
    ASSERT_TRUE (mineAside.replaceWithText ("a removal's"));

    build();

    for (const auto& file : left)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_EQ (mine.loadFileAsString(), "the user's");
    EXPECT_EQ (mineAside.loadFileAsString(), "a removal's");
}

TEST_F (GxPackImportTest, AStartTakesBackOnlyTheFilesAStoppedImportPlacedAndThatAreStillThere)
{
    engine.reset();
    ASSERT_TRUE (userFolder.createDirectory().wasOk());

    // Copy A was stopped after moving two of its four files. Then copy B saved over A's first preset and saved a
    // preset of its own at the place A had chosen for its second.
    const auto folder = importedSamples.getChildFile ("Big Pack");
    const juce::Array<juce::File> targets { folder.getChildFile ("a.wav"), userFolder.getChildFile ("Big Pack.gxp"),
                                            userFolder.getChildFile ("Big Pack 000.gxp"),
                                            folder.getChildFile ("b.wav") };
    placeAsStoppedImport (".gx-import-999999998-e1.partial", "Big Pack", targets, folder, 2);
    ASSERT_TRUE (targets[1].replaceWithText ("saved over by B"));
    ASSERT_TRUE (targets[2].replaceWithText ("saved by B"));

    build();

    EXPECT_FALSE (targets[0].exists());
    EXPECT_EQ (targets[1].loadFileAsString(), "saved over by B");
    EXPECT_EQ (targets[2].loadFileAsString(), "saved by B");
    EXPECT_FALSE (targets[3].exists());
    EXPECT_EQ (presets().userPresets, (GxPresetManager::PresetSet { "UBig Pack", "UBig Pack 000" }));
}

// A stopped import's drive unplugged and plugged back (exFAT, FAT) numbers every file anew: each file it placed is still
// known by its bytes and times, and taken back.
TEST_F (GxPackImportTest, AStartAfterARemountTakesBackEveryFileAStoppedImportPlaced)
{
    engine.reset();
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    const auto folder = importedSamples.getChildFile ("Five");
    juce::Array<juce::File> targets;
    for (int k = 0; k < 5; ++k)
        targets.add (folder.getChildFile ("hit" + juce::String (k) + ".wav"));

    placeAsStoppedImport (GxImportStaging::newName(), "Five", targets, folder);
    for (const auto& target : targets)
        gxRenumberAsARemountDoes (target);

    build();

    for (const auto& target : targets)
        EXPECT_FALSE (target.exists()) << target.getFullPathName();
    EXPECT_FALSE (folder.exists());
}

TEST_F (GxPackImportTest, ATakenBackImportKeepsAPresetSavedOverOneOfItsOwnAndSaysSo)
{
    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 4, 1000);
    const auto preset = userFolder.getChildFile ("Many.gxp");

    auto gate = startImportHeld (many);
    ASSERT_NE (gate, nullptr);
    gate.reset();
    ASSERT_TRUE (waitWithoutMessages (
        [&] { return ! manager().threadPool->getNamesOfAllJobs (false).contains ("import-pack"); }, 20000));

    // The files are in place and the index write waits when the user saves over the pack's preset; then the disk
    // fills.
    // The files move into place on the pool; then it is held too.
    auto storeGate = std::make_unique<GxStoreWorkerGate>();
    ASSERT_TRUE (storeGate->waitUntilHeld());
    ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs.size() == 1; }, 20000));
    gate = std::make_unique<GxPoolGate>();
    ASSERT_TRUE (gate->waitUntilHeld());
    savePresetWithVolume ("UMany", 0.25f);
    const auto saved = preset.loadFileAsString();
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    gate.reset();
    storeGate.reset();
    EXPECT_TRUE (gxPumpUntil ([&] { return jobsFinished == 1; }, 20000));
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    gxPumpPosted();

    EXPECT_EQ (preset.loadFileAsString(), saved);
    EXPECT_EQ (presets().userPresets, (GxPresetManager::PresetSet { "UMany" }));
    EXPECT_TRUE (presets().packs.empty());
    EXPECT_FALSE (importedSamples.getChildFile ("Many").exists());

    const auto types = popupTypes();
    const auto notWritten = std::find (types.begin(), types.end(), GxPopupType::PackImportNotWritten);
    ASSERT_NE (notWritten, types.end());
    const auto& message =
        manager().getPopupController().getPopup ((int) (notWritten - types.begin()))->getMessageText();
    EXPECT_TRUE (message.contains ("left as they are:\r\n\r\n" + preset.getFullPathName())) << message;
}

TEST_F (GxPackImportTest, AnImportWhoseIndexCannotBeWrittenIsTakenBackWhole)
{
    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 20, 65536);
    gxUpdateOnceWritten (presets());
    const auto before = importedFiles();

    auto gate = startImportHeld (many);
    ASSERT_NE (gate, nullptr);
    gate.reset();
    ASSERT_TRUE (waitWithoutMessages (
        [&] { return ! manager().threadPool->getNamesOfAllJobs (false).contains ("import-pack"); }, 20000));

    // The files move into place while the index write waits; then the disk is full exactly for "library.gxx".
    // The files move into place on the pool; then it is held too.
    auto storeGate = std::make_unique<GxStoreWorkerGate>();
    ASSERT_TRUE (storeGate->waitUntilHeld());
    ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs.size() == 1; }, 20000));
    gate = std::make_unique<GxPoolGate>();
    ASSERT_TRUE (gate->waitUntilHeld());
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    gate.reset();
    storeGate.reset();
    EXPECT_TRUE (gxPumpUntil ([&] { return jobsFinished == 1; }, 20000));
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    gxPumpPosted();

    const auto types = popupTypes();
    const auto notWritten = std::find (types.begin(), types.end(), GxPopupType::PackImportNotWritten);
    ASSERT_NE (notWritten, types.end());
    const auto& message =
        manager().getPopupController().getPopup ((int) (notWritten - types.begin()))->getMessageText();
    EXPECT_TRUE (message.contains ("\r\n" + presets().libraryFile.getFullPathName() + "\r\n")) << message;
    EXPECT_TRUE (presets().packs.empty());
    EXPECT_TRUE (presets().userPresets.empty());
    EXPECT_EQ (importedFiles(), before);

    // Nothing half at the next start either.
    engine.reset();
    build();
    EXPECT_TRUE (presets().packs.empty());
    EXPECT_TRUE (presets().userPresets.empty());
    EXPECT_EQ (importedFiles(), before);
}

TEST_F (GxPackImportTest, ATakenBackImportOnADriveThatStoppedTakingChangesSaysWhatStays)
{
    engine.reset();
    GxSmallFileSystem configurationDrive (presetsFolder, "8m");
    if (! configurationDrive.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    build();
    gxUpdateOnceWritten (presets());

    // The files move into place while the store's thread is busy; then the drive of the configuration folder
    // becomes read-only, so the record naming the pack cannot be written and nothing placed there can be taken
    // back.
    auto storeGate = std::make_unique<GxStoreWorkerGate>();
    ASSERT_TRUE (storeGate->waitUntilHeld());
    presets().onJobFinished = [this] { ++jobsFinished; };
    presets().importPack (juce::URL (archive));
    ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs.size() == 1; }, 20000));
    ASSERT_TRUE (configurationDrive.setReadOnly (true));
    storeGate.reset();
    ASSERT_TRUE (gxPumpUntil ([&] { return jobsFinished == 1; }, 30000));
    gxPumpPosted();

    const auto& popups = manager().getPopupController();
    juce::String message;
    for (int i = 0; i < popups.getNumPopups(); ++i)
        if (popups.getPopup (i)->getMessageText().startsWith ("Failed to import pack."))
            message = popups.getPopup (i)->getMessageText();

    ASSERT_TRUE (message.isNotEmpty());
    EXPECT_FALSE (message.contains ("Nothing of the pack was kept")) << message;
    EXPECT_TRUE (presets().packs.empty());

    // Every file and staging folder that stays is named, and every one named is there.
    const auto staying = { userFolder.getChildFile ("Groove.gxp"), userFolder.getChildFile ("Fill.gxp"),
                           imageCache.getChildFile ("img.png") };
    for (const auto& file : staying)
    {
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_TRUE (message.contains ("\r\n" + file.getFullPathName() + "\r\n")) << message;
    }

    juce::Array<juce::File> stagingLeft;
    for (const auto& folder : { userFolder, imageCache })
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, ".gx-import-*", juce::File::findDirectories))
            stagingLeft.add (entry.getFile());
    EXPECT_FALSE (stagingLeft.isEmpty());
    for (const auto& staging : stagingLeft)
        EXPECT_TRUE (message.contains (staging.getFullPathName())) << message;

    // Once the drive takes changes again, the next start takes back what stayed.
    ASSERT_TRUE (configurationDrive.setReadOnly (false));
    // The take-back runs on a listing thread after the start, so the test waits for what it removes.
    engine.reset();
    build();
    for (const auto& file : staying)
        EXPECT_TRUE (gxPumpUntil ([&] { return ! file.exists(); })) << file.getFullPathName();
    for (const auto& staging : stagingLeft)
        EXPECT_TRUE (gxPumpUntil ([&] { return ! staging.exists(); })) << staging.getFullPathName();
    engine.reset();
}

// The Music folder on a stick, unplugged while the samples move into place and plugged back: what was placed stays
// recorded until it is taken back, at the next start, and a new import of the pack finds its names free.
TEST_F (GxPackImportTest, AnImportWhoseDriveIsUnpluggedWhileItPlacesFilesIsTakenBackOnceTheDriveIsBack)
{
    const auto big = writeArchiveOfSamples (outside / "Big.tmpack", "Big", 30, 4096);
    engine.reset();
    GxTempFolder stick;
    GxUnpluggableFolder drive (musicFolder, stick.getFile());
    if (! drive.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    build();

    importUnpluggingAtTheEleventhSample (big, drive);
    EXPECT_TRUE (presets().packs.empty());

    // A start while the stick is still away keeps the record (counted on the stick itself: once it is back, the
    // running program's take-back may begin at any moment); the next start with the stick back takes back, unless
    // that one was quicker.
    engine.reset();
    build();
    EXPECT_EQ (stick.getFile().getChildFile ("Imported Samples/Big").getNumberOfChildFiles (juce::File::findFiles), 10);
    EXPECT_FALSE (stagedFiles (userFolder).isEmpty());
    ASSERT_TRUE (drive.plugBack());
    const auto folder = importedSamples.getChildFile ("Big");

    engine.reset();
    build();
    // The take-back runs on a listing thread, beside the start.
    EXPECT_TRUE (gxPumpUntil ([&] { return ! folder.exists(); }));
    for (const auto& place : { importedSamples, userFolder })
        EXPECT_TRUE (gxPumpUntil ([&] { return stagedFiles (place).isEmpty(); })) << place.getFullPathName();

    importPack (big);
    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().packs.size(), 1u);
    for (int k = 0; k < 30; ++k)
        EXPECT_TRUE (folder.getChildFile ("hit" + juce::String (k) + ".wav").existsAsFile()) << k;
    engine.reset();
}

// The stick comes back while the program runs: the take-back that could not reach it is finished the next time the
// library reads its drives (a drive that answers again brings such a read), not only at the next start.
TEST_F (GxPackImportTest, ATakeBackThatCouldNotReachItsDriveIsFinishedOnceTheDriveIsBack)
{
    const auto big = writeArchiveOfSamples (outside / "Big.tmpack", "Big", 30, 4096);
    engine.reset();
    GxTempFolder stick;
    GxUnpluggableFolder drive (musicFolder, stick.getFile());
    if (! drive.mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    build();

    settlePendingTakeBacks();
    importUnpluggingAtTheEleventhSample (big, drive);
    ASSERT_TRUE (presets().packs.empty());
    ASSERT_EQ (GxImportStaging::numPendingTakeBacks(), 1);

    // Counted on the stick itself: once it is back, the library's own read of its drives may begin the take-back.
    ASSERT_EQ (stick.getFile().getChildFile ("Imported Samples/Big").getNumberOfChildFiles (juce::File::findFiles), 10);
    ASSERT_TRUE (drive.plugBack());
    const auto folder = importedSamples.getChildFile ("Big");

    // The folder holding the record goes last.
    manager().getSampleManager().updateContentInBackground ({});
    EXPECT_TRUE (gxPumpUntil (
        [&]
        { return ! folder.exists() && stagedFiles (importedSamples).isEmpty() && stagedFiles (userFolder).isEmpty(); },
        20000));
    EXPECT_TRUE (gxPumpUntil ([] { return GxImportStaging::numPendingTakeBacks() == 0; }));
    EXPECT_FALSE (folder.exists());
    for (const auto& place : { importedSamples, userFolder })
        EXPECT_TRUE (stagedFiles (place).isEmpty()) << place.getFullPathName();
    engine.reset();
}

// A host's second instance starts while the take-back of a drive that came back runs in the same process: one of
// them at a time. Each first puts back what a stopped removal left hidden, so the other would put back the file just
// moved aside to be removed, and once both were done it would stay, with no record left to take it back.
TEST_F (GxPackImportTest, ATakeBackLeavesARecordToTheTakeBackRunningInTheProcess)
{
    const auto [folder, staging] = leaveStoppedImportOfTwoSamples ("Gone");

    // The start's clean-up is half way through removing the first file when the other take-back is noted and tried
    // (noted only then, or the library's own read of its drives could try it first).
    GxListingExecutor listings;
    juce::File movedAside;
    bool stayedAside = false;
    GxOwnedFile::setAfterMoveAsideForTesting (
        [&] (const juce::File& moved)
        {
            if (movedAside != juce::File() || moved.getParentDirectory() != folder)
                return;
            movedAside = moved;
            GxImportStaging::noteTakeBackPending (staging, {}, presets().libraryFile);
            GxImportStaging::finishPendingTakeBacks (listings);
            EXPECT_TRUE (gxPumpUntil ([&] { return ! listings.isBusyWith (staging.getFullPathName()); }));
            stayedAside = moved.exists();
        });
    const auto removed =
        GxImportStaging::removeAbandoned (userFolder, { imageCache, importedSamples }, presets().libraryFile);
    GxOwnedFile::setAfterMoveAsideForTesting (nullptr);

    ASSERT_NE (movedAside, juce::File());
    EXPECT_TRUE (stayedAside);
    EXPECT_EQ (removed, 1);
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (staging.exists());

    // Left noted, it finds nothing more to do the next time it is tried.
    EXPECT_EQ (GxImportStaging::numPendingTakeBacks(), 1);
    GxImportStaging::finishPendingTakeBacks (listings);
    EXPECT_TRUE (gxPumpUntil ([] { return GxImportStaging::numPendingTakeBacks() == 0; }));
}

// A start's clean-up never waits for the take-back of a drive that came back, which that drive may hold up for good:
// it leaves the record to that one, and an import waiting for the clean-up goes on.
TEST_F (GxPackImportTest, AStartsCleanUpNeverWaitsForATakeBackHeldUpByItsDrive)
{
    const auto [folder, staging] = leaveStoppedImportOfTwoSamples ("Held");

    // The take-back stops inside its first removal until the test lets it go on, as a drive that stops answering.
    juce::WaitableEvent held, goOn { true };
    GxOwnedFile::setAfterMoveAsideForTesting (
        [&] (const juce::File& moved)
        {
            if (moved.getParentDirectory() != folder)
                return;
            held.signal();
            goOn.wait (60000);
        });
    GxListingExecutor listings;
    GxImportStaging::noteTakeBackPending (staging, {}, presets().libraryFile);
    GxImportStaging::finishPendingTakeBacks (listings);
    ASSERT_TRUE (held.wait (60000));

    EXPECT_EQ (GxImportStaging::removeAbandoned (userFolder, { imageCache, importedSamples }, presets().libraryFile),
               0);
    EXPECT_TRUE (staging.exists());

    goOn.signal();
    EXPECT_TRUE (gxPumpUntil ([] { return GxImportStaging::numPendingTakeBacks() == 0; }));
    GxOwnedFile::setAfterMoveAsideForTesting (nullptr);
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (staging.exists());
}

// The executor a try was queued on goes before the try runs (a library closed while a drive was being listed): the
// take-back is tried again by the next executor asked, not left noted for good.
TEST_F (GxPackImportTest, ATakeBackDroppedWithItsExecutorBeforeItRanIsTriedAgain)
{
    const auto [folder, staging] = leaveStoppedImportOfTwoSamples ("Dropped");
    {
        // A listing of the staging folder holds the key, so the try waits in the queue behind it.
        GxListingExecutor listings;
        juce::WaitableEvent listing;
        listings.add (staging.getFullPathName(), nullptr,
                      [&listing] (const GxListingExecutor::ShouldStop& shouldStop)
                      {
                          listing.signal();
                          while (! shouldStop())
                              juce::Thread::sleep (1);
                      });
        ASSERT_TRUE (listing.wait (60000));
        GxImportStaging::noteTakeBackPending (staging, {}, presets().libraryFile);
        GxImportStaging::finishPendingTakeBacks (listings);
        ASSERT_EQ (listings.getNumTasks(), 2);
    }
    ASSERT_EQ (GxImportStaging::numPendingTakeBacks(), 1);

    settlePendingTakeBacks();
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (staging.exists());
}

TEST_F (GxPackImportTest, TwoCopiesImportingTwoPacksOfOneNameKeepBoth)
{
    // Another copy of the program on the same library, importing another pack named "Drums" at the same time.
    const auto otherArchive = writeArchiveOfSamples (outside / "Other.tmpack", "Drums", 2, 1000);
    auto otherEngine = std::make_unique<GxTestEngine>();
    auto& other = otherEngine->manager.getPresetManager();
    presets().updateContent();
    other.updateContent();

    // Neither index write goes through before both packs are added, as when both copies decided at once.
    GxHeldFolderLock anotherProcess (presetsFolder);
    ASSERT_TRUE (anotherProcess.holds());
    int finished = 0, otherFinished = 0;
    presets().onJobFinished = [&finished] { ++finished; };
    other.onJobFinished = [&otherFinished] { ++otherFinished; };
    presets().importPack (juce::URL (archive));
    other.importPack (juce::URL (otherArchive));
    // Each may show the other's pack already: the copies hear of each other's changes.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! presets().packs.empty() && ! other.packs.empty(); }, 30000));
    anotherProcess.release();
    ASSERT_TRUE (gxPumpUntil ([&] { return finished == 1 && otherFinished == 1; }, 30000));
    ASSERT_TRUE (gxPumpUntil ([&] { return ! presets().isWritingIndex() && ! other.isWritingIndex(); }, 30000));

    // The pack written first keeps the name; the other took the next free one and its copy says so. A copy that
    // heard the other's pack may still be taking in a read of the library that began before its own pack was in.
    auto ownPackName = [] (const GxPresetManager& copy, const juce::String& preset)
    {
        for (const auto& pack : copy.packs)
            if (pack->presets.count (preset) > 0)
                return pack->name;
        return juce::String();
    };
    ASSERT_TRUE (gxPumpUntil (
        [&] { return ownPackName (presets(), "UGroove").isNotEmpty() && ownPackName (other, "UDrums").isNotEmpty(); },
        30000));
    gxPumpPosted();
    const auto mine = ownPackName (presets(), "UGroove");
    const auto theirs = ownPackName (other, "UDrums");
    EXPECT_EQ ((std::set<juce::String> { mine, theirs }), (std::set<juce::String> { "Drums", "Drums(2)" }));
    auto& renamedCopy = mine == "Drums(2)" ? manager() : otherEngine->manager;
    auto& keptCopy = &renamedCopy == &manager() ? otherEngine->manager : manager();
    ASSERT_EQ (renamedCopy.getPopupController().getNumPopups(), 1);
    EXPECT_EQ (renamedCopy.getPopupController().getPopup (0)->getType(), GxPopupType::PackImportRenamed);
    EXPECT_TRUE (renamedCopy.getPopupController().getPopup (0)->getMessageText().contains (
        "\r\n\r\npack Drums arrived as Drums(2)"));
    EXPECT_EQ (keptCopy.getPopupController().getNumPopups(), 0);

    // The index holds both packs with their own presets, and each copy shows both once it has read the library
    // again (as it does when it comes to the front).
    gxUpdateOnceWritten (presets());
    gxUpdateOnceWritten (other);
    auto index = readFile (presets().libraryFile);
    ASSERT_NE (index, nullptr);
    std::map<juce::String, std::set<juce::String>> written;
    for (const auto* pack : index->getChildByName ("Packs")->getChildIterator())
        for (const auto* preset : pack->getChildIterator())
            written[pack->getStringAttribute ("name")].insert (preset->getAllSubText());

    for (auto* copy : { &presets(), &other })
    {
        ASSERT_EQ (copy->packs.size(), 2u);
        for (const auto& pack : copy->packs)
        {
            SCOPED_TRACE (pack->name);
            ASSERT_EQ (written.count (pack->name), 1u);
            EXPECT_EQ (written[pack->name], std::set<juce::String> (pack->presets.begin(), pack->presets.end()));
        }
    }
    EXPECT_EQ (written.size(), 2u);

    // Later writes of either copy keep both.
    presets().setFavorite ("UGroove", true);
    other.setFavorite ("UDrums", true);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! presets().isWritingIndex() && ! other.isWritingIndex(); }, 30000));
    gxPumpPosted();
    index = readFile (presets().libraryFile);
    ASSERT_NE (index, nullptr);
    juce::StringArray packNames;
    for (const auto* pack : index->getChildByName ("Packs")->getChildIterator())
        packNames.add (pack->getStringAttribute ("name"));
    packNames.sort (false);
    EXPECT_EQ (packNames, juce::StringArray ("Drums", "Drums(2)"));

    otherEngine.reset();
}

TEST_F (GxPackImportTest, APresetSavedWhileAnImportOfItsNameRunsKeepsItsFileInEveryEnding)
{
    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 4, 1000);
    const auto userPreset = userFolder.getChildFile ("Many.gxp");

    enum class Ending
    {
        imported,
        indexNotWritten,
        packMadeMeanwhile,
        libraryGone
    };

    const std::pair<const char*, Ending> endings[] = {
        { "imported", Ending::imported },
        { "index not written", Ending::indexNotWritten },
        { "a pack of its name made meanwhile", Ending::packMadeMeanwhile },
        { "the library gone", Ending::libraryGone },
    };

    for (const auto& [what, ending] : endings)
    {
        SCOPED_TRACE (what);
        freshHome();
        jobsStarted = jobsFinished = 0;

        // The import has unpacked its "Many" when the user saves a "Many" of their own.
        auto gate = startImportHeld (many);
        ASSERT_NE (gate, nullptr);
        gate.reset();
        ASSERT_TRUE (waitWithoutMessages (
            [&] { return ! manager().threadPool->getNamesOfAllJobs (false).contains ("import-pack"); }, 20000));
        savePresetWithVolume ("UMany", 0.25f);
        const auto saved = userPreset.loadFileAsString();

        if (ending == Ending::packMadeMeanwhile)
            addPack ("Many", {});

        if (ending == Ending::indexNotWritten)
        {
            // The files move into place on the pool; then it is held too.
            auto storeGate = std::make_unique<GxStoreWorkerGate>();
            ASSERT_TRUE (storeGate->waitUntilHeld());
            ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs.size() == 1; }, 20000));
            gate = std::make_unique<GxPoolGate>();
            ASSERT_TRUE (gate->waitUntilHeld());
            GxCheckedFileStream::limitFreeSpaceForTesting (0);
            gate.reset();
            storeGate.reset();
        }

        if (ending == Ending::libraryGone)
        {
            engine.reset();
            gxPumpPosted();
            build();
        }
        else
        {
            EXPECT_TRUE (gxPumpUntil ([&] { return jobsFinished == 1; }, 20000));
            GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
            gxPumpPosted();
        }

        EXPECT_EQ (userPreset.loadFileAsString(), saved);
        EXPECT_EQ (presets().userPresets.count ("UMany"), 1u);

        if (ending == Ending::imported)
        {
            ASSERT_EQ (presets().packs.size(), 1u);
            EXPECT_EQ (presets().packs[0]->presets, (GxPresetManager::PresetSet { "UMany(2)" }));
            EXPECT_NE (presets().getPresetFile ("UMany(2)").loadFileAsString(), saved);
            ASSERT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackImportRenamed }));
            EXPECT_TRUE (manager().getPopupController().getPopup (0)->getMessageText().endsWith (
                "\r\n\r\npreset Many arrived as Many(2)"));
        }
        else if (ending == Ending::packMadeMeanwhile)
        {
            // The pack that took the name is the one shown, and the popup says so.
            EXPECT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::PackNameExists }));
            EXPECT_EQ (presets().browserPackIndex, 0);
        }

        if (ending != Ending::imported)
        {
            EXPECT_EQ (presets().userPresets, (GxPresetManager::PresetSet { "UMany" }));
            EXPECT_FALSE (importedSamples.getChildFile ("Many").exists());
        }
    }
}

//==============================================================================
// Run only as the copy that the kill tests below start and kill: GX_IMPORT_ARCHIVE names the archive to import,
// GX_IMPORT_HOLD where the import is held ("unpacked", "index", or, on a drive without a no-replace rename, "claimed"
// or "filled" in the move of its preset), GX_IMPORT_MARK the file made once it is.
TEST (GxPackImportKilledCopy, DISABLED_ImportsUntilKilled)
{
    const auto archive = juce::SystemStats::getEnvironmentVariable ("GX_IMPORT_ARCHIVE", {});
    const auto hold = juce::SystemStats::getEnvironmentVariable ("GX_IMPORT_HOLD", {});
    const auto mark = juce::SystemStats::getEnvironmentVariable ("GX_IMPORT_MARK", {});
    if (archive.isEmpty() || mark.isEmpty())
        GTEST_SKIP() << "only run by another test";

    const auto isHeldInAMove = hold == "claimed" || hold == "filled";
    if (isHeldInAMove)
    {
        const auto step = hold == "claimed" ? GxSafeFile::ClaimStep::claimed : GxSafeFile::ClaimStep::filled;
        GxSafeFile::pretendNoReplaceRenameMissingForTesting (true);
        GxSafeFile::setClaimStepHookForTesting (
            [step, mark] (const juce::File& target, GxSafeFile::ClaimStep reached)
            {
                if (reached != step || ! target.hasFileExtension ("gxp"))
                    return;

                // The kill comes here.
                (void) juce::File (mark).create();
                for (;;)
                    ::pause();
            });
    }

    GxTestEngine engine;
    auto& presets = engine.manager.getPresetManager();
    auto& pool = *engine.manager.threadPool;
    const auto importQueued = [&pool] { return pool.getNamesOfAllJobs (false).contains ("import-pack"); };

    presets.importPack (juce::URL (juce::File (archive)));
    {
        GxPoolGate gate;
        ASSERT_TRUE (gate.waitUntilHeld());
        ASSERT_TRUE (gxPumpUntil (importQueued, 60000));
    }
    ASSERT_TRUE (waitWithoutMessages ([&] { return ! importQueued(); }, 60000));

    // The files move into place on the message thread, which stops in the move.
    if (isHeldInAMove)
    {
        EXPECT_TRUE (gxPumpUntil ([] { return false; }, 120000));
        return;
    }

    // The index is written on the stores' own thread, after the pool's work: both are held.
    std::unique_ptr<GxPoolGate> gate;
    std::unique_ptr<GxStoreWorkerGate> storeGate;
    if (hold == "index")
    {
        storeGate = std::make_unique<GxStoreWorkerGate>();
        ASSERT_TRUE (storeGate->waitUntilHeld());
        ASSERT_TRUE (gxPumpUntil ([&] { return presets.packs.size() == 1; }, 60000));
        gate = std::make_unique<GxPoolGate>();
        ASSERT_TRUE (gate->waitUntilHeld());
    }

    ASSERT_TRUE (juce::File (mark).create().wasOk());
    // The kill comes here.
    EXPECT_TRUE (waitWithoutMessages ([] { return false; }, 120000));
}

// Run only as the copy that the namespace test below starts: a program start on the shared home, which makes the
// file GX_STARTED_MARK names once it has started, and ends.
TEST (GxPackImportKilledCopy, DISABLED_StartsOnce)
{
    const auto mark = juce::SystemStats::getEnvironmentVariable ("GX_STARTED_MARK", {});
    if (mark.isEmpty())
        GTEST_SKIP() << "only run by another test";

    GxTestEngine engine;
    auto& presets = engine.manager.getPresetManager();
    // A start cleans up after stopped imports on a thread of its own.
    EXPECT_TRUE (gxPumpUntil ([&presets] { return ! presets.isCleaningUpAfterStoppedImports(); }, 60000));
    EXPECT_TRUE (presets.packs.empty());
    EXPECT_TRUE (juce::File (mark).create().wasOk());
}

namespace
{
/** Starts this test program as another copy that runs only the named test, on this test's home, with the
    variables given; prefix (a namespace maker, say) goes before it. */
bool startCopy (GxSpawnedProcess& copy, const char* test, const std::map<juce::String, juce::String>& variables,
                const juce::StringArray& prefix = {})
{
    auto all = variables;
    all["GX_TEST_SHARED_HOME"] = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    for (const auto& [name, value] : all)
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);

    auto command = prefix;
    command.addArray ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                        "--gtest_also_run_disabled_tests",
                        "--gtest_filter=GxPackImportKilledCopy." + juce::String (test) });
    const auto started = copy.start (command);

    for (const auto& [name, value] : all)
        unsetenv (name.toRawUTF8());
    return started;
}

/** Makes each copy a process of its own process-id namespace, where it is process 1, as sandboxed hosts run; it
    ends with the namespace maker. */
const juce::StringArray inOwnNamespace { "unshare", "--pid", "--fork", "--mount-proc", "--kill-child" };

/** Why copies cannot run in namespaces of their own here; empty when they can. */
juce::String whyNoNamespaces()
{
    GxSpawnedProcess probe;
    auto command = inOwnNamespace;
    command.add ("true");
    if (! probe.start (command))
        return "unshare cannot be started";
    const auto output = probe.readAllProcessOutput();
    if (! probe.waitForProcessToFinish (60000) || probe.getExitCode() != 0)
        return "this process may not make process-id namespaces (it must run as root): " + output;
    return {};
}
} // namespace

TEST_F (GxPackImportTest, AnImportKilledHalfWayLeavesNothingForTheNextStart)
{
    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 20, 65536);
    gxUpdateOnceWritten (presets());
    const auto before = importedFiles();
    engine.reset();

    for (const auto* hold : { "unpacked", "index", "claimed", "filled" })
    {
        SCOPED_TRACE (hold);
        const auto mark = outside / ("held-" + juce::String (hold));

        GxSpawnedProcess copy;
        ASSERT_TRUE (startCopy (copy, "DISABLED_ImportsUntilKilled",
                                { { "GX_IMPORT_ARCHIVE", many.getFullPathName() },
                                  { "GX_IMPORT_HOLD", hold },
                                  { "GX_IMPORT_MARK", mark.getFullPathName() } }));

        ASSERT_TRUE (waitWithoutMessages ([&] { return mark.existsAsFile() || ! copy.isRunning(); }, 120000));
        ASSERT_TRUE (mark.existsAsFile()) << copy.readAllProcessOutput();
        ASSERT_TRUE (copy.kill());
        ASSERT_TRUE (copy.waitForProcessToFinish (60000));

        build();
        EXPECT_TRUE (presets().packs.empty());
        EXPECT_TRUE (presets().userPresets.empty());
        EXPECT_EQ (importedFiles(), before);
        engine.reset();
    }
}

// Sandboxed hosts run each copy in a process-id namespace of its own, where both are process 1: a start in one
// leaves an import running in the other alone, and takes back what it left once it was killed.
TEST_F (GxPackImportTest, AStartInAnotherNamespaceLeavesARunningImportAloneAndCleansUpOnceItIsKilled)
{
    if (const auto why = whyNoNamespaces(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto many = writeArchiveOfSamples (outside / "Many.tmpack", "Many", 5, 4096);
    gxUpdateOnceWritten (presets());
    const auto before = importedFiles();
    engine.reset();

    const auto started = outside / "started";
    const auto startOnce = [&started]
    {
        ASSERT_TRUE (! started.exists() || started.deleteFile());
        GxSpawnedProcess start;
        ASSERT_TRUE (startCopy (start, "DISABLED_StartsOnce", { { "GX_STARTED_MARK", started.getFullPathName() } },
                                inOwnNamespace));
        const auto output = start.readAllProcessOutput();
        ASSERT_TRUE (start.waitForProcessToFinish (120000));
        ASSERT_EQ (start.getExitCode(), 0u) << output;
        ASSERT_TRUE (started.existsAsFile()) << output;
    };

    // Held with its files in place and its index not yet written.
    const auto mark = outside / "held";
    GxSpawnedProcess importing;
    ASSERT_TRUE (startCopy (importing, "DISABLED_ImportsUntilKilled",
                            { { "GX_IMPORT_ARCHIVE", many.getFullPathName() },
                              { "GX_IMPORT_HOLD", "index" },
                              { "GX_IMPORT_MARK", mark.getFullPathName() } },
                            inOwnNamespace));
    ASSERT_TRUE (waitWithoutMessages ([&] { return mark.existsAsFile() || ! importing.isRunning(); }, 120000));
    ASSERT_TRUE (mark.existsAsFile()) << importing.readAllProcessOutput();
    const auto placed = importedFiles();
    ASSERT_EQ (stagedFiles (userFolder), juce::StringArray { "placing.gxx" });
    ASSERT_TRUE (importedSamples.getChildFile ("Many/hit4.wav").existsAsFile());

    startOnce();
    EXPECT_EQ (importedFiles(), placed);

    ASSERT_TRUE (importing.kill());
    ASSERT_TRUE (importing.waitForProcessToFinish (60000));
    // The namespace's processes end with it; its locks go with the last of them.
    const auto staging = userFolder.findChildFiles (juce::File::findDirectories, false, ".gx-import-*");
    ASSERT_EQ (staging.size(), 1);
    ASSERT_TRUE (waitWithoutMessages ([&] { return ! GxOwnedFile::isOwnedNow (staging[0]); }, 60000));

    startOnce();
    EXPECT_EQ (importedFiles(), before);
}
