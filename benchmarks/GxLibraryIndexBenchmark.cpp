#include "GxBenchmarkSupport.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxThreadPool.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessor.h"
#include "library/GxLibraryIndexMerger.h"
#include "library/GxLibraryStore.h"
#include "library/GxPresetManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int numEntries = 100000;

/** Paths as a sample library holds them: a few hundred kit folders of a music folder. */
std::vector<juce::File> samplePaths (int count, int offset)
{
    std::vector<juce::File> files;
    files.reserve ((size_t) count);
    for (int i = offset; i < offset + count; ++i)
        files.emplace_back ("/home/producer/Music/Sample Library/Kit " + juce::String (i % 300) + "/Hit "
                            + juce::String (i) + ".wav");
    return files;
}

/** The sample library's lists: user samples, favourites and added folders, together numEntries entries. */
struct SampleLists
{
    std::vector<juce::File> user = samplePaths (numEntries / 2, 0);
    std::vector<juce::File> favorite = samplePaths (numEntries * 2 / 5, numEntries / 2);
    std::vector<juce::File> directories = samplePaths (numEntries - numEntries / 2 - numEntries * 2 / 5, numEntries);
};

/** The sample library's index built as its writer builds it: one list element per list, one item per path. */
std::unique_ptr<juce::XmlElement> sampleIndexOf (const SampleLists& lists)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);

    const auto addList = [&root] (const char* listTag, const char* itemTag, const std::vector<juce::File>& files)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        items.reserve (files.size());
        for (const auto& file : files)
        {
            items.push_back (std::make_unique<juce::XmlElement> (itemTag));
            items.back()->addTextElement (file.getFullPathName());
        }
        GxXmlValues::appendChildren (*root->createNewChildElement (listTag), std::move (items));
    };

    addList ("User", "U", lists.user);
    addList ("Favorite", "F", lists.favorite);
    addList ("Directories", "D", lists.directories);
    return root;
}

int countEntries (const juce::XmlElement& index)
{
    int count = 0;
    for (const auto* list : index.getChildIterator())
        count += list->getNumChildElements();
    return count;
}

void setCounters (benchmark::State& state, const juce::File& index)
{
    state.counters["entries"] = numEntries;
    state.counters["megabytes"] = (double) index.getSize() / (1024.0 * 1024.0);
}

/** Building a 100,000-entry sample library index from its lists and writing it safely, as one save does. */
void sampleIndexWrite (benchmark::State& state)
{
    const SampleLists lists;
    const auto index = juce::File::createTempFile (".gxx");

    for (auto _ : state)
    {
        if (! GxSafeFile::writeIndexXml (*sampleIndexOf (lists), index))
        {
            state.SkipWithError ("the index was not written");
            break;
        }
    }

    setCounters (state, index);
    index.deleteFile();
}

/** Reading a 100,000-entry sample library index back, as a start does. */
void sampleIndexRead (benchmark::State& state)
{
    const auto index = juce::File::createTempFile (".gxx");
    if (! GxSafeFile::writeIndexXml (*sampleIndexOf (SampleLists()), index))
        state.SkipWithError ("the index was not written");

    for (auto _ : state)
    {
        const auto read = GxXmlValues::parseIndexFile (index);
        if (read == nullptr || countEntries (*read) != numEntries)
        {
            state.SkipWithError ("the index did not read back whole");
            break;
        }
    }

    setCounters (state, index);
    index.deleteFile();
}

//==============================================================================
/** A preset library holding numEntries favourite and smart presets (half each), its index written once. */
struct BigPresetLibrary
{
    BigPresetLibrary()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        GxStorage::getInstance().presetsFolder.deleteRecursively();
        processor = std::make_unique<GxProcessor>();

        auto& library = presets();
        for (int i = 0; i < numEntries / 2; ++i)
        {
            library.favoritePresets.insert ("UBeat " + juce::String (i));
            library.smartPresets.insert ("UGroove " + juce::String (i));
        }

        library.saveContent();
        library.updateContent();
    }

    GxPresetManager& presets() { return processor->manager.getPresetManager(); }

    std::unique_ptr<GxProcessor> processor;
};

BigPresetLibrary& presetLibrary()
{
    // Built once and left to the end of the process: the message loop is gone by the time static objects are
    // destroyed.
    static auto* big = new BigPresetLibrary();
    return *big;
}

/** Runs the message loop until the library's index has nothing queued or running on the pool. */
void waitForTheStore (GxPresetManager& library)
{
    while (library.isWritingIndex())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** The message thread's part of a save of that library's index: the document built from the sets. The pool's part
    (reread, merge, write) is not counted; each save is written out before the next one starts. */
void presetIndexSave (benchmark::State& state)
{
    auto& library = presetLibrary().presets();

    for (auto _ : state)
    {
        library.saveContent();

        // The write runs on the pool and the reread waits for it there: both are done before the next save, so that
        // neither overlaps what is measured here or in the benchmarks after this one.
        state.PauseTiming();
        waitForTheStore (library);
        library.updateContent();
        state.ResumeTiming();
    }

    waitForTheStore (library);
    setCounters (state, library.libraryFile);
}

/** A preset library index as the library builds it: numEntries favourite and smart presets (half each), but for
    the favourite left out when given. */
std::unique_ptr<juce::XmlElement> presetIndexOf (int leftOut = -1)
{
    auto index = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    for (const auto* list : { "Favorite", "Smart" })
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        for (int i = 0; i < numEntries / 2; ++i)
        {
            if (list[0] == 'F' && i == leftOut)
                continue;

            items.push_back (std::make_unique<juce::XmlElement> (list[0] == 'F' ? "F" : "S"));
            items.back()->addTextElement ("U" + juce::String (list) + " " + juce::String (i));
        }
        GxXmlValues::appendChildren (*index->createNewChildElement (list), std::move (items));
    }
    index->createNewChildElement ("Packs");
    return index;
}

/** The pool's part of a save of that library's index: the file reread, this copy's change (a favourite marked or
    unmarked) merged into it and the result written. */
void presetIndexWrite (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("gx-library-index");
    folder.createDirectory();
    const auto index = folder.getChildFile ("library.gxx");

    const auto marked = presetIndexOf();
    const auto unmarked = presetIndexOf (numEntries / 4);

    // As the library does: it read the index before it changes and writes it.
    GxLibraryStore store ({ index, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes }, {});
    if (! store.writeNow (*marked, 10000).written)
        state.SkipWithError ("the index was not written");
    store.setBase (std::make_unique<juce::XmlElement> (*marked));

    bool mark = false;
    for (auto _ : state)
    {
        if (! store.writeNow (mark ? *marked : *unmarked, 10000).written)
        {
            state.SkipWithError ("the index was not written");
            break;
        }
        mark = ! mark;
    }

    setCounters (state, index);
    folder.deleteRecursively();
}

/** Rereading that library's index into the library's sets, as bringing the window to the front does. */
void presetIndexRead (benchmark::State& state)
{
    auto& library = presetLibrary().presets();

    for (auto _ : state)
    {
        library.updateContent();
        if (library.favoritePresets.size() != (size_t) numEntries / 2)
        {
            state.SkipWithError ("the index did not read back whole");
            break;
        }
    }

    setCounters (state, library.libraryFile);
}

BENCHMARK (sampleIndexWrite)->Unit (benchmark::kMillisecond);
BENCHMARK (sampleIndexRead)->Unit (benchmark::kMillisecond);
BENCHMARK (presetIndexSave)->Unit (benchmark::kMillisecond);
BENCHMARK (presetIndexWrite)->Unit (benchmark::kMillisecond);
BENCHMARK (presetIndexRead)->Unit (benchmark::kMillisecond);
} // namespace
