#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>

/** Reads pack archives: a juce::ZipFile that can find entries by name at once and unpacks an entry into exactly the
    file it is given, never trusting the sizes the archive claims.

    Archives come from outside, so every entry is treated as hostile: names are only ever looked up, never used as
    paths, and no read goes past the limits the caller sets. Built and used on one thread at a time. */
class GxZipFile final : public juce::ZipFile
{
public:
    /** Reads the directory of the archive in the stream, which it owns; a null stream or one that holds no zip
        archive gives an archive without entries. */
    explicit GxZipFile (std::unique_ptr<juce::InputStream> archiveStream);
    ~GxZipFile();

    /** The largest entry that is unpacked at all. */
    static constexpr juce::int64 maxEntryBytes = (juce::int64) 1 << 30;

    /** What all entries together claim to unpack to, in bytes. */
    juce::int64 totalClaimedBytes() const;

    /** The index of the first entry stored under exactly this name, -1 when none. */
    int indexOf (const juce::String& name) const;

    /** What unpacking an entry came to. */
    enum class Unpacked
    {
        written,       ///< the target holds the entry whole
        entryUnusable, ///< the archive's own fault: the entry is missing, a link, too large, or short or long
        notWritten,    ///< the disk's fault: no room, a failed write, or a target that is a folder
        stopped        ///< the pool job running the call was asked to stop
    };

    /** Unpacks the entry into the target through a temporary sibling: the target is replaced only once the copy is
        whole, with exactly as many bytes as the entry claims, and then carries the entry's time. Whatever the
        result but written, no file is left behind and the target is as it was. An entry claiming more than the
        volume has free is not written. */
    [[nodiscard]] Unpacked uncompressFileEntry (int index, const juce::File& target);

    /** True when the file holds exactly the bytes of the entry, compared piece by piece as both are read; a size
        that differs from the entry's claim is told without reading either. */
    [[nodiscard]] bool entryEquals (int index, const juce::File& file);

    /** Reads a whole entry into memory; false for a missing entry and for one that claims or holds more than
        maxBytes, or less than it claims. */
    [[nodiscard]] bool readEntry (int index, juce::MemoryBlock& data, size_t maxBytes);

private:
    std::unordered_map<juce::String, int> indexByName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxZipFile)
};
