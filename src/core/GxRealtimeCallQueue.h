#pragma once

#include "core/GxInlineFunction.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

/** The process-wide road from real-time threads to the message thread: a fixed ring of fixed-size calls that any
    number of threads (the audio threads of several plug-in instances) fill at once and the message thread empties,
    in the order the calls took their places.

    post() never allocates, locks or waits. The message thread delivers the calls 60 times a second once
    startDelivery() has run there; until then they wait in the ring. A call that finds the ring full is dropped and
    counted. A queued call is run at most once and destroyed on the message thread; it must check by itself that
    whatever it points at still exists. */
class GxRealtimeCallQueue final
{
public:
    /** Calls the ring holds at once. */
    static constexpr int capacity = 2048;

    /** Bytes a call may capture. */
    static constexpr std::size_t callSize = 96;

    /** Queues callable (void()) behind every call queued before it. Any thread. False when the ring was full: the
        call is then dropped and counted, and the caller's callable is left to be destroyed by the caller. */
    template <typename Callable>
    static bool post (Callable&& callable)
    {
        return queue.push (std::forward<Callable> (callable));
    }

    /** Runs the calls that are ready, oldest first. A call whose producer is still writing it holds back the
        calls behind it until a later pass. Message thread; a call may re-enter this. */
    static void deliverPending();

    /** Starts the message thread's regular delivery unless it runs already. It stops when JUCE shuts down
        (DeletedAtShutdown), dropping whatever was still queued. Message thread. */
    static void startDelivery();

    /** Calls dropped so far because the ring was full. Any thread. */
    static std::uint64_t getDroppedCount() noexcept { return queue.dropped.load (std::memory_order_relaxed); }

private:
    class Delivery;

    using Call = GxInlineFunction<callSize>;

    /** A place in the ring. Its sequence says whose turn it is: equal to a write position, the place is free for
        the producer that claims that position; one more, its call is ready for the consumer. */
    struct Slot
    {
        std::atomic<std::size_t> sequence { 0 };
        Call call;
    };

    GxRealtimeCallQueue() noexcept;

    template <typename Callable>
    bool push (Callable&& callable)
    {
        auto position = writePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = slots[position & mask];
            const auto lap = (std::intptr_t) (slot.sequence.load (std::memory_order_acquire) - position);

            if (lap == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slot.call.emplace (std::forward<Callable> (callable));
                    slot.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lap < 0)
            {
                // The place still holds a call from the previous lap: full.
                dropped.fetch_add (1, std::memory_order_relaxed);
                return false;
            }
            else
            {
                // Another producer took this position first.
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    void deliver();
    void discardPending();

    static_assert ((capacity & (capacity - 1)) == 0, "positions map to places by masking");
    static constexpr std::size_t mask = (std::size_t) capacity - 1;

    static GxRealtimeCallQueue queue;

    std::array<Slot, (std::size_t) capacity> slots;
    alignas (64) std::atomic<std::size_t> writePosition { 0 };
    alignas (64) std::size_t readPosition = 0; // message thread
    std::atomic<std::uint64_t> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (GxRealtimeCallQueue)
    JUCE_DECLARE_NON_MOVEABLE (GxRealtimeCallQueue)
};
