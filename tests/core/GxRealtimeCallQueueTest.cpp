#include "core/GxRealtimeCallQueue.h"

#include "core/GxRealtimeScope.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Generous: the clock stops a quarter of a second after the last call, later on a loaded machine.
constexpr int clockBoundMs = 20000;

/** Posts count calls from each of the given number of real-time threads, each call counting itself. */
void postFromAudioThreads (int threads, int count, std::atomic<int>& delivered)
{
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back (
            [count, &delivered]
            {
                const GxRealtimeScope scope;
                for (int i = 0; i < count; ++i)
                    EXPECT_TRUE (GxRealtimeCallQueue::post ([&delivered] { ++delivered; }));
            });
    for (auto& producer : producers)
        producer.join();
}

bool waitForTheCallClockToStop()
{
    return gxPumpUntil ([] { return ! GxRealtimeCallQueue::isDeliveryClockRunning(); }, clockBoundMs);
}
} // namespace

TEST (GxRealtimeCallQueueTest, TheClockStopsWhenTheQueueEmptiesAndTheNextCallWakesIt)
{
    GxRealtimeCallQueue::startDelivery();
    gxPumpPosted();
    ASSERT_TRUE (waitForTheCallClockToStop()) << "an empty queue keeps the message thread waking";

    // Nothing but the calls themselves starts the clock again, however they come: one at a time, or bursts from
    // several audio threads at once. Each round starts from a sleeping clock, where a lost wake-up would leave the
    // calls waiting for good.
    struct Round
    {
        int threads, callsEach;
    };
    for (const auto [threads, callsEach] : { Round { 1, 1 }, Round { 4, 50 }, Round { 1, 1 }, Round { 8, 1 } })
    {
        std::atomic<int> delivered { 0 };
        postFromAudioThreads (threads, callsEach, delivered);

        EXPECT_TRUE (gxPumpUntil ([&] { return delivered.load() == threads * callsEach; }, clockBoundMs))
            << threads << " x " << callsEach << ": " << delivered.load() << " delivered";
        ASSERT_TRUE (waitForTheCallClockToStop()) << threads << " x " << callsEach;
    }
}
