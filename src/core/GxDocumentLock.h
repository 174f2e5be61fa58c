#pragma once

#include <juce_core/juce_core.h>

/** The lock that keeps a state read on a host's thread from seeing part of an edit.

    Held across each change of several parts of the state document at once (a load, an undo step, a length change)
    and across each store of a document value that is neither atomic nor under a track's lock; a state read on a
    thread other than the message thread holds it too, and so writes the document before or after such a change,
    never part way. Taken before the audio lock and the tracks' locks, and never by the audio thread, which therefore
    never waits for it. One for the process: the engines of two plug-in instances only ever hold it for a moment. */
class GxDocumentLock final
{
public:
    /** Any thread but the audio thread. */
    static juce::CriticalSection& get() noexcept
    {
        static juce::CriticalSection lock;
        return lock;
    }

    GxDocumentLock() = delete;
};
