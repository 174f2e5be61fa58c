#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Calls a function on the message thread every period, from a thread of its own that sleeps in between. For slow
    polls in an otherwise idle process: a juce::Timer would start JUCE's timer thread, which then wakes ten times a
    second for as long as the process lives. */
class GxSlowClock final
{
public:
    /** Message thread for tick; the clock does not run until start(). */
    GxSlowClock (const juce::String& threadName, int periodMs, std::function<void()> tick);
    /** Stops the thread; a tick already posted finds the clock gone and does nothing. */
    ~GxSlowClock();

    /** Starts the thread unless it runs already. Any thread but a real-time one. */
    void start();
    bool isRunning() const;

private:
    class Ticker;

    // Made before the ticker, which keeps a weak copy for its posted ticks.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);
    std::unique_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE (GxSlowClock)
};
