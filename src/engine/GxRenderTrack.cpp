#include "engine/GxRenderTrack.h"

#include "core/GxTrack.h"
#include "engine/GxPlayhead.h"

#include <algorithm>
#include <cmath>

GxRenderTrack::GxRenderTrack (GxPlayhead& playheadToUse, const GxTrack& track, juce::uint8 stepCount)
    : GxTrackBase (playheadToUse), sample (track.formatManager)
{
    sampleSource = &sample;

    {
        // Host threads may edit the track too, not only the message thread.
        const juce::ScopedLock sl (track.criticalSection);

        if (track.sampleSource != nullptr)
            sample.copyForRendering (*track.sampleSource);

        std::copy_n (track.steps.begin(), std::min ((int) stepCount, numSteps), steps.begin());
        range = track.range;
        quantization = track.quantization;
        activeQuantization = quantization;
        shuffle = track.shuffle;
        swing = 0.5 + shuffle / 400.0;
        volume = track.volume;
        pan = track.pan;
        flamHalfVelocity = track.flamHalfVelocity;
        tune = track.tune;
    }

    const auto index = (size_t) quantization;
    stepLength = playhead.noteLength[index];
    pairLength = playhead.pairLength[index];
    loopLength = (juce::int64) std::floor (range.getLength() * stepLength);
}

GxRenderTrack::~GxRenderTrack()
{
    // The voice points at the copy's slot, which goes before the base class does.
    releaseResources();
}

GxTrackBase::ClockLengths GxRenderTrack::getClockLengths() const noexcept
{
    return { pairLength, stepLength };
}

bool GxRenderTrack::getNextAudioBlock (const juce::AudioSourceChannelInfo& info, juce::int64 position)
{
    if (info.numSamples <= 0)
        return false;

    // Once started, the voice writes every sample of the block, silence included; before that, nothing else does.
    const auto withVoice = started && sample.loaded.load();
    if (! withVoice)
        info.clearActiveBufferRegion();

    beginBlock (info, withVoice);
    continueDeclick (info);
    runStepClock (position + info.startSample, info);

    if (! endBlock())
        return false;

    applyVolumeAndPan (info);
    return true;
}

bool GxRenderTrack::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    return getNextAudioBlock (info, playhead.renderPosition.load());
}

void GxRenderTrack::applyVolumeAndPan (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;

    // The gains never change during a render, so there is nothing to ramp.
    const auto q = (float) pan / 50.0f;
    const float gains[] = { volume * (q > 0.0f ? 1.0f - q : 1.0f), volume * (q < 0.0f ? 1.0f + q : 1.0f) };

    for (int channel = 0; channel < 2; ++channel)
        buffer.applyGain (channel, info.startSample, info.numSamples, gains[channel]);
}
