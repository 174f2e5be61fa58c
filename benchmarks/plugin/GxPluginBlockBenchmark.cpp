// The built plug-in inside JUCE's own hosting, VST3 and LV2: a block of eight busy tracks (every one of 16 steps
// playing eight hits, 1/16 at 120 BPM, the host's transport moving), 512 samples at 48 kHz, as the standalone's
// processBlockEightDenseTracks measures the engine alone.

#include "GxPluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void processBlockEightBusyTracksHosted (benchmark::State& state, GxPluginHost::Format format)
{
    juce::String error;
    auto instance = GxPluginHost::instantiate (format, sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    if (! GxPluginHost::restoreEngineState (*instance, format, GxPluginHost::readFixtureState ("busy.state")))
    {
        state.SkipWithError ("the busy pattern could not be handed to the plug-in");
        return;
    }

    GxPluginHost::MovingPlayHead playHead;
    playHead.bpm = 120.0;
    playHead.sampleRate = sampleRate;
    instance->setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    const auto render = [&]
    {
        midi.clear();
        instance->processBlock (buffer, midi);
        playHead.timeInSamples += blockSize;
    };

    // One loop to settle, as the standalone's benchmark does.
    for (int i = 0; i < 16 * 6000 / blockSize; ++i)
        render();

    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    instance->setPlayHead (nullptr);

    const auto rendered = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realTimeFactor"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
    state.counters["corePercent"] =
        benchmark::Counter (rendered / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE (processBlockEightBusyTracksHosted, vst3, GxPluginHost::Format::vst3)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockEightBusyTracksHosted, lv2, GxPluginHost::Format::lv2)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // The plug-in creates its library folders under HOME: a benchmark run must not touch the user's.
    const auto home = juce::File::createTempFile ("gx-benchmark-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    {
        // Plug-ins are created and run with the message loop present, as in a host.
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return 0;
}
