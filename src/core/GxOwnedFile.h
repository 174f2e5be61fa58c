#pragma once

#include "core/GxFileIdentity.h"

#include <juce_core/juce_core.h>

#include <functional>

/** A file or folder this program made and may later delete or merge, and the proof that the run which made it is
    still alive.

    Its name carries a tag no other run can take (random, never a process id: ids repeat across sandboxes and over
    time). Its owner holds an flock on the file or folder itself for as long as it uses it: the lock dies with the
    owner's process in any process-id namespace, and is released when the owner is destroyed (a plug-in closing in a
    host that lives on), while two owners in one process still tell each other apart, since each lock belongs to its
    own open descriptor.

    Where the file system refuses locks (a network home whose lock service does not answer: ENOLCK, or one without
    them: EOPNOTSUPP, ENOSYS), what is made is kept and used unlocked: a save must not fail for want of a proof that
    only a clean-up needs. A refused lock proves nothing either way, so a clean-up keeps such a file or folder while
    it is young, that is, changed (modified, or its entry changed) within the last youngSeconds; only an older one
    may go as abandoned.

    Removal never acts on a path that may have changed hands: what is to go is first moved to a private name beside
    it, checked there, and then deleted, or put back without replacing whatever took its place meanwhile.

    Move-only. Any thread but the audio thread. */
class GxOwnedFile final
{
public:
    /** Holds nothing. */
    GxOwnedFile() = default;
    ~GxOwnedFile();
    GxOwnedFile (GxOwnedFile&&) noexcept;
    GxOwnedFile& operator= (GxOwnedFile&&) noexcept;

    /** 32 hexadecimal digits from the system's random source: a name part no other run can take. */
    [[nodiscard]] static juce::String uniqueTag();

    /** Makes a new, empty regular file at the path (never opening one that is there) and holds its lock, or holds it
        unlocked where the file system refuses locks. The result holds nothing when the file could not be made (errno
        tells why) or was taken from under it. */
    [[nodiscard]] static GxOwnedFile createFile (const juce::File& file);

    /** Makes a new folder at the path and holds its lock, as createFile(). */
    [[nodiscard]] static GxOwnedFile createFolder (const juce::File& folder);

    /** True while this holds what it made: open, and locked wherever the file system allows (see isLocked()). */
    [[nodiscard]] bool isHeld() const noexcept { return descriptor >= 0; }

    /** True while this holds the lock of what it made; false for what is held where the file system refuses locks. */
    [[nodiscard]] bool isLocked() const noexcept { return descriptor >= 0 && hasLock; }

    /** How long a file or folder whose lock the file system refuses counts as young, and is never removed as
        abandoned: a day, far longer than any write or import takes, and longer than a network drive's clock lies. */
    static constexpr juce::int64 youngSeconds = 24 * 60 * 60;

    /** The path it was made at. */
    [[nodiscard]] const juce::File& getFile() const noexcept { return path; }

    /** The open descriptor (write-only for a file, read-only for a folder), -1 when nothing is held. Owned here: do
        not close it. */
    [[nodiscard]] int getDescriptor() const noexcept { return descriptor; }

    /** Gives up the lock (and closes the descriptor); the file stays. */
    void release();

    /** True while any owner (in any process, this one included) holds the lock of the file or folder at the path;
        true as well when that cannot be told (the file cannot be opened, or the file system refuses locks). */
    [[nodiscard]] static bool isOwnedNow (const juce::File& file);

    enum class Removal : juce::uint8
    {
        /** It was what was asked for and is gone. */
        removed,
        /** Nothing was there. */
        absent,
        /** Something else is there (or an owner holds it): it stays, at its path when that was still free. */
        kept,
        /** The file system refused a step; what was there stays. */
        failed
    };

    /** Removes the file (or the folder, once empty again) at the path only while it has the identity given. The
        whole file is read where it stands, so a user's file saved over the path is never moved; only then is it moved
        to a private name, found there to be the very file just read (same device, number, size and time, through the
        descriptor held open), and deleted, or else moved back. The path is empty only for a rename and that look. */
    [[nodiscard]] static Removal removeIfStill (const juce::File& file, const GxFileIdentity& identity);

    /** Removes the regular file at the path only while it is the very file heldDescriptor holds open: what this run
        made and never let go. No lock takes part, so the proof holds where the file system refuses locks. It is
        moved to a private name, found there to be that file (same device and number, which no other file takes
        while the descriptor stays open), and deleted, or else put back without replacing what took its place. */
    [[nodiscard]] static Removal removeHeld (const juce::File& file, int heldDescriptor);

    /** Removes the file or folder (whole) at the path only while no owner holds its lock: checked before and again
        after the move to a private name. For what an owner stopped before it could clean up; its name carries a
        uniqueTag(), so one whose owner came back meanwhile is renamed back in one step. Where the file system refuses
        the lock, only one older than youngSeconds goes. */
    [[nodiscard]] static Removal removeAbandoned (const juce::File& file);

    /** Moves back to its own name, without replacing anything, each file or folder in the folder (not below it) that
        a removal stopped half way left under its private name; one whose name is taken meanwhile stays hidden.
        Returns how many were put back. */
    static int restoreInterruptedRemovals (const juce::File& folder);

    /** True while a process of the id may be running here: one exists in this process-id namespace, visible to a
        signal or in /proc. Earlier versions named their files by process id and held no lock, so this is all that
        tells one of theirs at work; a weak proof (ids repeat, other namespaces are unseen) that only ever keeps a
        file, never removes one. False for ids no process can have (0 and below). */
    [[nodiscard]] static bool mayBeRunning (juce::int64 processId);

    /** Called by a removal with the private name, after the move and before the check, so that tests can land a save
        at the path then. Tests only; null for none. */
    static void setAfterMoveAsideForTesting (std::function<void (const juce::File& movedTo)> hook);

    /** For tests only: while errorNumber is not 0, every lock taken or tried fails with it, as on a file system that
        refuses locks (ENOLCK, EOPNOTSUPP, ENOSYS). */
    static void refuseLocksForTesting (int errorNumber) noexcept;

    /** For tests only: while not 0, every file is judged that many seconds older than its times say. */
    static void ageFilesForTesting (juce::int64 seconds) noexcept;

private:
    GxOwnedFile (juce::File file, int openDescriptor, bool isLockHeld) noexcept;

    juce::File path;
    int descriptor = -1;
    bool hasLock = false;

    JUCE_DECLARE_NON_COPYABLE (GxOwnedFile)
};
