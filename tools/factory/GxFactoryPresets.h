#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The factory presets as data: per preset its tempo, tags, length and eight tracks, each with a kit sound, a
    pattern and the randomiser settings that keep the style when the dice is rolled. */
namespace GxFactoryPresets
{
/** How a track's randomiser may vary it. */
enum class Role
{
    anchor,   // the pattern stays (a four-to-the-floor kick); only the dynamics move
    backbeat, // the pattern stays; dynamics and the odd flam move
    hats,     // free within a busy range, with rolls
    groove,   // free within a sparse range, panned around
    fill      // a few hits, rolls allowed
};

struct Track
{
    /** The kit sound, as "Folder/Name" below "Factory Samples", without extension. */
    const char* sound;
    /** One character per step: 'X' accent, 'x' normal, 'o' ghost, 'r' roll of two, '.' off. */
    const char* pattern;
    Role role;
    /** The track's balance in the preset, 0..2: the generator halves it, so a mix of one-shots keeps its headroom. */
    float volume = 0.9f;
    int pan = 0;
};

struct Preset
{
    const char* name;
    double tempo;
    std::vector<const char*> tags; // up to three names of the library's tag list
    int length;                    // 16 or 32
    double shuffle;                // 0..100
    std::vector<Track> tracks;     // eight
};

/** Every factory preset, "Zero State" first. */
const std::vector<Preset>& all();
} // namespace GxFactoryPresets
