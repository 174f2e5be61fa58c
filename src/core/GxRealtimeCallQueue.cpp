#include "core/GxRealtimeCallQueue.h"

#include <juce_events/juce_events.h>

#include <cerrno>

namespace
{
// Often enough that a change made on the audio thread shows on the next frame of the display.
constexpr int deliveriesPerSecond = 60;
// A quarter of a second without calls before the clock stops: bursts (a pad held, a knob turned by MIDI) keep it
// running instead of waking the waker thread at every call.
constexpr int quietPassesBeforeSleep = 15;
} // namespace

/** Empties the ring on the message thread while calls arrive; one per process, gone when JUCE shuts down. */
class GxRealtimeCallQueue::Delivery final : public juce::DeletedAtShutdown,
                                            private juce::Timer,
                                            private juce::AsyncUpdater
{
public:
    Delivery()
    {
        waker.startThread();
        // Calls may have waited for the delivery to exist. They run at the first tick, not in here: one that
        // registers a listener would ask for this singleton while it is being made.
        queue.clockAwake = true;
        startTimerHz (deliveriesPerSecond);
    }

    ~Delivery() override
    {
        waker.signalThreadShouldExit();
        queue.releaseWaiter();
        waker.stopThread (-1);

        stopTimer();
        cancelPendingUpdate();
        queue.clockAwake = false;
        // Nothing that a leftover call points at can be relied on once JUCE is shutting down.
        queue.discardPending();
        clearSingletonInstance();
    }

    bool isClockRunning() const { return isTimerRunning(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Delivery)

private:
    /** Waits on the queue's semaphore, which real-time threads may post, and wakes the clock with a message of
        its own; a thread that may allocate and take the message queue's lock. */
    class Waker final : public juce::Thread
    {
    public:
        explicit Waker (Delivery& d) : juce::Thread ("Gx call waker"), delivery (d) {}

        void run() override
        {
            for (;;)
            {
                queue.waitForWake();
                if (threadShouldExit())
                    return;

                delivery.triggerAsyncUpdate();
            }
        }

    private:
        Delivery& delivery;
    };

    void handleAsyncUpdate() override { wakeUp(); }

    void wakeUp()
    {
        queue.clockAwake = true;
        quietPasses = 0;
        queue.deliverAndCheckBusy();

        if (! isTimerRunning())
            startTimerHz (deliveriesPerSecond);
    }

    void timerCallback() override
    {
        if (queue.deliverAndCheckBusy())
        {
            quietPasses = 0;
            return;
        }

        if (++quietPasses >= quietPassesBeforeSleep && queue.trySleep())
            stopTimer();
    }

    Waker waker { *this };
    int quietPasses = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Delivery)
};

JUCE_IMPLEMENT_SINGLETON (GxRealtimeCallQueue::Delivery)

GxRealtimeCallQueue GxRealtimeCallQueue::queue;

GxRealtimeCallQueue::GxRealtimeCallQueue() noexcept
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);

    ::sem_init (&wakeSemaphore, 0, 0);
}

GxRealtimeCallQueue::~GxRealtimeCallQueue()
{
    ::sem_destroy (&wakeSemaphore);
}

void GxRealtimeCallQueue::deliverPending()
{
    queue.deliver();
}

void GxRealtimeCallQueue::startDelivery()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return;

    // A plug-in may be built on the host's thread, which is not JUCE's message thread.
    if (! messageManager->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync ([] { startDelivery(); });
        return;
    }

    if (Delivery::getInstanceWithoutCreating() == nullptr)
        Delivery::getInstance();
}

bool GxRealtimeCallQueue::isDeliveryClockRunning()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* delivery = Delivery::getInstanceWithoutCreating();
    return delivery != nullptr && delivery->isClockRunning();
}

void GxRealtimeCallQueue::wake() noexcept
{
    workSignalled = true;

    // sem_post neither allocates nor locks; it enters the kernel only when the waker thread is waiting, once per
    // sleep of the clock.
    if (! clockAwake.exchange (true))
        ::sem_post (&wakeSemaphore);
}

void GxRealtimeCallQueue::waitForWake() noexcept
{
    while (::sem_wait (&wakeSemaphore) != 0 && errno == EINTR)
    {}
}

void GxRealtimeCallQueue::releaseWaiter() noexcept
{
    ::sem_post (&wakeSemaphore);
}

bool GxRealtimeCallQueue::deliverAndCheckBusy()
{
    const auto signalled = workSignalled.exchange (false);
    return deliver() > 0 || signalled;
}

bool GxRealtimeCallQueue::trySleep() noexcept
{
    clockAwake = false;

    if (! workSignalled.load())
        return true;

    clockAwake = true;
    return false;
}

int GxRealtimeCallQueue::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // At most one lap per pass, so that producers that never pause cannot keep the message thread here.
    int count = 0;
    for (; count < capacity; ++count)
    {
        auto& slot = slots[readPosition & mask];
        if (slot.sequence.load (std::memory_order_acquire) != readPosition + 1)
            break;

        // The call leaves its place before it runs: the place is free at once, and a call that re-enters this
        // (a listener running a modal loop) finds the ring consistent.
        Call call (std::move (slot.call));
        slot.sequence.store (readPosition + (std::size_t) capacity, std::memory_order_release);
        ++readPosition;

        call();
    }

    return count;
}

void GxRealtimeCallQueue::discardPending()
{
    for (;;)
    {
        auto& slot = slots[readPosition & mask];
        if (slot.sequence.load (std::memory_order_acquire) != readPosition + 1)
            return;

        slot.call.reset();
        slot.sequence.store (readPosition + (std::size_t) capacity, std::memory_order_release);
        ++readPosition;
    }
}
