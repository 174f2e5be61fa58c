#pragma once

#include <juce_core/juce_core.h>

/** Display texts and lists. The tag list is part of the preset format, so the library reads it too. */
namespace GxLook
{
/** Captions of the six step parameters, by GxSequencerMode. */
inline const juce::StringArray editorModeLabels { "STEPS", "DENSITY", "PITCH", "FLAM", "VOLUME", "PAN" };

/** Number of preset tags. */
inline constexpr int numPresetTags = 69;

/** The genre tags; presets store positions in this list, so its order is part of the preset format. Position 0,
    "-", means no tag. */
inline const juce::StringArray presetTags {
    "-",        "Afro",       "Ambient",     "Americana",    "Balkan music", "Bass",      "Bit Music",   "Bluegrass",
    "Blues",    "Bossa Nova", "Breakbeat",   "Breaks",       "Broken Beat",  "Caribbean", "Chill Out",   "Classical",
    "Country",  "Dance",      "Dubstep",     "Disco",        "Downtempo",    "Drone",     "Drum & Bass", "Dub",
    "EDM",      "Electro",    "Electronica", "Experimental", "Flamenco",     "Folk",      "Funk",        "Future",
    "Garage",   "Glitch",     "Gospel",      "Grime",        "Hardcore",     "Hip Hop",   "House",       "IDM",
    "Indie",    "Industrial", "Jazz",        "Jungle",       "Latin",        "Lo-Fi",     "Metal",       "Minimal",
    "Neuro",    "New Age",    "Pop",         "Progressive",  "Psytrance",    "Punk",      "R&B",         "Reggae",
    "Rock",     "Ska",        "Soul",        "Soundtrack",   "Techno",       "Trance",    "Trap",        "Tribal",
    "Trip Hop", "Tropical",   "Urban",       "World",        "Other"
};

/** The text of a pan value: "L" or "R" with the magnitude, "C" for the centre ("L50", "R7", "C"). */
inline juce::String getStringForPan (signed char pan)
{
    // Widened first, so that -128 has a magnitude to print.
    const int value = pan;

    if (value < 0)
        return "L" + juce::String (-value);

    if (value > 0)
        return "R" + juce::String (value);

    return "C";
}
} // namespace GxLook
