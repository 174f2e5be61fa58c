#include "GxBenchmarkSupport.h"

#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxPresetManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <set>
#include <time.h>

namespace
{
constexpr int numPresets = 100;
constexpr int numSamples = 200;

/** A library holding a pack of 100 presets that use 200 one-second samples between them, eight each. */
struct PackLibrary
{
    PackLibrary()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

        // Each benchmark starts from an empty library in the benchmark's own home.
        GxStorage::getInstance().presetsFolder.deleteRecursively();
        GxStorage::getInstance().musicFolder.deleteRecursively();
        processor = std::make_unique<GxProcessor>();

        const auto noise = gxWriteNoiseSampleFile (44100.0);
        const auto folder = GxStorage::getInstance().musicFolder.getChildFile ("Bench");
        folder.createDirectory();
        for (int i = 0; i < numSamples; ++i)
            noise.copyFileTo (folder.getChildFile ("sample " + juce::String (i) + ".wav"));
        noise.deleteFile();

        auto pack = std::make_unique<GxPresetManager::Pack>();
        pack->name = "Bench";

        for (int p = 0; p < numPresets; ++p)
        {
            const auto identifier = "UBench " + juce::String (p);
            isReady = presets().savePreset (identifier, {}) && isReady;

            const auto file = presets().getPresetFile (identifier);
            auto root = juce::parseXML (file);
            for (int t = 0; t < 8; ++t)
                root->setAttribute ("s" + juce::String (t),
                                    "Bench/sample " + juce::String ((p * 8 + t) % numSamples) + ".wav");
            isReady = root != nullptr && root->writeTo (file) && isReady;
            pack->presets.insert (identifier);
        }

        isReady = presets().addNewPack (pack) && isReady;
    }

    GxPresetManager& presets() const { return processor->manager.getPresetManager(); }

    /** Exports the pack and waits on the message thread; true on success. */
    bool exportTo (const juce::File& target)
    {
        auto done = false, succeeded = false;
        const auto popups = processor->manager.getPopupController().getNumPopups();
        presets().exportPack (0, target, [&] { done = succeeded = true; });

        while (! done)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            done = done || processor->manager.getPopupController().getNumPopups() > popups;
        }

        return succeeded;
    }

    std::unique_ptr<GxProcessor> processor;
    bool isReady = true;
};

/** Measures how long the message thread keeps others waiting: a thread posts a stamped call every millisecond, and
    the longest wait between posting and delivery bounds the longest single stretch of work on the message thread. */
class MessageThreadWatch final : private juce::Thread
{
public:
    MessageThreadWatch() : juce::Thread ("watch") { startThread(); }
    ~MessageThreadWatch() override { stopThread (1000); }

    double longestWaitMs() const { return longest.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            const auto posted = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::callAsync (
                [this, posted, alive = std::weak_ptr<bool> (token)]
                {
                    if (alive.expired())
                        return;
                    const auto wait = juce::Time::getMillisecondCounterHiRes() - posted;
                    if (wait > longest.load())
                        longest = wait;
                });
            wait (1);
        }
    }

    std::shared_ptr<bool> token = std::make_shared<bool> (true);
    std::atomic<double> longest { 0.0 };
};

void exportPack (benchmark::State& state)
{
    PackLibrary library;
    if (! library.isReady)
    {
        state.SkipWithError ("the library could not be built");
        return;
    }

    const auto target = juce::File::createTempFile (".tmpack");

    for (auto _ : state)
    {
        if (! library.exportTo (target))
        {
            state.SkipWithError ("the export failed");
            break;
        }
    }

    state.counters["archiveMB"] = (double) target.getSize() / (1024.0 * 1024.0);
    target.deleteFile();
}

void importPack (benchmark::State& state)
{
    PackLibrary library;
    const auto archive = juce::File::createTempFile (".tmpack");
    if (! library.isReady || ! library.exportTo (archive))
    {
        state.SkipWithError ("the archive could not be made");
        return;
    }

    auto& presets = library.presets();
    double longestWait = 0.0, longestCpu = 0.0;
    size_t progressSteps = 0;

    for (auto _ : state)
    {
        // Each import starts from a library without the pack or its presets; with the argument 1 the samples an
        // earlier import unpacked stay, and are found again byte for byte instead of being written.
        state.PauseTiming();
        presets.removePack (0, true);
        if (state.range (0) == 0)
            GxStorage::getInstance().importedSamplesFolder.getChildFile ("Bench").deleteRecursively();
        state.ResumeTiming();

        auto done = false;
        presets.onJobFinished = [&done] { done = true; };
        std::set<double> progressSeen;
        {
            MessageThreadWatch watch;
            presets.importPack (juce::URL (archive));

            while (! done)
            {
                // A message is always handled within one call, so the processor time of the longest call bounds
                // the longest stretch of work on the message thread, whatever else the machine is doing.
                const auto cpuBefore = gxThreadCpuMs();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                longestCpu = juce::jmax (longestCpu, gxThreadCpuMs() - cpuBefore);
                progressSeen.insert (presets.progress.load());
            }

            longestWait = juce::jmax (longestWait, watch.longestWaitMs());
        }

        progressSteps = juce::jmax (progressSteps, progressSeen.size());

        if (presets.packs.size() != 1 || presets.packs[0]->presets.size() != (size_t) numPresets)
        {
            state.SkipWithError ("the import failed");
            break;
        }
    }

    archive.deleteFile();
    state.counters["longestHoldCpuMs"] = longestCpu;
    state.counters["longestWaitMs"] = longestWait;
    state.counters["progressValues"] = (double) progressSteps;

    // One frame at 60 Hz: the interface must keep drawing while a pack comes in. The wait is reported too, but on a
    // busy machine it also counts the time the scheduler gives others.
    if (longestCpu > 16.0)
        state.SkipWithError ("the import held the message thread for more than 16 ms");
}

// The work runs on the pool: only wall time says how long the user waits.
BENCHMARK (exportPack)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (importPack)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
