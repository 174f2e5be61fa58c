#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

#include <functional>
#include <optional>

/** What tells one file from another that took its place since, in a form that survives a remount.

    Device and inode numbers do not: exFAT and FAT number files anew at each mount, and a number freed by a deleted
    file is given to the next one made. So a file is known by its size, its modification time (to FAT's two seconds)
    and a hash of its bytes; a folder by being a folder and its modification time is not compared (what goes in and
    out of it changes that), so a folder's identity only says "a folder, not a link or file".

    Reading the hash reads the whole file: off the message thread. Any other thread. */
struct GxFileIdentity final
{
    enum class Kind : juce::uint8
    {
        file,
        folder
    };

    Kind kind = Kind::file;
    juce::int64 size = 0;
    /** Nanoseconds since 1970. */
    juce::int64 modifiedNs = 0;
    juce::uint64 contentHash = 0;

    /** The identity of what is at the path itself (a link is not followed): nullopt when nothing is there, or when
        it is neither a regular file nor a folder, or cannot be read. */
    [[nodiscard]] static std::optional<GxFileIdentity> of (const juce::File& file);

    /** A file time as nanoseconds since the epoch, as modifiedNs holds it. */
    [[nodiscard]] static juce::int64 nanosecondsOf (const struct timespec& time) noexcept;

    /** The identity of an open regular file or folder. A file's bytes are hashed through the descriptor, so it must
        be open for reading: one open for writing only gives nullopt. */
    [[nodiscard]] static std::optional<GxFileIdentity> ofDescriptor (int descriptor);

    /** Same kind; for files, same size and hash and times within FAT's two seconds. */
    [[nodiscard]] bool matches (const GxFileIdentity& other) const noexcept;

    /** A one-line text for a record ("f:<size>:<ns>:<hash hex>" or "d"), and back; nullopt for any other text. */
    [[nodiscard]] juce::String toString() const;
    [[nodiscard]] static std::optional<GxFileIdentity> fromString (const juce::String& text);

    /** Called on the reading thread each time a file's bytes are about to be hashed, so that tests can tell when the
        whole file is read. Tests only; null for none. */
    static void setBeforeHashForTesting (std::function<void()> hook);
};
