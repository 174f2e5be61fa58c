#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Host transport set per block; an empty position means the host sent nothing for that block. */
struct GxFakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** A playing (or stopped) host at the given sample, with a tempo unless bpm is negative. */
    void set (juce::int64 timeInSamples, double bpm, bool playing = true)
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (timeInSamples);
        if (bpm >= 0.0)
            info.setBpm (bpm);
        position = info;
    }
};
