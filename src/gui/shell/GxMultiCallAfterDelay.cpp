#include "gui/shell/GxMultiCallAfterDelay.h"

GxMultiCallAfterDelay::~GxMultiCallAfterDelay()
{
    stopTimer();
}

void GxMultiCallAfterDelay::start (int intervalMs, int newNumberOfCalls, std::function<void()> newCallback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    active = false;

    ++series;

    // A series of no calls would otherwise never reach its count and tick for ever.
    if (newNumberOfCalls <= 0)
        return;

    active = true;
    callback = std::move (newCallback);
    callCount = 0;
    numberOfCalls = newNumberOfCalls;
    startTimer (intervalMs);
}

void GxMultiCallAfterDelay::timerCallback()
{
    const auto seriesAtTick = series;

    if (active)
    {
        if (callback)
        {
            callback();

            // The callback started a new series: this tick belongs to the old one and must not count for it.
            if (series != seriesAtTick)
                return;
        }
        else
        {
            active = false;
            stopTimer();
        }
    }

    // Counted after the call, so a series of n calls stops right after the n-th.
    if (++callCount == numberOfCalls)
    {
        active = false;
        stopTimer();
    }
}
