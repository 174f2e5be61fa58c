#pragma once

#include "core/GxOwnedFile.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Why a file operation failed, as the user is told it: each cause in its own words, and only a full disk or quota
    is called a full drive. GxSafeFile::failureOf holds the one table from errno values. */
enum class GxFileFailure
{
    none,
    diskFull,     // ENOSPC, EDQUOT
    nameTaken,    // EEXIST, ENOTEMPTY, EISDIR: another file or folder holds the name
    readOnly,     // EROFS
    noPermission, // EACCES, EPERM: the user may not change the place
    badName,      // EINVAL, ENAMETOOLONG, EILSEQ: the drive cannot hold the name (":" or "?" on exFAT and FAT, say)
    refused,      // ENOSYS, EOPNOTSUPP, EXDEV, EFBIG, EMLINK: the place does not allow the operation
    missing,      // ENOENT, ENOTDIR
    other
};

/** Writes files so that a failed write never costs the old file, and reads only what is safe to open.

    Writing: the content goes to a hidden temporary sibling through a GxCheckedFileStream, which replaces the target
    only once every write, the sync and the close have succeeded. On any failure the temporary file is removed and
    the target stays byte for byte as it was. A temporary left by a killed process is removed at the next start by
    removeAbandonedTemporaries. Any thread. */
class GxSafeFile final
{
public:
    /** Writes the document in the framework's default text format (UTF-8 declaration, 60-character lines, "\r\n"
        line ends). False when anything failed; the target is then as it was. */
    [[nodiscard]] static bool writeXml (const juce::XmlElement& document, const juce::File& target);

    /** writeXml for the program's indexes: false, with the target as it was, when anything failed or when the
        document would take more than GxXmlValues::maxIndexBytes, the most GxXmlValues::parseIndexFile reads. So an
        index written is always one that reads back. */
    [[nodiscard]] static bool writeIndexXml (const juce::XmlElement& document, const juce::File& target);

    /** Moves a file that could not be read out of the way, so that nothing writes over it, to a free sibling name
        that tells what it is: "slibrary.gxx" becomes "slibrary.unreadable.gxx", then "slibrary.unreadable(2).gxx"
        and so on, each numbered above the newest one there. Never replaces an existing file. Only the
        maxSetAsideCopies newest copies of that file are kept: older regular files named exactly so are removed.
        A symbolic link is followed to its last target, which is set aside in its own folder, so the link stays and
        the next write through it makes a fresh file there. Returns the file's new place, or File() when it could
        not be moved (then it is where it was, and the caller must not write over it). */
    [[nodiscard]] static juce::File setAside (const juce::File& file);

    /** How many set-aside copies of one file setAside keeps, the one it just made included. */
    static constexpr int maxSetAsideCopies = 5;

    /** Reads the index at file (GxXmlValues::parseIndexFile, root tag rootTag without regard to case); null when there
        is none. A regular file there that is no such index may hold the user's entries in a form this program cannot
        take: it is set aside, and keptAs names where it is kept, the file itself when it could not be moved (then
        nothing may write over it). Anything but a regular file (a pipe, a folder) holds none and counts as missing.
        keptAs is File() when nothing was unreadable. Any thread. */
    static std::unique_ptr<juce::XmlElement> readIndexOrSetAside (const juce::File& file, const juce::String& rootTag,
                                                                  juce::File& keptAs);

    /** Moves a file or folder to a place that must be free, on the same disk: a file that appears there meanwhile
        (the user's own, or another running copy's) is never replaced. Works on file systems that have neither a
        no-replace rename nor hard links (exFAT, FAT) by first claiming the name with an empty file of its own (held
        open) and writing the bytes into it, which keeps the file's size and bytes, and its times and permissions where
        the drive takes them (FAT drives may refuse both), but not its number; a folder claims its name with an empty
        folder. False when the place is taken or the move failed; errno then
        tells why (EEXIST for a taken name). A stop half way through such a copy leaves the source whole and, at the
        place, an empty or partly written file of the moment. */
    [[nodiscard]] static bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

    /** Moves a file or folder to a name only this run can have made (one carrying GxOwnedFile::uniqueTag()). Nothing
        else writes at such a name, so where the drive has no no-replace rename a plain rename stands in: it replaces
        nothing, and moves in one step, which a copy would not. */
    [[nodiscard]] static bool moveToFreshName (const juce::File& from, const juce::File& to);

    /** For tests only: while set, moveWithoutReplacing finds the no-replace rename and hard links refused as on a
        file system without them (EINVAL and EPERM), so that its fallback runs on any disk. */
    static void pretendNoReplaceRenameMissingForTesting (bool isMissing) noexcept;

    /** The steps of a move that has to claim its name. */
    enum class ClaimStep
    {
        /** The name is claimed: an empty file or folder of this move's is there. */
        claimed,
        /** The bytes are in the claimed file, whose times are not yet the source's; nothing is checked yet. */
        filled
    };

    /** For tests only: while set, called on the moving thread at each step of a move that claims its name, with
        the place, so that a test can stop there or land a file of its own at the place. */
    static void setClaimStepHookForTesting (std::function<void (const juce::File& target, ClaimStep)> hook);

    /** For tests only: while errorNumber is not 0, every moveWithoutReplacing fails with it and moves nothing, as in a
        place that refuses to let the file go (EPERM, even for root) or one that is read-only (EROFS). */
    static void failMovesForTesting (int errorNumber) noexcept;

    /** For tests only: while not 0, a move that claims its name finds setting the claimed file's permissions
        (modeError) or times (timesError) refused with that errno, as a FUSE FAT driver (ENOSYS) or the kernel's FAT
        driver (EPERM) refuses them. */
    static void failClaimAttributesForTesting (int modeError, int timesError) noexcept;

    /** What an errno value left by a failed file operation tells the user. */
    [[nodiscard]] static GxFileFailure failureOf (int errorNumber) noexcept;

    /** Lets writeContent fill the temporary file; its false, or any failed write, leaves the target as it was. A
        target that is a symbolic link stays one: the file it leads to (resolvedTarget) is the one replaced, which
        may be a missing file in a folder that exists. */
    [[nodiscard]] static bool write (const juce::File& target,
                                     const std::function<bool (juce::OutputStream&)>& writeContent);

    /** A fresh name for a hidden temporary sibling of target, carrying a tag no other run can take. */
    [[nodiscard]] static juce::File temporaryFor (const juce::File& target);

    /** Makes a hidden temporary sibling of target (temporaryFor) and holds its lock, so that no clean-up of another
        copy takes it while it is written: keep the result until the temporary is replaced or removed. Holds nothing
        when the folder refuses a new file (errno tells why). */
    [[nodiscard]] static GxOwnedFile claimTemporaryFor (const juce::File& target);

    /** Puts the finished temporary file in the place of target in one step (a rename: a reader sees either the old
        or the new file). On failure the temporary file is removed and target is as it was. */
    [[nodiscard]] static bool replace (const juce::File& temporary, const juce::File& target);

    /** The file that a write to file changes: file itself, or where its chain of symbolic links ends (relative
        links taken from their own folder), which may not exist yet. File() for a chain that never ends. */
    [[nodiscard]] static juce::File resolvedTarget (const juce::File& file);

    /** Removes the temporary files in folder (not below it) that no writer holds any more: those left by a writer
        that stopped. Where the file system refuses locks, only those older than GxOwnedFile::youngSeconds go. An
        earlier version's temporary (named by its process id, and never locked) stays while a process of that id
        runs. Returns how many were removed. */
    static int removeAbandonedTemporaries (const juce::File& folder);

    /** True when file is a regular file, following links. Pipes, devices and sockets are no documents or samples,
        and opening one to read it can wait forever, so every file from outside is checked with this before it is
        opened. */
    [[nodiscard]] static bool isRegularFile (const juce::File& file);

    GxSafeFile() = delete;
};
