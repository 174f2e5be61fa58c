#include "GxBenchmarkSupport.h"

#include "core/GxGlobal.h"
#include "core/GxListingExecutor.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "library/samples/GxSampleManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr int filesPerKit = 20000;

/** Eight kit folders of 20,000 files each, one track's sample in each, and a count of the random-sample commands
    done. */
struct BigKits final : private GxManager::Listener
{
    BigKits()
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        processor = std::make_unique<GxProcessor>();
        writeKits();
        for (int k = 0; k < GxGlobal::numTracks; ++k)
            manager().getSampleManager().loadSample (juce::URL (kit (k).getChildFile ("Hit 0.wav")), (juce::uint8) k,
                                                     false);
        manager().addListener (this);
        settle();
    }

    GxManager& manager() { return processor->manager; }
    juce::File kit (int k) const { return root.getChildFile ("Kit " + juce::String (k)); }

    void writeKits()
    {
        // One folder of files under eight names (symbolic links): each name is listed as a folder of its own, and
        // many names for one file (hard links) are enough for listing and drawing.
        const auto noise = gxWriteNoiseSampleFile (44100.0);
        kit (0).createDirectory();
        for (int i = 0; i < filesPerKit; ++i)
        {
            const auto file = kit (0).getChildFile ("Hit " + juce::String (i) + ".wav");
            if (link (noise.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
                noise.copyFileTo (file);
        }
        noise.deleteFile();

        for (int k = 1; k < GxGlobal::numTracks; ++k)
            kit (0).createSymbolicLink (kit (k), true);
    }

    /** Makes the folders look changed just now: their listings are neither current nor kept. The links share
        their target's time. */
    void touchKits() { kit (0).setLastModificationTime (juce::Time::getCurrentTime()); }

    /** Makes the folders look long unchanged: a listing of them is kept. */
    void ageKits() { kit (0).setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)); }

    /** Runs the message loop until the pool has had no job for a while: a load's completion, posted here, may start
        another job. */
    void settle()
    {
        for (int idle = 0, i = 0; idle < 100 && i < 60000; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            idle = isBusy() ? 0 : idle + 1;
        }
    }

    /** Listings run on their own threads, loads and releases on the pool. */
    bool isBusy() const { return processor->manager.threadPool->getNumJobs() > 0 || listings->getNumTasks() > 0; }

    void wasRandomized() override { ++commandsDone; }

    juce::SharedResourcePointer<GxListingExecutor> listings;

    const juce::File root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("kits");
    std::unique_ptr<GxProcessor> processor;
    int commandsDone = 0;
};

BigKits& kits()
{
    // Built once for all cases and left to the end of the process: the message loop is gone by the time static
    // objects are destroyed.
    static auto* big = new BigKits();
    return *big;
}

/** Times the message thread's part of one "Random Sample" command on all eight tracks by that thread's processor
    time: the call, and the delivery of the listings when the folders had to be listed. The listing itself runs on
    a listing thread and is not counted. */
void timeCommands (benchmark::State& state, bool foldersKept)
{
    auto& big = kits();
    if (foldersKept)
    {
        // One command lists the folders; those after it draw from the kept listings.
        big.ageKits();
        const auto done = big.commandsDone;
        big.manager().controlsManager.randomAllSamples();
        for (int i = 0; i < 60000 && big.commandsDone == done; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        big.settle();
    }

    double longest = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (! foldersKept)
            big.touchKits();
        const auto done = big.commandsDone;
        state.ResumeTiming();

        auto spent = gxThreadCpuMs();
        big.manager().controlsManager.randomAllSamples();
        spent = gxThreadCpuMs() - spent;

        // The listing runs on its thread meanwhile; its result then waits in the message queue alone.
        while (big.commandsDone == done && big.isBusy())
            juce::Thread::sleep (1);
        const auto before = gxThreadCpuMs();
        for (int i = 0; i < 60000 && big.commandsDone == done; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        spent += gxThreadCpuMs() - before;

        longest = juce::jmax (longest, spent);
        state.SetIterationTime (spent / 1000.0);

        state.PauseTiming();
        big.settle();
        state.ResumeTiming();
    }

    state.counters["longestMs"] = longest;
    state.counters["files"] = (double) (filesPerKit * GxGlobal::numTracks);
}

void commandInKeptFolders (benchmark::State& state)
{
    timeCommands (state, true);
}

void commandThatListsTheFolders (benchmark::State& state)
{
    timeCommands (state, false);
}

BENCHMARK (commandThatListsTheFolders)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
BENCHMARK (commandInKeptFolders)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (50);
} // namespace
