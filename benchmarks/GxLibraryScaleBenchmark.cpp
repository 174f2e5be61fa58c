#include "GxBenchmarkSupport.h"

#include "core/GxDrivePresence.h"
#include "core/GxFreedMemory.h"
#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxXmlValues.h"
#include "engine/GxProcessor.h"
#include "gui/browser/GxLibraryPanel.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/store/GxLibraryStore.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "library/samples/GxSampleManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

// What the user waits for in libraries of 100,000 and 1,000,000 entries (both indexes that size), through the calls
// the window makes, with a real message loop: a click until its record is on disk, the message thread's longest wait
// while the browser works, the checkpoints' share of a core, the quit, and the memory held.
//
// GX_SCALE_SIZES ("100000,1000000" unless set) picks the sizes; GX_SCALE_MINUTES (1 unless set) how long the
// checkpoints' cost is followed, a click every 5 s.
namespace
{
// The most one wait is counted as: a step that takes longer is reported at this, and the case says so.
constexpr double capMs = 60000.0;
// Short enough that the clicks of the click run find checkpoints under way; the click run's rhythm follows it.
constexpr int shortQuietMs = 100;
constexpr double clickEveryMs = 5000.0;
// The click run stops after the round that passes this, so that the slowest size still ends in minutes.
constexpr double clickRunCapMs = 120000.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

std::vector<int> sizes()
{
    const auto* text = std::getenv ("GX_SCALE_SIZES");
    std::vector<int> chosen;
    for (const auto& size : juce::StringArray::fromTokens (text != nullptr ? text : "100000,1000000", ",", {}))
        if (size.getIntValue() > 0)
            chosen.push_back (size.getIntValue());
    return chosen;
}

double minutesOfClicking()
{
    const auto* text = std::getenv ("GX_SCALE_MINUTES");
    return text != nullptr && juce::String (text).getDoubleValue() > 0.0 ? juce::String (text).getDoubleValue() : 1.0;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** VmRSS and VmHWM of the process, in MB. */
std::pair<double, double> residentMegabytes()
{
    std::pair<double, double> found;
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
    {
        if (line.startsWith ("VmRSS:"))
            found.first = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
        else if (line.startsWith ("VmHWM:"))
            found.second = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    }
    return found;
}

void setMemoryCounters (benchmark::State& state, const std::string& when)
{
    const auto [rss, hwm] = residentMegabytes();
    state.counters[when + "RssMb"] = rss;
    state.counters[when + "HwmMb"] = hwm;
}

/** Processor time of every thread of the process so far, those that ended included, in ms. */
double processCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

//==============================================================================
/** Posts a message to the message thread every 2 ms or so, one at a time, and keeps the longest time one waited
    to be delivered: how long the message thread kept everything else (a paint, a click) waiting. */
class LatenessProbe final
{
public:
    LatenessProbe() : thread ([this] { post(); }) {}

    ~LatenessProbe()
    {
        shared->isStopping = true;
        thread.join();
    }

    void reset() noexcept { shared->longestMs = 0.0; }
    double longestMs() const noexcept { return shared->longestMs; }

private:
    struct Shared
    {
        std::atomic<bool> isStopping { false }, isWaiting { false };
        std::atomic<double> longestMs { 0.0 };
    };

    // The probe's own thread.
    void post()
    {
        while (! shared->isStopping)
        {
            if (! shared->isWaiting)
            {
                shared->isWaiting = true;
                juce::MessageManager::callAsync (
                    [probe = shared, postedAt = nowMs()]
                    {
                        const auto late = nowMs() - postedAt;
                        if (late > probe->longestMs)
                            probe->longestMs = late;
                        probe->isWaiting = false;
                    });
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread thread;
};

//==============================================================================
/** The sizes of the journals beside an index, by file: a click's record is on disk once one of them grew. */
std::map<juce::String, juce::int64> journalSizes (const juce::File& index)
{
    std::map<juce::String, juce::int64> found;
    for (const auto& file : index.getParentDirectory().findChildFiles (
             juce::File::findFiles, false, "." + index.getFileNameWithoutExtension() + ".journal-*"))
        found[file.getFileName()] = file.getSize();
    return found;
}

bool journalGrew (const juce::File& index, const std::map<juce::String, juce::int64>& before)
{
    for (const auto& [name, size] : journalSizes (index))
        if (const auto was = before.find (name); was == before.end() || size > was->second)
            return true;
    return false;
}

/** Which file the index is: a checkpoint replaces it with a new one. */
std::pair<ino_t, juce::int64> indexIdentity (const juce::File& index)
{
    struct stat info
    {};
    if (stat (index.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { info.st_ino, (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };
}

//==============================================================================
/** The preset index as the library writes it: half favourites, half smart presets. */
std::unique_ptr<juce::XmlElement> presetIndexOf (int entries)
{
    auto index = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    for (const auto* list : { "Favorite", "Smart" })
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        items.reserve ((size_t) entries / 2);
        for (int i = 0; i < entries / 2; ++i)
        {
            items.push_back (std::make_unique<juce::XmlElement> (list[0] == 'F' ? "F" : "S"));
            items.back()->addTextElement ("U" + juce::String (list) + " " + juce::String (i));
        }
        GxXmlValues::appendChildren (*index->createNewChildElement (list), std::move (items));
    }
    index->createNewChildElement ("Packs");
    return index;
}

/** Counts the libraries' rereads: another copy's change that the library could not hear alone arrives that way. */
struct RereadCounter final : public GxSampleManager::Listener, public GxPresetManager::Listener
{
    void samplesFolderChanged() override {}
    void indexReread() override { ++samples; }
    void libraryReread() override { ++presets; }

    int samples = 0, presets = 0;
};

//==============================================================================
/** The program's two libraries over indexes of the entries given, started as the program starts, with the library
    panel open on the presets as in a 1024 x 768 window. Every entry counts as there: the drives are asked through a
    probe that says so, as for a library on drives that are all plugged in. */
struct Libraries
{
    explicit Libraries (int entriesToUse) : entries (entriesToUse)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        GxFreedMemory::giveBackFromNowOn();
        GxPresetManager::setFirstReadInBackground (true);
        isWritten = writeIndexes();
        GxSampleManager::useDriveProbeForTesting (
            [] (const juce::String&, bool)
            {
                GxDrivePresence::Status status;
                status.isFile = status.isFolder = true;
                return status;
            });

        const auto start = nowMs();
        processor = std::make_unique<GxProcessor>();
        isStarted = runUntil ([this] { return ! isBusy(); });
        startMs = nowMs() - start;

        panel = std::make_unique<GxLibraryPanel> (processor->manager);
        panel->setSize (1024, 712);
        panel->prepareToShow (GxLibraryPanel::ContentType::presets);
        isStarted = isStarted && settle();
        samples().addListener (&rereads);
        presets().addListener (&rereads);
    }

    ~Libraries()
    {
        if (processor != nullptr)
        {
            samples().removeListener (&rereads);
            presets().removeListener (&rereads);
        }
    }

    bool writeIndexes() const
    {
        // What an earlier size left (its indexes, journals and stored presets) goes first.
        auto& storage = GxStorage::getInstance();
        storage.presetsFolder.deleteRecursively();
        for (const auto& file : storage.appDataFolder.findChildFiles (juce::File::findFiles, false, "*slibrary*"))
            file.deleteFile();
        storage.presetsFolder.createDirectory();
        storage.appDataFolder.createDirectory();
        return GxSafeFile::writeIndexXml (*gxSampleIndexOf (entries),
                                          storage.appDataFolder.getChildFile ("slibrary.gxx"))
               && GxSafeFile::writeIndexXml (*presetIndexOf (entries),
                                             storage.presetsFolder.getChildFile ("library.gxx"));
    }

    GxPresetManager& presets() { return processor->manager.getPresetManager(); }
    GxSampleManager& samples() { return processor->manager.getSampleManager(); }

    bool isBusy()
    {
        return samples().isReadingIndex() || samples().isWritingIndex() || presets().isWritingIndex()
               || presets().isFirstReadPending();
    }

    /** Runs the message loop until isDone, for at most capMs; false when the time ran out. */
    static bool runUntil (const std::function<bool()>& isDone, double cap = capMs)
    {
        const auto start = nowMs();
        while (! isDone())
        {
            if (nowMs() - start > cap)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return true;
    }

    static void runFor (double ms)
    {
        const auto end = nowMs() + ms;
        runUntil ([end] { return nowMs() >= end; });
    }

    /** Both libraries have nothing under way (their checkpoints done) and what they posted has run. */
    bool settle()
    {
        const auto isSettled = runUntil ([this] { return ! isBusy(); });
        runFor (20.0);
        return isSettled;
    }

    const int entries;
    bool isWritten = false, isStarted = false;
    double startMs = 0.0;
    std::unique_ptr<GxProcessor> processor;
    std::unique_ptr<GxLibraryPanel> panel;
    RereadCounter rereads;
};

std::unique_ptr<Libraries>& builtLibraries()
{
    // Gone before the benchmark's home is removed: their watches would read the removal, beside the end.
    static std::unique_ptr<Libraries> built;
    static const auto cleared = [] { return gxAtTheEnd ([] { built.reset(); }), true; }();
    juce::ignoreUnused (cleared);
    return built;
}

/** The libraries of the size the case runs at, or null (the case skipped) when they are not built at that size. */
Libraries* librariesFor (benchmark::State& state)
{
    auto& built = builtLibraries();
    if (built != nullptr && built->entries == state.range (0) && built->processor != nullptr && built->isWritten)
        return built.get();
    state.SkipWithError ("the libraries of this size were not built");
    return nullptr;
}

//==============================================================================
enum class Click
{
    sampleFavourite,
    presetFavourite,
    quickSlot
};

constexpr const char* clickNames[] = { "sampleFavourite", "presetFavourite", "quickSlot" };

/** Clicks as the window does, each one undoing the one before of its kind: a mark set, then taken off; a quick slot
    stored, then emptied. */
struct Clicker
{
    explicit Clicker (Libraries& librariesToUse) : libraries (librariesToUse) {}

    /** False when the click was refused (a quick slot that could not be stored). */
    bool click (Click kind)
    {
        const juce::File sample ("/home/producer/Music/Clicked/snare.wav");
        const juce::String preset ("UClicked");
        switch (kind)
        {
            case Click::sampleFavourite:
                libraries.samples().setFavorite (sample, libraries.samples().favoriteSamples.count (sample) == 0);
                return true;
            case Click::presetFavourite:
                libraries.presets().setFavorite (preset, libraries.presets().favoritePresets.count (preset) == 0);
                return true;
            case Click::quickSlot:
                return clickQuickSlot();
        }
        return false;
    }

    bool clickQuickSlot()
    {
        auto& presets = libraries.presets();
        const auto stored = presets.fastPresets[0];
        if (stored.isEmpty())
            return presets.saveFastPreset (0);
        presets.setAssignedFastPresetForPreset (stored, -1);
        return true;
    }

    juce::File indexOf (Click kind)
    {
        return kind == Click::sampleFavourite ? libraries.samples().sampleLibraryFile : libraries.presets().libraryFile;
    }

    /** A burst of sample favourites set or taken off, none waited for: enough records that the journal is folded
        at once. */
    void burst()
    {
        const auto on = (bursts++ % 2) == 0;
        for (int i = 0; i < 40; ++i)
            libraries.samples().setFavorite (juce::File ("/home/producer/Music/Burst/Hit " + juce::String (i) + ".wav"),
                                             on);
    }

    Libraries& libraries;
    int bursts = 0;
};

struct ClickOnDisk
{
    double callMs = 0.0, onDiskMs = capMs;
    bool isOnDisk = false, acrossCheckpoint = false;
};

/** One click, with the message loop running until its record is on disk (at most capMs): how long the call took,
    and the record. A click whose wait saw the index replaced waited while a checkpoint ran. */
ClickOnDisk clickUntilOnDisk (Clicker& clicker, Click kind)
{
    const auto index = clicker.indexOf (kind);
    const auto before = journalSizes (index);
    const auto indexBefore = indexIdentity (index);
    ClickOnDisk result;
    const auto start = nowMs();
    if (! clicker.click (kind))
        return result;
    result.callMs = nowMs() - start;
    result.isOnDisk = Libraries::runUntil ([&] { return journalGrew (index, before); });
    result.onDiskMs = juce::jmin (capMs, nowMs() - start);
    result.acrossCheckpoint = indexIdentity (index) != indexBefore;
    return result;
}

//==============================================================================
/** Builds the libraries of the size given, after the last size's are gone: the time the start took until both
    libraries settled, and the memory held then with the library panel open. */
void scaleBuild (benchmark::State& state)
{
    auto& built = builtLibraries();
    built.reset();
    for (auto _ : state)
        built = std::make_unique<Libraries> ((int) state.range (0));

    if (! built->isWritten)
        state.SkipWithError ("the indexes were not written");
    state.counters["settled"] = built->isStarted ? 1 : 0;
    state.counters["entries"] = (double) state.range (0);
    state.counters["startMs"] = built->startMs;
    state.counters["sampleIndexMb"] = (double) built->samples().sampleLibraryFile.getSize() / (1024.0 * 1024.0);
    state.counters["presetIndexMb"] = (double) built->presets().libraryFile.getSize() / (1024.0 * 1024.0);
    setMemoryCounters (state, "built");
}

/** Rounds of three clicks (a sample favourite, a preset favourite, a quick slot), each waited for until its record
    is on disk, with the checkpoint's quiet time short so that checkpoints run between and under the clicks; every
    second round starts right after a burst of clicks, which has the journal folded at once. */
void scaleClicks (benchmark::State& state)
{
    auto* const libraries = librariesFor (state);
    if (libraries == nullptr)
        return;
    const auto defaultQuietMs = GxLibraryStore::defaultCheckpointQuietMs();
    GxLibraryStore::setDefaultCheckpointQuietMs (shortQuietMs);
    Clicker clicker (*libraries);
    std::array<std::vector<double>, 3> onDisk;
    double longestCallMs = 0.0, longestAcrossMs = 0.0, longestBetweenMs = 0.0;
    int acrossCheckpoints = 0, lost = 0;
    LatenessProbe probe;

    const auto start = nowMs();
    for (auto _ : state)
    {
        for (int round = 0; round < 6 && nowMs() - start < clickRunCapMs; ++round)
        {
            if (round % 2 == 1)
                clicker.burst();
            for (const auto kind : { Click::sampleFavourite, Click::presetFavourite, Click::quickSlot })
            {
                const auto click = clickUntilOnDisk (clicker, kind);
                onDisk[(size_t) kind].push_back (click.onDiskMs);
                longestCallMs = juce::jmax (longestCallMs, click.callMs);
                acrossCheckpoints += click.acrossCheckpoint ? 1 : 0;
                auto& longest = click.acrossCheckpoint ? longestAcrossMs : longestBetweenMs;
                longest = juce::jmax (longest, click.onDiskMs);
                lost += click.isOnDisk ? 0 : 1;
                // Past the quiet time: the checkpoint that follows is under way when the next click comes.
                Libraries::runFor (shortQuietMs + 30.0);
            }
        }
    }

    for (size_t k = 0; k < onDisk.size(); ++k)
    {
        state.counters[std::string (clickNames[k]) + "MedianMs"] = median (onDisk[k]);
        state.counters[std::string (clickNames[k]) + "MaxMs"] = *std::max_element (onDisk[k].begin(), onDisk[k].end());
    }
    state.counters["longestCallMs"] = longestCallMs;
    state.counters["clicksAcrossCheckpoint"] = acrossCheckpoints;
    state.counters["acrossCheckpointMaxMs"] = longestAcrossMs;
    state.counters["betweenCheckpointsMaxMs"] = longestBetweenMs;
    state.counters["clicksOverCap"] = lost;
    state.counters["clicks"] = (double) onDisk[0].size() * 3;
    state.counters["longestWaitMs"] = probe.longestMs();
    // Reported rather than failed: an error would hide the figures above.
    state.counters["settledAfterClicks"] = libraries->settle() ? 1 : 0;
    GxLibraryStore::setDefaultCheckpointQuietMs (defaultQuietMs);
}

//==============================================================================
/** Another running copy of the program on the same libraries, reduced to what it writes: its favourite marks, in
    the form its libraries record them, and its checkpoints. */
struct OtherCopy
{
    explicit OtherCopy (Libraries& libraries)
        : presets (
            { libraries.presets().libraryFile, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes },
            {}),
          samples ({ libraries.samples().sampleLibraryFile, GxGlobal::sampleLibraryXmlTag,
                     &GxSampleIndexMerger::mergeIndexes },
                   {})
    {}

    /** Marks or unmarks a favourite preset and sample; with checkpoint, folds both journals into the indexes right
        after, as its checkpoint would, on a thread of its own. */
    void mark (const juce::String& preset, const juce::String& sample, bool on, bool checkpoint)
    {
        auto marked = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
        marked->createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement (preset);
        record (presets, std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag), std::move (marked), on);
        record (samples, GxSampleIndexMerger::documentOf ({}), GxSampleIndexMerger::documentOf ({ {}, { sample }, {} }),
                on);
        if (checkpoint)
        {
            isCheckpointed = false;
            checkpoints = std::thread (
                [this]
                {
                    for (auto* store : { &presets, &samples })
                        if (recorded[store == &samples ? 1 : 0].wait (10000))
                            juce::ignoreUnused (store->checkpointNow (10000));
                    isCheckpointed = true;
                });
        }
    }

    void record (GxLibraryStore& store, std::unique_ptr<juce::XmlElement> none,
                 std::unique_ptr<juce::XmlElement> marked, bool on)
    {
        if (! on)
            std::swap (none, marked);
        auto& done = recorded[&store == &samples ? 1 : 0];
        done.reset();
        store.afterWrites (
            [&store, &done,
             change =
                 std::make_shared<std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>>> (
                     std::move (none), std::move (marked))]
            {
                store.recordChange (std::move (change->first), std::move (change->second));
                done.signal();
                return true;
            });
    }

    /** Waits for the checkpoints, the message thread going on meanwhile: they are another process's work, which
        this copy's window never waits for. */
    void finish()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            Libraries::runUntil ([this] { return isCheckpointed.load(); });
        if (checkpoints.joinable())
            checkpoints.join();
    }

    ~OtherCopy() { finish(); }

    GxLibraryStore presets, samples;
    std::array<juce::WaitableEvent, 2> recorded { juce::WaitableEvent (true), juce::WaitableEvent (true) };
    std::thread checkpoints;
    std::atomic<bool> isCheckpointed { true };
};

/** The message thread's longest wait while the action runs and until the libraries have settled after it. */
double longestWaitOf (Libraries& libraries, LatenessProbe& probe, const std::function<void()>& action)
{
    libraries.settle();
    probe.reset();
    action();
    libraries.settle();
    return probe.longestMs();
}

/** The panel switched to the samples, the sample list showing the favourites: the longest wait, and the time until
    the list holds every row. */
void switchToSamples (benchmark::State& state, Libraries& libraries, LatenessProbe& probe)
{
    auto& panel = *libraries.panel;
    libraries.samples().setBrowserFolder (GxSampleManager::FolderId::favorites, {});
    panel.showContent (GxLibraryPanel::ContentType::presets, false);
    const auto expected = (int) libraries.samples().favoriteSamples.size();
    double rowsMs = capMs;
    state.counters["switchToSamplesWaitMs"] =
        longestWaitOf (libraries, probe,
                       [&]
                       {
                           const auto start = nowMs();
                           panel.showContent (GxLibraryPanel::ContentType::samples, true);
                           if (Libraries::runUntil ([&] { return panel.sampleList->getNumRows() == expected; }))
                               rowsMs = nowMs() - start;
                       });
    state.counters["sampleRowsShownMs"] = rowsMs;
    state.counters["sampleRows"] = expected;
}

/** Another copy's marks, heard by themselves, then another copy's checkpoint, which replaces the indexes: the
    longest wait for each, and the time until this copy shows the change. */
void readsLanding (benchmark::State& state, Libraries& libraries, LatenessProbe& probe)
{
    OtherCopy other (libraries);
    const juce::String preset ("UOther Copy"), sample ("/home/producer/Music/Other/clap.wav");
    const auto shows = [&] (bool on)
    {
        return (libraries.presets().favoritePresets.count (preset) > 0) == on
               && (libraries.samples().favoriteSamples.count (juce::File (sample)) > 0) == on;
    };

    double shownMs = capMs;
    state.counters["readHeardWaitMs"] = longestWaitOf (libraries, probe,
                                                       [&]
                                                       {
                                                           const auto start = nowMs();
                                                           other.mark (preset, sample, true, false);
                                                           if (Libraries::runUntil ([&] { return shows (true); }))
                                                               shownMs = nowMs() - start;
                                                       });
    state.counters["readHeardShownMs"] = shownMs;

    // Another copy's burst of marks, heard at once: the rows they add to the favourites shown come in together.
    juce::StringArray burst;
    for (int i = 0; i < 40; ++i)
        burst.add ("/home/producer/Music/Other/Burst " + juce::String (i) + ".wav");
    state.counters["readHeardBurstWaitMs"] =
        longestWaitOf (libraries, probe,
                       [&]
                       {
                           other.record (other.samples, GxSampleIndexMerger::documentOf ({}),
                                         GxSampleIndexMerger::documentOf ({ {}, burst, {} }), true);
                           Libraries::runUntil (
                               [&] { return libraries.samples().favoriteSamples.count (juce::File (burst[39])) > 0; });
                       });

    shownMs = capMs;
    const auto samplesBefore = libraries.rereads.samples, presetsBefore = libraries.rereads.presets;
    state.counters["readWholeWaitMs"] = longestWaitOf (
        libraries, probe,
        [&]
        {
            const auto start = nowMs();
            other.mark (preset, sample, false, true);
            if (Libraries::runUntil ([&] { return shows (false); }))
                shownMs = nowMs() - start;
            other.finish();
            // The checkpoint's new index is read whole, unless the libraries can tell it holds nothing new to them.
            Libraries::runUntil (
                [&] { return libraries.rereads.samples > samplesBefore && libraries.rereads.presets > presetsBefore; },
                10000.0);
        });
    state.counters["readWholeShownMs"] = shownMs;
    state.counters["rereadsAfterCheckpoint"] =
        (libraries.rereads.samples - samplesBefore) + (libraries.rereads.presets - presetsBefore);
}

/** The message thread's longest wait while the library panel switches to the samples, the Save form opens, and
    another copy's change lands while the library is open; each is followed until the libraries settle. */
void scaleWaits (benchmark::State& state)
{
    auto* const libraries = librariesFor (state);
    if (libraries == nullptr)
        return;
    LatenessProbe probe;

    for (auto _ : state)
    {
        switchToSamples (state, *libraries, probe);
        auto& panel = *libraries->panel;
        state.counters["saveFormWaitMs"] =
            longestWaitOf (*libraries, probe, [&] { panel.setSavePresetPanelVisible (true); });
        panel.setSavePresetPanelVisible (false);
        // A pack's name edited in its header saves the preset library, as renaming or deleting a preset does.
        state.counters["presetSaveWaitMs"] =
            longestWaitOf (*libraries, probe, [&] { libraries->presets().saveContent(); });
        panel.showContent (GxLibraryPanel::ContentType::samples, false);
        readsLanding (state, *libraries, probe);
    }
}

//==============================================================================
/** A click every 5 s for GX_SCALE_MINUTES (1 unless set), at the checkpoints' usual quiet time: the processor time
    of every thread but the message thread over that span, as a share of one core; and the memory held after it,
    the library panel open. */
void scaleCheckpointCost (benchmark::State& state)
{
    auto* const libraries = librariesFor (state);
    if (libraries == nullptr)
        return;
    libraries->settle();
    Clicker clicker (*libraries);
    const auto spanMs = minutesOfClicking() * 60000.0;
    const auto presetIndex = libraries->presets().libraryFile, sampleIndex = libraries->samples().sampleLibraryFile;
    auto identities = std::pair (indexIdentity (presetIndex), indexIdentity (sampleIndex));
    int indexWrites = 0, clicks = 0;

    const auto start = nowMs();
    const auto cpuStart = processCpuMs(), messageCpuStart = gxThreadCpuMs();
    for (auto _ : state)
    {
        while (nowMs() - start < spanMs)
        {
            if (nowMs() - start >= clicks * clickEveryMs)
                juce::ignoreUnused (clicker.click ((Click) (clicks++ % 3)));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            const auto now = std::pair (indexIdentity (presetIndex), indexIdentity (sampleIndex));
            indexWrites += (now.first != identities.first ? 1 : 0) + (now.second != identities.second ? 1 : 0);
            identities = now;
        }
    }
    const auto wallMs = nowMs() - start;
    const auto messageCpuMs = gxThreadCpuMs() - messageCpuStart;
    state.counters["otherThreadsCoreShare"] = (processCpuMs() - cpuStart - messageCpuMs) / wallMs;
    state.counters["messageThreadCoreShare"] = messageCpuMs / wallMs;
    state.counters["clicks"] = clicks;
    state.counters["indexWrites"] = indexWrites;
    state.counters["seconds"] = wallMs / 1000.0;
    setMemoryCounters (state, "afterClicks");
}

//==============================================================================
/** Quit right after a click of each kind: the time the panel's and the managers' destruction takes, and whether
    the clicks' records made it to disk. */
void scaleQuit (benchmark::State& state)
{
    auto* const libraries = librariesFor (state);
    if (libraries == nullptr)
        return;
    libraries->settle();
    Clicker clicker (*libraries);
    const auto presetIndex = libraries->presets().libraryFile, sampleIndex = libraries->samples().sampleLibraryFile;
    const auto presetsBefore = journalSizes (presetIndex), samplesBefore = journalSizes (sampleIndex);
    double panelMs = 0.0;
    LatenessProbe probe;

    for (auto _ : state)
    {
        Libraries::runFor (20.0);
        probe.reset();
        for (const auto kind : { Click::sampleFavourite, Click::presetFavourite, Click::quickSlot })
            juce::ignoreUnused (clicker.click (kind));
        const auto start = nowMs();
        libraries->samples().removeListener (&libraries->rereads);
        libraries->presets().removeListener (&libraries->rereads);
        libraries->panel.reset();
        panelMs = nowMs() - start;
        // As the standalone program's end does. A size measured after this in the same run holds these lists too.
        GxFreedMemory::keepUntilExitFromNowOn();
        libraries->processor.reset();
        state.SetIterationTime ((nowMs() - start) / 1000.0);
    }

    // The probe's message that waited through the quit is delivered now.
    Libraries::runFor (20.0);
    state.counters["quitWaitMs"] = probe.longestMs();
    state.counters["panelGoneMs"] = panelMs;
    state.counters["presetRecordsKept"] = journalGrew (presetIndex, presetsBefore) ? 1 : 0;
    state.counters["sampleRecordKept"] = journalGrew (sampleIndex, samplesBefore) ? 1 : 0;
}

void registerCases()
{
    for (const auto size : sizes())
    {
        for (const auto& [caseName, run] : std::initializer_list<std::pair<const char*, void (*) (benchmark::State&)>> {
                 { "scaleBuild", &scaleBuild },
                 { "scaleWaits", &scaleWaits },
                 { "scaleClicks", &scaleClicks },
                 { "scaleCheckpointCost", &scaleCheckpointCost } })
            benchmark::RegisterBenchmark (caseName, run)
                ->Arg (size)
                ->Iterations (1)
                ->Unit (benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark ("scaleQuit", &scaleQuit)
            ->Arg (size)
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond)
            ->UseManualTime();
    }
}

const auto registered = (registerCases(), true);
} // namespace
