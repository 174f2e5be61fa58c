/*
 * Runs the folder scan on real files in a temporary folder, first as direct calls to scan, then
 * through a listing object that scans in the background. The direct tests compare whole ordered
 * lists of paths. The background test waits with gxPumpUntil until no scan is under way before it
 * checks the contents and the number of change callbacks.
 */
#include "library/samples/GxFolderListing.h"

#include "library/packs/GxImportStaging.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Paths are taken relative to the scanned folder, so expectations do not depend on where the
// temporary folder lies.
juce::StringArray names (const std::vector<GxFolderListing::Entry>& entries, const juce::File& root)
{
    juce::StringArray result;
    for (const auto& entry : entries)
        result.add (entry.file.getRelativePathFrom (root));
    return result;
}

class GxFolderListingTest : public ::testing::Test
{
protected:
    // A fatal assertion leaves only the function it stands in: after a failed write the test is
    // marked failed but runs on.
    void write (const juce::String& path) { ASSERT_TRUE (gxWriteSilentWav (folder / path)); }

    GxTempFolder folder;
};
} // namespace

TEST_F (GxFolderListingTest, ListsAudioFilesInNaturalPathOrderAndSurvivesALinkLoop)
{
    // Numbers compare by value and case is ignored: plain text order would put "Kit 10" before
    // "Kit 2", and "Kit 2" before "kick 10".
    for (auto* path : { "Kit 10/kick.wav", "Kit 2/snare.wav", "kick 10.wav", "Kick 2.wav", ".hidden.wav" })
        write (path);
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("not audio"));
    // A link back to the top: listing it again would never end.
    ASSERT_EQ (
        symlink (folder.getFile().getFullPathName().toRawUTF8(), (folder / "Kit 2/loop").getFullPathName().toRawUTF8()),
        0);

    const auto all = GxFolderListing::scan (folder.getFile(), true, "*.wav;*.aif");
    EXPECT_EQ (names (all, folder.getFile()), juce::StringArray ({ ".hidden.wav", "Kick 2.wav", "kick 10.wav",
                                                                   "Kit 2/snare.wav", "Kit 10/kick.wav" }));
    EXPECT_EQ (all[1].searchName, "kick 2");

    const auto top = GxFolderListing::scan (folder.getFile(), false, "*.wav");
    EXPECT_EQ (names (top, folder.getFile()), juce::StringArray ({ ".hidden.wav", "Kick 2.wav", "kick 10.wav" }));
    EXPECT_TRUE (GxFolderListing::scan (folder / "missing", true, "*.wav").empty());
}

TEST_F (GxFolderListingTest, AnImportStillUnpackingIsNotListed)
{
    const auto staging = GxImportStaging::newName();
    write ("Pack/kick.wav");
    write ("Pack/" + staging + "/half unpacked.wav");
    // A hidden folder is still listed, so a leading dot alone does not keep files out.
    write (".hidden/snare.wav");

    EXPECT_EQ (names (GxFolderListing::scan (folder.getFile(), true, "*.wav"), folder.getFile()),
               juce::StringArray ({ ".hidden/snare.wav", "Pack/kick.wav" }));
}

TEST_F (GxFolderListingTest, ListsOnThePoolKeepsTheListingAndTellsOnlyWhatChanged)
{
    write ("a.wav");
    GxFolderListing listing ("*.wav");
    auto changes = 0;
    listing.onChanged = [&changes] { ++changes; };

    // The first call answers at once with an empty listing; the file appears only once the scan is
    // done.
    EXPECT_TRUE (listing.get (folder.getFile(), true)->empty());
    ASSERT_TRUE (gxPumpUntil ([&] { return ! listing.isListing(); }));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (listing.get (folder.getFile(), true)->size(), 1u);

    // Kept: asking again lists nothing new until a refresh.
    write ("b.wav");
    EXPECT_EQ (listing.get (folder.getFile(), true)->size(), 1u);
    EXPECT_FALSE (listing.isListing());

    listing.refresh();
    // Until the new scan is done, the old listing with one file is still served.
    EXPECT_EQ (listing.get (folder.getFile(), true)->size(), 1u);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! listing.isListing(); }));
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (listing.get (folder.getFile(), true)->size(), 2u);

    // This scan finds the same two files again, so the callback stays silent and the count remains
    // 2.
    listing.refresh();
    listing.get (folder.getFile(), true);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! listing.isListing(); }));
    EXPECT_EQ (changes, 2);
}
