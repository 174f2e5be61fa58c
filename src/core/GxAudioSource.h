#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class GxSampleBase;

/** A track's voice: a resampler over the track's sample slot that plays one hit at a time at the hit's pitch, gain
    and pan. It does not own the slot.

    Audio thread (or render thread), under the track's lock; prepareToPlay and releaseResources run while no block
    does. Once prepared, rendering never allocates, whatever the ratio: requests are cut into pieces that fit the
    buffer sized in prepareToPlay. */
class GxAudioSource final : public juce::ResamplingAudioSource
{
public:
    /** Every voice is stereo: a mono sample comes out on both channels, so a new file never needs a new voice. */
    static constexpr int numVoiceChannels = 2;

    /** Highest ratio of file samples to output samples a hit plays at; a higher one is held here. Far above any
        pitch a drum sample is played at, and it bounds the samples pulled from the slot per output sample. */
    static constexpr double maxRatio = 128.0;

    /** A voice over sample with the given channel count, hit gain 1 and hit pan 0. */
    explicit GxAudioSource (GxSampleBase* sample, int channels = numVoiceChannels);
    ~GxAudioSource() override;

    /** Sizes the resampler for blocks of up to samplesPerBlockExpected samples at any ratio, and prepares the slot.
        Allocates. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Renders the voice into info (writing, not adding), without gain or pan. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Renders the voice into info and applies the hit's gain and pan. With mono set, channel 1 gets a copy of
        channel 0 (a one-channel buffer is first grown to two). Pan: channel 0 is scaled by 1 - hitPan when hitPan
        is above 0, channel 1 by 1 + hitPan when it is below 0; a buffer that has not two channels gets hitGain on
        channel 0 only. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info, bool mono);

    /** Linear gain of the running hit. */
    float hitGain = 1.0f;
    /** Balance of the running hit, -1 (left) .. 1 (right). */
    float hitPan = 0.0f;

private:
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxAudioSource)
};
