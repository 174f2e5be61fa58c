#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

/** Merges the preset library index so that several copies of the program sharing it keep each other's work.

    Each copy holds the index in memory and writes it whole; written as it stands, it would drop whatever another
    copy wrote since this one last read the file. So a write (GxLibraryStore) applies to the file only what this copy
    changed since its base (the index it last read or wrote): quick slots one by one, favourites and smart presets
    one by one, packs one by one by name. */
class GxLibraryIndexMerger final
{
public:
    GxLibraryIndexMerger() = delete;

    /** The quick slots the index keeps, as the root's attributes "fp-0" to "fp-15". */
    static constexpr int numSlots = 16;

    /** theirs with the changes from base to mine applied; base null counts as an empty index. */
    static std::unique_ptr<juce::XmlElement> merge (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                    const juce::XmlElement& theirs);

    /** merge as GxLibraryStore merges: theirs null (no file to merge into) counts as an empty index, and then
        whatever this copy holds is its own to write. */
    static std::unique_ptr<juce::XmlElement> mergeIndexes (const juce::XmlElement* base, const juce::XmlElement& mine,
                                                           const juce::XmlElement* theirs);

    /** One change as a journal record holds it: the entries it took out (null: none) and those it put in. */
    using Change = std::pair<const juce::XmlElement* /*takenOut*/, const juce::XmlElement* /*putIn*/>;

    /** Applies the longest leading run of changes it can take at once to index (never null), in place, leaving the
        lists and root attributes as merging each change in turn with mergeIndexes (takenOut, *putIn, index) would;
        the root's children may come in another order. Returns how many it applied; the rest are left for the caller.

        It takes changes that only add or remove favourites and smart presets, while the index holds those lists as a
        merge writes them. 0 means the first change needs mergeIndexes: a quick slot, a pack or a root attribute
        changed, a list of the index is not in written form, or the change would list a text that the natural order
        cannot tell from another listed one (merges would then order the two as they happened to meet them).
        Linear in the index once per call, plus the size of the changes taken. */
    static size_t applyRun (std::unique_ptr<juce::XmlElement>& index, const std::vector<Change>& changes);
};
