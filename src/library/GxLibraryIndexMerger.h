#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Merges the preset library index so that several copies of the program sharing it keep each other's work.

    Each copy holds the index in memory and writes it whole; written as it stands, it would drop whatever another
    copy wrote since this one last read the file. So a write (GxLibraryStore) applies to the file only what this copy
    changed since its base (the index it last read or wrote): quick slots one by one, favourites and smart presets
    one by one, packs one by one by name. */
class GxLibraryIndexMerger final
{
public:
    GxLibraryIndexMerger() = delete;

    /** theirs with the changes from base to mine applied; base null counts as an empty index. */
    static std::unique_ptr<juce::XmlElement> merge (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                    const juce::XmlElement& theirs);

    /** merge as GxLibraryStore merges: theirs null (no file to merge into) counts as an empty index, and then
        whatever this copy holds is its own to write. */
    static std::unique_ptr<juce::XmlElement> mergeIndexes (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                           const juce::XmlElement* theirs);
};
