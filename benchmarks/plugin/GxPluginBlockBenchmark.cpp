// The built plug-in inside JUCE's own hosting, VST3 and LV2: the busy block (GxBusyTracks, with the host's transport
// moving), as the standalone's processBlockEightDenseTracks measures the program's engine. The MIDI edition's engine
// without a host, on the same pattern, tells the wrappers' share apart from ours; stopped, it shows what an idle
// instance costs.

#include "../GxBenchmarkSupport.h"
#include "GxPluginHost.h"

#include "engine/GxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
/** What a processor, hosted or bare, renders the busy block into, with the host's transport at the pattern's tempo. */
struct BusyHostSide
{
    GxPluginHost::MovingPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    explicit BusyHostSide (juce::AudioProcessor& processor)
        : buffer (processor.getTotalNumOutputChannels(), GxBusyTracks::blockSize)
    {
        playHead.bpm = GxBusyTracks::tempo;
        playHead.sampleRate = GxBusyTracks::sampleRate;
        processor.setPlayHead (&playHead);
    }

    /** Settles, then times; a pattern that never arrived would time an idle block. */
    template <typename Render>
    void settleAndTime (benchmark::State& state, Render&& render)
    {
        if (GxBusyTracks::settle (render, midi))
            GxBusyTracks::timeBlocks (state, render, buffer);
        else
            state.SkipWithError ("the busy pattern sent the host no notes");
    }
};

void processBlockEightBusyTracksHosted (benchmark::State& state, GxPluginHost::Format format)
{
    juce::String error;
    auto instance = GxPluginHost::instantiate (format, GxBusyTracks::sampleRate, GxBusyTracks::blockSize, error);

    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    if (! GxPluginHost::restoreEngineState (*instance, format, GxBusyTracks::stateChunk()))
    {
        state.SkipWithError ("the busy pattern could not be handed to the plug-in");
        return;
    }

    BusyHostSide host (*instance);
    host.settleAndTime (state,
                        [&]
                        {
                            host.midi.clear();
                            instance->processBlock (host.buffer, host.midi);
                            host.playHead.timeInSamples += GxBusyTracks::blockSize;
                        });
    instance->setPlayHead (nullptr);
}

/** The MIDI edition's engine on the same pattern, called as the wrappers call it: under its callback lock. */
void processBlockEightBusyTracksEngine (benchmark::State& state)
{
    GxProcessor processor;
    const auto chunk = GxBusyTracks::stateChunk();
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.prepareToPlay (GxBusyTracks::sampleRate, GxBusyTracks::blockSize);

    BusyHostSide host (processor);
    host.settleAndTime (state,
                        [&]
                        {
                            const juce::ScopedLock sl (processor.getCallbackLock());
                            host.midi.clear();
                            processor.processBlock (host.buffer, host.midi);
                            host.playHead.timeInSamples += GxBusyTracks::blockSize;
                        });
    processor.setPlayHead (nullptr);
}

/** The MIDI edition's engine stopped, with nothing sounding and no host transport: what an idle instance costs its
    host every block. */
void processBlockStoppedEngine (benchmark::State& state)
{
    GxProcessor processor;
    processor.prepareToPlay (GxBusyTracks::sampleRate, GxBusyTracks::blockSize);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), GxBusyTracks::blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        midi.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

BENCHMARK_CAPTURE (processBlockEightBusyTracksHosted, vst3, GxPluginHost::Format::vst3)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockEightBusyTracksHosted, lv2, GxPluginHost::Format::lv2)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockEightBusyTracksEngine)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockStoppedEngine)->Unit (benchmark::kMicrosecond);
} // namespace
