#pragma once

#include <juce_events/juce_events.h>

/** Where the libraries run: the message thread, or, in a tool that never starts the event system (the plug-in's
    build-time helper builds the engine), the one thread that touches them. */
struct GxLibraryThread
{
    /** True on the message thread, and anywhere while there is none. */
    static bool isCurrent()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager == nullptr || messageManager->isThisTheMessageThread();
    }

    static void assertCurrent() { jassert (isCurrent()); }
};
