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

    /** Rereads the file, merges this copy's changes into it (into an empty index when the file is missing or not
        an index) and writes the result through a temporary sibling. On success mine becomes the base. False, the
        file left as it was, when the write failed. Pool thread (any thread but the audio thread). */
    [[nodiscard]] bool write (const juce::XmlElement& mine, const juce::File& file);

    /** theirs with the changes from base to mine applied; base null counts as an empty index. */
    static std::unique_ptr<juce::XmlElement> merge (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                    const juce::XmlElement& theirs);

private:
    std::mutex baseLock;
    std::unique_ptr<juce::XmlElement> base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryIndexMerger)
};
