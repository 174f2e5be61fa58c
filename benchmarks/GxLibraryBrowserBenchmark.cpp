#include "GxBenchmarkSupport.h"

#include "core/GxGlobal.h"
#include "core/GxStorage.h"
#include "engine/GxProcessor.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/browser/GxSampleList.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr int numPresets = 10000;
constexpr int numSamples = 20000;

/** The thread's kernel time and page faults so far: a long step that is mostly these is the machine's, not ours. */
struct KernelShare
{
    double systemMs = 0.0;
    long faults = 0;

    static KernelShare now()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return { (double) usage.ru_stime.tv_sec * 1000.0 + (double) usage.ru_stime.tv_usec / 1000.0,
                 usage.ru_minflt + usage.ru_majflt };
    }
};

void pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 60000 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** A library of 10,000 user presets and 20,000 factory samples in 100 kit folders, read once, with the browser
    built over it and laid out as in a 1024 x 768 window. */
struct BigLibrary
{
    BigLibrary()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        auto& storage = GxStorage::getInstance();
        storage.presetsFolder.deleteRecursively();
        storage.factorySamplesFolder.deleteRecursively();
        processor = std::make_unique<GxProcessor>();

        writePresets();
        writeSamples();
        presets().updateContent();

        panel = std::make_unique<GxLibraryPanel> (processor->manager);
        panel->setSize (1024, 712);
        settle();
    }

    void writePresets()
    {
        // Files written directly: saving each through the engine would take minutes.
        const auto user = presets().userFolder;
        user.createDirectory();
        for (int i = 0; i < numPresets; ++i)
        {
            juce::XmlElement root (GxGlobal::presetXmlTag);
            root.setAttribute ("t0", i % 40);
            root.writeTo (user.getChildFile ("Beat " + juce::String (i) + ".gxp"));
        }
    }

    void writeSamples()
    {
        const auto noise = gxWriteNoiseSampleFile (44100.0);
        const auto factory = GxStorage::getInstance().factorySamplesFolder;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto file = factory.getChildFile ("Kit " + juce::String (i % 100))
                                  .getChildFile ("Hit " + juce::String (i) + ".wav");
            file.getParentDirectory().createDirectory();
            // Hard links: twenty thousand names for one file are enough for listing and filtering.
            if (link (noise.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
                noise.copyFileTo (file);
        }
        noise.deleteFile();
    }

    /** Runs the message loop until the background readings and listings have arrived. */
    void settle()
    {
        pumpUntil ([this] { return ! panel->sampleList->listing.isListing(); });
        for (int i = 0; i < 50; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    GxPresetManager& presets() { return processor->manager.getPresetManager(); }
    GxSampleManager& samples() { return processor->manager.getSampleManager(); }

    std::unique_ptr<GxProcessor> processor;
    std::unique_ptr<GxLibraryPanel> panel;
};

BigLibrary& library()
{
    // Built once for all cases and left to the end of the process: the message loop is gone by the time static
    // objects are destroyed.
    static auto* big = new BigLibrary();
    return *big;
}

/** Times one message-thread step by the thread's processor time; what it hands to the pool is not counted. */
template <typename Step>
void timeSteps (benchmark::State& state, Step&& step)
{
    auto& big = library();
    double longest = 0.0;
    int i = 0, worstAt = -1;
    double worstSystemMs = 0.0, worstFaults = 0.0;
    for (auto _ : state)
    {
        const auto kernelBefore = KernelShare::now();
        const auto before = gxThreadCpuMs();
        step (big, i++);
        const auto spent = gxThreadCpuMs() - before;
        if (spent > longest)
        {
            const auto kernelAfter = KernelShare::now();
            worstAt = i - 1;
            worstSystemMs = kernelAfter.systemMs - kernelBefore.systemMs;
            worstFaults = (double) (kernelAfter.faults - kernelBefore.faults);
        }
        longest = juce::jmax (longest, spent);
        state.SetIterationTime (spent / 1000.0);

        state.PauseTiming();
        big.settle();
        state.ResumeTiming();
    }
    state.counters["longestMs"] = longest;
    // Which step was the longest, and how much of it the kernel took (page faults, scheduling).
    state.counters["worstAt"] = worstAt;
    state.counters["worstSysMs"] = worstSystemMs;
    state.counters["worstFaults"] = worstFaults;
    state.counters["rows"] =
        (double) juce::jmax (big.panel->presetList->getIdentifiers().size(), big.panel->sampleList->getFiles().size());
    // One frame at 60 Hz. The counters above say by how much, in the report that goes with the error.
    if (longest > 16.0)
    {
        static std::string message;
        message = "a step held the message thread for " + std::to_string (longest) + " ms, more than 16";
        state.SkipWithError (message.c_str());
    }
}

void openPresets (benchmark::State& state)
{
    timeSteps (state, [] (BigLibrary& big, int) { big.panel->prepareToShow (GxLibraryPanel::ContentType::presets); });
}

void openSamples (benchmark::State& state)
{
    timeSteps (state, [] (BigLibrary& big, int) { big.panel->prepareToShow (GxLibraryPanel::ContentType::samples); });
}

void switchPresetFolder (benchmark::State& state)
{
    library().panel->showContent (GxLibraryPanel::ContentType::presets, false);
    timeSteps (state,
               [] (BigLibrary& big, int i)
               {
                   big.presets().setBrowserFolder (
                       i % 2 == 0 ? GxPresetManager::FolderId::user : GxPresetManager::FolderId::all, -1);
               });
}

void switchSampleFolder (benchmark::State& state)
{
    library().panel->showContent (GxLibraryPanel::ContentType::samples, false);
    timeSteps (state,
               [] (BigLibrary& big, int i)
               {
                   const auto factory = GxStorage::getInstance().factorySamplesFolder;
                   if (i % 2 == 0)
                       big.samples().setBrowserFolder (GxSampleManager::FolderId::factory, factory);
                   else
                       big.samples().setBrowserFolder (GxSampleManager::FolderId::all, {});
               });
}

void searchKeystroke (benchmark::State& state, GxLibraryPanel::ContentType content)
{
    library().panel->showContent (content, false);
    timeSteps (state, [] (BigLibrary& big, int i) { big.panel->searchTextChanged (i % 2 == 0 ? "Hit 1" : "Hit 12"); });
    library().panel->searchTextChanged ({});
}

void searchPresets (benchmark::State& state)
{
    searchKeystroke (state, GxLibraryPanel::ContentType::presets);
}

void searchSamples (benchmark::State& state)
{
    searchKeystroke (state, GxLibraryPanel::ContentType::samples);
}

void rebuildPresetList (benchmark::State& state)
{
    library().panel->showContent (GxLibraryPanel::ContentType::presets, false);
    timeSteps (state, [] (BigLibrary& big, int) { big.panel->presetList->updateContent (false); });
}

/** Fills the library's user samples (every tenth a favourite) up to count, in their order, so each goes in at the
    end. */
void fillUserSamples (GxSampleManager& samples, size_t count)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Many Samples");
    for (auto i = samples.userSamples.size(); i < count; ++i)
    {
        const auto file = folder.getChildFile ("Kit " + juce::String (i % 100))
                              .getChildFile ("Hit " + juce::String (i).paddedLeft ('0', 7) + ".wav");
        samples.userSamples.insert (samples.userSamples.end(), file);
        if (i % 10 == 0)
            samples.favoriteSamples.insert (samples.favoriteSamples.end(), file);
    }
}

/** A sample list of its own, showing the user samples, asked for its rows at a library of the benchmark's size. The
    longest message-thread step is its processor time; the time until the rows are shown is wall time. */
void askForSampleList (benchmark::State& state)
{
    auto& big = library();
    big.panel->showContent (GxLibraryPanel::ContentType::presets, false);
    fillUserSamples (big.samples(), (size_t) state.range (0));
    big.samples().setBrowserFolder (GxSampleManager::FolderId::user, {});
    GxSampleList list (big.processor->manager);
    list.setVisible (true);
    list.setSize (300, 712);
    pumpUntil ([&list] { return ! list.isBuilding(); });

    double longest = 0.0, longestShown = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto before = gxThreadCpuMs();
        list.updateContent (false);
        longest = juce::jmax (longest, gxThreadCpuMs() - before);
        while (list.isBuilding())
        {
            before = gxThreadCpuMs();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            longest = juce::jmax (longest, gxThreadCpuMs() - before);
        }
        const auto shownMs = juce::Time::getMillisecondCounterHiRes() - start;
        longestShown = juce::jmax (longestShown, shownMs);
        state.SetIterationTime (shownMs / 1000.0);
    }
    state.counters["longestMs"] = longest;
    state.counters["shownMs"] = longestShown;
    state.counters["rows"] = list.getNumRows();

    big.samples().setBrowserFolder (GxSampleManager::FolderId::all, {});
    if (longest > 16.0)
    {
        static std::string message;
        message = "a step held the message thread for " + std::to_string (longest) + " ms, more than 16";
        state.SkipWithError (message.c_str());
    }
}

BENCHMARK (rebuildPresetList)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (openPresets)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (openSamples)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (switchPresetFolder)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (switchSampleFolder)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (searchPresets)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (searchSamples)->Unit (benchmark::kMillisecond)->UseManualTime();
// Last: the user samples it adds stay for the rest of the run.
BENCHMARK (askForSampleList)
    ->Arg (100000)
    ->Arg (1000000)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();
} // namespace
