#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Holds a pool job at one step of its work until the pool asks it to stop, so that a stop the test makes comes at
    that step on any machine, however quickly the work would otherwise end. Hand hook() to the job's hold seam; only
    the first job to reach the step is held. The hold lets go by itself after a long bound, so that a stop that never
    comes fails the test instead of hanging it. */
template <typename Step>
class GxHeldPoolJob final
{
public:
    explicit GxHeldPoolJob (Step stepToHold) : step (stepToHold) {}

    /** What the seam calls on the job's pool thread at each step. It may outlive this object. */
    std::function<void (Step)> hook() const
    {
        return [state = state, step = step] (Step reached)
        {
            if (reached != step || state->isHeld.exchange (true))
                return;

            state->reached.signal();
            const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) letGoAfterMs;
            while (job != nullptr && ! job->shouldExit() && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);
            state->wasStopped = job != nullptr && job->shouldExit();
        };
    }

    /** Waits until a job is held at the step; false after timeoutMs. */
    bool waitUntilHeld (int timeoutMs = 30000) { return state->reached.wait (timeoutMs); }

    /** True once the held job has been let go by a stop request rather than by the bound. */
    bool wasLetGoByAStop() const { return state->wasStopped.load(); }

private:
    static constexpr int letGoAfterMs = 30000;

    struct State
    {
        juce::WaitableEvent reached { true };
        std::atomic<bool> isHeld { false }, wasStopped { false };
    };

    const std::shared_ptr<State> state = std::make_shared<State>();
    const Step step;

    JUCE_DECLARE_NON_COPYABLE (GxHeldPoolJob)
};
