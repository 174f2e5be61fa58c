#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Calls a function a given number of times, once per interval, the first call one interval after the start.

    Starting again cancels what is left of the running series. Destroying the object stops it, so no call reaches
    an owner that is gone. Message thread only; the function runs on the message thread. */
class GxMultiCallAfterDelay final : private juce::Timer
{
public:
    GxMultiCallAfterDelay() = default;
    ~GxMultiCallAfterDelay() override;

    /** Begins a new series of numberOfCalls calls, intervalMs apart. An empty callback ends the series at its first
        tick; a count below 1 only cancels the running series. The callback may start a new series itself. */
    void start (int intervalMs, int numberOfCalls, std::function<void()> callback);

    /** True while a series is running. */
    bool isActive() const noexcept { return active; }

    /** Makes the series' next call now, exactly as its next interval would (the timer keeps its own pace), so a
        caller can step a series without waiting for it; does nothing once the series has ended. */
    void callNext();

private:
    void timerCallback() override;

    int callCount = 0;
    int numberOfCalls = 0;
    bool active = false;
    std::function<void()> callback;
    // Counts the starts, so a tick can tell that its callback began a new series.
    juce::uint32 series = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMultiCallAfterDelay)
};
