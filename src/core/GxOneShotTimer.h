#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Makes its call once on the message thread, after the delay last asked for: asking again while it waits starts
    the wait anew, so a burst of asks makes one call. Unlike a call handed to JUCE for later, it ends with its owner:
    nothing is called, and nothing is left behind, once it is destroyed. Message thread. */
class GxOneShotTimer final : private juce::Timer
{
public:
    explicit GxOneShotTimer (std::function<void()> callToMake) : call (std::move (callToMake)) {}
    ~GxOneShotTimer() override { stopTimer(); }

    void callAfter (int delayMs) { startTimer (delayMs); }

private:
    void timerCallback() override
    {
        stopTimer();
        call();
    }

    const std::function<void()> call;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxOneShotTimer)
};
