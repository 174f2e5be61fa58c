/*
 * Checks a sorted file container against a std::set that uses GxSampleFileOrder, so the set
 * defines the right answer. One test drives both through the same pseudo-random changes and
 * compares them after each step; the other builds the container from a whole set and then removes
 * members by a condition.
 */
#include "library/samples/GxSortedFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace
{
using FileSet = std::set<juce::File, GxSampleFileOrder>;

// Copied out in iteration order, so comparing two results checks positions as well as members.
std::vector<juce::File> membersOf (const auto& files)
{
    return { files.begin(), files.end() };
}

// Paths that the order ranks by value, by name before folder, and apart by letter case alone: where a sorted array
// that searched by another rule than the set's would find, keep or lose the wrong member.
const std::vector<juce::File> places = {
    juce::File ("/m/Kit 2/kick.wav"), juce::File ("/m/Kit 10/kick.wav"), juce::File ("/m/Kit 2/Kick.wav"),
    juce::File ("/m/kick 2.wav"),     juce::File ("/m/kick 10.wav"),     juce::File ("/m/kick 02.wav"),
    juce::File ("/m/a/snare.wav"),    juce::File ("/m/b/snare.wav"),     juce::File ("/m/B/snare.wav"),
    juce::File ("/m/hat.wav"),
};
} // namespace

TEST (GxSortedFilesTest, KeepsTheMembersAndOrderOfASetOfTheSameOrderThroughAnyChanges)
{
    // The fixed seed repeats the same sequence at each execution, so a failure can be reproduced.
    // The generator lives outside the loop, so the runs continue one sequence instead of repeating
    // it.
    std::mt19937 random (7);
    for (int run = 0; run < 200; ++run)
    {
        FileSet expected;
        GxSortedFiles files;
        for (int step = 0; step < 40; ++step)
        {
            const auto& place = places[random() % places.size()];
            switch (random() % 4)
            {
                case 0:
                case 1:
                    // Both containers change inside the assertion; inserting a place already held
                    // must return false from both.
                    ASSERT_EQ (files.insert (place), expected.insert (place).second);
                    break;
                case 2:
                    ASSERT_EQ (files.erase (place), expected.erase (place));
                    break;
                default:
                    if (const auto at = files.find (place); at != files.end())
                    {
                        // Read before the erase, which ends the iterator's validity.
                        ASSERT_EQ (*at, place);
                        files.erase (at);
                        expected.erase (place);
                    }
                    else
                    {
                        ASSERT_EQ (expected.count (place), 0u);
                    }
            }
            ASSERT_EQ (membersOf (files), membersOf (expected));
            // Absent places are looked up too, so a search that stops at a wrong neighbour shows.
            for (const auto& other : places)
                ASSERT_EQ (files.count (other), expected.count (other)) << other.getFullPathName();
        }
    }
}

TEST (GxSortedFilesTest, TakesASetWholeAndLeavesWhatAConditionTakesOut)
{
    const FileSet all (places.begin(), places.end());
    GxSortedFiles files (all);
    EXPECT_EQ (membersOf (files), membersOf (all));

    files.eraseIf ([] (const juce::File& file) { return file.getFileName().startsWithIgnoreCase ("kick"); });
    FileSet left = all;
    std::erase_if (left, [] (const juce::File& file) { return file.getFileName().startsWithIgnoreCase ("kick"); });
    EXPECT_EQ (membersOf (files), membersOf (left));
    // Six of the ten places are kicks; three snares and the hat stay, with folders b and B counted
    // apart.
    EXPECT_EQ (files.size(), 4u);
}
