#include "core/GxImageDecoder.h"
#include "core/GxLargeDecodeGate.h"

#include "support/GxTestPictures.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// Generous bounds on waits for conditions that hold at once when the code is right; a held decode is let go well
// before the test stops waiting for it, so that a fault shows as a failure and not as a hang.
constexpr auto holdFailSafe = std::chrono::seconds (30);
constexpr int waitFailSafeMs = 120000;

/** A picture just past the size that counts as large, cheap to decode for a thumbnail. */
juce::File writeLargePicture (const juce::File& folder)
{
    const auto file = folder.getChildFile ("cover.jpg");
    const auto bytes = gxQuadrantPicture (GxPictureKind::jpeg, 4200, 2100, false);
    return file.replaceWithData (bytes.getData(), bytes.getSize()) ? file : juce::File();
}

/** Watches the large decodes: how many run at once at most, and holds each one at its start until let go. */
class DecodeWatch
{
public:
    DecodeWatch()
    {
        GxImageDecoder::setLargeDecodeObserver ([this] (bool started) { started ? onStart() : onEnd(); });
    }

    ~DecodeWatch() { GxImageDecoder::setLargeDecodeObserver ({}); }

    /** Lets held and later decodes go on. */
    void release()
    {
        const std::scoped_lock lock (mutex);
        released = true;
        changed.notify_all();
    }

    bool waitForStarts (int count)
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, holdFailSafe, [&] { return starts >= count; });
    }

    int mostAtOnce() const
    {
        const std::scoped_lock lock (mutex);
        return most;
    }

    /** False when a decode was let go by the fail-safe instead. */
    bool releasedInTime() const
    {
        const std::scoped_lock lock (mutex);
        return ! heldTooLong;
    }

private:
    void onStart()
    {
        std::unique_lock lock (mutex);
        ++starts;
        most = juce::jmax (most, ++running);
        changed.notify_all();
        if (! changed.wait_for (lock, holdFailSafe, [&] { return released; }))
            heldTooLong = true;
    }

    void onEnd()
    {
        const std::scoped_lock lock (mutex);
        --running;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool released = false, heldTooLong = false;
    int starts = 0, running = 0, most = 0;
};

/** A pool job that reads a cover as the pack-image job does. */
class CoverJob final : public juce::ThreadPoolJob
{
public:
    CoverJob (juce::ThreadPool& jobPool, const juce::File& fileToRead, std::atomic<int>& finishedCount)
        : juce::ThreadPoolJob ("cover"), ticket (jobPool, *this), file (fileToRead), finished (finishedCount)
    {}

    JobStatus runJob() override
    {
        const auto result = GxImageDecoder::decodeFileInJob (file, 8192, 200, ticket);
        if (result.outcome == GxImageDecoder::Outcome::waiting && ! shouldExit())
            return jobNeedsRunningAgain;

        outcome = result.outcome;
        ++finished;
        return jobHasFinished;
    }

    GxLargeDecodeGate::Ticket ticket;
    const juce::File file;
    std::atomic<int>& finished;
    std::atomic<GxImageDecoder::Outcome> outcome { GxImageDecoder::Outcome::waiting };
};
} // namespace

TEST (GxLargeDecodeGateTest, OneLargeDecodeRunsAtATimeAndOtherJobsGoOn)
{
    GxTempFolder folder;
    const auto file = writeLargePicture (folder.getFile());
    ASSERT_TRUE (file.existsAsFile());

    // Two pools share the one gate; the jobs of each still find their own pool's free threads.
    struct Case
    {
        int pools, threads, covers;
    };
    const Case cases[] = { { 1, 4, 8 }, { 1, 2, 5 }, { 2, 2, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pools) + " pools of " + juce::String (c.threads) + " threads, "
                      + juce::String (c.covers) + " covers each");
        DecodeWatch watch;
        std::atomic<int> coversFinished { 0 }, smallJobsLeft { c.pools }, coversFinishedBeforeSmallJobs { 0 };

        {
            std::vector<std::unique_ptr<juce::ThreadPool>> pools;
            for (int p = 0; p < c.pools; ++p)
            {
                auto& pool = *pools.emplace_back (std::make_unique<juce::ThreadPool> (c.threads));
                for (int i = 0; i < c.covers; ++i)
                    pool.addJob (new CoverJob (pool, file, coversFinished), true);
            }

            // The first decode is held until these jobs, queued behind all the covers, have run: they can only run
            // on threads that no cover keeps.
            ASSERT_TRUE (watch.waitForStarts (1));
            for (auto& pool : pools)
                pool->addJob (
                    [&]
                    {
                        coversFinishedBeforeSmallJobs += coversFinished.load();
                        if (--smallJobsLeft == 0)
                            watch.release();
                    });

            ASSERT_TRUE (gxPumpUntil ([&] { return coversFinished == c.pools * c.covers; }, waitFailSafeMs));
        }

        EXPECT_TRUE (watch.releasedInTime());
        EXPECT_EQ (coversFinishedBeforeSmallJobs, 0);
        EXPECT_EQ (watch.mostAtOnce(), 1);
    }
}

TEST (GxLargeDecodeGateTest, JobsStopWhileWaitingAndWhileDecoding)
{
    GxTempFolder folder;
    const auto file = writeLargePicture (folder.getFile());
    ASSERT_TRUE (file.existsAsFile());

    DecodeWatch watch;
    std::atomic<int> finished { 0 };
    juce::ThreadPool pool (2);

    // The decoding job is held at its start; the second waits for the gate meanwhile.
    auto* decoding = new CoverJob (pool, file, finished);
    pool.addJob (decoding, false);
    ASSERT_TRUE (watch.waitForStarts (1));

    auto* waiting = new CoverJob (pool, file, finished);
    pool.addJob (waiting, false);
    ASSERT_TRUE (gxPumpUntil ([&] { return pool.isJobRunning (waiting); }, waitFailSafeMs));
    EXPECT_TRUE (pool.removeJob (waiting, true, -1));

    // Asked to stop before its decode goes on, the other gives up part way.
    decoding->signalJobShouldExit();
    watch.release();
    EXPECT_TRUE (pool.removeJob (decoding, true, -1));
    EXPECT_TRUE (watch.releasedInTime());

    EXPECT_NE (decoding->outcome, GxImageDecoder::Outcome::decoded);
    EXPECT_NE (waiting->outcome, GxImageDecoder::Outcome::decoded);
    delete decoding;
    delete waiting;

    // Nothing holds the gate any more.
    EXPECT_TRUE (GxLargeDecodeGate::enter ([] { return true; }));
}
