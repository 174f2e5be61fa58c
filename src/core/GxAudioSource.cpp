#include "core/GxAudioSource.h"

#include "core/GxSampleBase.h"

#include <cmath>

namespace
{
// The resampler grows its buffer (allocating) when a request needs more than it holds: round (n * ratio) + 3
// input samples plus a margin of 8. Requests are cut so that they never do.
constexpr int resamplerMargin = 12;

// Voices are sized for at least this many output samples at twice the file rate, so that even a hit at maxRatio
// renders in pieces of several samples.
constexpr int minPreparedBlock = 512;
constexpr double preparedRatio = 2.0;
} // namespace

GxAudioSource::GxAudioSource (GxSampleBase* sample, int channels)
    : juce::ResamplingAudioSource (sample, false, channels)
{}

GxAudioSource::~GxAudioSource() = default;

void GxAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // The base class sizes its buffer for the ratio in force, so it is prepared at a raised ratio and each hit sets
    // the real one.
    const auto block = juce::jmax (samplesPerBlockExpected, minPreparedBlock);
    setResamplingRatio (preparedRatio);
    juce::ResamplingAudioSource::prepareToPlay (block, sampleRate);
    capacity = juce::roundToInt (block * preparedRatio) + 32;
    setResamplingRatio (1.0);
}

void GxAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto currentRatio = juce::jlimit (1.0e-9, maxRatio, getResamplingRatio());
    const auto piece =
        capacity > 0 ? juce::jmax (1, (int) std::floor ((capacity - resamplerMargin) / currentRatio)) : info.numSamples;

    for (int done = 0; done < info.numSamples;)
    {
        const auto count = juce::jmin (piece, info.numSamples - done);
        juce::ResamplingAudioSource::getNextAudioBlock (
            juce::AudioSourceChannelInfo (info.buffer, info.startSample + done, count));
        done += count;
    }
}

void GxAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info, bool mono)
{
    auto& out = *info.buffer;
    const auto start = info.startSample;
    const auto n = info.numSamples;

    getNextAudioBlock (info);

    if (n <= 0 || out.hasBeenCleared())
        return;

    if (mono)
    {
        if (out.getNumChannels() == 1)
            out.setSize (2, out.getNumSamples(), true, true, true);

        out.copyFrom (1, start, out, 0, start, n);
    }

    const auto scale = [&out, start, n] (int channel, float gain)
    {
        if (gain == 0.0f)
            out.clear (channel, start, n);
        else if (gain != 1.0f)
            out.applyGain (channel, start, n, gain);
    };

    if (out.getNumChannels() == 2)
    {
        scale (0, hitGain * (hitPan > 0.0f ? 1.0f - hitPan : 1.0f));
        scale (1, hitGain * (hitPan < 0.0f ? 1.0f + hitPan : 1.0f));
    }
    else if (out.getNumChannels() > 0)
    {
        scale (0, hitGain);
    }
}
