#pragma once

#include "core/GxComponentsIDs.h"

#include <juce_core/juce_core.h>

#include <array>

/*  The header constants that every unit includes: the small enumerations the model stores in one byte, the model's
    fixed tables, the XML root tags and the 137 MIDI-learnable commands. The interface's own texts and colours live in
    GxToolTips, GxLook and GxColours, so the engine never pulls them in. Nothing here changes after start-up, so every constant may be read from any thread, the audio thread included.

    The enumerations are unscoped enums inside a namespace of their own: their enumerators are written qualified
    (GxSequencerMode::Pitch) and do not leak into the global namespace, yet they convert to integers implicitly, so
    they index the tables below directly (GxGlobal::diceRange[GxSequencerMode::Pan], GxGlobal::noteFactors[length]).
    A number read from storage becomes an enumerator by static_cast after it has been range-checked.

    The string constants are inline variables: every translation unit that includes this header initialises them
    before its own globals, so no static-initialisation-order problem arises. */

/** The MIDI edition switch; the library of the MIDI edition defines GX_MIDI_EDITION to 1. */
#if defined(GX_MIDI_EDITION) && GX_MIDI_EDITION
#define GX_IS_MIDI_EDITION 1
#else
#define GX_IS_MIDI_EDITION 0
#endif

namespace GxNoteLengthScope
{
/** A track's step length (its quantization), 0 to 11; indexes GxGlobal::noteFactors and
    GxGlobal::noteLengthStrings. Sixteenth is every track's default. */
enum GxNoteLength : juce::uint8
{
    Whole = 0,
    Half = 1,
    HalfTriplet = 2,
    Quarter = 3,
    QuarterTriplet = 4,
    Eighth = 5,
    EighthTriplet = 6,
    Sixteenth = 7,
    SixteenthTriplet = 8,
    ThirtySecond = 9,
    ThirtySecondTriplet = 10,
    SixtyFourth = 11
};
} // namespace GxNoteLengthScope
using GxNoteLengthScope::GxNoteLength;

namespace GxSequencerModeScope
{
/** The six step parameters, in this order everywhere (randomiser ranges, locks and fixed ranges, blobs, editor
    modes, captions); indexes GxGlobal::diceRange and GxLook::editorModeLabels. */
enum GxSequencerMode : juce::uint8
{
    Steps = 0,
    Density = 1,
    Pitch = 2,
    Flam = 3,
    Volume = 4,
    Pan = 5
};
} // namespace GxSequencerModeScope
using GxSequencerModeScope::GxSequencerMode;

namespace GxDiceModeScope
{
/** How the randomiser generates; any other stored value generates as Pure. */
enum GxDiceMode : juce::uint8
{
    Pure = 0,
    Remix = 1,
    Smart = 2
};
} // namespace GxDiceModeScope
using GxDiceModeScope::GxDiceMode;

namespace GxEditorPanelScope
{
/** Which extra panel covers the sequencer. */
enum GxEditorPanel : juce::uint8
{
    None = 0,
    Mixer = 1,
    SampleEditor = 2,
    ArrayOfSequences = 3
};
} // namespace GxEditorPanelScope
using GxEditorPanelScope::GxEditorPanel;

//==============================================================================
/** Model constants, tables, XML tags and the MIDI-learnable commands. */
namespace GxGlobal
{
/** True in the MIDI edition's build. */
inline constexpr bool isMidiEdition = GX_IS_MIDI_EDITION != 0;

/** Counts of the tables below (additions for the readers' loops; the tables are sized by them). */
inline constexpr int numTracks = 8;
inline constexpr int numNoteLengths = 12;
inline constexpr int numSequencerModes = 6;
inline constexpr int numDiceModes = 3;
inline constexpr int numMidiCommands = 137;
inline constexpr int numNoteNames = 23;
inline constexpr int numDensities = 6;

/** Prefix of every XML root tag; the host state's root tag and the offline renderer's thread name use it too. */
inline const juce::String applicationIdentifier { "Quellafonic.Trommix3" };

/** Root tag of the engine state in the host's state chunk. */
inline const juce::String stateXmlTag { applicationIdentifier + "_State" };
/** Root tag of the standalone program's settings file "state.gxx". */
inline const juce::String standaloneStateXmlTag { applicationIdentifier + "_StandaloneState" };
/** Root tag of a preset file. */
inline const juce::String presetXmlTag { applicationIdentifier + "_Preset" };
/** Root attribute of a preset whose step pitches only play its samples at their own pitch (the factory presets,
    value 1): the MIDI edition sends each track's own note, defaultPitch, in their place. */
inline const juce::String samplePitchesAttribute { "sample-pitches" };
/** Root tag of the preset library index "library.gxx". */
inline const juce::String presetLibraryXmlTag { applicationIdentifier + "_PresetLibrary" };
/** Root tag of the sample library index "slibrary.gxx". */
inline const juce::String sampleLibraryXmlTag { applicationIdentifier + "_SampleLibrary" };
/** Root tag of a pack's descriptor. */
inline const juce::String packXmlTag { applicationIdentifier + "_Pack" };
/** File extension of a preset pack, without the dot. */
inline const juce::String packFileExtension { "tmpack" };

/** The track indices 0 to 7 in iteration order. */
inline constexpr std::array<juce::uint8, numTracks> allTracks { 0, 1, 2, 3, 4, 5, 6, 7 };

/** Length of one step as a fraction of a whole note, by GxNoteLength. Read on the audio thread. */
inline constexpr std::array<double, numNoteLengths> noteFactors { 1.0,        1.0 / 2.0,  1.0 / 3.0,  1.0 / 4.0,
                                                                  1.0 / 6.0,  1.0 / 8.0,  1.0 / 12.0, 1.0 / 16.0,
                                                                  1.0 / 24.0, 1.0 / 32.0, 1.0 / 48.0, 1.0 / 64.0 };

/** Labels of the step lengths, parallel to noteFactors. */
inline const juce::StringArray noteLengthStrings { "1/1",  "1/2",  "1/2T",  "1/4",  "1/4T",  "1/8",
                                                   "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" };

/** Key names for note entry: positions 0 to 11 hold the sharp names of the pitch classes, position 12 + k the flat
    name of key k or the empty text where key k has none. There is no position 23. A name found at position i stands
    for the pitch class i % 12. */
inline const juce::StringArray noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                                           "",  "Db", "",  "Eb", "",  "",  "Gb", "",  "Ab", "",  "Bb" };

/** The pitch class (0 to 11) that a key name of noteNames stands for, matched exactly; -1 for an unknown or
    empty name. */
int pitchClassOfNoteName (const juce::String& name);

/** Hits per step for step density 0 to 5. Read on the audio thread. */
inline constexpr std::array<juce::uint8, numDensities> densityValues { 1, 2, 3, 4, 6, 8 };

/** Inclusive limits of a step parameter's value and of its randomiser range. */
struct ValueLimits
{
    int min;
    int max;

    constexpr bool contains (int value) const noexcept { return value >= min && value <= max; }
    constexpr int clip (int value) const noexcept { return value < min ? min : (value > max ? max : value); }
};

/** The limits of each step parameter, by GxSequencerMode. */
inline constexpr std::array<ValueLimits, numSequencerModes> diceRange { {
    { 0, 32 },   // Steps
    { 0, 5 },    // Density
    { 0, 127 },  // Pitch
    { 0, 120 },  // Flam
    { 0, 127 },  // Volume
    { -50, 50 }, // Pan
} };

/** Default randomiser ranges; start and end are both inclusive (juce::Range's own contains() is not). */
inline constexpr juce::Range<int> defaultDiceStepsRange { 3, 4 };
inline constexpr juce::Range<int> defaultDiceDensityRange { 2, 5 };
inline constexpr juce::Range<int> defaultDicePitchRange { 53, 67 };
inline constexpr juce::Range<int> defaultDiceFlamRange { 0, 120 };
inline constexpr juce::Range<int> defaultDiceVolumeRange { 90, 127 };
inline constexpr juce::Range<int> defaultDicePanRange { 0, 0 };

#if GX_IS_MIDI_EDITION
// Every track of the MIDI edition plays its own note by default.
/** Default fixed Pitch value of each track's randomiser, by track index. */
inline constexpr std::array<int, numTracks> defaultFixedRangePitch { 60, 61, 62, 63, 64, 65, 66, 67 };
/** Default step pitch of each track, used when steps are reset, by track index. */
inline constexpr std::array<juce::uint8, numTracks> defaultPitch { 60, 61, 62, 63, 64, 65, 66, 67 };
#else
/** Default fixed Pitch value of each track's randomiser, by track index. */
inline constexpr std::array<int, numTracks> defaultFixedRangePitch { 60, 60, 60, 60, 60, 60, 60, 60 };
/** Default step pitch of each track, used when steps are reset, by track index. */
inline constexpr std::array<juce::uint8, numTracks> defaultPitch { 60, 60, 60, 60, 60, 60, 60, 60 };
#endif

/** Whether a fresh randomiser, a reset one and a first-format one missing its switches have their six fixed ranges
    on: the MIDI edition plays one fixed note per track, so it starts from fixed values. */
inline constexpr bool defaultFixedRangeActive = isMidiEdition;

/** Default MIDI input note of tracks 0 to 7. */
inline constexpr std::array<juce::uint8, numTracks> defaultAssignedMidiInputNoteByTrack {
    60, 61, 62, 63, 64, 65, 66, 67
};
} // namespace GxGlobal

namespace GxGlobal
{
/** One MIDI-learnable command: its id (persisted and dispatched) and its text (the control's component ID). */
struct MidiCommand
{
    juce::uint8 id;
    juce::String name;
};

/** The 137 MIDI-learnable commands; midiCommands[i].id == i. */
inline const std::array<MidiCommand, numMidiCommands> midiCommands { {
    MidiCommand { 0, GxComponentsIDs::globalDice },
    MidiCommand { 1, GxComponentsIDs::stepsDice },
    MidiCommand { 2, GxComponentsIDs::densityDice },
    MidiCommand { 3, GxComponentsIDs::pitchDice },
    MidiCommand { 4, GxComponentsIDs::flamDice },
    MidiCommand { 5, GxComponentsIDs::volumeDice },
    MidiCommand { 6, GxComponentsIDs::panDice },
    MidiCommand { 7, GxComponentsIDs::stepsEditor },
    MidiCommand { 8, GxComponentsIDs::densityEditor },
    MidiCommand { 9, GxComponentsIDs::pitchEditor },
    MidiCommand { 10, GxComponentsIDs::flamEditor },
    MidiCommand { 11, GxComponentsIDs::volumeEditor },
    MidiCommand { 12, GxComponentsIDs::panEditor },
    MidiCommand { 13, GxComponentsIDs::infinityOnOff },
    MidiCommand { 14, GxComponentsIDs::infinityStep },
    MidiCommand { 15, GxComponentsIDs::shuffle },
    MidiCommand { 16, GxComponentsIDs::quantization },
    MidiCommand { 17, GxComponentsIDs::firstStep },
    MidiCommand { 18, GxComponentsIDs::lastStep },
    MidiCommand { 19, GxComponentsIDs::resetAll },
    MidiCommand { 20, GxComponentsIDs::diceRemix },
    MidiCommand { 21, GxComponentsIDs::disintegration },
    MidiCommand { 22, GxComponentsIDs::shiftLeft },
    MidiCommand { 23, GxComponentsIDs::shiftRight },
    MidiCommand { 24, GxComponentsIDs::sequenceLengthSwitch },
    MidiCommand { 25, GxComponentsIDs::allTracksSelector },
    MidiCommand { 26, GxComponentsIDs::mixer },
    MidiCommand { 27, GxComponentsIDs::arrayOfSequences },
    MidiCommand { 28, GxComponentsIDs::sampleEditor },
    MidiCommand { 29, GxComponentsIDs::randomSample },
    MidiCommand { 30, GxComponentsIDs::lockActive },
    MidiCommand { 31, GxComponentsIDs::resetLock },
    MidiCommand { 32, GxComponentsIDs::temporarilyRandom },
    MidiCommand { 33, GxComponentsIDs::track1Selector },
    MidiCommand { 34, GxComponentsIDs::track2Selector },
    MidiCommand { 35, GxComponentsIDs::track3Selector },
    MidiCommand { 36, GxComponentsIDs::track4Selector },
    MidiCommand { 37, GxComponentsIDs::track5Selector },
    MidiCommand { 38, GxComponentsIDs::track6Selector },
    MidiCommand { 39, GxComponentsIDs::track7Selector },
    MidiCommand { 40, GxComponentsIDs::track8Selector },
    MidiCommand { 41, GxComponentsIDs::track1Solo },
    MidiCommand { 42, GxComponentsIDs::track2Solo },
    MidiCommand { 43, GxComponentsIDs::track3Solo },
    MidiCommand { 44, GxComponentsIDs::track4Solo },
    MidiCommand { 45, GxComponentsIDs::track5Solo },
    MidiCommand { 46, GxComponentsIDs::track6Solo },
    MidiCommand { 47, GxComponentsIDs::track7Solo },
    MidiCommand { 48, GxComponentsIDs::track8Solo },
    MidiCommand { 49, GxComponentsIDs::track1Mute },
    MidiCommand { 50, GxComponentsIDs::track2Mute },
    MidiCommand { 51, GxComponentsIDs::track3Mute },
    MidiCommand { 52, GxComponentsIDs::track4Mute },
    MidiCommand { 53, GxComponentsIDs::track5Mute },
    MidiCommand { 54, GxComponentsIDs::track6Mute },
    MidiCommand { 55, GxComponentsIDs::track7Mute },
    MidiCommand { 56, GxComponentsIDs::track8Mute },
    MidiCommand { 57, GxComponentsIDs::lockTrack1 },
    MidiCommand { 58, GxComponentsIDs::lockTrack2 },
    MidiCommand { 59, GxComponentsIDs::lockTrack3 },
    MidiCommand { 60, GxComponentsIDs::lockTrack4 },
    MidiCommand { 61, GxComponentsIDs::lockTrack5 },
    MidiCommand { 62, GxComponentsIDs::lockTrack6 },
    MidiCommand { 63, GxComponentsIDs::lockTrack7 },
    MidiCommand { 64, GxComponentsIDs::lockTrack8 },
    MidiCommand { 65, GxComponentsIDs::eraseTrack1 },
    MidiCommand { 66, GxComponentsIDs::eraseTrack2 },
    MidiCommand { 67, GxComponentsIDs::eraseTrack3 },
    MidiCommand { 68, GxComponentsIDs::eraseTrack4 },
    MidiCommand { 69, GxComponentsIDs::eraseTrack5 },
    MidiCommand { 70, GxComponentsIDs::eraseTrack6 },
    MidiCommand { 71, GxComponentsIDs::eraseTrack7 },
    MidiCommand { 72, GxComponentsIDs::eraseTrack8 },
    MidiCommand { 73, GxComponentsIDs::loadPreset1 },
    MidiCommand { 74, GxComponentsIDs::loadPreset2 },
    MidiCommand { 75, GxComponentsIDs::loadPreset3 },
    MidiCommand { 76, GxComponentsIDs::loadPreset4 },
    MidiCommand { 77, GxComponentsIDs::loadPreset5 },
    MidiCommand { 78, GxComponentsIDs::loadPreset6 },
    MidiCommand { 79, GxComponentsIDs::loadPreset7 },
    MidiCommand { 80, GxComponentsIDs::loadPreset8 },
    MidiCommand { 81, GxComponentsIDs::loadPreset9 },
    MidiCommand { 82, GxComponentsIDs::loadPreset10 },
    MidiCommand { 83, GxComponentsIDs::loadPreset11 },
    MidiCommand { 84, GxComponentsIDs::loadPreset12 },
    MidiCommand { 85, GxComponentsIDs::loadPreset13 },
    MidiCommand { 86, GxComponentsIDs::loadPreset14 },
    MidiCommand { 87, GxComponentsIDs::loadPreset15 },
    MidiCommand { 88, GxComponentsIDs::loadPreset16 },
    MidiCommand { 89, GxComponentsIDs::autoFillRemix },
    MidiCommand { 90, GxComponentsIDs::clearArrayOfSequences },
    MidiCommand { 91, GxComponentsIDs::pad1 },
    MidiCommand { 92, GxComponentsIDs::pad2 },
    MidiCommand { 93, GxComponentsIDs::pad3 },
    MidiCommand { 94, GxComponentsIDs::pad4 },
    MidiCommand { 95, GxComponentsIDs::pad5 },
    MidiCommand { 96, GxComponentsIDs::pad6 },
    MidiCommand { 97, GxComponentsIDs::pad7 },
    MidiCommand { 98, GxComponentsIDs::pad8 },
    MidiCommand { 99, GxComponentsIDs::pad9 },
    MidiCommand { 100, GxComponentsIDs::pad10 },
    MidiCommand { 101, GxComponentsIDs::pad11 },
    MidiCommand { 102, GxComponentsIDs::pad12 },
    MidiCommand { 103, GxComponentsIDs::pad13 },
    MidiCommand { 104, GxComponentsIDs::pad14 },
    MidiCommand { 105, GxComponentsIDs::pad15 },
    MidiCommand { 106, GxComponentsIDs::pad16 },
    MidiCommand { 107, GxComponentsIDs::volumeTrack1 },
    MidiCommand { 108, GxComponentsIDs::volumeTrack2 },
    MidiCommand { 109, GxComponentsIDs::volumeTrack3 },
    MidiCommand { 110, GxComponentsIDs::volumeTrack4 },
    MidiCommand { 111, GxComponentsIDs::volumeTrack5 },
    MidiCommand { 112, GxComponentsIDs::volumeTrack6 },
    MidiCommand { 113, GxComponentsIDs::volumeTrack7 },
    MidiCommand { 114, GxComponentsIDs::volumeTrack8 },
    MidiCommand { 115, GxComponentsIDs::volumeMaster },
    MidiCommand { 116, GxComponentsIDs::resetMixer },
    MidiCommand { 117, GxComponentsIDs::playSamplePadTrack1 },
    MidiCommand { 118, GxComponentsIDs::playSamplePadTrack2 },
    MidiCommand { 119, GxComponentsIDs::playSamplePadTrack3 },
    MidiCommand { 120, GxComponentsIDs::playSamplePadTrack4 },
    MidiCommand { 121, GxComponentsIDs::playSamplePadTrack5 },
    MidiCommand { 122, GxComponentsIDs::playSamplePadTrack6 },
    MidiCommand { 123, GxComponentsIDs::playSamplePadTrack7 },
    MidiCommand { 124, GxComponentsIDs::playSamplePadTrack8 },
    MidiCommand { 125, GxComponentsIDs::startSample },
    MidiCommand { 126, GxComponentsIDs::endSample },
    MidiCommand { 127, GxComponentsIDs::dicePure },
    MidiCommand { 128, GxComponentsIDs::diceSmart },
    MidiCommand { 129, GxComponentsIDs::panTrack1 },
    MidiCommand { 130, GxComponentsIDs::panTrack2 },
    MidiCommand { 131, GxComponentsIDs::panTrack3 },
    MidiCommand { 132, GxComponentsIDs::panTrack4 },
    MidiCommand { 133, GxComponentsIDs::panTrack5 },
    MidiCommand { 134, GxComponentsIDs::panTrack6 },
    MidiCommand { 135, GxComponentsIDs::panTrack7 },
    MidiCommand { 136, GxComponentsIDs::panTrack8 },
} };

/** The id of the command whose text is exactly this one, or -1. */
int findMidiCommandId (const juce::String& text);
} // namespace GxGlobal
