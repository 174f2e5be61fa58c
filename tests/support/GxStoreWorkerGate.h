#pragma once

#include "core/GxGlobal.h"
#include "library/GxStoreWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

/** Holds the library stores' own threads (both libraries', unless told which) in a step of their own until open()
    or the end of the scope: store work handed in meanwhile waits, so a test can show what happens while a write has
    not run yet, or while the thread is busy with a long step. */
class GxStoreWorkerGate final
{
public:
    explicit GxStoreWorkerGate (std::initializer_list<juce::String> rootTags = { GxGlobal::presetLibraryXmlTag,
                                                                                 GxGlobal::sampleLibraryXmlTag })
    {
        for (const auto& rootTag : rootTags)
        {
            auto& held = holds.emplace_back (GxStoreWorker::forLibrary (rootTag), std::make_shared<Hold> (gate));
            held.first->run (held.second);
        }
    }

    ~GxStoreWorkerGate()
    {
        open();
        for (const auto& held : holds)
            while (! held.second->hasLeft.load())
                juce::Thread::yield();
    }

    /** Waits until every thread is held; false after timeoutMs. */
    bool waitUntilHeld (int timeoutMs = 30000)
    {
        for (const auto& held : holds)
            if (! held.second->isHeld.wait (timeoutMs))
                return false;
        return true;
    }

    void open() { gate.signal(); }

private:
    struct Hold final : GxStoreWorker::Client
    {
        explicit Hold (juce::WaitableEvent& gateToWaitFor) : gate (gateToWaitFor) {}

        int runStep() override
        {
            isHeld.signal();
            gate.wait (-1);
            hasLeft = true;
            return -1;
        }

        juce::WaitableEvent isHeld { true };
        juce::WaitableEvent& gate;
        std::atomic<bool> hasLeft { false };
    };

    // Manual reset: one signal lets every held thread go.
    juce::WaitableEvent gate { true };
    std::vector<std::pair<std::shared_ptr<GxStoreWorker>, std::shared_ptr<Hold>>> holds;

    JUCE_DECLARE_NON_COPYABLE (GxStoreWorkerGate)
};
