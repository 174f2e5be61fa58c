#include "library/samples/GxSampleIndexMerger.h"

#include "core/GxGlobal.h"
#include "core/GxStringHash.h"
#include "core/GxXmlValues.h"
#include "library/samples/GxSampleFileOrder.h"
#include "library/store/GxLibraryStore.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// Indexes of a hundred thousand entries are read and merged at every save: every lookup here is a hash lookup.
using GxPathSet = GxStringSet;

GxPathSet pathSetOf (const juce::StringArray& paths)
{
    GxPathSet set;
    set.reserve ((size_t) paths.size());
    for (const auto& path : paths)
        set.insert (path);
    return set;
}

using GxFileSystems = GxStringMap<juce::String>;

constexpr const char* fileSystemsTag = "FileSystems";
constexpr const char* fileSystemAttribute = "fs";

juce::StringArray indexedPaths (const juce::XmlElement& index, const char* tag, const juce::StringArray& table,
                                GxFileSystems& fileSystems)
{
    juce::StringArray paths;

    if (const auto* list = GxXmlValues::firstChild (index, tag))
    {
        paths.ensureStorageAllocated (list->getNumChildElements());
        fileSystems.reserve (fileSystems.size() + (size_t) list->getNumChildElements());
        for (const auto* item : list->getChildIterator())
        {
            auto path = item->getAllSubText();
            if (path.isEmpty())
                continue;

            if (auto fileSystem = GxSampleIndexMerger::fileSystemOf (*item, table); fileSystem.isNotEmpty())
                fileSystems[path] = std::move (fileSystem);
            paths.add (std::move (path));
        }
    }

    return paths;
}

/** Numbers the file systems of a document in the order their first place is written: each is written once. */
struct GxFileSystemNumbers
{
    const GxSampleIndexMerger::FileSystemOf& known;
    GxStringMap<int> numbers {};
    juce::StringArray table {};

    int numberOf (const juce::String& path)
    {
        const auto fileSystem = known (path);
        if (fileSystem.isEmpty())
            return -1;
        const auto [entry, isNew] = numbers.try_emplace (fileSystem, table.size());
        if (isNew)
            table.add (fileSystem);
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
    { return GxSampleFileOrder::inOrder (a.first, a.second, b.first, b.second); };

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

//==============================================================================
bool namesInOrder (const GxNamedPaths::value_type& a, const GxNamedPaths::value_type& b)
{
    return GxSampleFileOrder::inOrder (a.first, a.second, b.first, b.second);
}

// Each path once, in the library's order: the form a merge leaves a list of samples in once anything joined it.
bool isStrictlyInFileNameOrder (const GxNamedPaths& named)
{
    return std::adjacent_find (named.begin(), named.end(),
                               [] (const auto& a, const auto& b) { return ! namesInOrder (a, b); })
           == named.end();
}

bool holdsEachOnce (const juce::StringArray& paths)
{
    return pathSetOf (paths).size() == (size_t) paths.size();
}

using GxListMember = juce::StringArray GxSampleIndexMerger::Lists::*;
constexpr std::array<GxListMember, 3> listMembers { &GxSampleIndexMerger::Lists::user,
                                                    &GxSampleIndexMerger::Lists::favorite,
                                                    &GxSampleIndexMerger::Lists::directories };
constexpr size_t directoriesList = 2;

/** The paths a run of changes names, through the run: the lists holding each, each one's place among the folders,
    and its file system. Paths the run never names stay as the index has them, and only the named ones are looked
    up, so that a change costs what it holds, not what the index holds. */
class GxPathsThroughRun final
{
public:
    using Lists = GxSampleIndexMerger::Lists;

    struct Record
    {
        std::optional<Lists> before;
        Lists after;
    };

    GxPathsThroughRun (const Lists& index, const std::vector<Record>& records)
    {
        for (const auto& record : records)
            for (const auto* lists : { record.before.has_value() ? &*record.before : nullptr, &record.after })
                if (lists != nullptr)
                    for (const auto member : listMembers)
                        for (const auto& path : lists->*member)
                            paths.try_emplace (path);

        for (size_t list = 0; list < listMembers.size(); ++list)
        {
            const auto& indexed = index.*listMembers[list];
            for (int at = 0; at < indexed.size(); ++at)
                if (const auto found = paths.find (indexed[at]); found != paths.end())
                {
                    found->second.indexedAt[list] = (size_t) at;
                    found->second.isListed[list] = true;
                    if (list == directoriesList)
                        found->second.keepsPlace = true;
                }
        }

        for (auto& [path, state] : paths)
            if (const auto found = index.fileSystems.find (path); found != index.fileSystems.end())
                state.fileSystem = found->second;
    }

    /** What mergeIndexes does with one change: per list, the paths it held before and not after leave, those it
        holds after and not before join (a folder at the end); then the file systems of the places it names. */
    void take (const Record& record)
    {
        for (size_t list = 0; list < listMembers.size(); ++list)
        {
            const auto& after = record.after.*listMembers[list];
            const auto* before = record.before.has_value() ? &(*record.before.*listMembers[list]) : nullptr;
            if (before != nullptr && *before == after)
                continue;

            const auto beforeSet = before != nullptr ? pathSetOf (*before) : GxPathSet();
            const auto afterSet = pathSetOf (after);
            if (before != nullptr)
                for (const auto& path : *before)
                    if (auto& state = paths.at (path); afterSet.count (path) == 0 && state.isListed[list])
                    {
                        state.isListed[list] = false;
                        if (list == directoriesList)
                        {
                            state.keepsPlace = false;
                            state.appendedAt.reset();
                        }
                    }

            for (const auto& path : after)
                if (auto& state = paths.at (path); beforeSet.count (path) == 0 && ! state.isListed[list])
                {
                    state.isListed[list] = true;
                    if (list == directoriesList)
                        state.appendedAt = nextPlace++;
                }
        }

        // Mine's where the change saw it anew, otherwise the index's, otherwise mine's; none once it is listed
        // nowhere.
        for (const auto* lists : { record.before.has_value() ? &*record.before : nullptr, &record.after })
            if (lists != nullptr)
                for (const auto member : listMembers)
                    for (const auto& path : lists->*member)
                    {
                        auto& state = paths.at (path);
                        const auto ours = record.after.fileSystems.find (path);
                        if (! state.isListedAnywhere())
                        {
                            state.fileSystem.reset();
                        }
                        else if (ours != record.after.fileSystems.end())
                        {
                            const auto* seenBefore = record.before.has_value() ? &record.before->fileSystems : nullptr;
                            const auto before =
                                seenBefore != nullptr ? seenBefore->find (path) : GxFileSystems::const_iterator();
                            const auto sawAnew =
                                seenBefore == nullptr || before == seenBefore->end() || before->second != ours->second;
                            if (sawAnew || ! state.fileSystem.has_value())
                                state.fileSystem = ours->second;
                        }
                    }
    }

    /** The index's lists with the run's outcome. */
    void writeInto (Lists& index, const std::array<const GxNamedPaths*, 2>& namedSamples) const
    {
        for (size_t list = 0; list < listMembers.size(); ++list)
        {
            auto& indexed = index.*listMembers[list];
            std::vector<bool> leaves ((size_t) indexed.size());
            auto anyLeaves = false;
            GxNamedPaths joining;
            for (const auto& [path, state] : paths)
            {
                if (state.indexedAt[list].has_value() && ! (state.isListed[list] && state.keepsPlaceIn (list)))
                    leaves[*state.indexedAt[list]] = anyLeaves = true;
                if (state.isListed[list] && ! (state.indexedAt[list].has_value() && state.keepsPlaceIn (list)))
                    joining.emplace_back (path.fromLastOccurrenceOf ("/", false, false), path);
            }
            if (joining.empty() && ! anyLeaves)
                continue;

            // Samples join at their place in the library's order, folders at the end in the order they joined.
            std::vector<size_t> joinsAt;
            if (list == directoriesList)
            {
                std::sort (joining.begin(), joining.end(),
                           [this] (const auto& a, const auto& b)
                           { return *paths.at (a.second).appendedAt < *paths.at (b.second).appendedAt; });
                joinsAt.assign (joining.size(), leaves.size());
            }
            else
            {
                const auto& named = *namedSamples[list];
                std::sort (joining.begin(), joining.end(), namesInOrder);
                for (const auto& entry : joining)
                    joinsAt.push_back (
                        (size_t) (std::lower_bound (named.begin(), named.end(), entry, namesInOrder) - named.begin()));
            }

            juce::StringArray result;
            result.ensureStorageAllocated (indexed.size() + (int) joining.size());
            size_t next = 0;
            const auto joinUpTo = [&] (size_t at)
            {
                for (; next < joining.size() && joinsAt[next] == at; ++next)
                    result.add (joining[next].second);
            };
            for (size_t at = 0; at < leaves.size(); ++at)
            {
                joinUpTo (at);
                if (! leaves[at])
                    result.add (indexed[(int) at]);
            }
            joinUpTo (leaves.size());
            indexed = std::move (result);
        }

        for (const auto& [path, state] : paths)
            if (state.isListedAnywhere() && state.fileSystem.has_value())
                index.fileSystems[path] = *state.fileSystem;
            else
                index.fileSystems.erase (path);
    }

private:
    struct State
    {
        std::array<std::optional<size_t>, 3> indexedAt {};
        std::array<bool, 3> isListed {};
        // A folder the index lists keeps its place until a change takes it out; joining again, it goes to the end.
        bool keepsPlace = false;
        std::optional<juce::uint64> appendedAt;
        std::optional<juce::String> fileSystem;

        bool isListedAnywhere() const { return isListed[0] || isListed[1] || isListed[2]; }
        bool keepsPlaceIn (size_t list) const { return list != directoriesList || keepsPlace; }
    };

    GxStringMap<State> paths;
    juce::uint64 nextPlace = 0;
};
} // namespace

juce::StringArray GxSampleIndexMerger::fileSystemTableOf (const juce::XmlElement& index)
{
    juce::StringArray table;
    if (const auto* list = GxXmlValues::firstChild (index, fileSystemsTag))
        for (const auto* item : list->getChildIterator())
            table.add (item->getAllSubText());
    return table;
}

juce::String GxSampleIndexMerger::fileSystemOf (const juce::XmlElement& item, const juce::StringArray& table)
{
    // Written by this program or edited by hand: a number that names no file system names none.
    if (! item.hasAttribute (fileSystemAttribute))
        return {};
    const auto number = item.getStringAttribute (fileSystemAttribute);
    const auto at = number.getIntValue();
    if (number.isEmpty() || ! number.containsOnly ("0123456789") || at < 0 || at >= table.size())
        return {};
    return table[at];
}

GxSampleIndexMerger::Lists GxSampleIndexMerger::listsOf (const juce::XmlElement& index)
{
    const auto table = fileSystemTableOf (index);
    Lists lists;
    lists.user = indexedPaths (index, "User", table, lists.fileSystems);
    lists.favorite = indexedPaths (index, "Favorite", table, lists.fileSystems);
    lists.directories = indexedPaths (index, "Directories", table, lists.fileSystems);
    return lists;
}

std::unique_ptr<juce::XmlElement> GxSampleIndexMerger::documentOf (const Lists& lists)
{
    return documentOf (lists,
                       [&known = lists.fileSystems] (const juce::String& path)
                       {
                           const auto found = known.find (path);
                           return found != known.end() ? found->second : juce::String();
                       });
}

std::unique_ptr<juce::XmlElement> GxSampleIndexMerger::documentOf (const Lists& lists, const FileSystemOf& fileSystemOf)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);
    GxFileSystemNumbers numbers { fileSystemOf };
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

size_t GxSampleIndexMerger::applyRun (std::unique_ptr<juce::XmlElement>& index, const std::vector<Change>& changes)
{
    jassert (index != nullptr);
    const auto count = (size_t) (std::find_if (changes.begin(), changes.end(),
                                               [] (const Change& change) { return change.second == nullptr; })
                                 - changes.begin());
    if (count == 0)
        return 0;

    // A merge leaves theirs' lists as they are where a change does not touch them, so the run can only take them
    // in the form every merge keeps: samples each once in the library's order, folders each once.
    auto lists = listsOf (*index);
    const auto user = namedPaths (lists.user), favorite = namedPaths (lists.favorite);
    if (! isStrictlyInFileNameOrder (user) || ! isStrictlyInFileNameOrder (favorite)
        || ! holdsEachOnce (lists.directories))
        return 0;

    std::vector<GxPathsThroughRun::Record> records;
    records.reserve (count);
    for (size_t i = 0; i < count; ++i)
        records.push_back (
            { changes[i].first != nullptr ? std::optional<Lists> (listsOf (*changes[i].first)) : std::nullopt,
              listsOf (*changes[i].second) });

    GxPathsThroughRun run (lists, records);
    for (const auto& record : records)
        run.take (record);
    run.writeInto (lists, { &user, &favorite });

    auto result = documentOf (lists);
    for (int i = 0; i < index->getNumAttributes(); ++i)
        result->setAttribute (index->getAttributeName (i), index->getAttributeValue (i));
    index = std::move (result);
    return count;
}

namespace
{
// The store keeps indexes of any kind and learns this one's here, before anything reads it.
[[maybe_unused]] const bool isKnownToTheStore = GxLibraryStore::learnIndex (
    GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes, &GxSampleIndexMerger::applyRun);
} // namespace
