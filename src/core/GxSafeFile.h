#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Why a file operation failed, as the user is told it: only a full disk or quota is called a full drive. */
enum class GxFileFailure
{
    none,
    diskFull,  // ENOSPC, EDQUOT
    nameTaken, // EEXIST, ENOTEMPTY: another file holds the name
    readOnly,  // EROFS
    refused,   // EPERM, EACCES, EINVAL, ENOSYS, EXDEV: the place does not allow the operation
    missing,   // ENOENT, ENOTDIR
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
        that tells what it is: "slibrary.gxx" becomes "slibrary.unreadable.gxx", or "slibrary.unreadable(2).gxx"
        and so on when that name is taken. Never replaces an existing file. Returns the file's new place, or File()
        when it could not be moved (then it is where it was, and the caller must not write over it). */
    [[nodiscard]] static juce::File setAside (const juce::File& file);

    /** Reads the index at file (GxXmlValues::parseIndexFile, root tag rootTag without regard to case); null when there
        is none. A regular file there that is no such index may hold the user's entries in a form this program cannot
        take: it is set aside, and keptAs names where it is kept, the file itself when it could not be moved (then
        nothing may write over it). Anything but a regular file (a pipe, a folder) holds none and counts as missing.
        keptAs is File() when nothing was unreadable. Any thread. */
    static std::unique_ptr<juce::XmlElement> readIndexOrSetAside (const juce::File& file, const juce::String& rootTag,
                                                                  juce::File& keptAs);

    /** Moves a file to a place that must be free, on the same disk: a file that appears there meanwhile (the user's
        own, or another running copy's) is never replaced. False when the place is taken or the move failed. */
    [[nodiscard]] static bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

    /** What an errno value left by a failed file operation tells the user. */
    [[nodiscard]] static GxFileFailure failureOf (int errorNumber) noexcept;

    /** Lets writeContent fill the temporary file; its false, or any failed write, leaves the target as it was. */
    [[nodiscard]] static bool write (const juce::File& target,
                                     const std::function<bool (juce::OutputStream&)>& writeContent);

    /** A fresh name for a hidden temporary sibling of target, which names this process, so that a later start can
        tell an abandoned one from one that another running process is still writing. */
    [[nodiscard]] static juce::File temporaryFor (const juce::File& target);

    /** Puts the finished temporary file in the place of target in one step (a rename: a reader sees either the old
        or the new file). On failure the temporary file is removed and target is as it was. */
    [[nodiscard]] static bool replace (const juce::File& temporary, const juce::File& target);

    /** Removes the temporary files that processes no longer running left in folder (not below it). Returns how
        many were removed. */
    static int removeAbandonedTemporaries (const juce::File& folder);

    /** True when file is a regular file, following links. Pipes, devices and sockets are no documents or samples,
        and opening one to read it can wait forever, so every file from outside is checked with this before it is
        opened. */
    [[nodiscard]] static bool isRegularFile (const juce::File& file);

    GxSafeFile() = delete;
};
