#pragma once

#include <juce_core/juce_core.h>

/** An exclusive lock on a folder, shared by every process that asks for the same folder: the copies of the program
    that write one index there take it around the reread, merge and write, so two writes never interleave.

    The lock is tried for a bounded time only, so a copy that is stopped or slow while it holds the lock never holds
    up this one for longer than the caller allows: isHeld() tells whether it was taken. Held until destruction.
    Without a folder to lock it holds nothing, and isHeld() is true: the caller goes ahead as it would have alone.
    Any thread but the audio thread; it may sleep for up to the time given. */
class GxFolderLock final
{
public:
    /** Tries to take the lock until timeoutMs have passed; 0 tries once. */
    GxFolderLock (const juce::File& folder, int timeoutMs);
    ~GxFolderLock();

    /** True when the lock was taken, or when there was no folder to lock. */
    [[nodiscard]] bool isHeld() const noexcept { return isTaken; }

private:
    int descriptor = -1;
    bool isTaken = false;

    JUCE_DECLARE_NON_COPYABLE (GxFolderLock)
};
