#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "engine/GxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A one-second stereo noise file in a fresh temporary file. */
juce::File writeSampleFile()
{
    const auto file = juce::File::createTempFile (".wav");
    juce::AudioBuffer<float> noise (2, (int) sampleRate);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()))
        return {};
    return file;
}

/** The busiest ordinary pattern: eight tracks, each with a loaded one-second sample and every step playing eight
    hits (density 5), 1/16 at 120 BPM, free-running. */
void processBlockEightDenseTracks (benchmark::State& state)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    GxProcessor processor;

    const auto file = writeSampleFile();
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

int main (int argc, char** argv)
{
    // The engine creates its library folders under HOME: a benchmark run must not touch the user's.
    const auto home = juce::File::createTempFile ("gx-benchmark-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    auto result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();

        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
