#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Lets one large picture decode run at a time in the whole process. A large picture takes hundreds of megabytes and
    seconds of a thread to decode: several at once would take the memory of all of them and every thread of the
    shared pool, while the jobs queued behind them (index writes, listings, imports) wait.

    A pool job asks through its Ticket and, when another decode holds the gate, gives its thread back to the pool
    instead of sleeping on it: it returns jobNeedsRunningAgain and runs again later. Its thread waits for the gate only
    while the pool has nothing else to run. Other threads wait with enter(). Any thread. */
class GxLargeDecodeGate final
{
public:
    /** Pictures of more pixels than this are large: 4096 x 2048, whose decode can take up to 64 MB for the
        coefficients of a progressive JPEG alone. */
    static constexpr juce::int64 largePixels = 4096 * 2048;

    /** True for a picture of this size that must pass the gate. */
    static bool isLarge (juce::Point<int> size) noexcept;

    /** The right to decode a large picture, given back when the pass goes. An empty pass holds nothing. */
    class Pass final
    {
    public:
        Pass() = default;
        ~Pass();
        Pass (Pass&& other) noexcept;
        Pass& operator= (Pass&& other) noexcept;

        explicit operator bool() const noexcept { return held; }

    private:
        friend class GxLargeDecodeGate;
        explicit Pass (bool isHeld) noexcept : held (isHeld) {}
        void release() noexcept;

        bool held = false;
    };

    /** A pool job's place in the line for the gate; lives as long as the job, so that a job removed from the pool
        while it waits leaves the line. */
    class Ticket final : private juce::Thread::Listener
    {
    public:
        /** The job runs in the pool; both outlive the ticket's calls. */
        Ticket (juce::ThreadPool& pool, juce::ThreadPoolJob& job);
        ~Ticket() override;

        /** From the job's runJob: the pass when the gate is free. Otherwise waits on the calling thread while the
            pool has no other job to run and the job is not asked to stop, and returns an empty pass: the job then
            returns jobNeedsRunningAgain (or ends when it should exit). */
        Pass enter();

        /** The job it serves. */
        juce::ThreadPoolJob& getJob() const noexcept { return job; }

    private:
        bool poolHasOtherJobs() const;
        void exitSignalSent() override;

        juce::ThreadPool& pool;
        juce::ThreadPoolJob& job;
        bool inLine = false;
        std::atomic<juce::Thread*> sleeper { nullptr };

        JUCE_DECLARE_NON_COPYABLE (Ticket)
    };

    /** Waits on the calling thread until the gate is free or shouldStop (polled, may be empty) says to give up;
        an empty pass then. For threads outside the pool. */
    static Pass enter (const std::function<bool()>& shouldStop);

    GxLargeDecodeGate() = delete;
};
