#include "library/store/GxOtherCopyWatch.h"

#include "core/GxGlobal.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
GxLibraryStore::Settings quietIndexAt (const juce::File& file)
{
    GxLibraryStore::Settings settings { file, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes };
    settings.checkpointQuietMs = 600000;
    return settings;
}

/** Two running copies of one library, this one watching for the other's changes. */
class GxOtherCopyWatchTest : public testing::Test
{
protected:
    GxTempFolder folder;
    juce::File index { folder / "slibrary.gxx" };
    juce::File presets { folder / "User" };
    GxLibraryStore mine { quietIndexAt (index), {} };
    GxLibraryStore other { quietIndexAt (index), {} };
    int reads = 0;
    int listings = 0;

    void SetUp() override
    {
        ASSERT_TRUE (presets.createDirectory());
        // Each copy's first look at the journals is done: one made later finds this copy's first record, and folds
        // it into the index itself, as another copy may.
        ASSERT_TRUE (gxPumpUntil ([this] { return ! mine.isBusy() && ! other.isBusy(); }));
    }

    /** The other copy marks a favourite: its journal grows, and its checkpoint replaces the index. */
    void otherCopyMarks (const juce::String& path)
    {
        ASSERT_TRUE (other.writeNow (*GxSampleIndexMerger::documentOf ({ {}, { path }, {} }), 5000).written);
    }

    std::unique_ptr<GxOtherCopyWatch> watchWith (GxOtherCopyWatch::ReadAgain readAgain)
    {
        auto watch = std::make_unique<GxOtherCopyWatch> (
            mine.reader(), index, std::move (readAgain), presets,
            [] (const juce::String& name) { return name.endsWith (".gxp"); }, [this] { ++listings; });
        EXPECT_TRUE (gxPumpUntil ([&watch] { return watch->isWatching(); }));
        return watch;
    }
};
} // namespace

// A library busy with a read of its own cannot take another now: it is asked again until it takes one, with no
// further change of the other copy's.
TEST_F (GxOtherCopyWatchTest, ALibraryThatCannotReadNowIsAskedAgainUntilItTakesARead)
{
    auto refusals = 2;
    const auto watch = watchWith (
        [&]
        {
            ++reads;
            return refusals-- <= 0;
        });

    otherCopyMarks ("/s/a.wav");
    ASSERT_TRUE (gxPumpUntil ([&] { return reads >= 3; }));
    EXPECT_EQ (listings, 0) << "a change of the index lists no folder";
}

// A preset file placed by the other copy asks for the folder's listing; one the filter passes over does not.
TEST_F (GxOtherCopyWatchTest, AFileOfTheWatchedFolderAsksForItsListingAndNoRead)
{
    const auto watch = watchWith (
        [&]
        {
            ++reads;
            return true;
        });

    ASSERT_TRUE ((presets.getChildFile ("notes.txt")).replaceWithText ("x"));
    ASSERT_TRUE ((presets.getChildFile ("Groove.gxp")).replaceWithText ("<preset/>"));
    ASSERT_TRUE (gxPumpUntil ([&] { return listings > 0; }));
    EXPECT_EQ (reads, 0);
}

// This copy's own record and checkpoint ask for nothing; the other copy's change, made after them, is heard alone.
TEST_F (GxOtherCopyWatchTest, ThisCopysOwnChangesAskForNothing)
{
    const auto watch = watchWith (
        [&]
        {
            ++reads;
            return true;
        });

    ASSERT_TRUE (mine.writeNow (*GxSampleIndexMerger::documentOf ({ {}, { "/s/own.wav" }, {} }), 5000).written);
    // The kernel tells of the folders' changes in order, on one thread: once the preset file written after the
    // record has been listed, anything the record asked for has been posted before it, and has run.
    ASSERT_TRUE (presets.getChildFile ("Groove.gxp").replaceWithText ("<preset/>"));
    ASSERT_TRUE (gxPumpUntil ([&] { return listings > 0; }));
    EXPECT_EQ (reads, 0);
    otherCopyMarks ("/s/theirs.wav");
    ASSERT_TRUE (gxPumpUntil ([&] { return reads > 0; }));
}

// A watch destroyed with a read already asked for on its way calls nothing: its library may be gone too.
TEST_F (GxOtherCopyWatchTest, NothingIsCalledOnceTheWatchIsGone)
{
    auto gone = watchWith (
        [&]
        {
            ++reads;
            return true;
        });
    auto sentinelReads = 0;
    const auto sentinel = std::make_unique<GxOtherCopyWatch> (other.reader(), index,
                                                              [&sentinelReads]
                                                              {
                                                                  ++sentinelReads;
                                                                  return true;
                                                              });
    ASSERT_TRUE (gxPumpUntil ([&sentinel] { return sentinel->isWatching(); }));

    otherCopyMarks ("/s/a.wav");
    gone.reset();
    // This copy's change is the other's to the sentinel: by the time it has heard it, every earlier post has run.
    ASSERT_TRUE (mine.writeNow (*GxSampleIndexMerger::documentOf ({ {}, { "/s/b.wav" }, {} }), 5000).written);
    ASSERT_TRUE (gxPumpUntil ([&] { return sentinelReads > 0; }));
    EXPECT_EQ (reads, 0);
}
