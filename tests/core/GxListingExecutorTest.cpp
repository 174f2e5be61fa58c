/*
 * Runs listings of folders through an executor while some of the drives do not answer, and checks
 * that other folders still get their turn. Tasks of a stuck drive wait for its event and count
 * themselves in and out, so a test can wait for an exact state before it goes on. The tasks keep a
 * pointer to their drive, so each test waits for its tasks to end before the drive goes out of
 * scope.
 */
#include "core/GxListingExecutor.h"

#include "core/GxThreadPool.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
constexpr int generousMs = 30000;

/** A drive that answers nothing until released, whatever the listing is asked; counts the listings inside it and
    the most that were ever inside at once. */
struct GxStuckDrive
{
    // True makes the event stay signalled, so one signal lets through the tasks waiting now and
    // those that start later.
    juce::WaitableEvent released { true };
    std::atomic<int> inside { 0 }, mostInside { 0 }, ended { 0 };

    GxListingExecutor::Task task (bool heedsStop = false)
    {
        return [this, heedsStop] (const GxListingExecutor::ShouldStop& shouldStop)
        {
            const auto now = ++inside;
            // Raises the maximum to now unless it is already as high. A failed exchange reloads
            // most: with now at 2 and most at 1, another thread storing 3 makes the exchange fail,
            // and 3 then ends the loop.
            for (auto most = mostInside.load(); now > most && ! mostInside.compare_exchange_weak (most, now);)
            {}
            // Waiting in slices of 10 ms lets a task that heeds the stop ask for it between them.
            // One that does not stays until the release.
            while (! released.wait (10))
                if (heedsStop && shouldStop())
                    break;
            // Inside falls before ended rises, so a test that has seen ended reach its count can
            // rely on inside having fallen too.
            --inside;
            ++ended;
        };
    }
};
} // namespace

TEST (GxListingExecutorTest, AHungFolderHoldsOneThreadAndOtherFoldersStillGetListed)
{
    GxListingExecutor executor;
    GxStuckDrive drive;

    // Many listings of one hung folder, as draws and browsers ask for it again and again.
    for (int i = 0; i < 3 * GxListingExecutor::maxThreads; ++i)
        executor.add ("/hung", &drive, drive.task());
    // One listing is inside though many were added, because they share a folder and the rest queue
    // behind it.
    ASSERT_TRUE (gxPumpUntil ([&] { return drive.inside.load() == 1; }, generousMs));

    // Every other thread but one hangs on another folder too: the last one still lists.
    GxStuckDrive others;
    // One thread hangs on the first folder and maxThreads - 2 on these, which leaves exactly one
    // of maxThreads free.
    for (int i = 0; i < GxListingExecutor::maxThreads - 2; ++i)
        executor.add ("/other hung " + juce::String (i), &others, others.task());
    std::atomic<bool> listed { false };
    executor.add ("/fine", nullptr, [&listed] (const auto&) { listed = true; });
    EXPECT_TRUE (gxPumpUntil ([&] { return listed.load(); }, generousMs));
    EXPECT_LE (executor.getNumThreads(), GxListingExecutor::maxThreads);

    drive.released.signal();
    others.released.signal();
    EXPECT_TRUE (gxPumpUntil ([&] { return executor.getNumTasks() == 0; }, generousMs));
    EXPECT_EQ (drive.ended.load(), 3 * GxListingExecutor::maxThreads);
    EXPECT_EQ (drive.mostInside.load(), 1) << "listings of one folder never run side by side";
}

TEST (GxListingExecutorTest, FoldersHungOnEveryThreadStillLeaveAFolderThatAnswersItsListing)
{
    GxListingExecutor executor;
    GxStuckDrive drive;

    // More hung folders than threads, as eight tracks drawing from eight folders of a mount that stopped answering.
    const auto hung = GxListingExecutor::maxThreads + 2;
    for (int i = 0; i < hung; ++i)
        executor.add ("/hung " + juce::String (i), &drive, drive.task());
    // The folders all differ here, so nothing holds their listings back from filling every thread.
    ASSERT_TRUE (gxPumpUntil ([&] { return drive.inside.load() >= GxListingExecutor::maxThreads; }, generousMs));

    std::atomic<bool> listed { false };
    executor.add ("/fine", nullptr, [&listed] (const auto&) { listed = true; });
    EXPECT_TRUE (gxPumpUntil ([&] { return listed.load(); }, generousMs));
    EXPECT_TRUE (gxPumpUntil ([&] { return drive.inside.load() == hung; }, generousMs));
    // The executor may go beyond maxThreads when its threads are stuck, but needs no more than one
    // for each hung folder and one for the folder that answers.
    EXPECT_LE (executor.getNumThreads(), hung + 1);

    drive.released.signal();
    EXPECT_TRUE (gxPumpUntil ([&] { return executor.getNumTasks() == 0; }, generousMs));
    EXPECT_EQ (drive.ended.load(), hung);
}

TEST (GxListingExecutorTest, GoingAwayWaitsForNoListingStuckInAHungDrive)
{
    struct Case
    {
        const char* name;
        bool heedsStop;
    };

    const Case cases[] = { { "a listing that stops when asked", true }, { "a listing stuck in the kernel", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxStuckDrive drive;
        auto executor = std::make_unique<GxListingExecutor>();
        executor->add ("/hung", &drive, drive.task (c.heedsStop));
        executor->add ("/hung", &drive, drive.task (c.heedsStop)); // queued behind it, never run
        ASSERT_TRUE (gxPumpUntil ([&] { return drive.inside.load() == 1; }, generousMs));

        std::atomic<bool> gone { false };
        // Destroyed on another thread, so that this one can poll for its end within the time
        // limit.
        std::thread closing (
            [&]
            {
                executor.reset();
                gone = true;
            });
        EXPECT_TRUE (gxPumpUntil ([&] { return gone.load(); }, generousMs));
        closing.join();

        // Left to end on its own, the listing touches nothing of the executor.
        drive.released.signal();
        // Waiting for the end also keeps the drive alive for as long as the task uses it. The
        // count stays at 1 because the queued task was dropped.
        EXPECT_TRUE (gxPumpUntil ([&] { return drive.ended.load() == 1; }, generousMs));
        EXPECT_EQ (drive.inside.load(), 0);
    }
}

TEST (GxListingExecutorTest, CancelDropsTheOwnersQueuedListingsAndStopsItsRunningOnesWithoutWaiting)
{
    GxListingExecutor executor;
    GxStuckDrive mine, theirs;
    // Both listings name one folder, so one runs while the other queues, and a single cancel meets
    // both states.
    executor.add ("/a", &mine, mine.task (true));
    executor.add ("/a", &mine, mine.task (true));
    executor.add ("/b", &theirs, theirs.task (true));
    ASSERT_TRUE (gxPumpUntil ([&] { return mine.inside.load() == 1 && theirs.inside.load() == 1; }, generousMs));

    executor.cancel (&mine);
    // This drive is never released, so its running listing can end only by heeding the stop.
    EXPECT_TRUE (gxPumpUntil ([&] { return mine.ended.load() == 1; }, generousMs));
    EXPECT_EQ (theirs.ended.load(), 0);

    theirs.released.signal();
    EXPECT_TRUE (gxPumpUntil ([&] { return executor.getNumTasks() == 0; }, generousMs));
    EXPECT_EQ (mine.ended.load(), 1) << "the queued one never ran";
}
