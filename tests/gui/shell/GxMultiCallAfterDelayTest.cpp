/*
 * Exercises a timer that makes a set number of calls, one per interval, and then turns inactive by
 * itself. The tests start a series, pump the message loop until isActive() is false and compare
 * counters that the callbacks raise by reference. Where no call is expected, a second timer with a
 * longer run measures out the time, so that a late call would still be counted.
 */
#include "gui/shell/GxMultiCallAfterDelay.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

TEST (GxMultiCallAfterDelayTest, CallsExactlyTheRequestedNumberOfTimes)
{
    GxMultiCallAfterDelay timer;
    int calls = 0;
    timer.start (5, 3, [&] { ++calls; });

    EXPECT_EQ (calls, 0) << "the first call comes one interval after the start";
    ASSERT_TRUE (gxPumpUntil ([&] { return ! timer.isActive(); }));
    EXPECT_EQ (calls, 3);

    // Give a stray tick every chance to arrive.
    GxMultiCallAfterDelay other;
    int otherCalls = 0;
    // Two intervals of 20 span about eight intervals of 5, so a fourth tick of the first timer
    // would raise calls to 4.
    other.start (20, 2, [&] { ++otherCalls; });
    ASSERT_TRUE (gxPumpUntil ([&] { return ! other.isActive(); }));
    EXPECT_EQ (calls, 3);
}

TEST (GxMultiCallAfterDelayTest, StartingAgainReplacesTheRunningSeries)
{
    GxMultiCallAfterDelay timer;
    int first = 0, second = 0;
    timer.start (30, 1, [&] { ++first; });
    // No message has been pumped since the first start, so its call is still pending here and has
    // to be dropped.
    timer.start (30, 2, [&] { ++second; });

    ASSERT_TRUE (gxPumpUntil ([&] { return ! timer.isActive(); }));
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 2);
}

TEST (GxMultiCallAfterDelayTest, EmptyCallbackOrNoCallsEndTheSeries)
{
    GxMultiCallAfterDelay timer;
    timer.start (5, 5, nullptr);
    // An empty callback still runs through its intervals, whereas a count of 0 is inactive
    // straight after start().
    EXPECT_TRUE (timer.isActive());
    ASSERT_TRUE (gxPumpUntil ([&] { return ! timer.isActive(); }));

    int calls = 0;
    timer.start (5, 0, [&] { ++calls; });
    EXPECT_FALSE (timer.isActive());

    GxMultiCallAfterDelay witness;
    witness.start (20, 1, [] {});
    ASSERT_TRUE (gxPumpUntil ([&] { return ! witness.isActive(); }));
    EXPECT_EQ (calls, 0);
}

TEST (GxMultiCallAfterDelayTest, CallbackMayStartANewSeries)
{
    GxMultiCallAfterDelay timer;
    int firstSeries = 0, secondSeries = 0;
    timer.start (5, 3,
                 [&]
                 {
                     ++firstSeries;
                     // Restarting from inside the running callback gives up the two calls left of
                     // the outer series, so firstSeries stays at 1.
                     timer.start (5, 2, [&] { ++secondSeries; });
                 });

    ASSERT_TRUE (gxPumpUntil ([&] { return ! timer.isActive(); }));
    EXPECT_EQ (firstSeries, 1);
    EXPECT_EQ (secondSeries, 2) << "the tick that restarted must not count against the new series";
}

TEST (GxMultiCallAfterDelayTest, DestroyingStopsTheCalls)
{
    int calls = 0;
    {
        GxMultiCallAfterDelay timer;
        timer.start (5, 3, [&] { ++calls; });
    }

    GxMultiCallAfterDelay witness;
    // One interval of 30 outlasts the 15 that three calls at 5 would have needed.
    witness.start (30, 1, [] {});
    ASSERT_TRUE (gxPumpUntil ([&] { return ! witness.isActive(); }));
    EXPECT_EQ (calls, 0);
}

TEST (GxMultiCallAfterDelayTest, CallNextStepsTheSeriesAndStopsAtItsEnd)
{
    GxMultiCallAfterDelay timer;
    std::vector<int> calls;
    int count = 0;
    // An interval no test waits for: only the explicit steps call.
    timer.start (60'000, 3, [&] { calls.push_back (++count); });

    timer.callNext();
    timer.callNext();
    EXPECT_EQ (calls, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE (timer.isActive());

    timer.callNext();
    EXPECT_FALSE (timer.isActive());
    timer.callNext();
    EXPECT_EQ (calls.size(), 3u) << "a finished series makes no further call";
}
