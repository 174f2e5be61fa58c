#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The factory drum kit, synthesized: every sound is a small recipe of oscillators, noise, filters and envelopes,
    rendered at 48 kHz with fixed seeds, so the same code always gives the same samples. */
namespace GxKitSynth
{
inline constexpr double sampleRate = 48000.0;

/** Highest level a finished sound reaches between its samples as well as on them, in dBFS (dBTP). Below it, every
    sound of a folder is made equally loud. */
inline constexpr double truePeakCeiling = -1.1;

/** One sound of the kit: the folder it goes into under "Factory Samples", its file name without extension, and
    the recipe that renders it. */
struct Sound
{
    juce::String folder;
    juce::String name;
    std::function<std::vector<float>()> render;
};

/** Every sound of the kit in a fixed order, grouped by folder. */
const std::vector<Sound>& catalogue();

/** The folders of the kit under "Factory Samples", in the order the catalogue lists them. */
const juce::StringArray& folders();

/** Renders one sound and finishes it: DC removed, trimmed where it has died away, faded out, and as loud as the
    other sounds of its folder, or quieter where its true peak would pass truePeakCeiling. */
std::vector<float> renderFinished (const Sound& sound);

/** Writes samples as a mono 48 kHz 24-bit WAV file; the bytes depend on the samples only. False when the file
    cannot be written. */
[[nodiscard]] bool writeWav (const std::vector<float>& samples, const juce::File& file);
} // namespace GxKitSynth
