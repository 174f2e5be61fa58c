/*
 * Counts a clock's ticks while the message loop is pumped, then destroys the clock and checks that
 * no further tick is counted.
 */
#include "core/GxSlowClock.h"

#include "support/GxTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

TEST (GxSlowClockTest, TicksArriveOnTheMessageThreadAndStopWithTheClock)
{
    int ticks = 0;
    bool allOnMessageThread = true;
    auto clock = std::make_unique<GxSlowClock> (
        "Gx test clock", 5,
        [&]
        {
            ++ticks;
            allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
    EXPECT_FALSE (clock->isRunning());

    clock->start();
    // Starting a clock that has already been started must leave it ticking.
    clock->start();
    ASSERT_TRUE (gxPumpUntil ([&] { return ticks >= 3; }));
    EXPECT_TRUE (allOnMessageThread);

    // Ticks posted before the clock went are queued ahead of the marker, and find the clock gone.
    clock.reset();
    // Read right after the reset, so a tick delivered while the loop is pumped below would make
    // the counts differ.
    const auto ticksWhenGone = ticks;
    bool marked = false;
    juce::MessageManager::callAsync ([&] { marked = true; });
    ASSERT_TRUE (gxPumpUntil ([&] { return marked; }));
    EXPECT_EQ (ticks, ticksWhenGone);
}
