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

    /** Makes a new, empty regular file at the path (never opening one that is there) and holds its lock. The result
        holds nothing when the file could not be made (errno tells why) or was taken from under it. */
    [[nodiscard]] static GxOwnedFile createFile (const juce::File& file);

    /** Makes a new folder at the path and holds its lock, as createFile(). */
    [[nodiscard]] static GxOwnedFile createFolder (const juce::File& folder);

    /** True while this holds the lock of what it made. */
    [[nodiscard]] bool isHeld() const noexcept { return descriptor >= 0; }

    /** The path it was made at. */
    [[nodiscard]] const juce::File& getFile() const noexcept { return path; }

    /** The open descriptor (write-only for a file, read-only for a folder), -1 when nothing is held. Owned here: do
        not close it. */
    [[nodiscard]] int getDescriptor() const noexcept { return descriptor; }

    /** Gives up the lock (and closes the descriptor); the file stays. */
    void release();

    /** True while any owner (in any process, this one included) holds the lock of the file or folder at the path. */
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

    /** Removes the file (or the folder, once empty again) at the path only while it has the identity given: moved to
        a private name first, checked there, deleted, or else moved back. */
    [[nodiscard]] static Removal removeIfStill (const juce::File& file, const GxFileIdentity& identity);

    /** Removes the file or folder (whole) at the path only while no owner holds its lock: checked before and again
        after the move to a private name. For what an owner stopped before it could clean up; its name carries a
        uniqueTag(), so one whose owner came back meanwhile is renamed back in one step. */
    [[nodiscard]] static Removal removeAbandoned (const juce::File& file);

    /** Moves back to its own name, without replacing anything, each file or folder in the folder (not below it) that
        a removal stopped half way left under its private name; one whose name is taken meanwhile stays hidden.
        Returns how many were put back. */
    static int restoreInterruptedRemovals (const juce::File& folder);

    /** Called by a removal with the private name, after the move and before the check, so that tests can land a save
        at the path then. Tests only; null for none. */
    static void setAfterMoveAsideForTesting (std::function<void (const juce::File& movedTo)> hook);

private:
    GxOwnedFile (juce::File file, int openDescriptor) noexcept;

    juce::File path;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (GxOwnedFile)
};
