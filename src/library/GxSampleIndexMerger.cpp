#include "library/GxSampleIndexMerger.h"

#include "core/GxFolderLock.h"
#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/GxSampleManager.h"

#include <algorithm>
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
    GxPathSet seen;

    if (const auto* list = GxXmlValues::firstChild (index, tag))
        for (const auto* item : list->getChildIterator())
            if (auto path = item->getAllSubText(); path.isNotEmpty() && seen.insert (path).second)
                paths.add (std::move (path));

    return paths;
}

void addIndexList (juce::XmlElement& root, const char* tag, const char* itemTag, const juce::StringArray& paths)
{
    auto* list = root.createNewChildElement (tag);

    // Appending walks the whole list each time; prepending from the end builds it in linear time.
    for (int i = paths.size(); --i >= 0;)
    {
        auto item = std::make_unique<juce::XmlElement> (itemTag);
        item->addTextElement (paths[i]);
        list->prependChildElement (item.release());
    }
}

juce::StringArray mergedPaths (const juce::StringArray* base, const juce::StringArray& mine,
                               const juce::StringArray& theirs)
{
    const auto before = base != nullptr ? pathSetOf (*base) : GxPathSet();
    const auto now = pathSetOf (mine);

    juce::StringArray merged;
    merged.ensureStorageAllocated (theirs.size() + mine.size());
    GxPathSet taken;

    // What this copy took out since its base leaves; whatever another copy wrote meanwhile stays.
    for (const auto& path : theirs)
        if ((now.count (path) > 0 || before.count (path) == 0) && taken.insert (path).second)
            merged.add (path);

    for (const auto& path : mine)
        if (before.count (path) == 0 && taken.insert (path).second)
            merged.add (path);

    return merged;
}

// The library keeps these lists in the order of their file names, and so does the file, whoever wrote it last. Files
// of one name in several folders keep the order they had.
void sortByFileName (juce::StringArray& paths)
{
    std::vector<std::pair<juce::String, juce::String>> named;
    named.reserve ((size_t) paths.size());
    for (const auto& path : paths)
        named.emplace_back (path.fromLastOccurrenceOf ("/", false, false), path);

    std::stable_sort (named.begin(), named.end(),
                      [] (const auto& a, const auto& b)
                      { return GxSampleManager::CompareFilesNatural::namesInOrder (a.first, b.first); });

    paths.clearQuick();
    for (auto& entry : named)
        paths.add (std::move (entry.second));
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
    Lists merged { mergedPaths (base != nullptr ? &base->user : nullptr, mine.user, theirs.user),
                   mergedPaths (base != nullptr ? &base->favorite : nullptr, mine.favorite, theirs.favorite),
                   mergedPaths (base != nullptr ? &base->directories : nullptr, mine.directories, theirs.directories) };
    sortByFileName (merged.user);
    sortByFileName (merged.favorite);
    return merged;
}

void GxSampleIndexMerger::setBase (std::optional<Lists> index)
{
    const std::lock_guard<std::mutex> guard (baseLock);
    base = std::move (index);
}

bool GxSampleIndexMerger::write (const juce::XmlElement& mine, const juce::File& file)
{
    auto mineLists = listsOf (mine);

    const GxFolderLock folderLock (file.getParentDirectory());
    const std::lock_guard<std::mutex> guard (baseLock);

    std::optional<Lists> theirs;
    if (const auto read = GxXmlValues::parseFile (file);
        read != nullptr && read->getTagName().equalsIgnoreCase (GxGlobal::sampleLibraryXmlTag))
        theirs = listsOf (*read);

    // With no index to merge into, the merge starts from the base: what this copy holds is written whole.
    const auto* before = base.has_value() ? &*base : nullptr;
    const auto merged = merge (before, mineLists, theirs.has_value() ? *theirs : base.value_or (Lists {}));

    if (! GxSafeFile::writeXml (*documentOf (merged), file))
        return false;

    base = std::move (mineLists);
    return true;
}
