#pragma once

#include "core/GxFileIdentity.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The changes to a shared index that an earlier version of the program could not write when it quit (another copy
    held the lock, or the write failed), kept beside the index until a checkpoint of any copy folds them in; and the
    reduction of a change to what it changed, which every journal record is made of (GxJournal).

    Each is a hidden sibling of the index named with a tag no other run can take, made and written under its owner's
    lock (GxOwnedFile), so that no copy merges one still being written. It holds only what changed: the base it was
    made from and the copy's index, both reduced to the entries that differ. Kept changes are merged oldest first; one
    that cannot be read or merged is set aside under a name outside the kept pattern, and only the newest few of
    those stay.

    Scanning and merging: the store's thread, under the index's lock. */
class GxKeptChanges final
{
public:
    GxKeptChanges (juce::File indexFile, juce::String rootTag, size_t maxBytes);

    /** One kept change as read for a merge. */
    struct Change
    {
        juce::File file;
        GxFileIdentity identity;
        std::unique_ptr<juce::XmlElement> base, mine;
    };

    /** What lies beside the index: the kept changes no running owner holds, oldest first, and those among them
        that cannot be read (cut, empty, too large, not a kept change of this index). */
    struct Found
    {
        std::vector<Change> changes;
        std::vector<juce::File> unreadable;
    };

    /** Reads the kept changes beside the index. Under the index's lock. */
    [[nodiscard]] Found find() const;

    /** True when a file in the kept pattern lies beside the index with no owner holding it. Lists the folder only. */
    [[nodiscard]] bool anyToMerge() const;

    /** Removes a merged kept change, only while it is still the file that was read. */
    static void remove (const Change& change);

    /** Moves a kept file that cannot be read or merged out of the kept pattern, beside the index; where it went, or
        the file itself when it could not be moved. Under the index's lock. */
    [[nodiscard]] juce::File setAside (const juce::File& kept) const;

    /** base and mine without what both hold alike: equal attributes of the root, and equal entries of the
        lists (the root's children) that both hold. A merge of the reduced pair into an index does what the merge of
        the whole pair does. */
    struct Reduced
    {
        std::unique_ptr<juce::XmlElement> base, mine;
    };
    [[nodiscard]] static Reduced reduced (const juce::XmlElement& base, const juce::XmlElement& mine);

    /** The copies' indexes of the kept changes beside the index (reduced to what changed), for a check that only
        looks. Any thread but the audio thread. */
    [[nodiscard]] static std::vector<std::unique_ptr<juce::XmlElement>> minesBeside (const juce::File& indexFile,
                                                                                     const juce::String& rootTag);

private:
    juce::Array<juce::File> filesInPattern() const;

    const juce::File index;
    const juce::String tag;
    const size_t bound;
};
