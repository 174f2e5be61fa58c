#pragma once

#include "core/GxTrackBase.h"
#include "engine/GxRenderSample.h"

#include <juce_audio_basics/juce_audio_basics.h>

class GxPlayhead;
class GxTrack;

/** The offline renderer's copy of a live track: its pattern, range, timing and mix values and its sample slot,
    taken at one moment, with step lengths of its own so that a later tempo change does not reach the render.

    It sequences with the live tracks' step clock and plays through the same voice, from the render position
    rather than the live one, and plays every active step of its range from the range start. It sends no MIDI and
    runs none of the live modes (loop-start actions, auditions, mute and solo); it applies its volume and pan as
    constant gains, and never the sample fades. Shorter loops repeat until the render ends. */
class GxRenderTrack final : public GxTrackBase
{
public:
    /** Copies steps 0 .. stepCount - 1 of track (the steps above keep their defaults), its range, step length,
        shuffle, volume, pan, flam velocity and transposition, and its sample slot without the fades. The step
        lengths are the playhead's for the copied step length, now. Message thread, under the processor's callback
        lock; takes the track's lock. */
    GxRenderTrack (GxPlayhead& playhead, const GxTrack& track, juce::uint8 stepCount);
    ~GxRenderTrack() override;

    /** Renders the copy's next info.numSamples samples into info's range of a two-channel buffer, whose first
        sample lies at the playhead's renderPosition + info.startSample. Every sample of the range is written, so what
        it held before does not matter. True when anything but silence may have been written; false leaves the range
        all zeros. Render thread; allocates nothing. */
    bool getNextAudioBlock (const juce::AudioSourceChannelInfo& info);

    /** The same, with the range's first sample at position + info.startSample: the renderer's worker threads pass
        the position of the block they render. */
    bool getNextAudioBlock (const juce::AudioSourceChannelInfo& info, juce::int64 position);

    /** The clock plays with the lengths taken at construction. */
    ClockLengths getClockLengths() const noexcept override;

    /** The copy of the track's sample slot; sampleSource points at it. */
    GxRenderSample sample;
    /** Samples per step and per pair of steps, at the tempo and sample rate of the copy's construction. */
    double stepLength = 0.0;
    double pairLength = 0.0;
    /** Samples in one pass of the range: floor (steps in the range * stepLength). */
    juce::int64 loopLength = 0;

private:
    void applyVolumeAndPan (const juce::AudioSourceChannelInfo& info);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRenderTrack)
};
