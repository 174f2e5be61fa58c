#pragma once

#include "library/store/GxStoreWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** Holds the library stores' own thread in a step of its own until open() or the end of the scope: store work
    handed in meanwhile waits, so a test can show what happens while a write has not run yet, or while the thread is
    busy with a long step. */
class GxStoreWorkerGate final
{
public:
    GxStoreWorkerGate() { worker->run (hold); }

    ~GxStoreWorkerGate()
    {
        open();
        while (! hold->hasLeft.load())
            juce::Thread::yield();
    }

    /** Waits until the thread is held; false after timeoutMs. */
    bool waitUntilHeld (int timeoutMs = 30000) { return hold->isHeld.wait (timeoutMs); }

    void open() { hold->gate.signal(); }

private:
    struct Hold final : GxStoreWorker::Client
    {
        int runStep() override
        {
            isHeld.signal();
            gate.wait (-1);
            hasLeft = true;
            return -1;
        }

        juce::WaitableEvent isHeld { true }, gate { true };
        std::atomic<bool> hasLeft { false };
    };

    juce::SharedResourcePointer<GxStoreWorker> worker;
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();

    JUCE_DECLARE_NON_COPYABLE (GxStoreWorkerGate)
};
