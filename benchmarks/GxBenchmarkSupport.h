#pragma once

#include "core/GxSampleBase.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

/** A one-second stereo noise file at the given rate, in a fresh temporary file; an empty File when it can't be
    written. The caller deletes it. */
juce::File gxWriteNoiseSampleFile (double sampleRate);

/** Rate of the synthesised drum kit: the common rate of sample libraries, played on 48 kHz devices. */
constexpr double gxDrumKitRate = 44100.0;

/** Eight drum-like sounds synthesised at gxDrumKitRate (kick, snare, closed and open hat, clap, low and high tom,
    rim), each between 60 and 500 ms long with a sharp attack and a decay, as a drum kit's samples are. Stereo kits
    differ a little between the sides, so nothing can take them for mono. Deterministic. */
std::array<GxSampleBase::AudioPtr, 8> gxMakeDrumKit (int channels);

/** A fingerprint of what a benchmarked case renders: 64-bit FNV-1a over its output, so that a change meant to make
    it faster can be shown to leave every bit of the output as it was. Run a benchmark program with "--fingerprint"
    to print each registered case's name and fingerprint instead of timing anything. */
struct GxFingerprint
{
    std::uint64_t hash = 14695981039346656037ull;

    void addBytes (const void* data, size_t numBytes) noexcept;
    void add (const float* samples, int numSamples) noexcept
    {
        addBytes (samples, sizeof (float) * (size_t) numSamples);
    }
};

/** Registers a case for "--fingerprint"; call it from a static initialiser. Returns true. */
bool gxRegisterFingerprint (std::string name, std::function<std::uint64_t()> render);
