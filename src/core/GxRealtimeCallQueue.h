#pragma once

#include "core/GxInlineFunction.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <semaphore.h>

/** The process-wide road from real-time threads to the message thread: a fixed ring of fixed-size calls that any
    number of threads (the audio threads of several plug-in instances) fill at once and the message thread empties,
    in the order the calls took their places.

    post() never allocates, locks or waits. Once startDelivery() has run, the message thread delivers the calls 60
    times a second while any wait, and its clock stops a moment after the ring empties: an idle process is not
    woken at all. The first call into an empty ring wakes the clock through a semaphore and a thread of the queue's
    own, which posts the message that the real-time caller may not. Until startDelivery() the calls wait in the
    ring. A call that finds the ring full is dropped and counted. A queued call is run at most once and destroyed
    on the message thread; it must check by itself that whatever it points at still exists. */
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
        const auto queued = queue.push (std::forward<Callable> (callable));
        queue.wake();
        return queued;
    }

    /** Posts deliver (void()) unless a delivery of the same owner is queued already: one queued delivery empties
        the owner's own fifo, so its producers post once however much they write. The flag drops just before
        deliver runs, so whatever is written meanwhile queues the next one. The call does nothing once the owner's
        alive token is gone. Any thread; false when the ring was full (the flag is then down again). */
    template <typename Deliver>
    static bool postOnce (std::atomic<bool>& queued, const std::shared_ptr<bool>& aliveToken, Deliver deliver)
    {
        if (queued.exchange (true))
            return true;

        auto call = [alive = std::weak_ptr<bool> (aliveToken), &queued, deliver]
        {
            if (alive.expired())
                return;

            queued = false;
            deliver();
        };

        if (post (std::move (call)))
            return true;

        queued = false;
        return false;
    }

    /** Runs the calls that are ready, oldest first. A call whose producer is still writing it holds back the
        calls behind it until a later pass. Message thread; a call may re-enter this. */
    static void deliverPending();

    /** Sets up the message thread's delivery unless it is set up already. It goes when JUCE shuts down
        (DeletedAtShutdown), dropping whatever was still queued. Any thread but a real-time one: from another thread
        than the message thread the setting up is posted there. */
    static void startDelivery();

    /** Whether the delivery clock is running now. Message thread. */
    static bool isDeliveryClockRunning();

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
    ~GxRealtimeCallQueue();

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

    /** Any thread, never blocking: tells the clock that a call waits, and wakes it if it sleeps. */
    void wake() noexcept;
    /** The waker thread: blocks until wake() finds the clock asleep. */
    void waitForWake() noexcept;
    void releaseWaiter() noexcept;
    /** Delivers what is ready; whether anything was delivered or signalled since the last pass. */
    bool deliverAndCheckBusy();
    /** Lets the clock stop unless a call was signalled meanwhile; whether it may stop. */
    bool trySleep() noexcept;

    /** Calls delivered. */
    int deliver();
    void discardPending();

    static_assert ((capacity & (capacity - 1)) == 0, "positions map to places by masking");
    static constexpr std::size_t mask = (std::size_t) capacity - 1;

    static GxRealtimeCallQueue queue;

    std::array<Slot, (std::size_t) capacity> slots;
    alignas (64) std::atomic<std::size_t> writePosition { 0 };
    alignas (64) std::size_t readPosition = 0; // message thread
    std::atomic<std::uint64_t> dropped { 0 };

    // Both sequentially consistent: a producer raises workSignalled before it looks at clockAwake, and the clock
    // lowers clockAwake before it looks at workSignalled, so a call can never be left waiting with the clock asleep.
    alignas (64) std::atomic<bool> workSignalled { false };
    std::atomic<bool> clockAwake { false };
    sem_t wakeSemaphore;

    JUCE_DECLARE_NON_COPYABLE (GxRealtimeCallQueue)
    JUCE_DECLARE_NON_MOVEABLE (GxRealtimeCallQueue)
};
