#include "support/GxTestSupport.h"

#include <atomic>
#include <memory>

bool gxPumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void gxPumpPosted()
{
    // Posted calls are delivered in order, so a marker posted now arrives after everything posted before it.
    auto arrived = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
    gxPumpUntil ([&] { return arrived->load(); }, 10000);
}

GxTempFolder::GxTempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gxtest", {}, false))
{
    folder.createDirectory();
}

GxTempFolder::~GxTempFolder()
{
    folder.deleteRecursively();
}
