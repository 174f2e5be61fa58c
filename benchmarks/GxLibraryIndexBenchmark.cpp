#include "GxBenchmarkSupport.h"

#include "core/GxDrivePresence.h"
#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxThreadPool.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "library/samples/GxSampleManager.h"
#include "library/store/GxLibraryStore.h"
#include "library/store/GxStoreWorker.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
constexpr int numEntries = 100000;
// Where a library stays usable: clicks within a frame or two.
constexpr int bigEntries = 1000000;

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

/** The sample library's lists: user samples, favourites and added folders, together the entries given. */
struct SampleLists
{
    explicit SampleLists (int entries = numEntries)
        : user (samplePaths (entries / 2, 0)),
          favorite (samplePaths (entries * 2 / 5, entries / 2)),
          directories (samplePaths (entries - entries / 2 - entries * 2 / 5, entries))
    {}

    std::vector<juce::File> user, favorite, directories;
};

/** The sample library's index built as its writer builds it: one list element per list, one item per path; with
    fileSystem, each place remembers that it lies on it, as the program's index remembers where every place it learnt
    of lies. */
std::unique_ptr<juce::XmlElement> sampleIndexOf (const SampleLists& lists, const juce::String& fileSystem = {})
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);

    const auto addList =
        [&root, &fileSystem] (const char* listTag, const char* itemTag, const std::vector<juce::File>& files)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        items.reserve (files.size());
        for (const auto& file : files)
        {
            items.push_back (std::make_unique<juce::XmlElement> (itemTag));
            if (fileSystem.isNotEmpty())
                items.back()->setAttribute ("fs", 0);
            items.back()->addTextElement (file.getFullPathName());
        }
        GxXmlValues::appendChildren (*root->createNewChildElement (listTag), std::move (items));
    };

    addList ("User", "U", lists.user);
    addList ("Favorite", "F", lists.favorite);
    addList ("Directories", "D", lists.directories);
    if (fileSystem.isNotEmpty())
        root->createNewChildElement ("FileSystems")->createNewChildElement ("S")->addTextElement (fileSystem);
    return root;
}

int countEntries (const juce::XmlElement& index)
{
    int count = 0;
    for (const auto* list : index.getChildIterator())
        count += list->getNumChildElements();
    return count;
}

void setCounters (benchmark::State& state, const juce::File& index, int entries = numEntries)
{
    state.counters["entries"] = entries;
    state.counters["megabytes"] = (double) index.getSize() / (1024.0 * 1024.0);
}

/** Building a sample library index of the entries given from its lists and writing it safely, as one save does. */
void sampleIndexWrite (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    const SampleLists lists (entries);
    const auto index = juce::File::createTempFile (".gxx");

    for (auto _ : state)
    {
        if (! GxSafeFile::writeIndexXml (*sampleIndexOf (lists), index))
        {
            state.SkipWithError ("the index was not written");
            break;
        }
    }

    setCounters (state, index, entries);
    index.deleteFile();
}

/** Parses the index written from the document, over and over, and counts what it read. The document is freed
    before the timing starts. */
void parseIndexRepeatedly (benchmark::State& state, std::unique_ptr<juce::XmlElement> document, int entries)
{
    const auto index = juce::File::createTempFile (".gxx");
    if (! GxSafeFile::writeIndexXml (*document, index))
        state.SkipWithError ("the index was not written");
    document.reset();

    for (auto _ : state)
    {
        const auto read = GxXmlValues::parseIndexFile (index);
        if (read == nullptr || countEntries (*read) != entries)
        {
            state.SkipWithError ("the index did not read back whole");
            break;
        }
    }

    setCounters (state, index, entries);
    index.deleteFile();
}

/** Reading a sample library index of the entries given back, as a start does. */
void sampleIndexRead (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    parseIndexRepeatedly (state, sampleIndexOf (SampleLists (entries)), entries);
}

//==============================================================================
/** A preset library holding numEntries favourite and smart presets (half each), its index written once. */
/** A preset library index as the library builds it: the entries given as favourite and smart presets (half each),
    but for the favourite left out when given. */
std::unique_ptr<juce::XmlElement> presetIndexOf (int leftOut = -1, int entries = numEntries);

struct BigPresetLibrary
{
    BigPresetLibrary()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        GxStorage::getInstance().presetsFolder.deleteRecursively();
        processor = std::make_unique<GxProcessor>();

        // Written as the library writes it, then read: marks reach the index only through their own records.
        auto& library = presets();
        library.libraryFile.getParentDirectory().createDirectory();
        isWritten = GxSafeFile::writeIndexXml (*presetIndexOf(), library.libraryFile);
        library.updateContent();
    }

    GxPresetManager& presets() { return processor->manager.getPresetManager(); }

    std::unique_ptr<GxProcessor> processor;
    bool isWritten = false;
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

/** The message thread's part of a save of that library's index: a copy of the slots and packs, never of the marks.
    The pool's part (reread, merge, write) is not counted; each save is written out before the next one starts. */
void presetIndexSave (benchmark::State& state)
{
    if (! presetLibrary().isWritten)
    {
        state.SkipWithError ("the preset index was not written");
        return;
    }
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

std::unique_ptr<juce::XmlElement> presetIndexOf (int leftOut, int entries)
{
    auto index = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    for (const auto* list : { "Favorite", "Smart" })
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        for (int i = 0; i < entries / 2; ++i)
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

    const auto entries = (int) state.range (0);
    const auto marked = presetIndexOf (-1, entries);
    const auto unmarked = presetIndexOf (entries / 4, entries);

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

    setCounters (state, index, entries);
    folder.deleteRecursively();
}

/** A favourite marked or unmarked in a library of the entries given: the time until its record is on disk in the
    copy's journal (told from the copy's base on the store's thread; no lock, no index written), the bytes it wrote,
    and the checkpoint that folds a session of such records into the index afterwards. */
void favouriteRecord (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("gx-library-journal");
    folder.createDirectory();
    const auto index = folder.getChildFile ("library.gxx");

    const auto entries = (int) state.range (0);
    const auto marked = presetIndexOf (-1, entries);
    const auto unmarked = presetIndexOf (entries / 4, entries);
    if (! GxSafeFile::writeIndexXml (*marked, index))
        state.SkipWithError ("the index was not written");

    GxLibraryStore::Settings settings { index, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes };
    // Folded once at the end, measured on its own.
    settings.checkpointQuietMs = 3600000;
    GxLibraryStore store (settings, {});
    store.setBase (std::make_unique<juce::XmlElement> (*marked));

    bool mark = false;
    juce::int64 recordBytes = 0;
    int records = 0;
    for (auto _ : state)
    {
        const auto before = store.journalFile().getSize();
        store.write (std::make_unique<juce::XmlElement> (mark ? *marked : *unmarked));
        while (store.isWriting())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        recordBytes = juce::jmax (recordBytes, store.journalFile().getSize() - before);
        ++records;
        mark = ! mark;
    }

    const auto foldStart = juce::Time::getMillisecondCounterHiRes();
    if (! store.checkpointNow (10000).written)
        state.SkipWithError ("the journal was not folded");
    state.counters["checkpointMs"] = juce::Time::getMillisecondCounterHiRes() - foldStart;
    state.counters["recordBytes"] = (double) recordBytes;
    state.counters["records"] = records;
    state.counters["entries"] = entries;
    folder.deleteRecursively();
}

/** Reading a preset library index of the entries given back, as a reread does before it sorts the index out. */
void presetIndexParse (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    parseIndexRepeatedly (state, presetIndexOf (-1, entries), entries);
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

//==============================================================================
/** Both libraries of the program over indexes of the entries given, read at start as the program does; every entry
    counts as there (the drives are asked through a probe that says so, as a library on drives that are all plugged
    in). Built once per size and kept until every benchmark has run. */
struct ClickedLibraries
{
    explicit ClickedLibraries (int entries)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        auto& storage = GxStorage::getInstance();
        storage.presetsFolder.createDirectory();
        storage.appDataFolder.createDirectory();
        // A library's added folders are few; its samples are many.
        SampleLists lists (entries);
        lists.favorite = samplePaths (entries - entries / 2 - 20, entries / 2);
        lists.directories.clear();
        for (int i = 0; i < 20; ++i)
            lists.directories.emplace_back ("/home/producer/Music/Added " + juce::String (i));
        isWritten = GxSafeFile::writeIndexXml (*sampleIndexOf (lists, "/home ext4 /dev/nvme0n1p2"),
                                               storage.appDataFolder.getChildFile ("slibrary.gxx"))
                    && GxSafeFile::writeIndexXml (*presetIndexOf (-1, entries),
                                                  storage.presetsFolder.getChildFile ("library.gxx"));

        GxSampleManager::useDriveProbeForTesting (
            [] (const juce::String&, bool)
            {
                GxDrivePresence::Status status;
                status.isFile = status.isFolder = true;
                return status;
            });

        processor = std::make_unique<GxProcessor>();
        settle();
        // The start is not a click.
        longestCpu = 0.0;
    }

    GxPresetManager& presets() { return processor->manager.getPresetManager(); }
    GxSampleManager& samples() { return processor->manager.getSampleManager(); }

    bool isBusy() { return samples().isReadingIndex() || samples().isWritingIndex() || presets().isWritingIndex(); }

    /** Runs the message loop until both libraries have nothing under way; the longest turn of the loop, in ms. */
    double settle()
    {
        return runUntil ([this] { return ! isBusy(); });
    }

    /** Runs the message loop until isDone, for at most timeoutMs: the longest turn of the loop, in ms, or -1 when the
        time ran out. */
    double runUntil (const std::function<bool()>& isDone, double timeoutMs = 600000.0)
    {
        double longest = 0.0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (! isDone())
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            if (before - start > timeoutMs)
                return -1.0;
            const auto cpuBefore = gxThreadCpuMs();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const auto turn = juce::Time::getMillisecondCounterHiRes() - before - 1.0;
            const auto cpu = gxThreadCpuMs() - cpuBefore;
            longest = juce::jmax (longest, turn);
            if (turn > longestTurn)
            {
                longestTurn = turn;
                cpuOfLongestTurn = cpu;
            }
            longestCpu = juce::jmax (longestCpu, cpu);
        }
        return longest;
    }

    /** Forgets the longest turns seen so far: the build of the libraries is no click's. */
    void startCounting()
    {
        settle();
        longestCpu = longestTurn = cpuOfLongestTurn = 0.0;
    }

    std::unique_ptr<GxProcessor> processor;
    bool isWritten = false;
    /** The most processor time one turn of the loop took, in ms: what the step did itself. */
    double longestCpu = 0.0;
    /** The longest turn of the loop by the clock, and the processor time in it: less means it waited or was not run. */
    double longestTurn = 0.0, cpuOfLongestTurn = 0.0;
};

ClickedLibraries& clickedLibraries (int entries)
{
    // Gone before the benchmark's home is removed: their watches would read the removal, beside the end.
    static std::map<int, std::unique_ptr<ClickedLibraries>> built;
    auto& libraries = built[entries];
    if (libraries == nullptr)
    {
        if (built.size() == 1)
            gxAtTheEnd ([] { built.clear(); });
        libraries = std::make_unique<ClickedLibraries> (entries);
    }
    return *libraries;
}

/** The program's libraries of the entries given, or null (the benchmark skipped) when their indexes could not be
    written. */
ClickedLibraries* writtenLibraries (benchmark::State& state, int entries)
{
    auto& libraries = clickedLibraries (entries);
    if (libraries.isWritten)
        return &libraries;
    state.SkipWithError ("the indexes were not written");
    return nullptr;
}

/** The message thread's longest wait while the user marks and unmarks a favourite sample and a favourite preset, and
    the libraries reread their indexes (as the window coming to the front does), each written and read out before
    the next: every step of the message thread counts (the click itself and each turn of the loop after it), by the
    clock, so that a wait for a lock counts as much as work. */
void heartClicks (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    auto* const written = writtenLibraries (state, entries);
    if (written == nullptr)
        return;
    auto& libraries = *written;
    libraries.startCounting();
    const auto sample = juce::File ("/home/producer/Music/Clicked/kick.wav");
    double longest = 0.0;
    int click = 0;

    for (auto _ : state)
    {
        const auto on = click++ % 2 == 0;
        const auto before = juce::Time::getMillisecondCounterHiRes();
        const auto cpuBefore = gxThreadCpuMs();
        libraries.samples().setFavorite (sample, on);
        const auto sampleCpu = gxThreadCpuMs() - cpuBefore;
        libraries.presets().setFavorite ("UClicked", on);
        const auto presetCpu = gxThreadCpuMs() - cpuBefore - sampleCpu;
        const auto clicks = juce::Time::getMillisecondCounterHiRes() - before;
        state.counters["sampleClickCpuMs"] = juce::jmax ((double) state.counters["sampleClickCpuMs"], sampleCpu);
        state.counters["presetClickCpuMs"] = juce::jmax ((double) state.counters["presetClickCpuMs"], presetCpu);
        const auto after = libraries.settle();

        const auto rereadStart = juce::Time::getMillisecondCounterHiRes();
        libraries.presets().updateContentInBackground ({});
        libraries.samples().updateContentInBackground ({});
        const auto rereads = juce::Time::getMillisecondCounterHiRes() - rereadStart;
        const auto afterRereads = libraries.settle();

        const auto step = juce::jmax (clicks, after, rereads, afterRereads);
        longest = juce::jmax (longest, step);
        state.SetIterationTime (step / 1000.0);
        for (const auto& [name, spent] : { std::pair ("clickMs", clicks), std::pair ("afterClickMs", after),
                                           std::pair ("rereadMs", rereads), std::pair ("afterRereadMs", afterRereads) })
            state.counters[name] = juce::jmax ((double) state.counters[name], spent);
    }

    state.counters["entries"] = entries;
    state.counters["longestMs"] = longest;
    state.counters["longestLoopCpuMs"] = libraries.longestCpu;
    state.counters["cpuOfLongestTurnMs"] = libraries.cpuOfLongestTurn;
}

/** The bytes of the journals beside an index. */
juce::int64 journalBytes (const juce::File& index)
{
    juce::int64 bytes = 0;
    for (const auto& file : index.getParentDirectory().findChildFiles (
             juce::File::findFiles, false, "." + index.getFileNameWithoutExtension() + ".journal-*"))
        bytes += file.getSize();
    return bytes;
}

/** A favourite preset and a favourite sample marked or unmarked in the program's libraries of the entries given: the
    time from the click until its record is on disk, by the clock, and the bytes it wrote. */
void favouriteClickOnDisk (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    auto* const written = writtenLibraries (state, entries);
    if (written == nullptr)
        return;
    auto& libraries = *written;
    const auto sample = juce::File ("/home/producer/Music/Clicked/snare.wav");
    int click = 0;

    const auto onDisk = [&state] (const juce::File& index, const std::function<void()>& clickIt, const char* name)
    {
        const auto before = journalBytes (index);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        clickIt();
        while (journalBytes (index) == before)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        state.counters[std::string (name) + "OnDiskMs"] =
            juce::jmax ((double) state.counters[std::string (name) + "OnDiskMs"], took);
        state.counters[std::string (name) + "RecordBytes"] = juce::jmax (
            (double) state.counters[std::string (name) + "RecordBytes"], (double) (journalBytes (index) - before));
        return took;
    };

    for (auto _ : state)
    {
        const auto on = click++ % 2 == 0;
        const auto preset = onDisk (
            libraries.presets().libraryFile, [&] { libraries.presets().setFavorite ("UClickedOnDisk", on); }, "preset");
        const auto sampleTook = onDisk (
            libraries.samples().sampleLibraryFile, [&] { libraries.samples().setFavorite (sample, on); }, "sample");
        state.SetIterationTime (juce::jmax (preset, sampleTook) / 1000.0);
        libraries.settle();
    }
    state.counters["entries"] = entries;
}

/** A quick slot stored and cleared in the program's preset library of the entries given: the time from the click
    until its record is on disk, by the clock, and the bytes it wrote. Storing into an empty slot writes a new user
    preset first, as the program does. */
void quickSlotOnDisk (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    auto* const written = writtenLibraries (state, entries);
    if (written == nullptr)
        return;
    auto& libraries = *written;
    auto& presets = libraries.presets();
    constexpr juce::uint8 slot = GxPresetManager::numFastPresets - 1;
    int click = 0;

    for (auto _ : state)
    {
        const auto stores = click++ % 2 == 0;
        const auto before = journalBytes (presets.libraryFile);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (stores)
        {
            if (! presets.saveFastPreset (slot))
            {
                state.SkipWithError ("the quick slot was not stored");
                return;
            }
        }
        else
        {
            presets.setAssignedFastPresetForPreset (presets.fastPresets[slot], -1);
        }
        while (journalBytes (presets.libraryFile) == before)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        const auto name = std::string (stores ? "store" : "clear");
        state.counters[name + "OnDiskMs"] = juce::jmax ((double) state.counters[name + "OnDiskMs"], took);
        state.counters[name + "RecordBytes"] = juce::jmax ((double) state.counters[name + "RecordBytes"],
                                                           (double) (journalBytes (presets.libraryFile) - before));
        state.SetIterationTime (took / 1000.0);
        libraries.settle();
    }
    state.counters["entries"] = entries;
}

/** The processor time of every thread of the process, in ms. */
double processCpuMs()
{
    rusage usage {};
    if (getrusage (RUSAGE_SELF, &usage) != 0)
        return 0.0;
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

/** Which file stands at the index's path: a checkpoint replaces it. */
juce::String indexStamp (const juce::File& index)
{
    return juce::String (index.getSize()) + ":" + juce::String (index.getLastModificationTime().toMilliseconds());
}

/** A favourite preset clicked while the checkpoint of the click before it runs (the click comes a little after the
    library's quiet time, so the checkpoint has begun): the time from the click until its record is on disk, by the
    clock, and whether the checkpoint had ended before that (checkpointEndedFirst, 1 when it had, in any click). */
void clickDuringCheckpoint (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    auto* const written = writtenLibraries (state, entries);
    if (written == nullptr)
        return;
    auto& libraries = *written;
    const auto& index = libraries.presets().libraryFile;
    int click = 0;

    for (auto _ : state)
    {
        libraries.settle();
        const auto before = journalBytes (index);
        libraries.presets().setFavorite ("UDuringCheckpoint", click++ % 2 == 0);
        libraries.runUntil ([&] { return journalBytes (index) != before; });
        // Past the quiet time the checkpoint of that click runs: at 100,000 entries for a fraction of a second, at a
        // million for seconds.
        const auto quietEnds = juce::Time::getMillisecondCounterHiRes() + GxLibraryStore::defaultCheckpointQuietMs();
        libraries.runUntil ([&] { return juce::Time::getMillisecondCounterHiRes() > quietEnds + 100.0; });

        const auto stampBefore = indexStamp (index);
        const auto bytesBefore = journalBytes (index);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        libraries.presets().setFavorite ("UDuringCheckpoint", click++ % 2 == 0);
        while (journalBytes (index) == bytesBefore)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        const auto endedFirst = indexStamp (index) != stampBefore ? 1.0 : 0.0;
        state.SetIterationTime (took / 1000.0);
        state.counters["onDiskMs"] = juce::jmax ((double) state.counters["onDiskMs"], took);
        state.counters["checkpointEndedFirst"] =
            juce::jmax ((double) state.counters["checkpointEndedFirst"], endedFirst);
    }
    libraries.settle();
    state.counters["entries"] = entries;
}

/** A favourite preset and a favourite sample clicked every five seconds for a minute: the processor time the
    threads other than the message thread took meanwhile (the store's work, chiefly its checkpoints), as a share of
    one core, in percent. */
void backgroundCpuOfClicks (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    auto* const written = writtenLibraries (state, entries);
    if (written == nullptr)
        return;
    auto& libraries = *written;
    const auto sample = juce::File ("/home/producer/Music/Clicked/hat.wav");
    int click = 0;

    for (auto _ : state)
    {
        libraries.settle();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuBefore = processCpuMs() - gxThreadCpuMs();
        const auto checkpointsBefore = GxStoreWorker::cpuMsSpent (GxStoreWorker::Lane::checkpoints);
        for (int i = 0; i < 12; ++i)
        {
            const auto on = click++ % 2 == 0;
            libraries.samples().setFavorite (sample, on);
            libraries.presets().setFavorite ("UEveryFiveSeconds", on);
            const auto next = start + 5000.0 * (i + 1);
            libraries.runUntil ([next] { return juce::Time::getMillisecondCounterHiRes() > next; });
        }
        const auto wall = juce::Time::getMillisecondCounterHiRes() - start;
        const auto cpu = processCpuMs() - gxThreadCpuMs() - cpuBefore;
        state.SetIterationTime (wall / 1000.0);
        state.counters["backgroundCpuPercent"] = 100.0 * cpu / wall;
        state.counters["checkpointCpuPercent"] =
            100.0 * (GxStoreWorker::cpuMsSpent (GxStoreWorker::Lane::checkpoints) - checkpointsBefore) / wall;
    }
    libraries.settle();
    state.counters["entries"] = entries;
}

/** Another running copy of the program on the same libraries, reduced to what it writes: its favourite marks, in
    the form its libraries record them. */
struct OtherCopy
{
    OtherCopy (const juce::File& presetIndex, const juce::File& sampleIndex)
        : presets ({ presetIndex, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes }, {}),
          samples ({ sampleIndex, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes }, {})
    {}

    static void mark (GxLibraryStore& store, std::unique_ptr<juce::XmlElement> none,
                      std::unique_ptr<juce::XmlElement> marked, bool on)
    {
        if (! on)
            std::swap (none, marked);
        store.afterWrites (
            [&store,
             change =
                 std::make_shared<std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>>> (
                     std::move (none), std::move (marked))]
            {
                store.recordChange (std::move (change->first), std::move (change->second));
                return true;
            });
    }

    void markPreset (const juce::String& identifier, bool on)
    {
        auto marked = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
        marked->createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement (identifier);
        mark (presets, std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag), std::move (marked), on);
    }

    void markSample (const juce::String& path, bool on)
    {
        mark (samples, GxSampleIndexMerger::documentOf ({}), GxSampleIndexMerger::documentOf ({ {}, { path }, {} }),
              on);
    }

    GxLibraryStore presets, samples;
};

/** Another copy marks or unmarks a favourite preset and a favourite sample in libraries of the entries given: the
    time, by the clock, from its click until this copy's lists show it, with no action here; and the longest turn of
    this copy's message loop meanwhile. */
void anotherCopysClickShown (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    auto* const written = writtenLibraries (state, entries);
    if (written == nullptr)
        return;
    auto& libraries = *written;
    libraries.settle();
    OtherCopy other (libraries.presets().libraryFile, libraries.samples().sampleLibraryFile);
    const auto sample = juce::File ("/home/producer/Music/Other/clap.wav");
    int click = 0;
    double longestTurn = 0.0;

    const auto shown = [&] (const std::function<bool()>& isShown)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto turn = libraries.runUntil (isShown, 60000.0);
        if (turn < 0.0)
            return -1.0;
        longestTurn = juce::jmax (longestTurn, turn);
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    for (auto _ : state)
    {
        const auto on = click++ % 2 == 0;
        other.markPreset ("UOtherCopy", on);
        const auto preset =
            shown ([&] { return (libraries.presets().favoritePresets.count ("UOtherCopy") > 0) == on; });
        other.markSample (sample.getFullPathName(), on);
        const auto sampleTook = shown ([&] { return (libraries.samples().favoriteSamples.count (sample) > 0) == on; });
        if (preset < 0.0 || sampleTook < 0.0)
        {
            state.SkipWithError ("another copy's click did not show within a minute");
            break;
        }
        state.SetIterationTime (juce::jmax (preset, sampleTook) / 1000.0);
        state.counters["presetShownMs"] = juce::jmax ((double) state.counters["presetShownMs"], preset);
        state.counters["sampleShownMs"] = juce::jmax ((double) state.counters["sampleShownMs"], sampleTook);
        libraries.settle();
    }
    state.counters["entries"] = entries;
    state.counters["longestTurnMs"] = longestTurn;
}

/** 100,000 entries always; 1,000,000 as well when GX_BENCHMARK_MILLION is set, since those take minutes, too long for
    the brief run the tests make of every benchmark. */
void bothSizes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg (numEntries);
    if (std::getenv ("GX_BENCHMARK_MILLION") != nullptr)
        benchmark->Arg (bigEntries);
}

/** How often a benchmark that waits for the checkpoints after each click runs: count times for a measurement, at most
    twice in the tests' brief run (GX_BENCHMARK_BRIEF), which shows that it runs, not what it measures. */
benchmark::IterationCount iterationsOf (benchmark::IterationCount count)
{
    return std::getenv ("GX_BENCHMARK_BRIEF") != nullptr ? std::min (count, (benchmark::IterationCount) 2) : count;
}

BENCHMARK (sampleIndexWrite)->Unit (benchmark::kMillisecond)->Apply (bothSizes);
BENCHMARK (sampleIndexRead)->Unit (benchmark::kMillisecond)->Apply (bothSizes);
BENCHMARK (presetIndexSave)->Unit (benchmark::kMillisecond)->Iterations (iterationsOf (20));
BENCHMARK (presetIndexWrite)->Unit (benchmark::kMillisecond)->Apply (bothSizes);
BENCHMARK (presetIndexParse)->Unit (benchmark::kMillisecond)->Apply (bothSizes);
BENCHMARK (presetIndexRead)->Unit (benchmark::kMillisecond);
BENCHMARK (favouriteRecord)->Unit (benchmark::kMillisecond)->Iterations (iterationsOf (20))->Apply (bothSizes);
BENCHMARK (favouriteClickOnDisk)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (iterationsOf (10))
    ->Apply (bothSizes);
BENCHMARK (quickSlotOnDisk)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (iterationsOf (10))
    ->Apply (bothSizes);
BENCHMARK (heartClicks)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (iterationsOf (6))
    ->Apply (bothSizes);
BENCHMARK (clickDuringCheckpoint)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (iterationsOf (4))
    ->Apply (bothSizes);
BENCHMARK (backgroundCpuOfClicks)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (iterationsOf (1))
    ->Apply (bothSizes);
BENCHMARK (anotherCopysClickShown)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (iterationsOf (6))
    ->Apply (bothSizes);
} // namespace
