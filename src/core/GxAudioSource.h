#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class GxSampleBase;

/** The memory of one channel of a voice's low-pass. */
struct GxAudioSourceFilterState
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

/** A track's voice: a resampler over the track's sample slot that plays one hit at a time at the hit's pitch, gain
    and pan. It does not own the slot.

    It reads the slot with linear interpolation and a second-order low-pass (before the interpolation when it plays
    faster than the device, after it when slower), as the framework's resampler does, sample for sample. A mono file
    runs through it as one channel and is spread to both sides by the hit's gains only when written out.

    Audio thread (or render thread), under the track's lock; prepareToPlay and releaseResources run while no block
    does. Once prepared, rendering never allocates, whatever the ratio: requests are cut into pieces that fit the
    buffer sized in prepareToPlay. */
class GxAudioSource final : public juce::AudioSource
{
public:
    /** Channels a voice writes: a mono sample comes out on both, so a new file never needs a new voice. */
    static constexpr int numVoiceChannels = 2;

    /** Highest ratio of file samples to output samples a hit plays at; a higher one is held here. Far above any
        pitch a drum sample is played at, and it bounds the samples pulled from the slot per output sample. */
    static constexpr double maxRatio = 128.0;

    /** A voice over sample, hit gain 1 and hit pan 0. */
    explicit GxAudioSource (GxSampleBase* sample);
    ~GxAudioSource() override;

    /** Sizes the voice for blocks of up to samplesPerBlockExpected samples at any ratio, and prepares the slot.
        Allocates. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Releases the slot and frees the buffer. */
    void releaseResources() override;

    /** Renders the voice into info (writing, not adding), without gain or pan: a mono file on channel 0 only. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Renders the voice into info and applies the hit's gain and pan. A mono file comes out on both channels (with
        mono set, a one-channel buffer is first grown to two). Pan: channel 0 is scaled by 1 - hitPan when hitPan is
        above 0, channel 1 by 1 + hitPan when it is below 0; a buffer that has not two channels gets hitGain on
        channel 0 only. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info, bool mono);

    /** The voice's next numSamples samples with the hit's gain and pan, written to left and right (right may be
        null: left then gets hitGain alone). True when anything but silence may have been written; false when the
        hit has ended for good (the slot stays silent until the next hit and the filter has rung out), in which
        case both ranges hold zeros. */
    bool render (float* left, float* right, int numSamples);

    /** Forgets what was read ahead and the filter's memory, so the next request starts afresh at the slot's read
        position; takes the slot's channel count for the hit to come. Cheap: nothing is cleared. */
    void flushBuffers() noexcept;

    /** File samples per output sample, above 0. */
    void setResamplingRatio (double samplesInPerOutputSample) noexcept;
    double getResamplingRatio() const noexcept { return ratio; }

    /** Linear gain of the running hit. */
    float hitGain = 1.0f;
    /** Balance of the running hit, -1 (left) .. 1 (right). */
    float hitPan = 0.0f;

private:
    using FilterState = GxAudioSourceFilterState;

    // Renders one piece that fits the buffer into up to two outputs, scaled by the two gains.
    void renderPiece (float* out0, float* out1, int numSamples, float gain0, float gain1);
    // Makes sure `needed` read-ahead samples are in the buffer, pulling from the slot.
    void fillInput (int needed);
    void updateFilter();
    bool hasRungOut() const noexcept;

    GxSampleBase* sample;
    juce::AudioBuffer<float> input;
    // A stereo file's read-ahead once more, left and right side by side, so that a frame is read in one go.
    juce::HeapBlock<float> frames;
    // input's first `channels` channels, as the slot is asked to fill them.
    juce::AudioBuffer<float> inputView;
    int capacity = 0;
    int channels = 2;
    int readIndex = 0;
    int available = 0;
    double subSampleOffset = 0.0;
    double ratio = 1.0;
    double filterRatio = 0.0;
    std::array<double, 5> coefficients {};
    std::array<FilterState, 2> filters {};
    // The slot said it stays silent until the next hit.
    bool inputEnded = false;
    // ... and everything read ahead and the filter are silent too: the voice renders zeros without work.
    bool idle = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxAudioSource)
};
