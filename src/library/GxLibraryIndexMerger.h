#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** Writes the preset library index so that several copies of the program sharing it keep each other's work.

    Each copy holds the index in memory and writes it whole; written as it stands, it would drop whatever another
    copy wrote since this one last read the file. So a write rereads the file and applies to it only what this copy
    changed since its base (the index it last read or wrote): quick slots one by one, favourites and smart presets
    one by one, packs one by one by name. The reread, the merge and the safe write happen under a lock that every
    process takes on the index's folder, so two writes never interleave. */
class GxLibraryIndexMerger final
{
public:
    GxLibraryIndexMerger() = default;

    /** The index as this copy last read it, null when there was none to read. Any thread. */
    void setBase (const juce::XmlElement* index);

    /** Reads the file as an index whose root tag is rootTag (in any letter case) and makes it the base; null, and
        no base, when there is none to read. A regular file there that cannot be read as that index (damaged,
        foreign, too large) is set aside first (GxSafeFile::readIndexOrSetAside), so that no later write replaces
        it: keptAs then names
        where it went, or the file itself when it could not be moved; otherwise keptAs is File(). Any thread but
        the audio thread. */
    std::unique_ptr<juce::XmlElement> read (const juce::File& file, const juce::String& rootTag, juce::File& keptAs);

    /** Rereads the file, merges this copy's changes into it (or takes all of mine when there is no file) and
        writes the result through a temporary sibling (GxSafeFile::writeIndexXml). A file there that cannot be read
        as an index is set aside first, as read does, and keptAs (when given) names where it went; when it cannot be
        moved nothing is written, keptAs names the file itself and the result is false. On success mine becomes the
        base. False, the file left as it was, when the write failed. Pool thread (any thread but the audio
        thread). */
    [[nodiscard]] bool write (const juce::XmlElement& mine, const juce::File& file, juce::File* keptAs = nullptr);

    /** theirs with the changes from base to mine applied; base null counts as an empty index. */
    static std::unique_ptr<juce::XmlElement> merge (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                    const juce::XmlElement& theirs);

private:
    std::mutex baseLock;
    std::unique_ptr<juce::XmlElement> base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryIndexMerger)
};
