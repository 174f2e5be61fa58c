#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The files a quit could not save, noted where the next start finds them and tells the user: the window is gone by
    then, and standard error reaches only a terminal.

    The note lives in the user's runtime folder ($XDG_RUNTIME_DIR): a file system in memory that only the user may
    enter, which answers when the drive that held up the quit does not. It is gone after a restart of the computer,
    as is the session whose files were not saved. Copies quitting at once merge their notes under the folder's lock.
    Any thread but the audio thread. */
class GxQuitNote final
{
public:
    /** One file that was not saved: what it holds, as the user is told it ("the settings"), and where. */
    struct Entry
    {
        juce::String name;
        juce::File target;
        /** Its drive never answered, rather than refusing the write. */
        bool isUnanswered = false;
        /** A file was there before the write, and stays as it was; unknown when its drive never told. */
        std::optional<bool> hadVersionBefore;

        bool operator== (const Entry&) const = default;
    };

    /** The most entries a note holds; a note from outside holding more is read no further. */
    static constexpr int maxEntries = 64;

    /** A note kept at that file. */
    explicit GxQuitNote (juce::File noteFile);

    /** The note in the user's runtime folder; File() when the system names none, or names no folder that is
        there. */
    [[nodiscard]] static juce::File defaultFile();

    /** The note in the runtime folder that the variable's value names (null when it is not set), as defaultFile(). */
    [[nodiscard]] static juce::File fileIn (const char* runtimeFolderVariable);

    /** Adds the entries to the note, keeping what another quitting copy noted there (one entry per file, the latest
        telling). False when it could not be written; the entries are then told on standard error only. */
    [[nodiscard]] bool add (const std::vector<Entry>& entries) const;

    /** The entries noted, read as a document from outside; the note is removed once read. Empty when there is none
        or it cannot be read. */
    [[nodiscard]] std::vector<Entry> take() const;

    /** The text of a popup that tells of the entries, each apart, and of each whether its version from before was
        kept. */
    [[nodiscard]] static juce::String describe (const std::vector<Entry>& entries);

private:
    [[nodiscard]] std::vector<Entry> read() const;

    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxQuitNote)
};
