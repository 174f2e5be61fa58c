#pragma once

#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** How each kind of shared index is merged, and how runs of its records are made at once, by root tag: the store
    knows no kind of index by itself. An index's merger teaches its kind as the program starts; until then the last
    store made for it stands in, so that a look with no store at hand (GxLibraryStore::peek) can still merge.

    Any thread. Its own lock is held only inside learn(), noteStoreMerge(), mergeFor() and applyRunFor(), with no
    other lock taken under it; applyInOrder() takes none. */
class GxIndexKinds final
{
public:
    /** What the index's merger teaches: it stands whatever stores are made for the kind later. */
    static void learn (const juce::String& rootTag, GxLibraryStore::Merge merge, GxLibraryStore::ApplyRun applyRun);

    /** A store's own merge, kept for the kind only while no merger has taught it. */
    static void noteStoreMerge (const juce::String& rootTag, const GxLibraryStore::Merge& merge);

    /** The kind's merge, empty when nothing taught it. Root tags compare without regard to case. */
    [[nodiscard]] static GxLibraryStore::Merge mergeFor (const juce::String& rootTag);

    /** The kind's runs, empty when its merger taught none. */
    [[nodiscard]] static GxLibraryStore::ApplyRun applyRunFor (const juce::String& rootTag);

    /** Makes the changes on index in order: runs that applyRun takes at once, each other one through applyOne (which
        replaces index, or passes the change over when the merge refuses it). A million entries cost seconds a merge,
        so a checkpoint folding a session of clicks must not merge them one by one. */
    static void applyInOrder (std::unique_ptr<juce::XmlElement>& index, const juce::String& rootTag,
                              const std::vector<GxLibraryStore::Change>& changes,
                              const GxLibraryStore::ApplyRun& applyRun, const std::function<void (size_t)>& applyOne);

    GxIndexKinds() = delete;
};
