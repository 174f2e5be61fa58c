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
    callNext();
}

void GxMultiCallAfterDelay::callNext()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! active)
        return;

    if (! callback)
    {
        active = false;
        stopTimer();
        return;
    }

    const auto seriesAtTick = series;
    callback();

    // The callback started a new series: this tick belongs to the old one and must not count for it.
    if (series != seriesAtTick)
        return;

    // Counted after the call, so a series of n calls stops right after the n-th.
    if (++callCount == numberOfCalls)
    {
        active = false;
        stopTimer();
    }
}
