#include "core/GxPluginMessageThread.h"

#include <juce_events/juce_events.h>

#include <sys/prctl.h>

bool GxPluginMessageThread::relaxIfJuceOwned()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The name is the one JUCE's Linux plug-in wrappers give their own message thread.
    const auto* thread = juce::Thread::getCurrentThread();
    if (thread == nullptr || thread->getThreadName() != "JUCE Plugin Message Thread")
        return false;

    return ::prctl (PR_SET_TIMERSLACK, (unsigned long) timerSlackNs, 0, 0, 0) == 0;
}

void GxPluginMessageThread::relaxLater()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([] { relaxIfJuceOwned(); });
}
