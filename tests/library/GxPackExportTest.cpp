/*
 * Exports packs to archives and checks the result from several sides: a Python reader lists and
 * reads the entries, the library's own zip reader opens them again, and one test imports the
 * archive into an emptied home. The fixture first writes samples and saves presets that use them;
 * a test then groups presets into a pack, exports it and inspects the archive, the popups and the
 * target folder. Failures are provoked through process-wide test hooks for write errors, free
 * space, mounts and held exports, so each hook has to be cleared again before an assertion can end
 * the test early.
 */
#include "library/presets/GxPresetManager.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxDrivePresence.h"
#include "library/GxPackTestSupport.h"
#include "library/packs/GxZipFile.h"
#include "support/GxHeldPoolJob.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace
{
/** The archive's descriptor as our own reader finds it. */
std::unique_ptr<juce::XmlElement> readDescriptor (const juce::File& archive)
{
    GxZipFile zip (archive.createInputStream());
    juce::MemoryBlock bytes;
    // An entry that cannot be read and a text that is no XML both come back as null, so callers
    // assert on the pointer before they use it.
    if (! zip.readEntry (zip.indexOf ("pack.gxx"), bytes, 1 << 20))
        return {};
    return juce::parseXML (bytes.toString());
}

/** The bytes of one archive entry as our own reader finds them. */
juce::MemoryBlock readEntry (const juce::File& archive, const juce::String& name)
{
    GxZipFile zip (archive.createInputStream());
    juce::MemoryBlock bytes;
    // An ASSERT would not compile here, since it returns without a value. After a failed read the
    // function goes on and hands back whatever the block holds.
    EXPECT_TRUE (zip.readEntry (zip.indexOf (name), bytes, 1 << 20)) << name;
    return bytes;
}

juce::StringArray childTexts (const juce::XmlElement* parent)
{
    juce::StringArray texts;
    // A null parent gives an empty list, so a descriptor without the wanted element fails the
    // caller's comparison instead of crashing. A child without text still adds an empty string,
    // which lets callers count the children.
    if (parent != nullptr)
        for (const auto* child : parent->getChildIterator())
            texts.add (child->getAllSubText());
    return texts;
}
} // namespace

/** Three user presets and a factory one: "UA" and "UB" share a sample, "UC" holds two files of one name from two
    folders and a file that is no audio, "FBeat" uses a sample by absolute path. */
class GxPackExportTest : public GxPackTest
{
protected:
    void SetUp() override
    {
        build();
        writeSample ("Kits/kick.wav");
        writeSample ("Other/kick.wav");
        writeSample ("snare.wav");
        writeSample ((outside / "hat.wav").getFullPathName());
        // The name says audio but the content is text, so a check of the extension alone would let
        // this file into the archive.
        ASSERT_TRUE (musicFolder.getChildFile ("notes.wav").replaceWithText ("not audio"));

        // The backslash is deliberate: "UB" names the same file with a forward slash, and both
        // spellings must end as one archived sample.
        savePresetWithSamples ("UA", { { 0, "Kits\\kick.wav" }, { 1, "snare.wav" } });
        // No file is written for missing.wav, so track 3 has to be absent from the exported
        // preset.
        savePresetWithSamples ("UB", { { 2, "Kits/kick.wav" }, { 3, "missing.wav" } });
        savePresetWithSamples ("UC", { { 0, "Other/kick.wav" }, { 5, "Kits/kick.wav" }, { 6, "notes.wav" } });
        savePresetWithSamples ("FBeat", { { 7, (outside / "hat.wav").getFullPathName() } });
    }

    // Must stay declared above the archive, whose initializer uses this folder.
    GxTempFolder outside;
    const juce::File archive = outside / "Pack.tmpack";
};

TEST_F (GxPackExportTest, TheArchiveHoldsEveryPartInOrderStoredAndReadableByAnotherReader)
{
    // The presets are handed over out of order, and "UGone" was not saved by the fixture. Four
    // presets must come out, in the pack's own order.
    const auto index = addPack ("Drums", { "UC", "UA", "FBeat", "UB", "UGone" });
    presets().setPackImage (index, {}, juce::Image (juce::Image::RGB, 40, 20, true), nullptr);
    // The picture's name arrives some time after the call. Exporting before it is set would give
    // an archive without img.png.
    ASSERT_TRUE (gxPumpUntil ([&] { return presets().packs[0]->image.first.isNotEmpty(); }));

    ASSERT_TRUE (exportPack (index, archive));

    // Presets in set order (factory first by name), samples in order of first use, the descriptor last; all stored.
    const auto listing = listWithPython (archive);
    // Each line is name, method and size, where 0 means stored. Walking the presets in order gives
    // the sample numbers: FBeat brings hat.wav (s0), UA brings Kits/kick.wav (s1) and snare.wav
    // (s2), UB reuses s1, and UC adds Other/kick.wav (s3). The descriptor's size is copied from
    // the listing itself, so for that entry the name, place and method are what is tested. A
    // listing that is too short yields an empty string at index 9 and fails the comparison.
    EXPECT_EQ (listing.joinIntoString ("\n"),
               (juce::StringArray {
                    "img.png 0 " + juce::String (presets().imageCacheFolder.getChildFile ("img.png").getSize()),
                    "_presets/p0.gxp 0 " + juce::String (presets().getPresetFile ("FBeat").getSize()),
                    "_presets/p1.gxp 0 " + juce::String (presets().getPresetFile ("UA").getSize()),
                    "_presets/p2.gxp 0 " + juce::String (presets().getPresetFile ("UB").getSize()),
                    "_presets/p3.gxp 0 " + juce::String (presets().getPresetFile ("UC").getSize()),
                    "_samples/s0 0 " + juce::String ((outside / "hat.wav").getSize()),
                    "_samples/s1 0 " + juce::String (musicFolder.getChildFile ("Kits/kick.wav").getSize()),
                    "_samples/s2 0 " + juce::String (musicFolder.getChildFile ("snare.wav").getSize()),
                    "_samples/s3 0 " + juce::String (musicFolder.getChildFile ("Other/kick.wav").getSize()),
                    "pack.gxx 0 " + listing[9].fromLastOccurrenceOf (" ", false, false) })
                   .joinIntoString ("\n"));

    // Byte for byte, as the other reader sees it.
    EXPECT_EQ (readWithPython (archive, "_presets/p1.gxp"), presets().getPresetFile ("UA").loadFileAsString());

    const auto descriptor = juce::parseXML (readWithPython (archive, "pack.gxx"));
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (descriptor->getTagName(), GxGlobal::packXmlTag);
    EXPECT_EQ (descriptor->getStringAttribute ("v"), "1");
    EXPECT_EQ (descriptor->getStringAttribute ("name"), "Drums");
    EXPECT_EQ (descriptor->getStringAttribute ("author"), "Author of Drums");
    EXPECT_EQ (descriptor->getStringAttribute ("description"), "About Drums");
    // The attribute carries the name without its extension, while the archive entry is img.png.
    EXPECT_EQ (descriptor->getStringAttribute ("image"), "img");

    // The same file once, two files of one name under names of their own, nothing for a missing file or no audio.
    EXPECT_EQ (childTexts (descriptor->getChildByName ("Samples")),
               (juce::StringArray { "hat.wav", "kick.wav", "snare.wav", "kick(2).wav" }));

    const auto* presetList = descriptor->getChildByName ("Presets");
    ASSERT_NE (presetList, nullptr);
    ASSERT_EQ (presetList->getNumChildElements(), 4);

    // In "s5=1" the 5 is the track and the 1 is the place in the Samples list, which is also the
    // number of the _samples entry. B has no s3 because its file is missing, and C has no s6
    // because notes.wav is no audio. The first of each pair serves as the label of a failure
    // message.
    const std::vector<std::pair<const char*, const char*>> expected {
        { "Beat", "name=Beat s7=0" },
        { "A", "name=A s0=1 s1=2" },
        { "B", "name=B s2=1" },
        { "C", "name=C s0=3 s5=1" },
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto* p = presetList->getChildElement (i);
        juce::StringArray attributes;
        for (int a = 0; a < p->getNumAttributes(); ++a)
            attributes.add (p->getAttributeName (a) + "=" + p->getAttributeValue (a));
        // The attributes are joined in the order they stand in the element, so a changed order or
        // an extra attribute fails as well.
        EXPECT_EQ (attributes.joinIntoString (" "), expected[(size_t) i].second) << expected[(size_t) i].first;
    }
}

TEST_F (GxPackExportTest, APackWithoutPresetsOrPictureHoldsOnlyItsDescriptor)
{
    addPack ("Empty", {});
    const auto withDeletedImage = addPack ("Lost", {});
    // Names a picture that was not put in the image cache. The export must treat this like a pack
    // with no picture, neither failing nor writing the attribute.
    presets().packs[(size_t) withDeletedImage]->image.first = "Deleted";

    // Both packs go to the same target, so the second round also replaces an existing archive.
    for (const juce::int16 index : { 0, 1 })
    {
        SCOPED_TRACE (index);
        ASSERT_TRUE (exportPack (index, archive));

        const auto listing = listWithPython (archive);
        ASSERT_EQ (listing.size(), 1) << listing.joinIntoString ("\n");
        EXPECT_TRUE (listing[0].startsWith ("pack.gxx 0 "));

        const auto descriptor = readDescriptor (archive);
        ASSERT_NE (descriptor, nullptr);
        EXPECT_FALSE (descriptor->hasAttribute ("image"));
        // Two child elements are there, each without text: the lists are written even when they
        // are empty.
        EXPECT_EQ (childTexts (descriptor.get()), (juce::StringArray { "", "" }));
    }
}

TEST_F (GxPackExportTest, AFailedExportSaysItsCauseOnALineOfItsOwnAndLeavesTheTargetAsItWas)
{
    const auto index = addPack ("Drums", { "UA" });
    // Stands at the target through all the cases. Its text is compared after each one, which shows
    // that a failed export does not touch a file already there.
    ASSERT_TRUE (archive.replaceWithText ("an older archive"));
    // The full drive is the whole process's: the library's own index write must be done before it fills.
    ASSERT_TRUE (gxPumpUntil ([this] { return ! presets().isWritingIndex(); }));
    gxPumpPosted();
    const auto missingFolder = (outside / "missing").getChildFile ("Pack.tmpack");

    struct Case
    {
        const char* what;
        juce::File target;
        std::function<void()> before, after;
        GxPopupType popup;
        const char* cause; // the line under "Failed to export pack.", none for the plain popup
    };

    // Returns a function rather than calling the hook, so that the error is set when its case runs
    // and not while the table is built. An error number of 0 lets writes through again.
    const auto failWrites = [] (int errorNumber)
    { return [errorNumber] { GxPresetManager::failPackExportsForTesting (errorNumber); }; };
    const auto writeAgain = [] { GxPresetManager::failPackExportsForTesting (0); };
    const auto fillDrive = [] { GxCheckedFileStream::limitFreeSpaceForTesting (300); };
    const auto emptyDrive = [] { GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt); };

    const std::vector<Case> cases {
        { "a full drive", archive, fillDrive, emptyDrive, GxPopupType::PackExportNotWritten, "The drive may be full." },
        { "a read-only drive", archive, failWrites (EROFS), writeAgain, GxPopupType::PackExportReadOnly,
          "The drive is read-only." },
        { "a folder the user may not change", archive, failWrites (EACCES), writeAgain,
          GxPopupType::PackExportNoPermission, "You have no permission to change this folder." },
        { "a drive that takes no such file", archive, failWrites (EFBIG), writeAgain, GxPopupType::PackExportRefused,
          "The drive would not take the file." },
        { "a folder that is not there",
          missingFolder,
          {},
          {},
          GxPopupType::PackExportFolderMissing,
          "The folder is not there any more" },
        { "an input or output error", archive, failWrites (EIO), writeAgain, GxPopupType::PackExportFailed, nullptr },
        { "a folder as the target", outside.getFile(), {}, {}, GxPopupType::PackExportFailed, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case, so a temporary file left behind by the export shows up as a
        // difference.
        const auto before = listAll (outside.getFile());
        // Popups pile up over the cases. The count before the export is therefore also the index
        // of the popup that the export adds.
        const auto popupsBefore = popupTypes().size();

        if (c.before)
            c.before();
        EXPECT_FALSE (exportPack (index, c.target));
        // Undone right after the export and ahead of the assertions: a failing ASSERT leaves the
        // test at once, and the limit or error would then hit later tests too.
        if (c.after)
            c.after();

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), c.popup);
        const auto& message = manager().getPopupController().getPopup ((int) popupsBefore)->getMessageText();
        if (c.cause == nullptr)
            EXPECT_EQ (message, "Failed to export pack.");
        else
        {
            // The message is built from three parts: the general sentence, the cause on the next
            // line, and after a blank line the full path of the target. The start and the end are
            // matched separately because a cause may go on after the words in the table.
            EXPECT_TRUE (message.startsWith ("Failed to export pack.\r\n" + juce::String (c.cause))) << message;
            EXPECT_TRUE (message.endsWith ("\r\n\r\n" + c.target.getFullPathName())) << message;
        }
        // Guards against blaming a full drive for another failure: the word may appear in that one
        // case alone.
        EXPECT_EQ (message.contains ("full"), c.popup == GxPopupType::PackExportNotWritten) << message;
        EXPECT_EQ (listAll (outside.getFile()), before);
        EXPECT_EQ (archive.loadFileAsString(), "an older archive");
    }
}

TEST_F (GxPackExportTest, ANameTheDriveCannotHoldIsNamedAndNothingIsWritten)
{
    // Through FUSE exFAT answers "no such file" for a name with ":", and FAT "not permitted": the drive's own rules
    // must judge the name first. The test's folder stands as the mount point of each file system.
    const auto index = addPack ("Drums", { "UA" });
    // Resolves symbolic links, so that the mount point is the folder's real path. The folder has
    // to exist, or canonical throws.
    const auto point =
        juce::String (std::filesystem::canonical (outside.getFile().getFullPathName().toStdString()).string());
    const auto mountedAs = [&point] (const char* type)
    {
        // The target lies below both mounts. The cases come out as expected only if the deeper
        // one, with the type under test, decides rather than the ext4 root.
        GxDrivePresence::useMountsForTesting (GxDrivePresence::Mounts {
            {},
            {},
            {},
            { { "/", "ext4", "/dev/disk/by-uuid/root" }, { point, type, "/dev/disk/by-uuid/stick" } } });
    };

    struct Case
    {
        const char* type;
        const char* name;
        bool isHeld;
    };

    // The same name is judged by the type of the file system: "Snare: tight.tmpack" is refused on
    // exfat and taken on ext4, "Why?.tmpack" is refused on vfat and taken on fuse.sshfs. A
    // trailing dot is refused too. Names marked as held are really created, so the drive under the
    // temporary folder must accept them.
    const Case cases[] = {
        { "exfat", "Snare: tight.tmpack", false }, { "fuseblk", "Snare: tight.tmpack", false },
        { "vfat", "Why?.tmpack", false },          { "msdos", "a|b.tmpack", false },
        { "ntfs3", "Pack.tmpack.", false },        { "fuse.fusefat", "Pack \"A\".tmpack", false },
        { "exfat", "Pack (one).tmpack", true },    { "ext4", "Snare: tight.tmpack", true },
        { "fuse.sshfs", "Why?.tmpack", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.type << " " << c.name);
        const auto target = outside.getFile().getChildFile (c.name);
        const auto before = listAll (outside.getFile());
        const auto popupsBefore = popupTypes().size();

        mountedAs (c.type);
        EXPECT_EQ (exportPack (index, target), c.isHeld);
        // Put back before the checks below, because a failing ASSERT would otherwise leave the
        // made-up mounts to the following tests.
        GxDrivePresence::useMountsForTesting (std::nullopt);

        if (c.isHeld)
        {
            EXPECT_TRUE (target.existsAsFile());
            EXPECT_TRUE (target.deleteFile());
            continue;
        }

        ASSERT_EQ (popupTypes().size(), popupsBefore + 1);
        EXPECT_EQ (popupTypes().back(), GxPopupType::PackExportBadName);
        const auto& message = manager().getPopupController().getPopup ((int) popupsBefore)->getMessageText();
        EXPECT_TRUE (message.startsWith ("Failed to export pack.\r\nThe drive cannot hold the name")) << message;
        EXPECT_TRUE (message.endsWith ("\r\n\r\n" + target.getFullPathName())) << message;
        EXPECT_EQ (listAll (outside.getFile()), before);
    }
}

TEST_F (GxPackExportTest, AnExportStoppedByTheLibraryGoingLeavesNoFile)
{
    using Step = GxPresetManager::PackExportStep;

    struct Case
    {
        const char* what;
        Step step;
        bool isTemporaryThere; // while held
        const char* pack;      // a name of its own: the library built anew still lists the last case's pack
    };

    const Case cases[] = {
        { "before it starts", Step::starting, false, "Held Early" },
        { "while the archive is still being written", Step::writing, true, "Held Late" },
    };

    const auto before = listAll (outside.getFile());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each round ends with the library destroyed. The first uses the one from SetUp, the
        // second needs a new one.
        if (engine == nullptr)
            build();

        // Held there until the library, going, asks it to stop.
        GxHeldPoolJob held (c.step);
        // The hook has to be in place before the export is started, or the job could pass the step
        // where it should be held.
        GxPresetManager::holdPackExportsForTesting (held.hook());
        presets().exportPack (addPack (c.pack, { "UA", "UC" }), archive,
                              [] { FAIL() << "a stopped export reported success"; });
        // Kept in variables and asserted after the clean-up: returning here would leave the hook
        // installed beyond the life of the object it came from.
        const auto isHeld = held.waitUntilHeld();
        const auto whileHeld = listAll (outside.getFile());
        engine.reset();
        // Delivers what was posted up to now, so that a success reported late still runs inside
        // this test and fails it.
        gxPumpPosted();
        GxPresetManager::holdPackExportsForTesting (nullptr);

        ASSERT_TRUE (isHeld);
        EXPECT_TRUE (held.wasLetGoByAStop());
        // While held at the start the folder is unchanged; while held in the writing it differs by
        // the unfinished file. The next check wants both gone back to the listing taken before the
        // first round.
        EXPECT_EQ (whileHeld != before, c.isTemporaryThere);
        EXPECT_EQ (listAll (outside.getFile()), before);
    }
}

TEST_F (GxPackExportTest, SamplesOfOneNameGetNamesOfTheirOwnThatTheImportBringsBackApart)
{
    // Four files whose names clash exactly or in letter case only, one taking the name a number would give; each
    // of its own length, so that its bytes tell it apart.
    struct Case
    {
        const char* path;
        const char* archivedName;
    };

    // Listed in the order of first use, so the table doubles as the expected Samples list. B finds
    // kick.wav taken and becomes kick(2).wav. C clashes in all but letter case, finds 2 taken as
    // well and becomes KICK(3).WAV, keeping its capitals. D's own name now belongs to B, so it
    // gets a number on top: kick(2)(2).wav.
    const std::vector<Case> cases {
        { "A/kick.wav", "kick.wav" },
        { "B/kick.wav", "kick(2).wav" },
        { "C/KICK.WAV", "KICK(3).WAV" },
        { "D/kick(2).wav", "kick(2)(2).wav" },
    };

    std::map<juce::String, juce::MemoryBlock> original;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto file = writeSample (cases[k].path, 500 + 100 * (int) k);
        // The bytes are held in memory because the music folder is deleted before the imported
        // samples are compared with them.
        ASSERT_TRUE (file.loadFileAsData (original[cases[k].path]));
    }

    // Track -> sample of each preset; "A/kick.wav" is used by both and goes out once.
    const std::map<juce::String, std::map<int, juce::String>> uses {
        { "UOne", { { 0, "A/kick.wav" }, { 1, "B/kick.wav" } } },
        { "UTwo", { { 0, "C/KICK.WAV" }, { 3, "A/kick.wav" }, { 7, "D/kick(2).wav" } } },
    };
    for (const auto& [identifier, samples] : uses)
        savePresetWithSamples (identifier, samples);

    ASSERT_TRUE (exportPack (addPack ("Kits", { "UOne", "UTwo" }), archive));

    const auto descriptor = readDescriptor (archive);
    ASSERT_NE (descriptor, nullptr);
    juce::StringArray expectedNames;
    for (const auto& c : cases)
        expectedNames.add (c.archivedName);
    EXPECT_EQ (childTexts (descriptor->getChildByName ("Samples")), expectedNames);

    // Each preset's track points at an entry holding the very bytes of the file it used.
    const auto* presetList = descriptor->getChildByName ("Presets");
    ASSERT_NE (presetList, nullptr);
    for (const auto* p : presetList->getChildIterator())
        for (const auto& [track, path] : uses.at ("U" + p->getStringAttribute ("name")))
        {
            SCOPED_TRACE (p->getStringAttribute ("name") + " track " + juce::String (track));
            // A track without its attribute leads to the entry "_samples/snone", which does not
            // exist, so it is reported as an unreadable entry.
            const auto entry = "_samples/s" + p->getStringAttribute ("s" + juce::String (track), "none");
            EXPECT_TRUE (readEntry (archive, entry) == original.at (path));
        }

    // Imported into a fresh home, every preset's track plays its own sample again.
    engine.reset();
    // Removed after the library has gone and before it is built again, so that the import has
    // nothing to fall back on. The archive survives because it lies in the other folder.
    presetsFolder.deleteRecursively();
    musicFolder.deleteRecursively();
    build();
    importPack (archive);
    EXPECT_TRUE (popupTypes().empty());

    std::set<juce::String> placed;
    for (const auto& [identifier, samples] : uses)
    {
        const auto preset = readFile (presets().getPresetFile (identifier));
        ASSERT_NE (preset, nullptr) << identifier;
        for (const auto& [track, path] : samples)
        {
            SCOPED_TRACE (identifier + " track " + juce::String (track));
            // After an import the attribute holds the full path of the placed sample, no longer a
            // number into the Samples list.
            const juce::File sample (preset->getStringAttribute ("s" + juce::String (track)));
            EXPECT_TRUE (sample.isAChildOf (importedSamples.getChildFile ("Kits")));
            juce::MemoryBlock bytes;
            EXPECT_TRUE (sample.loadFileAsData (bytes) && bytes == original.at (path));
            placed.insert (sample.getFullPathName());
        }
    }
    // Five tracks use four files. Four different paths show that the shared A/kick.wav was placed
    // once and that no two of the clashing names were merged.
    EXPECT_EQ (placed.size(), cases.size());
}
