#pragma once

#include "core/GxThreadPool.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** Holds every thread of the shared pool in a job of its own until open() or the end of the scope: jobs added
    meanwhile wait in the queue, so a test can show that work it started waits for the pool. */
class GxPoolGate final
{
public:
    GxPoolGate() : count (pool->getNumThreads())
    {
        for (int i = 0; i < count; ++i)
            pool->addJob (new HoldJob (*this), true);
    }

    ~GxPoolGate()
    {
        open();
        while (left.load() < count)
            juce::Thread::yield();
    }

    /** Waits until every pool thread is held (jobs queued before the gate finish first); false after timeoutMs. */
    bool waitUntilHeld (int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (held.load() < count)
            if (! oneMoreHeld.wait (100) && juce::Time::getMillisecondCounter() > end)
                return false;
        return true;
    }

    void open() { gate.signal(); }

private:
    class HoldJob final : public GxThreadPool::Job
    {
    public:
        explicit HoldJob (GxPoolGate& g) : GxThreadPool::Job ("gx-test-pool-gate", &g), owner (g) {}

        JobStatus runJob() override
        {
            // Pool thread.
            ++owner.held;
            owner.oneMoreHeld.signal();
            while (! owner.gate.wait (50) && ! shouldExit())
            {}
            ++owner.left;
            return jobHasFinished;
        }

    private:
        GxPoolGate& owner;
    };

    juce::SharedResourcePointer<GxThreadPool> pool;
    const int count;
    juce::WaitableEvent gate { true };
    juce::WaitableEvent oneMoreHeld;
    std::atomic<int> held { 0 }, left { 0 };

    JUCE_DECLARE_NON_COPYABLE (GxPoolGate)
};
