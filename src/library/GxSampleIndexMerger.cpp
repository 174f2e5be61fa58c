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

using GxFileSystems = std::unordered_map<juce::String, juce::String>;

constexpr const char* fileSystemsTag = "FileSystems";
constexpr const char* fileSystemAttribute = "fs";

juce::StringArray fileSystemTable (const juce::XmlElement& index)
{
    juce::StringArray table;
    if (const auto* list = GxXmlValues::firstChild (index, fileSystemsTag))
        for (const auto* item : list->getChildIterator())
            table.add (item->getAllSubText());
    return table;
}

juce::StringArray indexedPaths (const juce::XmlElement& index, const char* tag, const juce::StringArray& table,
                                GxFileSystems& fileSystems)
{
    juce::StringArray paths;

    if (const auto* list = GxXmlValues::firstChild (index, tag))
    {
        paths.ensureStorageAllocated (list->getNumChildElements());
        for (const auto* item : list->getChildIterator())
        {
            auto path = item->getAllSubText();
            if (path.isEmpty())
                continue;

            // Written by this program or edited by hand: a number that names no file system names none.
            if (item->hasAttribute (fileSystemAttribute))
            {
                const auto number = item->getStringAttribute (fileSystemAttribute);
                const auto at = number.getIntValue();
                if (number.isNotEmpty() && number.containsOnly ("0123456789") && at >= 0 && at < table.size()
                    && table[at].isNotEmpty())
                    fileSystems[path] = table[at];
            }
            paths.add (std::move (path));
        }
    }

    return paths;
}

/** Numbers the file systems of a document in the order their first place is written: each is written once. */
struct GxFileSystemNumbers
{
    const GxFileSystems& known;
    std::unordered_map<juce::String, int> numbers {};
    juce::StringArray table {};

    int numberOf (const juce::String& path)
    {
        const auto fileSystem = known.find (path);
        if (fileSystem == known.end())
            return -1;
        const auto [entry, isNew] = numbers.try_emplace (fileSystem->second, table.size());
        if (isNew)
            table.add (fileSystem->second);
        return entry->second;
    }
};

void addIndexList (juce::XmlElement& root, const char* tag, const char* itemTag, const juce::StringArray& paths,
                   GxFileSystemNumbers& numbers)
{
    std::vector<std::unique_ptr<juce::XmlElement>> items;
    items.reserve ((size_t) paths.size());

    for (const auto& path : paths)
    {
        auto& item = items.emplace_back (std::make_unique<juce::XmlElement> (itemTag));
        if (const auto number = numbers.numberOf (path); number >= 0)
            item->setAttribute (fileSystemAttribute, number);
        item->addTextElement (path);
    }

    GxXmlValues::appendChildren (*root.createNewChildElement (tag), std::move (items));
}

/** mine's where mine saw it anew, otherwise theirs', otherwise mine's; only for places the lists hold. */
GxFileSystems mergedFileSystems (const GxFileSystems* base, const GxFileSystems& mine, const GxFileSystems& theirs,
                                 const GxSampleIndexMerger::Lists& lists)
{
    GxFileSystems merged;
    const auto take = [&] (const juce::String& path)
    {
        const auto ours = mine.find (path);
        const auto other = theirs.find (path);
        const auto before = base != nullptr ? base->find (path) : GxFileSystems::const_iterator();
        const auto sawAnew =
            ours != mine.end() && (base == nullptr || before == base->end() || before->second != ours->second);

        if (sawAnew || (ours != mine.end() && other == theirs.end()))
            merged[path] = ours->second;
        else if (other != theirs.end())
            merged[path] = other->second;
    };

    for (const auto* list : { &lists.user, &lists.favorite, &lists.directories })
        for (const auto& path : *list)
            take (path);
    return merged;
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
    const auto table = fileSystemTable (index);
    Lists lists;
    lists.user = indexedPaths (index, "User", table, lists.fileSystems);
    lists.favorite = indexedPaths (index, "Favorite", table, lists.fileSystems);
    lists.directories = indexedPaths (index, "Directories", table, lists.fileSystems);
    return lists;
}

std::unique_ptr<juce::XmlElement> GxSampleIndexMerger::documentOf (const Lists& lists)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);
    GxFileSystemNumbers numbers { lists.fileSystems };
    addIndexList (*root, "User", "U", lists.user, numbers);
    addIndexList (*root, "Favorite", "F", lists.favorite, numbers);
    addIndexList (*root, "Directories", "D", lists.directories, numbers);

    if (! numbers.table.isEmpty())
    {
        auto* table = root->createNewChildElement (fileSystemsTag);
        for (const auto& fileSystem : numbers.table)
            table->createNewChildElement ("S")->addTextElement (fileSystem);
    }
    return root;
}

GxSampleIndexMerger::Lists GxSampleIndexMerger::merge (const Lists* base, const Lists& mine, const Lists& theirs)
{
    Lists merged {
        inFileNameOrder (mergedPaths (base != nullptr ? &base->user : nullptr, mine.user, theirs.user)),
        inFileNameOrder (mergedPaths (base != nullptr ? &base->favorite : nullptr, mine.favorite, theirs.favorite)),
        inListOrder (mergedPaths (base != nullptr ? &base->directories : nullptr, mine.directories, theirs.directories))
    };
    merged.fileSystems = mergedFileSystems (base != nullptr ? &base->fileSystems : nullptr, mine.fileSystems,
                                            theirs.fileSystems, merged);
    return merged;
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
