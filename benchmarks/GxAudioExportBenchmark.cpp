#include "GxBenchmarkSupport.h"

#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxPlayhead.h"
#include "engine/GxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;

/** Times whole exports of every track into one temporary file, as the user waits for them, and reports seconds of
    audio exported per second of waiting. */
void timeExports (benchmark::State& state, GxManager& manager, double loopSeconds)
{
    const auto target = juce::File::createTempFile (".wav");

    for (auto _ : state)
    {
        auto done = false;
        auto succeeded = false;
        manager.exportToAudioFile (0, target,
                                   [&] (bool result)
                                   {
                                       succeeded = result;
                                       done = true;
                                   });

        // Polling adds up to a millisecond a wait, so the figure errs on the slow side.
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

        if (! succeeded)
        {
            state.SkipWithError ("the export failed");
            break;
        }
    }

    target.deleteFile();
    state.counters["realTimeFactor"] =
        benchmark::Counter ((double) state.iterations() * loopSeconds, benchmark::Counter::kIsRate);
}

/** The audio export of a 32-step loop (1/16 at 120 BPM, four seconds) of all eight tracks, each with a loaded
    one-second sample and every step playing. One iteration is one whole export as the user waits for it: the copies,
    the render on its thread, the file written and put in place, and the report delivered on the message thread. */
void exportEightTracks (benchmark::State& state)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    GxProcessor processor;
    auto& manager = processor.manager;

    const auto sampleFile = gxWriteNoiseSampleFile (sampleRate);
    auto audio = GxSampleBase::decodeFile (manager.formatManager, sampleFile);
    sampleFile.deleteFile();

    if (audio == nullptr)
    {
        state.SkipWithError ("the sample could not be written or read");
        return;
    }

    manager.setSequenceLength (32);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        track.sampleSource->installAudio (audio, sampleFile.getFullPathName());
        track.setRange ({ 0, 31 });

        for (juce::uint8 s = 0; s < 32; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            track.setStep (s, step);
        }
    }

    processor.prepareToPlay (sampleRate, 512);

    const auto loopSeconds = 32 * processor.playhead.noteLength[(size_t) GxNoteLength::Sixteenth] / sampleRate;

    timeExports (state, manager, loopSeconds);
}

// The work runs on the render thread: only wall time says how long an export takes.
BENCHMARK (exportEightTracks)->Unit (benchmark::kMillisecond)->UseRealTime();
/** The realistic export: a 32-second loop (32 half-note steps at 120 BPM) of eight tracks, each with its own drum
    sound of the kit at 44.1 kHz on a 48 kHz device, every step playing eight hits (a sixteenth apart). Returns the
    loop's length in seconds. */
double setUpDrumKitLoop (GxProcessor& processor, int channels)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    auto& manager = processor.manager;
    const auto kit = gxMakeDrumKit (channels);

    manager.setSequenceLength (32);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        track.sampleSource->installAudio (kit[(size_t) t], "/kit/" + juce::String (t) + ".wav");
        track.setRange ({ 0, 31 });
        track.setQuantization (GxNoteLength::Half);

        for (juce::uint8 s = 0; s < 32; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            step.density = 5;
            step.pan = (juce::int8) ((t * 13 + s * 7) % 101 - 50);
            track.setStep (s, step);
        }
    }

    processor.prepareToPlay (sampleRate, 512);
    return 32 * processor.playhead.noteLength[(size_t) GxNoteLength::Half] / sampleRate;
}

/** The realistic export (setUpDrumKitLoop). Arguments: the kit's channel count, then the render threads (0: one per
    core, 1: serial). */
void exportDrumKitLoop (benchmark::State& state)
{
    GxProcessor processor;
    const auto loopSeconds = setUpDrumKitLoop (processor, (int) state.range (0));
    processor.manager.getOfflineProcessor().setRenderThreads ((int) state.range (1));

    timeExports (state, processor.manager, loopSeconds);
}

BENCHMARK (exportDrumKitLoop)->ArgsProduct ({ { 1, 2 }, { 1, 0 } })->Unit (benchmark::kMillisecond)->UseRealTime();

/** The samples of the realistic export (the file's header carries the date, so only its audio counts). */
std::uint64_t fingerprintDrumKitLoop (int channels, int threads)
{
    GxProcessor processor;
    setUpDrumKitLoop (processor, channels);
    processor.manager.getOfflineProcessor().setRenderThreads (threads);

    const auto target = juce::File::createTempFile (".wav");
    auto done = false;
    auto succeeded = false;
    processor.manager.exportToAudioFile (0, target,
                                         [&] (bool result)
                                         {
                                             succeeded = result;
                                             done = true;
                                         });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    GxFingerprint print;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));

    if (succeeded && reader != nullptr)
    {
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            print.add (audio.getReadPointer (c), audio.getNumSamples());
    }

    reader.reset();
    target.deleteFile();
    return print.hash;
}

const auto fingerprintsRegistered = []
{
    for (const auto channels : { 1, 2 })
        for (const auto threads : { 1, 0 })
            gxRegisterFingerprint ("exportDrumKitLoop/" + std::to_string (channels) + "/" + std::to_string (threads),
                                   [=] { return fingerprintDrumKitLoop (channels, threads); });

    return true;
}();
} // namespace
