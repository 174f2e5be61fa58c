#include "core/GxLatePost.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
std::mutex& gateLock()
{
    static std::mutex lock;
    return lock;
}

bool isOpen = false;

/** Never destroyed: a thread left in a drive may come back to it after the end of the program. */
GxLateGate& workGate()
{
    static auto* gate = new GxLateGate();
    return *gate;
}

/** Deleted by JUCE at its shutdown, before the message queue goes: from then on, nothing posts. */
struct GxLatePostCloser final : juce::DeletedAtShutdown
{
    ~GxLatePostCloser() override
    {
        {
            const std::lock_guard<std::mutex> guard (gateLock());
            isOpen = false;
        }
        workGate().close (std::chrono::milliseconds (GxLatePost::shutdownWaitMs));
    }
};
} // namespace

void GxLatePost::open()
{
    const std::lock_guard<std::mutex> guard (gateLock());
    if (isOpen)
        return;
    // JUCE owns the closer from here and deletes it at its shutdown.
    new GxLatePostCloser();
    isOpen = true;
    workGate().open();
}

bool GxLatePost::post (std::function<void()> call)
{
    {
        // Held across the post, so the queue cannot close while it is written to.
        const std::lock_guard<std::mutex> guard (gateLock());
        if (isOpen)
            return juce::MessageManager::callAsync (std::move (call));
    }
    return false;
}

GxLateGate::Pass GxLatePost::enter()
{
    return workGate().enter();
}
