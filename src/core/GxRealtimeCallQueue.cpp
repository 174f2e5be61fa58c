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

/** Empties the ring on the message thread while calls arrive; one per process, gone when JUCE shuts down. Its
    clock is a thread of its own rather than a juce::Timer: JUCE's timer thread, once started, wakes ten times a
    second for as long as the process lives, which an idle plug-in would otherwise pay for this clock alone. */
class GxRealtimeCallQueue::Delivery final : public juce::DeletedAtShutdown, private juce::AsyncUpdater
{
public:
    Delivery()
    {
        // Calls may have waited for the delivery to exist. They run at the first tick, not in here: one that
        // registers a listener would ask for this singleton while it is being made.
        queue.clockAwake = true;
        queue.releaseWaiter();
        clock.startThread();
    }

    ~Delivery() override
    {
        clock.signalThreadShouldExit();
        queue.releaseWaiter();
        clock.notify();
        clock.stopThread (-1);

        cancelPendingUpdate();
        queue.clockAwake = false;
        // Nothing that a leftover call points at can be relied on once JUCE is shutting down.
        queue.discardPending();
        clearSingletonInstance();
    }

    bool isClockRunning() const { return queue.clockAwake.load(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Delivery)

private:
    /** Sleeps on the queue's semaphore, which real-time threads may post, until the clock wakes; then asks the
        message thread for a delivery at every tick until a tick there finds the ring quiet and puts the clock to
        sleep. A thread that may take the message queue's lock, which a real-time caller may not. */
    class Clock final : public juce::Thread
    {
    public:
        explicit Clock (Delivery& d) : juce::Thread ("Gx call waker"), delivery (d) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                queue.waitForWake();

                while (queue.clockAwake.load() && ! threadShouldExit())
                {
                    delivery.triggerAsyncUpdate();
                    wait (1000 / deliveriesPerSecond);
                }
            }
        }

    private:
        Delivery& delivery;
    };

    void handleAsyncUpdate() override
    {
        if (queue.deliverAndCheckBusy())
        {
            quietPasses = 0;
            return;
        }

        // A call queued after the ring was found empty wakes the clock again through the semaphore.
        if (++quietPasses >= quietPassesBeforeSleep && queue.trySleep())
            quietPasses = 0;
    }

    Clock clock { *this };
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
