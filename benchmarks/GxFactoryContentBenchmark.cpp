#include "GxBenchmarkSupport.h"

#include "library/packs/GxFactoryContent.h"

#include "GxFactoryArchive.h"
#include "GxKitSynth.h"

#include <benchmark/benchmark.h>

namespace
{
/** Fresh roots in the temporary folder, removed when the object goes. */
struct Roots
{
    Roots() { (void) base.createDirectory(); }
    ~Roots() { base.deleteRecursively(); }

    const juce::File base = juce::File::createTempFile ("gxfactory");
    const juce::File music = base.getChildFile ("Music"), data = base.getChildFile ("Data");
};

/** A first start: every file of the kit and the presets is written. */
void firstStart (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Roots roots;
        state.ResumeTiming();

        const auto report = GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size(),
                                                              roots.music, roots.data);
        benchmark::DoNotOptimize (report);

        state.PauseTiming();
        roots.base.deleteRecursively();
        state.ResumeTiming();
    }
    state.counters["archiveBytes"] = (double) GxFactoryArchive::size();
}

/** Every later start: everything is in place, so the archive's list is only checked against the disk. */
void laterStart (benchmark::State& state)
{
    Roots roots;
    (void) GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size(), roots.music,
                                             roots.data);

    for (auto _ : state)
        benchmark::DoNotOptimize (GxFactoryContent::installMissing (GxFactoryArchive::data(), GxFactoryArchive::size(),
                                                                    roots.music, roots.data));
}

/** What the kit's generation adds to a build, without the file writing. */
void synthesizeKit (benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state)
        for (const auto& sound : GxKitSynth::catalogue())
        {
            const auto samples = GxKitSynth::renderFinished (sound);
            seconds += (double) samples.size() / GxKitSynth::sampleRate;
            benchmark::DoNotOptimize (samples.data());
        }
    state.counters["audioSeconds"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (firstStart)->Unit (benchmark::kMillisecond);
BENCHMARK (laterStart)->Unit (benchmark::kMillisecond);
BENCHMARK (synthesizeKit)->Unit (benchmark::kMillisecond);
