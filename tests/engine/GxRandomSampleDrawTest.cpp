/*
 * Draws replace a track's sample with another audio file from the same folder, and these tests pin
 * down which file is picked, when it is loaded and what makes a draw change nothing. A test loads
 * real silent files, starts a draw, which returns before its folder is read, and pumps the message
 * loop until the draw reports back. GxHungDrive stands in where a folder read must hang: reads
 * wait until answer(), so a newer command can be slipped in between. The undo history's write
 * index serves throughout as the witness of whether a draw counted as an edit.
 */
#include "engine/GxRandomSampleDraw.h"

#include "core/GxListingExecutor.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "library/samples/GxFolderListingCache.h"
#include "support/GxHungDrive.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

// GoogleTest builds a new fixture for every test, so each begins with its own folder, engine and
// undo history. The cases looped over inside one test share them, which is why those loops reload
// or reset the tracks first.
class GxRandomSampleDrawTest : public ::testing::Test
{
protected:
    /** Listings and loads run on the shared pool; a busy machine may take a while. */
    static constexpr int poolTimeoutMs = 30000;

    /** A give-up time no busy machine reaches, for the draws whose listings are meant to arrive. */
    static constexpr int patientMs = 10 * 60 * 1000;

    // The manager's own draw, which its random commands go through, gets the patient limit here. A
    // draw that a test builds itself doesn't inherit it and has to be given its own.
    GxRandomSampleDrawTest()
    {
        manager.controlsManager.getSampleDraw().setGiveUpAfter (patientMs);
        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            EXPECT_TRUE (gxWriteSilentWav (folder / name));
        (folder / "notes.txt").replaceWithText ("not audio");
        // This is the sole file in its folder, so a track that holds it has nothing else to draw.
        EXPECT_TRUE (gxWriteSilentWav (deeper()));
    }

    GxTrack& track (int index) { return manager.getTrack (index); }
    juce::File deeper() const { return (folder / "sub").getChildFile ("deeper.wav"); }
    juce::String path (const juce::File& file) const { return file.getFullPathName(); }
    juce::String sampleOf (int index) { return track (index).sample.getFilePath(); }

    /** Loads the file into the track and waits until the slot holds it. */
    void load (int index, const juce::File& file)
    {
        // The assertion below leaves just this helper when it fails: the calling test records the
        // failure and carries on.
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
        // An empty path counts as not there yet. The path is enough for this wait, so the audio of
        // the new file may still be loading when it returns true.
        return gxPumpUntil (
            [&]
            {
                const auto now = sampleOf (index);
                return now.isNotEmpty() && now != path (current);
            },
            poolTimeoutMs);
    }

    /** Waits until no listing runs and what they posted, and the pool jobs that posted, have run. */
    bool waitUntilSettled()
    {
        // The order follows the work: listings end first, pool jobs that post come next, then the
        // posted messages are run. Those messages can queue loads, hence the second wait on the
        // pool. The comma expression turns the pump into a true operand, and a timeout at any
        // stage makes the whole result false.
        return gxPumpUntil ([&] { return listings->getNumTasks() == 0; }, poolTimeoutMs)
               && gxPumpUntil ([&] { return manager.threadPool->getNumJobs() == 0; }, poolTimeoutMs)
               && (gxPumpPosted(), true)
               && gxPumpUntil ([&] { return manager.threadPool->getNumJobs() == 0; }, poolTimeoutMs);
    }

    // Members are destroyed in reverse order, so the engine goes before the folder its samples lie
    // in, and the hold on the shared executor is released last. The two references at the end need
    // the engine built before them.
    juce::SharedResourcePointer<GxListingExecutor> listings;
    GxTempFolder folder;
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxActionManager& history = manager.actionManager;
};

TEST_F (GxRandomSampleDrawTest, ListsTheAudioFilesBesideTheCurrentOneAndPicksAnother)
{
    // The comparison is exact, order included: notes.txt fails the pattern, and sub/deeper.wav is
    // missing because subfolders are not searched.
    const auto files = GxRandomSampleDraw::listFolderOf (path (folder / "a.wav"), "*.wav");
    ASSERT_EQ (files, (juce::Array<juce::File> { folder / "a.wav", folder / "b.wav", folder / "c.wav" }));

    std::set<juce::String> picked;
    // The fixed seed makes the run repeatable. With two candidates, forty fair picks would miss
    // one of them with a chance of about 2 to the power of -39, so the set shows both being
    // reachable and a.wav never being picked.
    juce::Random random (7);
    for (int draw = 0; draw < 40; ++draw)
        picked.insert (GxRandomSampleDraw::pickOther (files, path (folder / "a.wav"), random).getFileName());
    EXPECT_EQ (picked, (std::set<juce::String> { "b.wav", "c.wav" }));
}

TEST_F (GxRandomSampleDrawTest, NothingToPickWithoutAFolderOrAnotherAudioFile)
{
    juce::Random random (1);
    // Listing and picking get the same current path, as in a real draw. An empty path, a file
    // alone in its folder and a folder that doesn't exist must all end in an empty File.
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
    // Track numbers given to commands and draws count from 1, with 0 meaning all tracks, whereas
    // track() and sampleOf() count from 0. On return the old file and the old write index must
    // still be in place.
    manager.controlsManager.randomSamplesForTrack (0);
    EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));
    EXPECT_EQ (history.getWriteIndex(), before);

    // Track 5 takes another file while the folders are read: that choice stands.
    track (4).loadSample (folder / "a.wav");

    ASSERT_TRUE (waitForAnotherFile (0, folder / "a.wav"));
    EXPECT_EQ (juce::File (sampleOf (0)).getParentDirectory(), folder.getFile());
    // The draw adds exactly one undo step. The direct loadSample() on index 4 came after the index
    // was noted too, so it evidently takes none.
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
    // Listeners must not hear of the draw before its result is there, so the count is still zero
    // when the command returns.
    EXPECT_EQ (counter.count, 0);

    ASSERT_TRUE (gxPumpUntil ([&] { return counter.count > 0; }, poolTimeoutMs));
    EXPECT_NE (sampleOf (5), path (folder / "c.wav"));
    EXPECT_EQ (history.getWriteIndex(), before + 1);
    // Running what is still posted gives a second notification the chance to arrive, without which
    // the check for exactly one would prove little.
    gxPumpPosted();
    EXPECT_EQ (counter.count, 1);
    manager.removeListener (&counter);
}

TEST_F (GxRandomSampleDrawTest, ADrawThatGivesNoTrackANewFileTakesNoUndoStep)
{
    struct Case
    {
        const char* name;
        // The first function sets the tracks up before the draw starts. The second runs right
        // after start(), before messages are pumped again.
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
            // One engine serves all cases, so files and locks left by the previous case are
            // cleared.
            track (i).sample.clearFile();
            track (i).randomSampleLock = false;
        }
        c.before();

        GxRandomSampleDraw draw (manager);
        draw.setGiveUpAfter (patientMs);
        auto done = false;
        // Noted after the setup, so that whatever the setup does cannot be mistaken for the draw's
        // doing.
        const auto index = history.getWriteIndex();
        draw.start (1, [&done] { done = true; });
        c.whileListing();

        ASSERT_TRUE (gxPumpUntil ([&] { return ! draw.isListing(); }, poolTimeoutMs));
        // The callback is due even when nothing was loaded: callers may wait for it without
        // knowing the outcome.
        EXPECT_TRUE (done);
        EXPECT_EQ (history.getWriteIndex(), index);
        // Depth zero is a stronger check than the unchanged index: neither loading, clearing nor
        // locking in any case so far has left a step.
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
    // The draw is destroyed with its listing possibly still under way. The callback refers to a
    // local variable, and it must not be called after this point.
    draw.reset();

    // Whatever the listing posts after this still arrives before the check.
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_FALSE (done);
    EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));
    EXPECT_EQ (history.getWriteIndex(), index);
}

TEST_F (GxRandomSampleDrawTest, EachOtherFileHasTheSameChanceWhereverTheCurrentOneIs)
{
    // No d.wav is ever written to this folder, so picking has to work from the list alone, without
    // looking at the disk.
    const juce::Array<juce::File> files { folder / "a.wav", folder / "b.wav", folder / "c.wav", folder / "d.wav" };
    constexpr int numDraws = 12000;

    struct Case
    {
        const char* name;
        juce::String current;
    };

    // The position matters because a pick that just moved on to the neighbour on hitting the
    // current file would be skewed: of 12000 draws over four files, the neighbour would get 3000 +
    // 3000 = 6000 and the other two 3000 each.
    const Case cases[] = {
        { "first", path (files[0]) },
        { "between", path (files[2]) },
        { "last", path (files[3]) },
        { "not listed", path (folder / "gone.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::map<juce::String, int> counts;
        juce::Random random (42);
        for (int i = 0; i < numDraws; ++i)
            ++counts[GxRandomSampleDraw::pickOther (files, c.current, random).getFullPathName()];

        // With the current file listed, three others remain and each is due 12000 / 3 = 4000
        // picks, give or take 400. When it isn't listed all four are candidates, at 3000 give or
        // take 300. Both margins exceed six standard deviations of a fair draw.
        const auto others = files.contains (juce::File (c.current)) ? files.size() - 1 : files.size();
        EXPECT_EQ (counts.count (c.current), 0u);
        EXPECT_EQ ((int) counts.size(), others);
        for (const auto& [file, count] : counts)
            EXPECT_NEAR (count, numDraws / others, numDraws / others / 10) << file;
    }
}

TEST_F (GxRandomSampleDrawTest, AFolderUnchangedSinceItWasListedIsNotListedAgain)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> change;
        // Whether the second draw has to read the folder anew, which shows as a listing count of 2
        // instead of 1.
        bool isListedAgain;
    };

    const Case cases[] = {
        { "unchanged", [] (const juce::File&) {}, false },
        { "a file added", [] (const juce::File& f) { EXPECT_TRUE (gxWriteSilentWav (f.getChildFile ("d.wav"))); },
          true },
        { "a file removed", [] (const juce::File& f) { EXPECT_TRUE (f.getChildFile ("c.wav").deleteFile()); }, true },
        { "a file renamed",
          [] (const juce::File& f) { EXPECT_TRUE (f.getChildFile ("c.wav").moveFileTo (f.getChildFile ("e.wav"))); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a folder of its own, such as "a-file-added", so no listing kept from an
        // earlier case can answer for it.
        const auto kit = folder / juce::String (c.name).replaceCharacter (' ', '-');
        ASSERT_TRUE (kit.createDirectory());
        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            ASSERT_TRUE (gxWriteSilentWav (kit.getChildFile (name)));
        // A folder changed within the last seconds may change again within its clock's tick: such a listing is not
        // kept, so the folder is made to look older.
        ASSERT_TRUE (kit.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5)));
        load (0, kit.getChildFile ("a.wav"));

        // The same draw is used for both rounds, as its listing count adds up over its lifetime.
        GxRandomSampleDraw draw (manager);
        draw.setGiveUpAfter (patientMs);
        draw.start (1);
        ASSERT_TRUE (gxPumpUntil ([&] { return ! draw.isListing(); }, poolTimeoutMs));
        ASSERT_EQ (draw.getListingCount(), 1);
        const auto drawn = sampleOf (0);
        ASSERT_NE (drawn, path (kit.getChildFile ("a.wav")));

        // Adding, removing or renaming a file moves the folder's modification time from five
        // minutes ago to now, and that is what gives the change away.
        c.change (kit);
        auto isDone = false;
        const auto stampsReadBefore = GxFolderListingCache::getStampsReadOnMessageThread();
        draw.start (1, [&isDone] { isDone = true; });
        ASSERT_TRUE (gxPumpUntil ([&] { return isDone; }, poolTimeoutMs));
        EXPECT_EQ (draw.getListingCount(), c.isListedAgain ? 2 : 1);
        // A drive that stops answering would hold the window on the folder's time as well as on its listing.
        EXPECT_EQ (GxFolderListingCache::getStampsReadOnMessageThread(), stampsReadBefore);
        // Another file exists in every case. With c.wav removed, for instance, a track that drew
        // b.wav can still get a.wav, and one that drew c.wav can get a.wav or b.wav.
        EXPECT_NE (sampleOf (0), drawn);
    }
}

TEST_F (GxRandomSampleDrawTest, NoListingIsFreedOnTheMessageThread)
{
    // Eight folders of a hundred files: listed for one draw, then let go.
    std::vector<juce::File> kits;
    for (int k = 0; k < GxGlobal::numTracks; ++k)
    {
        kits.push_back (folder / ("kit " + juce::String (k)));
        ASSERT_TRUE (kits.back().createDirectory());
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE ((folder / "a.wav").copyFileTo (kits.back().getChildFile ("hit " + juce::String (i) + ".wav")));
    }

    const auto makeKitsLookOld = [&]
    {
        for (const auto& kit : kits)
            ASSERT_TRUE (kit.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5)));
    };
    // A new file in a folder renews the folder's modification time, which makes a kept listing out
    // of date.
    const auto touchKits = [&]
    {
        for (const auto& kit : kits)
            ASSERT_TRUE (kit.getChildFile ("new.wav").create());
    };

    struct Case
    {
        const char* name;
        std::function<void()> before;
        bool drawGoesFirst;
    };

    // The three ways a listing can end: dropped at once because its folder is too new, dropped
    // later because its folder changed, or arriving with no draw left to take it.
    const Case cases[] = {
        { "listings too new to keep", [] {}, false },
        { "kept listings of folders changed since", [&] { makeKitsLookOld(); }, false },
        { "listings that land after their draw went", [] {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int k = 0; k < GxGlobal::numTracks; ++k)
            track (k).loadSample (kits[(size_t) k].getChildFile ("hit 0.wav"));
        c.before();
        // The counter is static and outlives a single case, so it is compared with its earlier
        // value rather than with zero.
        const auto freedBefore = GxFolderListingCache::getListingsFreedOnMessageThread();

        auto draw = std::make_unique<GxRandomSampleDraw> (manager);
        draw->setGiveUpAfter (patientMs);
        draw->start (0);
        if (c.drawGoesFirst)
            draw.reset();
        else
            ASSERT_TRUE (gxPumpUntil ([&] { return ! draw->isListing(); }, poolTimeoutMs));

        // A kept listing is let go once its folder is found changed.
        touchKits();
        if (draw != nullptr)
        {
            // This second draw finds the touched folders changed and so lets go of the listings
            // kept by the first.
            draw->start (0);
            ASSERT_TRUE (gxPumpUntil ([&] { return ! draw->isListing(); }, poolTimeoutMs));
        }

        // Listings may still be on their way, above all where the draw went first. Reading the
        // counter earlier could miss a release on the wrong thread.
        ASSERT_TRUE (waitUntilSettled());
        EXPECT_EQ (GxFolderListingCache::getListingsFreedOnMessageThread(), freedBefore);
        // Without this the next touchKits() would find new.wav in place, and creating a file that
        // exists leaves the folder's time as it was.
        for (const auto& kit : kits)
            kit.getChildFile ("new.wav").deleteFile();
    }
}

TEST_F (GxRandomSampleDrawTest, DrawsOnAHungDriveGiveUpShareOneListingAndLoadNothingWhenItArrives)
{
    load (0, folder / "a.wav");
    GxHungDrive drive;
    GxRandomSampleDraw draw (manager);
    draw.setLister (drive.lister());
    // The drive doesn't answer until told to, so each of the draws below runs into this short
    // limit and calls back without a file.
    draw.setGiveUpAfter (50);

    constexpr int numDraws = 20;
    auto done = 0;
    for (int i = 0; i < numDraws; ++i)
        draw.start (1, [&done] { ++done; });
    ASSERT_TRUE (gxPumpUntil ([&] { return done == numDraws; }, poolTimeoutMs));
    EXPECT_FALSE (draw.isListing());

    // The track is set anew with the very file it held, as a preset that keeps its samples does: whatever came
    // after the draws stands, although the track holds what it held when they began.
    track (0).loadSample (folder / "a.wav");
    // Noted after the newer load, so any later step could come only from a late draw.
    const auto indexAfterNewer = history.getWriteIndex();

    drive.answer();
    ASSERT_TRUE (gxPumpUntil ([&] { return draw.getListingCount() > 0; }, poolTimeoutMs));
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (draw.getListingCount(), 1);
    // Twenty draws, one read: while a folder is being listed, further requests for it wait for
    // that listing instead of starting their own.
    EXPECT_EQ (drive.getReads(), 1) << "one listing of the folder for all the draws";
    EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));
    EXPECT_EQ (history.getWriteIndex(), indexAfterNewer);

    // Once the drive answers again, a draw goes on as before.
    draw.setGiveUpAfter (patientMs);
    // The counter stands at twenty from the draws that gave up, so it starts over for this one.
    done = 0;
    draw.start (1, [&done] { ++done; });
    ASSERT_TRUE (gxPumpUntil ([&] { return done == 1; }, poolTimeoutMs));
    EXPECT_NE (sampleOf (0), path (folder / "a.wav"));
}

TEST_F (GxRandomSampleDrawTest, ADrawLoadsOnlyOntoTracksNothingSetSinceItWasStarted)
{
    // The load has to come before the state is saved, so that the preset names a.wav.
    load (0, folder / "a.wav");
    juce::XmlElement preset ("preset");
    manager.saveStateToXml (&preset, true);

    struct Case
    {
        const char* name;
        // Runs while the folder read is held back, so it is certain to fall between the draw's
        // start and its result.
        std::function<void()> whileListing;
        bool drawLoads;
    };

    // Each newer command gives track 1 the very file it held when the draw began.
    const Case cases[] = {
        { "nothing set meanwhile", [] {}, true },
        { "a preset that holds the same file", [&] { manager.loadStateFromXml (&preset, true); }, false },
        { "a load of the same file", [this] { track (0).loadSample (folder / "a.wav"); }, false },
    };

    // In the two cases that set the track anew, the path before and after is identical. Comparing
    // paths would therefore miss the newer command; the draw has to notice that the track was set
    // at all.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (0, folder / "a.wav");
        // The drive is declared before the draw that uses its lister, and so is destroyed after
        // it.
        GxHungDrive drive;
        GxRandomSampleDraw draw (manager);
        draw.setLister (drive.lister());
        draw.setGiveUpAfter (patientMs);
        auto done = false;
        draw.start (1, [&done] { done = true; });
        ASSERT_TRUE (gxPumpUntil ([&] { return drive.getReads() == 1; }, poolTimeoutMs));

        c.whileListing();
        drive.answer();
        ASSERT_TRUE (gxPumpUntil ([&] { return done; }, poolTimeoutMs));
        // A draw never picks the current file, so a path other than a.wav means that the draw
        // loaded, and an unchanged one that it held back.
        EXPECT_EQ (sampleOf (0) != path (folder / "a.wav"), c.drawLoads);
    }
}

TEST_F (GxRandomSampleDrawTest, DrawsQueuedBehindEachOtherBuildOnEachOthersLoadsButNotOnANewerCommand)
{
    load (0, folder / "a.wav");
    juce::XmlElement preset ("preset");
    manager.saveStateToXml (&preset, true);

    struct Case
    {
        const char* name;
        bool presetBetweenTheDraws;
    };

    const Case cases[] = { { "two draws in a row", false }, { "a preset after the second draw's command", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (0, folder / "a.wav");
        GxHungDrive drive;
        GxRandomSampleDraw draw (manager);
        draw.setLister (drive.lister());
        draw.setGiveUpAfter (patientMs);
        juce::String afterFirst;
        auto done = 0;
        // The first callback notes the track's file before the second draw changes it again. If
        // the first draw gives b.wav, the second may choose between a.wav and c.wav.
        draw.start (1,
                    [&]
                    {
                        afterFirst = sampleOf (0);
                        ++done;
                    });
        draw.start (1, [&done] { ++done; });
        // Both draws want the same folder, so a single read stands for the two of them.
        ASSERT_TRUE (gxPumpUntil ([&] { return drive.getReads() == 1; }, poolTimeoutMs));
        if (c.presetBetweenTheDraws)
            manager.loadStateFromXml (&preset, true);

        drive.answer();
        ASSERT_TRUE (gxPumpUntil ([&] { return done == 2; }, poolTimeoutMs));
        if (c.presetBetweenTheDraws)
        {
            EXPECT_EQ (afterFirst, path (folder / "a.wav"));
            EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));
        }
        else
        {
            EXPECT_NE (afterFirst, path (folder / "a.wav"));
            // Compared with the first draw's file and not with a.wav, since the second draw is
            // free to return to a.wav.
            EXPECT_NE (sampleOf (0), afterFirst);
        }
    }
}

TEST_F (GxRandomSampleDrawTest, HungListingsLeaveTheSharedPoolAndOtherFoldersFree)
{
    // A hung folder for each thread of the shared pool, each asked for by two draws: more hung listings than the
    // pool has threads.
    const auto hungFolders = juce::jmin (manager.threadPool->getNumThreads(), GxGlobal::numTracks - 1);
    for (int i = 0; i < hungFolders; ++i)
    {
        const auto kit = folder / ("hung " + juce::String (i));
        ASSERT_TRUE (kit.createDirectory().wasOk());
        for (const auto* name : { "x.wav", "y.wav" })
            ASSERT_TRUE (gxWriteSilentWav (kit.getChildFile (name)));
        load (i, kit.getChildFile ("x.wav"));
    }
    load (GxGlobal::numTracks - 1, folder / "a.wav");

    GxHungDrive drive;
    std::vector<std::unique_ptr<GxRandomSampleDraw>> hungDraws;
    // The track number wraps round, so each folder is asked for twice by separate draws: with four
    // folders, i = 1 and i = 5 both give track 2. The wait below still expects one read per
    // folder.
    for (int i = 0; i < 2 * hungFolders; ++i)
    {
        auto& draw = *hungDraws.emplace_back (std::make_unique<GxRandomSampleDraw> (manager));
        draw.setLister (drive.lister());
        draw.setGiveUpAfter (patientMs);
        draw.start ((juce::uint8) (i % hungFolders + 1));
    }
    ASSERT_TRUE (gxPumpUntil ([&] { return drive.getReads() == hungFolders; }, poolTimeoutMs));

    // An ordinary job must get its turn while every read hangs, which it couldn't if the listings
    // occupied the pool's threads.
    std::atomic<bool> poolJobRan { false };
    manager.threadPool->addJob ([&poolJobRan] { poolJobRan = true; });
    EXPECT_TRUE (gxPumpUntil ([&] { return poolJobRan.load(); }, poolTimeoutMs));

    // This draw keeps the regular lister and reads a folder that doesn't hang, so it has to finish
    // before the drive answers.
    GxRandomSampleDraw other (manager);
    other.setGiveUpAfter (patientMs);
    auto done = false;
    other.start (GxGlobal::numTracks, [&done] { done = true; });
    EXPECT_TRUE (gxPumpUntil ([&] { return done; }, poolTimeoutMs));
    EXPECT_NE (sampleOf (GxGlobal::numTracks - 1), path (folder / "a.wav"));

    drive.answer();
    // The job writes to a local variable, so it must have run before the test ends, even if the
    // first wait timed out. The checks above are EXPECTs for the same reason: a failure still
    // reaches answer().
    EXPECT_TRUE (gxPumpUntil ([&] { return poolJobRan.load(); }, poolTimeoutMs));
    hungDraws.clear();
    EXPECT_TRUE (waitUntilSettled());
}

TEST_F (GxRandomSampleDrawTest, ADrawBehindAnotherDrawsHungListingOfItsFolderStillGivesUp)
{
    load (0, folder / "a.wav");
    GxHungDrive drive;
    GxRandomSampleDraw first (manager), second (manager);
    // Two separate draws share one drive, the first with a limit it won't reach and the second
    // with 50 ms.
    for (auto* draw : { &first, &second })
        draw->setLister (drive.lister());
    first.setGiveUpAfter (patientMs);
    second.setGiveUpAfter (50);

    first.start (1);
    ASSERT_TRUE (gxPumpUntil ([&] { return drive.getReads() == 1; }, poolTimeoutMs));

    // Its listing waits for the first one, on the same drive: that counts as the drive's time.
    auto done = false;
    second.start (1, [&done] { done = true; });
    EXPECT_TRUE (gxPumpUntil ([&] { return done; }, poolTimeoutMs));
    // Checked before the drive answers, because from then on the first draw, which hasn't given
    // up, may load another file.
    EXPECT_EQ (sampleOf (0), path (folder / "a.wav"));

    drive.answer();
    EXPECT_TRUE (waitUntilSettled());
}
