#include "library/store/GxIndexKinds.h"

#include <map>
#include <mutex>

namespace
{
// How each kind of index is merged, by root tag, for looks that have no store at hand: learnt from its merger at the
// program's start, or from the last store made for it.
struct KnownIndex
{
    GxLibraryStore::Merge merge;
    GxLibraryStore::ApplyRun applyRun;
    bool isFromItsMerger = false;
};

std::mutex knownLock;
std::map<juce::String, KnownIndex>& knownIndexes()
{
    static std::map<juce::String, KnownIndex> known;
    return known;
}

KnownIndex knownIndex (const juce::String& rootTag)
{
    const std::lock_guard<std::mutex> guard (knownLock);
    const auto found = knownIndexes().find (rootTag.toLowerCase());
    return found != knownIndexes().end() ? found->second : KnownIndex {};
}
} // namespace

void GxIndexKinds::learn (const juce::String& rootTag, GxLibraryStore::Merge merge, GxLibraryStore::ApplyRun applyRun)
{
    const std::lock_guard<std::mutex> guard (knownLock);
    knownIndexes()[rootTag.toLowerCase()] = { std::move (merge), std::move (applyRun), true };
}

void GxIndexKinds::noteStoreMerge (const juce::String& rootTag, const GxLibraryStore::Merge& merge)
{
    // What an index's merger taught stands: a store's own merge may hold what only that store should use.
    const std::lock_guard<std::mutex> guard (knownLock);
    if (auto& known = knownIndexes()[rootTag.toLowerCase()]; ! known.isFromItsMerger)
        known.merge = merge;
}

GxLibraryStore::Merge GxIndexKinds::mergeFor (const juce::String& rootTag)
{
    return knownIndex (rootTag).merge;
}

GxLibraryStore::ApplyRun GxIndexKinds::applyRunFor (const juce::String& rootTag)
{
    return knownIndex (rootTag).applyRun;
}

void GxIndexKinds::applyInOrder (std::unique_ptr<juce::XmlElement>& index, const juce::String& rootTag,
                                 const std::vector<GxLibraryStore::Change>& changes,
                                 const GxLibraryStore::ApplyRun& applyRun, const std::function<void (size_t)>& applyOne)
{
    for (size_t next = 0; next < changes.size();)
    {
        if (applyRun)
        {
            if (index == nullptr)
                index = std::make_unique<juce::XmlElement> (rootTag);
            const std::vector<GxLibraryStore::Change> rest (changes.begin() + (std::ptrdiff_t) next, changes.end());
            if (const auto made = applyRun (index, rest); made > 0)
            {
                next += juce::jmin (made, rest.size());
                continue;
            }
        }
        applyOne (next++);
    }
}
