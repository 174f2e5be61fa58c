#pragma once

#include <juce_core/juce_core.h>

/** An exclusive lock on a folder, shared by every process that asks for the same folder: the copies of the program
    that write one index there take it around the reread, merge and write, so two writes never interleave.

    The lock is tried for a bounded time only, so a copy that is stopped or slow while it holds the lock never holds
    up this one for longer than the caller allows: isHeld() tells whether it was taken. Held until destruction.
    Without a folder to lock it holds nothing, and isHeld() is true: the caller goes ahead as it would have alone.
    Where the file system refuses locks (a network home whose lock service does not answer: ENOLCK; one without
    them: EOPNOTSUPP, ENOSYS) no copy can ever hold it, so isHeld() is true as well, and isRefused() tells: a caller
    whose work another copy could interleave with guards itself. Any thread but the audio thread; it may sleep for up
    to the time given. */
class GxFolderLock final
{
public:
    /** Tries to take the lock until timeoutMs have passed; 0 tries once. A refusal ends the tries at once. */
    GxFolderLock (const juce::File& folder, int timeoutMs);
    ~GxFolderLock();

    /** True when the lock was taken, when there was no folder to lock, or when the file system refuses locks. False
        only while another copy holds it. */
    [[nodiscard]] bool isHeld() const noexcept { return isTaken || isRefusedByFileSystem; }

    /** True when the file system refused the lock: nothing keeps another copy out meanwhile. */
    [[nodiscard]] bool isRefused() const noexcept { return isRefusedByFileSystem; }

    /** True for an errno by which a file system refuses locks altogether, as opposed to another holding one. */
    [[nodiscard]] static bool isRefusal (int errorNumber) noexcept;

    /** For tests only: while errorNumber is not 0, every try fails with it, as on a file system that refuses locks
        (ENOLCK, EOPNOTSUPP, ENOSYS). */
    static void refuseLocksForTesting (int errorNumber) noexcept;

private:
    int descriptor = -1;
    bool isTaken = false;
    bool isRefusedByFileSystem = false;

    JUCE_DECLARE_NON_COPYABLE (GxFolderLock)
};
