#include "library/GxSampleIndexMerger.h"

#include "core/GxGlobal.h"
#include "core/GxXmlValues.h"
#include "library/GxSampleManager.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// Indexes of a hundred thousand entries are read and merged at every save: every lookup here is a hash lookup.
using GxPathSet = std::unordered_set<juce::String>;

GxPathSet pathSetOf (const juce::StringArray& paths)
{
    GxPathSet set;
    set.reserve ((size_t) paths.size());
    for (const auto& path : paths)
        set.insert (path);
    return set;
}

juce::StringArray indexedPaths (const juce::XmlElement& index, const char* tag)
{
    juce::StringArray paths;

    if (const auto* list = GxXmlValues::firstChild (index, tag))
    {
        paths.ensureStorageAllocated (list->getNumChildElements());
        for (const auto* item : list->getChildIterator())
            if (auto path = item->getAllSubText(); path.isNotEmpty())
                paths.add (std::move (path));
    }

    return paths;
}

void addIndexList (juce::XmlElement& root, const char* tag, const char* itemTag, const juce::StringArray& paths)
{
    std::vector<std::unique_ptr<juce::XmlElement>> items;
    items.reserve ((size_t) paths.size());

    for (const auto& path : paths)
    {
        auto& item = items.emplace_back (std::make_unique<juce::XmlElement> (itemTag));
        item->addTextElement (path);
    }

    GxXmlValues::appendChildren (*root.createNewChildElement (tag), std::move (items));
}

/** A list merged: what stays of theirs, in their order, and what this copy added, in its order. */
struct GxMergedPaths
{
    juce::StringArray kept, added;
};

GxMergedPaths mergedPaths (const juce::StringArray* base, const juce::StringArray& mine,
                           const juce::StringArray& theirs)
{
    // A list this copy left as it was is theirs as it stands: most saves change one entry of one list.
    if (base != nullptr && *base == mine)
        return { theirs, {} };

    const auto before = base != nullptr ? pathSetOf (*base) : GxPathSet();
    const auto now = pathSetOf (mine);

    GxMergedPaths merged;
    merged.kept.ensureStorageAllocated (theirs.size());
    GxPathSet taken;
    taken.reserve ((size_t) (theirs.size() + mine.size()));

    // What this copy took out since its base leaves; whatever another copy wrote meanwhile stays.
    for (const auto& path : theirs)
        if ((now.count (path) > 0 || before.count (path) == 0) && taken.insert (path).second)
            merged.kept.add (path);

    for (const auto& path : mine)
        if (before.count (path) == 0 && taken.insert (path).second)
            merged.added.add (path);

    return merged;
}

juce::StringArray inListOrder (GxMergedPaths&& merged)
{
    merged.kept.addArray (merged.added);
    return std::move (merged.kept);
}

using GxNamedPaths = std::vector<std::pair<juce::String, juce::String>>;

GxNamedPaths namedPaths (const juce::StringArray& paths)
{
    GxNamedPaths named;
    named.reserve ((size_t) paths.size());
    for (const auto& path : paths)
        named.emplace_back (path.fromLastOccurrenceOf ("/", false, false), path);
    return named;
}

// The library keeps user samples and favourites in the order of their file names, then folders, and so does the
// file, whoever wrote it last. What the file held is in that order
// already (and is left as it is when nothing joins it), so only this copy's additions are sorted, then merged in.
juce::StringArray inFileNameOrder (GxMergedPaths&& merged)
{
    if (merged.added.isEmpty())
        return std::move (merged.kept);

    const auto inOrder = [] (const auto& a, const auto& b)
    { return GxSampleManager::CompareFilesNatural::inOrder (a.first, a.second, b.first, b.second); };

    auto kept = namedPaths (merged.kept);
    auto added = namedPaths (merged.added);
    if (! std::is_sorted (kept.begin(), kept.end(), inOrder))
        std::stable_sort (kept.begin(), kept.end(), inOrder);
    std::stable_sort (added.begin(), added.end(), inOrder);

    GxNamedPaths all;
    all.reserve (kept.size() + added.size());
    std::merge (std::make_move_iterator (kept.begin()), std::make_move_iterator (kept.end()),
                std::make_move_iterator (added.begin()), std::make_move_iterator (added.end()),
                std::back_inserter (all), inOrder);

    juce::StringArray paths;
    paths.ensureStorageAllocated ((int) all.size());
    for (auto& entry : all)
        paths.add (std::move (entry.second));
    return paths;
}
} // namespace

GxSampleIndexMerger::Lists GxSampleIndexMerger::listsOf (const juce::XmlElement& index)
{
    return { indexedPaths (index, "User"), indexedPaths (index, "Favorite"), indexedPaths (index, "Directories") };
}

std::unique_ptr<juce::XmlElement> GxSampleIndexMerger::documentOf (const Lists& lists)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);
    addIndexList (*root, "User", "U", lists.user);
    addIndexList (*root, "Favorite", "F", lists.favorite);
    addIndexList (*root, "Directories", "D", lists.directories);
    return root;
}

GxSampleIndexMerger::Lists GxSampleIndexMerger::merge (const Lists* base, const Lists& mine, const Lists& theirs)
{
    return {
        inFileNameOrder (mergedPaths (base != nullptr ? &base->user : nullptr, mine.user, theirs.user)),
        inFileNameOrder (mergedPaths (base != nullptr ? &base->favorite : nullptr, mine.favorite, theirs.favorite)),
        inListOrder (mergedPaths (base != nullptr ? &base->directories : nullptr, mine.directories, theirs.directories))
    };
}

std::unique_ptr<juce::XmlElement> GxSampleIndexMerger::mergeIndexes (const juce::XmlElement* base,
                                                                     const juce::XmlElement& mine,
                                                                     const juce::XmlElement* theirs)
{
    const auto mineLists = listsOf (mine);
    const auto baseLists = base != nullptr ? std::optional<Lists> (listsOf (*base)) : std::nullopt;
    const auto* before = baseLists.has_value() ? &*baseLists : nullptr;

    // With no index to merge into, the merge starts from the base: what this copy holds is written whole.
    return documentOf (
        merge (before, mineLists, theirs != nullptr ? listsOf (*theirs) : baseLists.value_or (Lists {})));
}
