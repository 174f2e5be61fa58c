/*
 * A background thread sleeps for one period, then posts the tick to the message thread, so the
 * first tick comes a full period after start().
 */
#include "core/GxSlowClock.h"

#include <juce_events/juce_events.h>

class GxSlowClock::Ticker final : public juce::Thread
{
public:
    Ticker (const juce::String& name, int period, std::function<void()> onTick, std::weak_ptr<bool> alive)
        : juce::Thread (name), periodMs (period), tick (std::move (onTick)), aliveToken (std::move (alive))
    {}

    void run() override
    {
        for (;;)
        {
            // notify() cuts the wait short when the clock goes.
            wait (periodMs);
            if (threadShouldExit())
                return;

            // The message holds its own copies of the token and the function, so it stays valid
            // after the ticker is deleted.
            juce::MessageManager::callAsync (
                [alive = aliveToken, tick = tick]
                {
                    if (! alive.expired())
                        tick();
                });
        }
    }

private:
    const int periodMs;
    const std::function<void()> tick;
    const std::weak_ptr<bool> aliveToken;
};

GxSlowClock::GxSlowClock (const juce::String& threadName, int periodMs, std::function<void()> tick)
    : ticker (std::make_unique<Ticker> (threadName, periodMs, std::move (tick), aliveToken))
{}

GxSlowClock::~GxSlowClock()
{
    // Expired first, so that a tick posted while the thread winds down does nothing.
    aliveToken.reset();
    ticker->signalThreadShouldExit();
    ticker->notify();
    // -1 waits without a time limit, so the thread is never killed midway.
    ticker->stopThread (-1);
}

void GxSlowClock::start()
{
    if (! ticker->isThreadRunning())
        ticker->startThread();
}

bool GxSlowClock::isRunning() const
{
    return ticker->isThreadRunning();
}
