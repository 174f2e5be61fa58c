#pragma once

#include "core/GxSampleBase.h"

#include <juce_core/juce_core.h>

#include <array>

/** A one-second stereo noise file at the given rate, in a fresh temporary file; an empty File when it can't be
    written. The caller deletes it. */
juce::File gxWriteNoiseSampleFile (double sampleRate);

/** Rate of the synthesised drum kit: the common rate of sample libraries, played on 48 kHz devices. */
constexpr double gxDrumKitRate = 44100.0;

/** Eight drum-like sounds synthesised at gxDrumKitRate (kick, snare, closed and open hat, clap, low and high tom,
    rim), each between 60 and 500 ms long with a sharp attack and a decay, as a drum kit's samples are. Stereo kits
    differ a little between the sides, so nothing can take them for mono. Deterministic. */
std::array<GxSampleBase::AudioPtr, 8> gxMakeDrumKit (int channels);
