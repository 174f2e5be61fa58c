#pragma once

#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "core/GxTrackMidiOutput.h"
#include "support/GxFakePlayHead.h"
#include "support/GxScopedWrapperType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/** One MIDI message a track sent, at its sample in the rendered output. */
struct GxSentMidi
{
    int track;
    juce::int64 sample;
    juce::MidiMessage message;
};

/** Stands in for the MIDI devices: every track has a device, and everything sent is written down. */
class GxRecordingMidiOutput final : public GxTrackMidiOutput
{
public:
    int getTrackChannel (int track) const override { return channels[(size_t) track]; }

    void sendTrackMidi (int track, const juce::MidiBuffer& events, double) override
    {
        for (const auto metadata : events)
            sent.push_back ({ track, blockStart + metadata.samplePosition, metadata.getMessage() });
    }

    void sendTrackMessageNow (int track, const juce::MidiMessage& message) override
    {
        sentNow.push_back ({ track, blockStart, message });
    }

    bool takeAllNotesOffRequest() override { return std::exchange (allNotesOffRequested, false); }

    /** Output sample index of the block being rendered. */
    juce::int64 blockStart = 0;
    std::array<int, 8> channels { 1, 2, 3, 4, 5, 6, 7, 8 };
    bool allNotesOffRequested = false;
    std::vector<GxSentMidi> sent;
    std::vector<GxSentMidi> sentNow;

    /** Output samples of the track's note-ons (or note-offs). */
    std::vector<juce::int64> samplesOf (int track, bool noteOns) const
    {
        std::vector<juce::int64> samples;
        for (const auto& e : sent)
            if (e.track == track && (noteOns ? e.message.isNoteOn (true) : e.message.isNoteOff (false)))
                samples.push_back (e.sample);
        return samples;
    }

    std::vector<GxSentMidi> noteOnsOf (int track) const
    {
        std::vector<GxSentMidi> result;
        for (const auto& e : sent)
            if (e.track == track && e.message.isNoteOn (true))
                result.push_back (e);
        return result;
    }
};

/** Drives a processor as a host does: prepareToPlay, then processBlock under the callback lock, block by block.
    Free-running (as the standalone program) or synced to a fake host play head. */
class GxProcessorRunner
{
public:
    explicit GxProcessorRunner (bool standalone)
        : wrapper (standalone ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_VST3),
          processor (std::make_unique<GxProcessor>())
    {
        processor->setPlayHead (&host);
        processor->setTrackMidiOutput (&midiOut);
    }

    ~GxProcessorRunner()
    {
        processor->setTrackMidiOutput (nullptr);
        processor->setPlayHead (nullptr);
    }

    void prepare (double rate, int blockSize)
    {
        sampleRate = rate;
        processor->prepareToPlay (rate, blockSize);
    }

    GxTrack& track (int index) { return processor->manager.getTrack (index); }
    GxPlayhead& playhead() { return processor->playhead; }

    /** Renders numSamples more samples in blocks of blockSize (the last may be shorter) and returns every output
        channel over them. beforeBlock, when set, runs before each block with the block's first output sample. */
    juce::AudioBuffer<float> render (int numSamples, int blockSize,
                                     const std::function<void (juce::int64)>& beforeBlock = {})
    {
        const auto channels = processor->getTotalNumOutputChannels();
        juce::AudioBuffer<float> output (channels, numSamples);
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples;)
        {
            const auto length = juce::jmin (blockSize, numSamples - done);
            block.setSize (channels, length, false, false, true);

            if (beforeBlock)
                beforeBlock (rendered);

            midiOut.blockStart = rendered;
            midi.clear();
            midi.swapWith (input);
            {
                const juce::ScopedLock sl (processor->getCallbackLock());
                processor->processBlock (block, midi);
            }

            if (keepHostMidi)
                for (const auto metadata : midi)
                    hostMidi.push_back ({ -1, rendered + metadata.samplePosition, metadata.getMessage() });

            for (int c = 0; c < channels; ++c)
                output.copyFrom (c, done, block, c, 0, length);

            done += length;
            rendered += length;
        }

        return output;
    }

    /** Sets a track's steps 0..count-1 active with the given density and flam. */
    void activateSteps (int trackIndex, int count, juce::uint8 density = 0, juce::uint8 flam = 0,
                        juce::uint8 volume = 100)
    {
        auto& t = track (trackIndex);
        for (int s = 0; s < count; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            step.density = density;
            step.flam = flam;
            step.volume = volume;
            t.setStep ((juce::uint8) s, step);
        }
    }

    GxScopedWrapperType wrapper;
    GxFakePlayHead host;
    GxRecordingMidiOutput midiOut;
    std::unique_ptr<GxProcessor> processor;
    double sampleRate = 48000.0;
    /** Output samples rendered so far. */
    juce::int64 rendered = 0;
    /** The host's MIDI input for the next block only (positions within the block); emptied by it. */
    juce::MidiBuffer input;
    /** Whether render writes down what each block hands back to the host, in hostMidi (track -1). */
    bool keepHostMidi = false;
    std::vector<GxSentMidi> hostMidi;
};

/** First sample of step number m: even steps begin on their pair's boundary, odd ones strictly after the swing
    point of the pair. */
inline juce::int64 gxExpectedStepOnset (juce::int64 m, double pair, double swing)
{
    const auto k = (long double) (m / 2);
    if (m % 2 == 0)
        return (juce::int64) std::ceil (k * (long double) pair);
    return (juce::int64) std::floor (k * (long double) pair + (long double) swing * (long double) pair) + 1;
}
