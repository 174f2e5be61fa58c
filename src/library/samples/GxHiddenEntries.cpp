/*
 * Shrinks a sample index by removing paths whose parent folder is not on disk. The index is parsed
 * into its lists, the hidden paths are ranked by the position of the absent folder above them, and
 * paths are taken from the front until the estimated bytes suffice. The three lists are then
 * filtered against that one set and the document is rebuilt from them.
 */
#include "library/samples/GxHiddenEntries.h"

#include "core/GxStringHash.h"
#include "library/samples/GxSampleIndexMerger.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// An item's tags, indent and line end around its path in the written index.
constexpr size_t itemOverhead = 16;

class GxPlaceCheck final
{
public:
    bool isFolderThere (const juce::File& folder)
    {
        const auto [known, added] = folders.try_emplace (folder.getFullPathName(), false);
        if (added)
            known->second = folder.isDirectory();
        return known->second;
    }

private:
    GxStringMap<bool> folders;
};

struct GxHiddenEntry
{
    int age; // the position of the absent folder holding it; -1 below none
    juce::String path;
};

// The first match wins, so a path below two nested absent folders takes the age of the one listed
// earlier. The added "/" keeps "/a/Kit" from claiming "/a/Kit 2/kick.wav".
int ageOf (const juce::String& path, const juce::StringArray& absentFolders)
{
    for (int i = 0; i < absentFolders.size(); ++i)
        if (path == absentFolders[i] || path.startsWith (absentFolders[i] + "/"))
            return i;
    return -1;
}

std::vector<GxHiddenEntry> hiddenEntriesOldestFirst (const GxSampleIndexMerger::Lists& lists)
{
    GxPlaceCheck places;
    juce::StringArray absentFolders;
    for (const auto& folder : lists.directories)
        if (! places.isFolderThere (juce::File (folder)))
            absentFolders.add (folder);

    std::vector<GxHiddenEntry> hidden;
    for (const auto* list : { &lists.user, &lists.favorite })
        for (const auto& path : *list)
            if (! places.isFolderThere (juce::File (path).getParentDirectory()))
                hidden.push_back ({ ageOf (path, absentFolders), path });

    // A folder goes after the entries below it: it is what brings them back when its drive does.
    for (int i = 0; i < absentFolders.size(); ++i)
        hidden.push_back ({ i, absentFolders[i] });

    // The sort must be stable: within one age it keeps samples in index order and the folder,
    // pushed last, behind them. Age -1 sorts to the front.
    std::stable_sort (hidden.begin(), hidden.end(), [] (const auto& a, const auto& b) { return a.age < b.age; });
    return hidden;
}
} // namespace

bool GxHiddenEntries::dropOldest (juce::XmlElement& index, size_t bytesToFree)
{
    auto lists = GxSampleIndexMerger::listsOf (index);
    const auto hidden = hiddenEntriesOldestFirst (lists);

    GxStringSet dropped;
    size_t freed = 0;
    for (const auto& entry : hidden)
    {
        // Checked before each entry, so the last one taken may overshoot: with 40-byte paths
        // counting 56 each, a request for 100 drops two and frees about 112. A request for zero
        // drops nothing.
        if (freed >= bytesToFree)
            break;
        // Each list holding the path frees its own item.
        if (dropped.insert (entry.path).second)
            freed += (size_t) entry.path.getNumBytesAsUTF8() + itemOverhead;
    }

    if (dropped.empty())
        return false;

    for (auto* list : { &lists.user, &lists.favorite, &lists.directories })
    {
        juce::StringArray kept;
        kept.ensureStorageAllocated (list->size());
        for (const auto& path : *list)
            if (dropped.count (path) == 0)
                kept.add (path);
        *list = std::move (kept);
    }

    // Only listed paths have their file system looked up while writing, so those of dropped paths
    // vanish without being erased from the lists.
    index = *GxSampleIndexMerger::documentOf (lists);
    return true;
}
