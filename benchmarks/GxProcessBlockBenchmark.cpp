#include "GxBenchmarkSupport.h"

#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "engine/GxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The busiest ordinary pattern: eight tracks, each with a loaded one-second sample and every step playing eight
    hits (density 5), 1/16 at 120 BPM, free-running. */
void processBlockEightDenseTracks (benchmark::State& state)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    GxProcessor processor;

    const auto file = gxWriteNoiseSampleFile (sampleRate);
    auto audio = GxSampleBase::decodeFile (processor.manager.formatManager, file);
    file.deleteFile();

    if (audio == nullptr)
    {
        state.SkipWithError ("the sample could not be written or read");
        return;
    }

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = processor.manager.getTrack (t);
        track.sampleSource->installAudio (audio, file.getFullPathName());

        for (juce::uint8 s = 0; s < 16; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            step.density = 5;
            track.setStep (s, step);
        }
    }

    processor.prepareToPlay (sampleRate, blockSize);
    processor.playhead.setTempo (120.0);
    processor.playhead.setPlaying (true);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    const auto render = [&]
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        midi.clear();
        processor.processBlock (buffer, midi);
    };

    // One loop to settle: every voice has sounded and every buffer has reached its size.
    for (int i = 0; i < 16 * 6000 / blockSize; ++i)
        render();

    for (auto _ : state)
    {
        render();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto blockSeconds = blockSize / sampleRate;
    const auto rendered = (double) state.iterations() * blockSeconds;

    // Seconds of audio per second of processing, and the share of one core a real-time stream takes.
    state.counters["realTimeFactor"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
    state.counters["corePercent"] =
        benchmark::Counter (rendered / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (processBlockEightDenseTracks)->Unit (benchmark::kMicrosecond);
} // namespace
