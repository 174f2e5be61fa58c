/*
 * Holds GxFileNames to three promises: a path becomes the same file as juce::File would make of
 * it, a name is judged by the file system type it is meant for, and a folder gets the rules of the
 * drive it lies on. The first two tests run a table through one call and compare. The last makes a
 * real temporary folder and lends it a pretend mount, which has to be taken back at the end.
 */
#include "core/GxFileNames.h"

#include "core/GxDrivePresence.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST (GxFileNamesTest, APathIsTakenAsJuceTidiesIt)
{
    // Paths an index may hold, hand-edited ones among them: the quick way must never differ from juce's own.
    for (const auto* path :
         { "/", "/a", "/Music/Kit 1/kick.wav", "/Music/Kit/", "/Music//Kit/kick.wav", "/Music/./Kit/kick.wav",
           "/Music/Old/../Kit/kick.wav", "/Music/Kit./kick.wav", "/Music/.hidden/kick.wav", "/Mus\\ic/kick.wav",
           "/Müsik/Kick 1.wav", "~/kick.wav", "//server/share/kick.wav", "/Music/Kit/.." })
    {
        SCOPED_TRACE (path);
        const auto fast = GxFileNames::fileOfPath (juce::CharPointer_UTF8 (path));
        EXPECT_EQ (fast.getFullPathName(), juce::File (juce::CharPointer_UTF8 (path)).getFullPathName());
    }
}

TEST (GxFileNamesTest, EachDriveJudgesANameByItsOwnRules)
{
    struct Case
    {
        const char* type;
        juce::String name;
        bool isAllowed;
    };

    const juce::String longest = juce::String::repeatedString ("a", 255);
    // 200 characters of two UTF-8 bytes each: too long for a native drive, not for one counting UTF-16 units.
    const juce::String wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 200);

    // The empty type accepts "Why?.wav" just as ext4 does, so a type that names nothing gets the
    // lenient rules. Even those refuse "a/b" and "..", which could not be the name of a single
    // file.
    const Case cases[] = {
        { "exfat", "Snare: tight.wav", false },
        { "fuseblk", "Snare: tight.wav", false },
        { "vfat", "Why?.wav", false },
        { "msdos", "a*b", false },
        { "ntfs3", "a<b>", false },
        { "ntfs", "say \"hi\"", false },
        { "fuse.fusefat", "a|b", false },
        { "fuseblk.exfat", "back\\slash", false },
        { "exfat", "tab\tname", false },
        { "vfat", "ends in a dot.", false },
        { "vfat", "ends in a space ", false },
        { "exfat", longest + "a", false },
        { "exfat", longest, true },
        { "exfat", wide, true },
        { "exfat", ".hidden.wav", true },
        { "exfat", "Kick (2) #1 [Live].wav", true },
        { "ext4", "Snare: tight?.wav", true },
        { "ext4", "ends in a dot.", true },
        { "ext4", wide, false },
        { "fuse.sshfs", "Why?.wav", true },
        { "", "Why?.wav", true },
        { "ext4", "a/b", false },
        { "exfat", "", false },
        { "ext4", "..", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.type << " \"" << c.name << "\"");
        EXPECT_EQ (GxFileNames::isAllowedOn (c.name, GxFileNames::rulesOfFileSystemType (c.type)), c.isAllowed);
    }
}

TEST (GxFileNamesTest, AFolderTakesTheRulesOfTheDriveItLiesOn)
{
    GxTempFolder stick;
    // Symbolic links are resolved first, because the mount points a kernel lists are real paths.
    const juce::String point (std::filesystem::canonical (stick.getFile().getFullPathName().toStdString()).string());
    // Both entries hold the stick's folder, as every absolute path lies under "/". The checks
    // below pass only if the deeper mount point wins.
    GxDrivePresence::useMountsForTesting (GxDrivePresence::Mounts {
        {},
        {},
        {},
        { { "/", "ext4", "/dev/disk/by-uuid/root" }, { point, "exfat", "/dev/disk/by-uuid/stick" } } });

    // A folder still to be made lies where its nearest existing folder does.
    EXPECT_TRUE (GxFileNames::rulesOfFolder (stick.getFile()).isWindowsStyle);
    EXPECT_TRUE (GxFileNames::rulesOfFolder (stick.getFile().getChildFile ("Packs/New")).isWindowsStyle);
    // The parent lies outside the stick, so only the ext4 entry at "/" holds it.
    EXPECT_FALSE (GxFileNames::rulesOfFolder (stick.getFile().getParentDirectory()).isWindowsStyle);

    // A failed EXPECT does not leave the test, so this reset is still reached and later tests do
    // not inherit the pretend mounts.
    GxDrivePresence::useMountsForTesting (std::nullopt);
}
