// The built plug-in inside JUCE's own hosting, VST3 and LV2: a block of eight busy tracks (every one of 16 steps
// playing eight hits, 1/16 at 120 BPM, the host's transport moving), 512 samples at 48 kHz, as the standalone's
// processBlockEightDenseTracks measures the program's engine. The MIDI edition's engine without a host, on the same
// pattern, tells the wrappers' share apart from ours.

#include "GxPluginHost.h"

#include "engine/GxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Renders one 16-step loop; true when the host got notes in it. */
template <typename Render>
bool settle (Render&& render, const juce::MidiBuffer& midi)
{
    auto notes = 0;
    for (int i = 0; i < 16 * 6000 / blockSize; ++i)
    {
        render();
        for (const auto metadata : midi)
            notes += metadata.getMessage().isNoteOn() ? 1 : 0;
    }
    return notes > 0;
}

/** Seconds of audio per second of processing, and the share of one core a real-time stream takes. */
void setRateCounters (benchmark::State& state)
{
    const auto rendered = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realTimeFactor"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
    state.counters["corePercent"] =
        benchmark::Counter (rendered / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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

    // One loop to settle, as the standalone's benchmark does; a pattern that never arrived would time an idle block.
    if (! settle (render, midi))
    {
        state.SkipWithError ("the busy pattern sent the host no notes");
        return;
    }

    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    instance->setPlayHead (nullptr);
    setRateCounters (state);
}

/** The MIDI edition's engine on the same pattern, called as the wrappers call it: under its callback lock. */
void processBlockEightBusyTracksEngine (benchmark::State& state)
{
    GxProcessor processor;
    const auto chunk = GxPluginHost::readFixtureState ("busy.state");
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.prepareToPlay (sampleRate, blockSize);

    GxPluginHost::MovingPlayHead playHead;
    playHead.bpm = 120.0;
    playHead.sampleRate = sampleRate;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    const auto render = [&]
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        midi.clear();
        processor.processBlock (buffer, midi);
        playHead.timeInSamples += blockSize;
    };

    if (! settle (render, midi))
    {
        state.SkipWithError ("the busy pattern sent the host no notes");
        return;
    }

    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    processor.setPlayHead (nullptr);
    setRateCounters (state);
}

BENCHMARK_CAPTURE (processBlockEightBusyTracksHosted, vst3, GxPluginHost::Format::vst3)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockEightBusyTracksHosted, lv2, GxPluginHost::Format::lv2)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockEightBusyTracksEngine)->Unit (benchmark::kMicrosecond);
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
