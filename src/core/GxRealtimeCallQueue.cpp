#include "core/GxRealtimeCallQueue.h"

#include <juce_events/juce_events.h>

/** Empties the ring on the message thread at a steady rate; one per process, gone when JUCE shuts down. */
class GxRealtimeCallQueue::Delivery final : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    // Often enough that a change made on the audio thread shows on the next frame of the display.
    Delivery() { startTimerHz (60); }

    ~Delivery() override
    {
        stopTimer();
        // Nothing that a leftover call points at can be relied on once JUCE is shutting down.
        queue.discardPending();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Delivery)

private:
    void timerCallback() override { queue.deliver(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Delivery)
};

JUCE_IMPLEMENT_SINGLETON (GxRealtimeCallQueue::Delivery)

GxRealtimeCallQueue GxRealtimeCallQueue::queue;

GxRealtimeCallQueue::GxRealtimeCallQueue() noexcept
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
}

void GxRealtimeCallQueue::deliverPending()
{
    queue.deliver();
}

void GxRealtimeCallQueue::startDelivery()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (Delivery::getInstanceWithoutCreating() == nullptr)
        Delivery::getInstance();
}

void GxRealtimeCallQueue::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // At most one lap per pass, so that producers that never pause cannot keep the message thread here.
    for (int count = 0; count < capacity; ++count)
    {
        auto& slot = slots[readPosition & mask];
        if (slot.sequence.load (std::memory_order_acquire) != readPosition + 1)
            return;

        // The call leaves its place before it runs: the place is free at once, and a call that re-enters this
        // (a listener running a modal loop) finds the ring consistent.
        Call call (std::move (slot.call));
        slot.sequence.store (readPosition + (std::size_t) capacity, std::memory_order_release);
        ++readPosition;

        call();
    }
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
