#include "GxBenchmarkSupport.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxPresetManager.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace
{
constexpr double stickBytesPerSecond = 20.0 * 1024.0 * 1024.0;
constexpr int sampleMegabytes = 5;

/** An archive of a pack named "Slow": numSamples samples of random bytes, sampleMegabytes each, stored without
    compression, and one preset using the first. */
juce::File writeLargePack (int numSamples)
{
    const auto sample = juce::File::createTempFile (".raw");
    {
        juce::FileOutputStream out (sample);
        juce::Random random (42);
        juce::HeapBlock<char> block (1 << 20);
        for (int megabyte = 0; megabyte < sampleMegabytes; ++megabyte)
        {
            random.fillBitsRandomly (block.get(), 1 << 20);
            out.write (block.get(), 1 << 20);
        }
    }

    juce::ZipFile::Builder builder;
    juce::String list;
    for (int k = 0; k < numSamples; ++k)
    {
        builder.addFile (sample, 0, "_samples/s" + juce::String (k));
        list << "<S>hit" << k << ".wav</S>";
    }

    const juce::String preset = "<" + GxGlobal::presetXmlTag + " v=\"2\"/>";
    const juce::String descriptor = "<" + GxGlobal::packXmlTag + " v=\"1\" name=\"Slow\"><Presets><P name=\"Slow\" "
                                    + "s0=\"0\"/></Presets><Samples>" + list + "</Samples></" + GxGlobal::packXmlTag
                                    + ">";
    builder.addEntry (new juce::MemoryInputStream (preset.toRawUTF8(), preset.getNumBytesAsUTF8(), true), 0,
                      "_presets/p0.gxp", juce::Time::getCurrentTime());
    builder.addEntry (new juce::MemoryInputStream (descriptor.toRawUTF8(), descriptor.getNumBytesAsUTF8(), true), 0,
                      "pack.gxx", juce::Time::getCurrentTime());

    const auto archive = juce::File::createTempFile (".tmpack");
    {
        juce::FileOutputStream out (archive);
        if (! builder.writeToStream (out, nullptr))
            archive.deleteFile();
    }
    sample.deleteFile();
    return archive;
}

/** Measures how long the message thread keeps others waiting: a thread posts a stamped call every millisecond, and
    the longest wait between posting and delivery is the longest stall the user could see. */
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

/** A pack of the argument's megabytes imported onto a stick without renames (exFAT, FAT) whose writes go at
    20 MB/s: each file is copied into place, and the copy waits as long as the stick would take. Reports the
    longest stall of the message thread meanwhile, and how long the import took. */
void importPackOntoSlowStick (benchmark::State& state)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    GxStorage::getInstance().presetsFolder.deleteRecursively();
    GxStorage::getInstance().musicFolder.deleteRecursively();
    auto processor = std::make_unique<GxProcessor>();
    auto& presets = processor->manager.getPresetManager();

    const auto archive = writeLargePack ((int) state.range (0) / sampleMegabytes);
    if (! archive.existsAsFile())
    {
        state.SkipWithError ("the archive could not be made");
        return;
    }

    GxSafeFile::pretendNoReplaceRenameMissingForTesting (true);
    GxSafeFile::setClaimStepHookForTesting (
        [] (const juce::File& target, GxSafeFile::ClaimStep step)
        {
            if (step == GxSafeFile::ClaimStep::filled)
                juce::Thread::sleep ((int) (1000.0 * (double) target.getSize() / stickBytesPerSecond));
        });

    double longestWait = 0.0, longestCpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (! presets.packs.empty())
            presets.removePack (0, true);
        GxStorage::getInstance().importedSamplesFolder.getChildFile ("Slow").deleteRecursively();
        state.ResumeTiming();

        auto done = false;
        presets.onJobFinished = [&done] { done = true; };
        {
            MessageThreadWatch watch;
            presets.importPack (juce::URL (archive));

            while (! done)
            {
                const auto cpuBefore = gxThreadCpuMs();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                longestCpu = juce::jmax (longestCpu, gxThreadCpuMs() - cpuBefore);
            }

            longestWait = juce::jmax (longestWait, watch.longestWaitMs());
        }

        if (presets.packs.size() != 1)
        {
            state.SkipWithError ("the import failed");
            break;
        }
    }

    GxSafeFile::setClaimStepHookForTesting (nullptr);
    GxSafeFile::pretendNoReplaceRenameMissingForTesting (false);
    processor.reset();
    archive.deleteFile();

    state.counters["longestWaitMs"] = longestWait;
    state.counters["longestHoldCpuMs"] = longestCpu;

    // The window must answer throughout: no stall of a tenth of a second while the stick works. The wait is the
    // figure the user sees, but on a busy machine it also counts the time the scheduler gives others; the processor
    // time of the longest call is what the import itself holds the thread for, and must stay within a frame.
    if (longestCpu > 16.0)
        state.SkipWithError ("the import held the message thread for more than 16 ms");
}

// The work runs on the pool and waits for the stick: only wall time says how long the user waits.
BENCHMARK (importPackOntoSlowStick)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace
