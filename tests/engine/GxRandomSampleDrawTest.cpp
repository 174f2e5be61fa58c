#include "engine/GxRandomSampleDraw.h"

#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

class GxRandomSampleDrawTest : public ::testing::Test
{
protected:
    /** Listings and loads run on the shared pool; a busy machine may take a while. */
    static constexpr int poolTimeoutMs = 30000;

    GxRandomSampleDrawTest()
    {
        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            EXPECT_TRUE (gxWriteSilentWav (folder / name));
        (folder / "notes.txt").replaceWithText ("not audio");
        EXPECT_TRUE (gxWriteSilentWav (deeper()));
    }

    GxTrack& track (int index) { return manager.getTrack (index); }
    juce::File deeper() const { return (folder / "sub").getChildFile ("deeper.wav"); }
    juce::String path (const juce::File& file) const { return file.getFullPathName(); }
    juce::String sampleOf (int index) { return track (index).sample.getFilePath(); }

    /** Loads the file into the track and waits until the slot holds it. */
    void load (int index, const juce::File& file)
    {
        track (index).loadSample (file);
        ASSERT_TRUE (gxPumpUntil (
            [&]
            {
                // The path names the file as soon as the load is queued; the audio arrives later.
                auto& sample = track (index).sample;
                return sample.loaded.load() && sample.getFilePath() == path (file);
            },
            poolTimeoutMs));
    }

    /** Waits until the track holds a file other than the one given. */
    bool waitForAnotherFile (int index, const juce::File& current)
    {
        return gxPumpUntil (
            [&]
            {
                const auto now = sampleOf (index);
                return now.isNotEmpty() && now != path (current);
            },
            poolTimeoutMs);
    }

    GxTempFolder folder;
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxActionManager& history = manager.actionManager;
};

TEST_F (GxRandomSampleDrawTest, ListsTheAudioFilesBesideTheCurrentOneAndPicksAnother)
{
    const auto files = GxRandomSampleDraw::listFolderOf (path (folder / "a.wav"), "*.wav");
    ASSERT_EQ (files, (juce::Array<juce::File> { folder / "a.wav", folder / "b.wav", folder / "c.wav" }));

    std::set<juce::String> picked;
    juce::Random random (7);
    for (int draw = 0; draw < 40; ++draw)
        picked.insert (GxRandomSampleDraw::pickOther (files, path (folder / "a.wav"), random).getFileName());
    EXPECT_EQ (picked, (std::set<juce::String> { "b.wav", "c.wav" }));
}

TEST_F (GxRandomSampleDrawTest, NothingToPickWithoutAFolderOrAnotherAudioFile)
{
    juce::Random random (1);
    const auto pick = [&] (const juce::String& current)
    { return GxRandomSampleDraw::pickOther (GxRandomSampleDraw::listFolderOf (current, "*.wav"), current, random); };

    EXPECT_EQ (pick ({}), juce::File());
    EXPECT_EQ (pick (path (deeper())), juce::File());
    EXPECT_EQ (pick (path ((folder / "gone").getChildFile ("x.wav"))), juce::File());
}

TEST_F (GxRandomSampleDrawTest, TheCommandReturnsAtOnceThenEachTrackGetsAnotherFileUnlessLockedOrAlone)
{
    load (0, folder / "a.wav");
    load (1, folder / "b.wav");
    load (2, deeper());
    load (4, folder / "c.wav");
    track (1).randomSampleLock = true;

    const auto before = history.getWriteIndex();
    manager.controlsManager.randomSamplesForTrack (0);
    EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));
    EXPECT_EQ (history.getWriteIndex(), before);

    // Track 5 takes another file while the folders are read: that choice stands.
    track (4).loadSample (folder / "a.wav");

    ASSERT_TRUE (waitForAnotherFile (0, folder / "a.wav"));
    EXPECT_EQ (juce::File (sampleOf (0)).getParentDirectory(), folder.getFile());
    EXPECT_EQ (history.getWriteIndex(), before + 1);
    EXPECT_EQ (sampleOf (1), path (folder / "b.wav"));
    EXPECT_EQ (sampleOf (2), path (deeper()));
    EXPECT_TRUE (sampleOf (3).isEmpty());
    EXPECT_EQ (sampleOf (4), path (folder / "a.wav"));
}

TEST_F (GxRandomSampleDrawTest, RandomAllSamplesTellsTheManagersListenersOnceTheDrawIsDone)
{
    struct Counter final : GxManager::Listener
    {
        void wasRandomized() override { ++count; }
        int count = 0;
    } counter;

    manager.addListener (&counter);
    load (5, folder / "c.wav");
    const auto before = history.getWriteIndex();

    manager.controlsManager.randomAllSamples();
    EXPECT_EQ (counter.count, 0);

    ASSERT_TRUE (gxPumpUntil ([&] { return counter.count > 0; }, poolTimeoutMs));
    EXPECT_NE (sampleOf (5), path (folder / "c.wav"));
    EXPECT_EQ (history.getWriteIndex(), before + 1);
    gxPumpPosted();
    EXPECT_EQ (counter.count, 1);
    manager.removeListener (&counter);
}

TEST_F (GxRandomSampleDrawTest, ADrawThatGivesNoTrackANewFileTakesNoUndoStep)
{
    struct Case
    {
        const char* name;
        std::function<void()> before, whileListing;
    };

    const auto nothing = [] {};
    const auto loadA = [this] { load (0, folder / "a.wav"); };
    const auto lock = [this] { track (0).randomSampleLock = true; };

    const Case cases[] = {
        { "no track holds a sample", nothing, nothing },
        { "the file is alone in its folder", [this] { load (0, deeper()); }, nothing },
        { "the track is locked",
          [&]
          {
              loadA();
              lock();
          },
          nothing },
        { "the track is locked while its folder is read", loadA, lock },
        { "the track's file changes while its folder is read", loadA, [this] { track (0).sample.clearFile(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int i = 0; i < GxGlobal::numTracks; ++i)
        {
            track (i).sample.clearFile();
            track (i).randomSampleLock = false;
        }
        c.before();

        GxRandomSampleDraw draw (manager);
        auto done = false;
        const auto index = history.getWriteIndex();
        draw.start (1, [&done] { done = true; });
        c.whileListing();

        ASSERT_TRUE (gxPumpUntil ([&] { return ! draw.isListing(); }, poolTimeoutMs));
        EXPECT_TRUE (done);
        EXPECT_EQ (history.getWriteIndex(), index);
        EXPECT_EQ (history.getUndoDepth(), 0);
    }
}

TEST_F (GxRandomSampleDrawTest, ADrawThatGoesBeforeItsListingLandsChangesNothing)
{
    load (0, folder / "a.wav");
    const auto index = history.getWriteIndex();
    auto done = false;

    auto draw = std::make_unique<GxRandomSampleDraw> (manager);
    draw->start (1, [&done] { done = true; });
    draw.reset();

    // Whatever the pool posts after this still arrives before the check.
    ASSERT_TRUE (gxPumpUntil ([&] { return manager.threadPool->getNumJobs() == 0; }, poolTimeoutMs));
    gxPumpPosted();
    EXPECT_FALSE (done);
    EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));
    EXPECT_EQ (history.getWriteIndex(), index);
}
