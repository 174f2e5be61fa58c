#pragma once

#include "support/GxTestSupport.h"

#include <juce_events/juce_events.h>

/** Runs the message loop until a timer of intervalMs, started now, has fired ticks times; false when that took
    longer than timeoutMs. The framework fires every due timer together, so each timer of that interval or a shorter
    one that runs meanwhile has had at least as many turns, however little time a busy machine gave the loop: a test
    that shows something does not happen waits for turns of the timers, not for a time. Message thread only. */
inline bool gxPumpTimerTicks (int ticks, int intervalMs, int timeoutMs = 30000)
{
    struct Ticker final : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    };

    Ticker ticker;
    ticker.startTimer (intervalMs);
    return gxPumpUntil ([&ticker, ticks] { return ticker.count >= ticks; }, timeoutMs);
}
