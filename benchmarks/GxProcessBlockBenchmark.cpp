#include "GxBenchmarkSupport.h"

#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "engine/GxProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** The busy block's engine (GxBusyTracks), each track with a loaded one-second sample, free-running, prepared and
    not yet started; null, with the benchmark told, when the sample cannot be made. */
std::unique_ptr<GxProcessor> makeBusyProcessor (benchmark::State& state)
{
    using namespace GxBusyTracks;

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    auto processor = std::make_unique<GxProcessor>();

    const auto file = gxWriteNoiseSampleFile (sampleRate);
    auto audio = GxSampleBase::decodeFile (processor->manager.formatManager, file);
    file.deleteFile();

    if (audio == nullptr)
    {
        state.SkipWithError ("the sample could not be written or read");
        return nullptr;
    }

    for (int t = 0; t < GxGlobal::numTracks; ++t)
        processor->manager.getTrack (t).sampleSource->installAudio (audio, file.getFullPathName());

    writePattern (processor->manager);

    processor->prepareToPlay (sampleRate, blockSize);
    processor->playhead.setTempo (tempo);
    return processor;
}

/** The busy block, playing. */
void processBlockEightDenseTracks (benchmark::State& state)
{
    using namespace GxBusyTracks;

    const auto processor = makeBusyProcessor (state);
    if (processor == nullptr)
        return;

    processor->playhead.setPlaying (true);

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    const auto render = [&]
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        midi.clear();
        processor->processBlock (buffer, midi);
    };

    // One loop to settle: every voice has sounded and every buffer has reached its size.
    settle (render, midi);
    timeBlocks (state, render, buffer);
}

/** The same engine stopped after a loop, once the stop has faded and every voice has rung out: what an idle
    instance costs at each block. */
void processBlockStoppedAtRest (benchmark::State& state)
{
    using namespace GxBusyTracks;

    const auto processor = makeBusyProcessor (state);
    if (processor == nullptr)
        return;

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    const auto render = [&]
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        midi.clear();
        processor->processBlock (buffer, midi);
    };

    processor->playhead.setPlaying (true);
    settle (render, midi);
    processor->playhead.setPlaying (false);

    for (int i = 0; i < 4; ++i)
        render();

    timeBlocks (state, render, buffer);
}

BENCHMARK (processBlockStoppedAtRest)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockEightDenseTracks)->Unit (benchmark::kMicrosecond);

constexpr double deviceRate = 48000.0;

/** Eight tracks, each with its own drum sound of the kit at 44.1 kHz on a 48 kHz device, every step of 16 playing at
    density 5 (eight hits a step), 1/16 at 120 BPM, free-running, prepared for blocks of the given size and played
    for a second so that every voice has sounded. varied: the steps also move the pitch (both ways), the volume, the
    flam and the track's tune, volume and pan, and the last sound is taken for one at the device's rate, so that every
    path of the voices and the mix runs. */
struct DrumKitRig
{
    GxProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    DrumKitRig (int channels, int block, bool varied)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        auto kit = gxMakeDrumKit (channels);

        if (varied)
        {
            // One sound at the device's rate, whose steps at the sample's own pitch play it unresampled.
            auto atDeviceRate = std::make_shared<GxSampleBase::Audio> (*kit.back());
            atDeviceRate->sampleRate = deviceRate;
            kit.back() = std::move (atDeviceRate);
        }

        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            auto& track = processor.manager.getTrack (t);
            track.sampleSource->installAudio (kit[(size_t) t], "/kit/" + juce::String (t) + ".wav");

            for (juce::uint8 s = 0; s < 16; ++s)
            {
                GxTrackBase::Step step;
                step.active = true;
                step.density = 5;
                step.pan = (juce::int8) ((t * 13 + s * 7) % 101 - 50);

                if (varied)
                {
                    step.density = (juce::uint8) ((t + s) % 6);
                    step.pitch = (juce::uint8) (48 + (t * 5 + s * 3) % 25);
                    step.volume = (juce::uint8) (40 + (t * 11 + s * 17) % 88);
                    step.flam = (juce::uint8) (s % 5 == 0 ? 20 + t * 10 : 0);
                }

                track.setStep (s, step);
            }

            if (varied)
            {
                track.setTune (t % 3 - 1);
                track.setVolume (0.3f + 0.1f * (float) t);
                track.setPan ((juce::int8) (t * 12 - 42));
            }
        }

        processor.prepareToPlay (deviceRate, block);
        processor.playhead.setTempo (120.0);
        processor.playhead.setPlaying (true);

        buffer.setSize (processor.getTotalNumOutputChannels(), block);

        for (int i = 0; i < (int) deviceRate / block; ++i)
            render();
    }

    void render()
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        midi.clear();
        processor.processBlock (buffer, midi);
    }

    /** Four seconds of blocks (two loops): every channel of every block, and the meters after it. */
    std::uint64_t fingerprint()
    {
        GxFingerprint print;

        for (int b = 0; b < 4 * (int) deviceRate / buffer.getNumSamples(); ++b)
        {
            render();

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                print.add (buffer.getReadPointer (c), buffer.getNumSamples());

            for (int t = 0; t < GxGlobal::numTracks; ++t)
            {
                const auto& track = processor.manager.getTrack (t);
                const float peaks[] = { track.peakLeft.load(), track.peakRight.load() };
                print.add (peaks, 2);
            }

            const float master[] = { processor.masterPeakLeft.load(), processor.masterPeakRight.load() };
            print.add (master, 2);
        }

        return print.hash;
    }
};

/** The realistic case (DrumKitRig, plain). Arguments: the kit's channel count, the block size. */
void processBlockDrumKit (benchmark::State& state)
{
    DrumKitRig rig ((int) state.range (0), (int) state.range (1), false);

    for (auto _ : state)
    {
        rig.render();
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    gxSetRateCounters (state, (double) state.range (1) / deviceRate);
}

const auto fingerprintsRegistered = []
{
    for (const auto varied : { false, true })
        for (const auto channels : { 1, 2 })
            for (const auto block : { 64, 512, 4096 })
            {
                gxRegisterFingerprint ("drumKit" + std::string (varied ? "Varied/" : "/") + std::to_string (channels)
                                           + "/" + std::to_string (block),
                                       [=] { return DrumKitRig (channels, block, varied).fingerprint(); });
            }

    return true;
}();

/** The bound: what the realistic case must at least do, written as one tight loop. Eight voices, always sounding,
    each read with linear interpolation at 44.1 kHz for 48 kHz, through the same second-order low-pass (in double),
    scaled by a left and a right gain and written to its own bus and added to the main one: 18 channels. Same
    arguments as processBlockDrumKit. */
void processBlockBound (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const auto block = (int) state.range (1);
    const auto kit = gxMakeDrumKit (channels);
    const auto ratio = gxDrumKitRate / deviceRate;

    // The low-pass of an up-sampling resampler: a Butterworth at half the lower rate.
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * 0.5 * ratio);
    const auto c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + n * n);
    const double b0 = c1, b1 = 2.0 * c1, b2 = c1;
    const double a1 = c1 * 2.0 * (1.0 - n * n), a2 = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + n * n);

    struct Filter
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    struct Voice
    {
        const GxSampleBase::Audio* audio = nullptr;
        double position = 0.0;
        std::array<Filter, 2> filters {};
        float left = 0.7f, right = 0.9f;
    };

    std::array<Voice, 8> voices;
    for (size_t v = 0; v < voices.size(); ++v)
        voices[v].audio = kit[v].get();

    juce::AudioBuffer<float> out (18, block);
    std::vector<float> scratch ((size_t) (2 * block));

    for (auto _ : state)
    {
        out.clear (0, 0, block);
        out.clear (1, 0, block);
        auto* mainLeft = out.getWritePointer (0);
        auto* mainRight = out.getWritePointer (1);

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = voices[v];
            const auto& source = voice.audio->buffer;
            const auto last = (double) (source.getNumSamples() - 1);
            auto* busLeft = out.getWritePointer (2 + 2 * (int) v);
            auto* busRight = out.getWritePointer (3 + 2 * (int) v);

            // Both channels in one pass: their filters run side by side, as a tight loop would have them.
            const auto* in0 = source.getReadPointer (0);
            const auto* in1 = source.getReadPointer (channels - 1);
            auto& f0 = voice.filters[0];
            auto& f1 = voice.filters[1];
            auto* y0 = scratch.data();
            auto* y1 = scratch.data() + block;
            auto position = voice.position;

            const auto filter = [&] (double x, Filter& f)
            {
                // The voice's arithmetic, term for term, down to its floor below which the filter rings out in
                // zeros.
                auto filtered = b0 * x + b1 * f.x1 + b2 * f.x2 - a2 * f.y2 - a1 * f.y1;
                if (! (filtered < -1.0e-8 || filtered > 1.0e-8))
                    filtered = 0.0;
                f.x2 = f.x1;
                f.x1 = x;
                f.y2 = f.y1;
                f.y1 = filtered;
                return (float) filtered;
            };

            for (int i = 0; i < block; ++i)
            {
                const auto index = (int) position;
                const auto alpha = (float) (position - index);
                y0[i] = filter (in0[index] + alpha * (in0[index + 1] - in0[index]), f0);

                if (channels > 1)
                    y1[i] = filter (in1[index] + alpha * (in1[index + 1] - in1[index]), f1);

                position += ratio;
                if (position >= last)
                    position = 0.0; // the next hit
            }

            voice.position = position;

            const auto* yl = scratch.data();
            const auto* yr = channels > 1 ? scratch.data() + block : scratch.data();

            for (int i = 0; i < block; ++i)
            {
                const auto l = yl[i] * voice.left;
                const auto r = yr[i] * voice.right;
                busLeft[i] = l;
                busRight[i] = r;
                mainLeft[i] += l;
                mainRight[i] += r;
            }
        }

        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    gxSetRateCounters (state, block / deviceRate);
}

BENCHMARK (processBlockDrumKit)->ArgsProduct ({ { 1, 2 }, { 64, 512, 4096 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockBound)->ArgsProduct ({ { 1, 2 }, { 64, 512, 4096 } })->Unit (benchmark::kMicrosecond);
} // namespace
