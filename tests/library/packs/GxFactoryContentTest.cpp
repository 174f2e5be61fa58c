/*
 * Checks how the factory content in a zip archive is put on disk without touching what is already
 * there. Entries below "Music/" land in one root folder and those below "Data/" in another, with
 * that first part of the name dropped. Each test prepares the two folders or a special archive,
 * runs the installer, and compares the counts in its report with the files found afterwards.
 * Several tests install twice or put something in the way first, since the result depends on what
 * each place holds when the run starts.
 */
#include "library/packs/GxFactoryContent.h"
#include "core/GxSafeFile.h"
#include "library/GxZipTestSupport.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
class GxFactoryContentTest : public testing::Test
{
protected:
    // Hands over the raw bytes, so damaged blocks take the same way in as a good archive.
    GxFactoryContent::Report install (const juce::MemoryBlock& block)
    {
        return GxFactoryContent::installMissing (block.getData(), block.getSize(), music.getFile(), data.getFile());
    }

    // The test framework makes a new fixture for each test, so both roots start out empty.
    GxTempFolder music, data;
    const juce::MemoryBlock archive = gxZipArchive ({ { "Music/Factory Samples/Kicks/Kick 01.wav", "kick" },
                                                      { "Music/Factory Samples/Snares/Snare 01.wav", "snare" },
                                                      { "Data/Presets/Factory/House.gxp", "house" },
                                                      { "Data/Presets/Factory/Zero State.gxp", "zero" } });
};
} // namespace

TEST_F (GxFactoryContentTest, FirstRunPutsEveryEntryBelowItsRoot)
{
    const auto report = install (archive);

    EXPECT_EQ (report.written, 4);
    EXPECT_EQ (report.failed, 0);
    EXPECT_EQ ((music / "Factory Samples/Kicks/Kick 01.wav").loadFileAsString(), "kick");
    EXPECT_EQ ((music / "Factory Samples/Snares/Snare 01.wav").loadFileAsString(), "snare");
    EXPECT_EQ ((data / "Presets/Factory/House.gxp").loadFileAsString(), "house");
    // Nothing but the files themselves: no temporary left beside them.
    EXPECT_EQ ((music / "Factory Samples/Kicks")
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    // Unlike the count above, this one includes hidden files, so a temporary with a hidden name
    // would show up here.
    EXPECT_EQ ((music / "Factory Samples/Kicks").getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (GxFactoryContentTest, SecondRunWritesNothingAndMissingFilesComeBack)
{
    (void) install (archive);
    const auto kick = music / "Factory Samples/Kicks/Kick 01.wav";
    // Taken before the second run: an unchanged time shows that the file was not written again,
    // even with the same bytes.
    const auto written = kick.getLastModificationTime();

    EXPECT_EQ (install (archive).written, 0);
    EXPECT_EQ (kick.getLastModificationTime(), written);

    // A deleted file, and an empty one as a crash right after an earlier start can leave.
    ASSERT_TRUE ((data / "Presets/Factory/House.gxp").deleteFile());
    ASSERT_TRUE (kick.replaceWithText ({}));
    const auto report = install (archive);
    // The deleted preset and the emptied sample make two. A file of no length counts as missing,
    // while the two untouched files are left alone.
    EXPECT_EQ (report.written, 2);
    EXPECT_EQ ((data / "Presets/Factory/House.gxp").loadFileAsString(), "house");
    EXPECT_EQ (kick.loadFileAsString(), "kick");
}

TEST_F (GxFactoryContentTest, AStartKilledHalfWayLeavesNoTemporaryForLong)
{
    // The temporary file that a start which was killed was writing: no writer holds it any more.
    const auto kick = music / "Factory Samples/Kicks/Kick 01.wav";
    ASSERT_TRUE (kick.getParentDirectory().createDirectory().wasOk());
    // Named by the same helper that names temporaries for this target, so the installer can
    // recognise it as a leftover.
    const auto abandoned = GxSafeFile::temporaryFor (kick);
    ASSERT_TRUE (abandoned.replaceWithText ("half"));

    // The leftover does not stand for the sample itself, so all four entries are still written.
    EXPECT_EQ (install (archive).written, 4);
    EXPECT_FALSE (abandoned.exists());
    EXPECT_EQ (kick.loadFileAsString(), "kick");
}

TEST_F (GxFactoryContentTest, WhatIsThereAlreadyIsNeverReplaced)
{
    // The user's own file under a factory name, a folder where a file would go, and a link to elsewhere.
    const auto own = music / "Factory Samples/Kicks/Kick 01.wav";
    ASSERT_TRUE (own.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (own.replaceWithText ("mine"));
    ASSERT_TRUE ((data / "Presets/Factory/House.gxp").createDirectory().wasOk());
    const auto elsewhere = music / "elsewhere.gxp";
    ASSERT_TRUE (elsewhere.replaceWithText ("other"));
    // The link is made at the preset's place and points to the other file. Writing through it
    // would change that file, which the last check below would notice.
    ASSERT_TRUE (elsewhere.createSymbolicLink ((data / "Presets/Factory/Zero State.gxp"), false));

    const auto report = install (archive);

    EXPECT_EQ (report.written, 1); // the snare alone
    EXPECT_EQ (own.loadFileAsString(), "mine");
    EXPECT_TRUE ((data / "Presets/Factory/House.gxp").isDirectory());
    EXPECT_EQ (elsewhere.loadFileAsString(), "other");
}

TEST_F (GxFactoryContentTest, NamesOutsideTheRootsAreRefused)
{
    // Six names to refuse: two that climb with "..", one below an unknown root, one hidden, one
    // that is a root with nothing below it, and one with a "~" folder. The good entry comes last,
    // so it is written only if the refusals do not end the run.
    const auto hostile = gxZipArchive ({ { "Music/../escaped.wav", "x" },
                                         { "Data/Presets/../../escaped.gxp", "x" },
                                         { "Other/file.wav", "x" },
                                         { "Music/.hidden.wav", "x" },
                                         { "Music", "x" },
                                         { "Music/~/home.wav", "x" },
                                         { "Music/Factory Samples/Kicks/Fine.wav", "fine" } });

    const auto report = install (hostile);

    EXPECT_EQ (report.refused, 6);
    EXPECT_EQ (report.written, 1);
    EXPECT_FALSE (music.getFile().getSiblingFile ("escaped.wav").exists());
    EXPECT_FALSE (data.getFile().getParentDirectory().getSiblingFile ("escaped.gxp").exists());
    EXPECT_FALSE ((music / ".hidden.wav").exists());
}

TEST_F (GxFactoryContentTest, DamagedArchivesWriteNothing)
{
    auto truncated = archive;
    // A zip archive keeps its list of entries at the end, so half of the bytes has lost it.
    truncated.setSize (archive.getSize() / 2);
    // 24 is the length of the text without its terminating zero.
    const juce::MemoryBlock garbage ("not a zip archive at all", 24);

    for (const auto* block : std::initializer_list<const juce::MemoryBlock*> { &truncated, &garbage })
    {
        const auto report = install (*block);
        EXPECT_EQ (report.written, 0);
    }
    EXPECT_EQ (GxFactoryContent::installMissing (nullptr, 0, music.getFile(), data.getFile()).written, 0);
    // Not even an empty folder may be made for an archive that cannot be read.
    EXPECT_EQ (music.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (GxFactoryContentTest, AFileThatCannotBeWrittenIsCountedAndLeavesNoTrace)
{
    // A plain file where a folder is needed: the entries below it cannot be written (the tests may run as root, so
    // permissions would not stop them).
    ASSERT_TRUE ((music / "Factory Samples").replaceWithText ("in the way"));

    const auto report = install (archive);

    // Both samples need the blocked folder and fail; both presets go to the other root and are
    // written. One failure does not stop the entries after it.
    EXPECT_EQ (report.failed, 2);
    EXPECT_EQ (report.written, 2);
    EXPECT_EQ ((music / "Factory Samples").loadFileAsString(), "in the way");
}
