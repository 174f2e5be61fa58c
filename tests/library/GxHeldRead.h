#pragma once

#include "library/store/GxIndexReread.h"

#include <juce_core/juce_core.h>

#include <memory>

/** While it lives, every background read of a library index stops once the store has read the file, before what was
    read is interpreted and answered, until release(): a test makes its changes while a read is held mid-way. */
class GxHeldRead final
{
public:
    GxHeldRead()
    {
        GxIndexReread::holdReadsForTesting (
            [state = state]
            {
                state->isHeld.signal();
                state->released.wait (-1);
            });
    }

    ~GxHeldRead() { release(); }

    /** True once a read is held. */
    bool isHeld() const { return state->isHeld.wait (0); }

    /** Lets every held read go on, and holds no later one. */
    void release()
    {
        GxIndexReread::holdReadsForTesting ({});
        state->released.signal();
    }

private:
    // Shared with the reads' threads, which may still be waking when this goes.
    struct State
    {
        juce::WaitableEvent isHeld { true }, released { true };
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (GxHeldRead)
};
