/*
 * Pins the constant tables behind the program: MIDI commands, note names and lengths, dice ranges,
 * defaults, XML tags, preset tags and colours. Most of them are read by position, through an id,
 * an enum value or a track number, so the checks pair a position with what must lie there. Several
 * tests assert a table's size before they index it, since a failed ASSERT leaves the test before a
 * read past the end. The tests only read constants and can run in any order.
 */
#include "core/GxGlobal.h"
#include "core/GxColours.h"
#include "core/GxLook.h"
#include "core/GxToolTips.h"

#include <gtest/gtest.h>

#include <set>

TEST (GxGlobalTest, MidiCommandIdsArePositionsAndTextsAreDistinct)
{
    // Ids run from 0 to 136. A command added at the end changes only this count, while one put in
    // between also moves the ids after it and breaks rows of the next test.
    ASSERT_EQ (GxGlobal::midiCommands.size(), 137u);

    std::set<juce::String> texts;
    for (size_t i = 0; i < GxGlobal::midiCommands.size(); ++i)
    {
        const auto& command = GxGlobal::midiCommands[i];
        SCOPED_TRACE (testing::Message() << "command " << i);
        EXPECT_EQ ((size_t) command.id, i);
        EXPECT_TRUE (command.name.isNotEmpty());
        // The insert reports false for a text already in the set. Two commands with one text could
        // not both be found again, as the lookup below gives a single position for a text.
        EXPECT_TRUE (texts.insert (command.name).second) << command.name << " appears twice";
        EXPECT_EQ (GxGlobal::findMidiCommandId (command.name), (int) i);
    }

    EXPECT_EQ (GxGlobal::findMidiCommandId ("Volume Track 1"), -1) << "no blank before the digit";
    EXPECT_EQ (GxGlobal::findMidiCommandId ("global dice"), -1) << "texts match with their case";
    // An empty text is answered like an unknown one; the loop has shown that no command has an
    // empty name.
    EXPECT_EQ (GxGlobal::findMidiCommandId ({}), -1);
}

TEST (GxGlobalTest, MidiCommandsCarryTheirComponentIds)
{
    struct Case
    {
        int id;
        const juce::String& constant;
        // Case and blanks vary between the texts, as in "temporarily Random", "t0" and "Volume
        // Track1". The lookup matches them exactly, so tidying one changes the text its command is
        // found by.
        const char* text;
    };
    // Many rows are the first and last of a numbered run, which fixes its length: presets 73 to 88
    // and pads 91 to 106 are 16 ids each, track pans 129 to 136 are 8. A command slipped into a
    // run moves its last row.
    const Case cases[] = {
        { 0, GxComponentsIDs::globalDice, "Global Dice" },
        { 6, GxComponentsIDs::panDice, "Pan Dice" },
        { 7, GxComponentsIDs::stepsEditor, "Steps Editor" },
        { 13, GxComponentsIDs::infinityOnOff, "Infinity On / Off" },
        { 20, GxComponentsIDs::diceRemix, "Dice Remix Mode" },
        { 25, GxComponentsIDs::allTracksSelector, "t0" },
        { 32, GxComponentsIDs::temporarilyRandom, "temporarily Random" },
        { 33, GxComponentsIDs::track1Selector, "t1" },
        { 40, GxComponentsIDs::track8Selector, "t8" },
        { 41, GxComponentsIDs::track1Solo, "track 1 Solo" },
        { 56, GxComponentsIDs::track8Mute, "track 8 Mute" },
        { 57, GxComponentsIDs::lockTrack1, "Lock Track 1" },
        { 72, GxComponentsIDs::eraseTrack8, "Erase Track 8" },
        { 73, GxComponentsIDs::loadPreset1, "fp1" },
        { 88, GxComponentsIDs::loadPreset16, "fp16" },
        { 89, GxComponentsIDs::autoFillRemix, "Auto Fill Remix" },
        { 91, GxComponentsIDs::pad1, "Pad 1" },
        { 106, GxComponentsIDs::pad16, "Pad 16" },
        { 107, GxComponentsIDs::volumeTrack1, "Volume Track1" },
        { 115, GxComponentsIDs::volumeMaster, "Volume Master" },
        { 116, GxComponentsIDs::resetMixer, "Reset Mixer" },
        { 117, GxComponentsIDs::playSamplePadTrack1, "Pad 1 Preview Sample" },
        { 124, GxComponentsIDs::playSamplePadTrack8, "Pad 8 Preview Sample" },
        { 126, GxComponentsIDs::endSample, "End Sample" },
        { 127, GxComponentsIDs::dicePure, "Dice Pure Mode" },
        { 128, GxComponentsIDs::diceSmart, "Dice Smart Mode" },
        { 129, GxComponentsIDs::panTrack1, "Pan Track1" },
        { 136, GxComponentsIDs::panTrack8, "Pan Track8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "command " << c.id);
        // The constant is compared with the spelled-out text and the command with the constant. A
        // constant that is reworded therefore fails here even when the command table follows it.
        EXPECT_EQ (c.constant, juce::String (c.text));
        // The id serves as the position, which the test before this one checks for every command.
        EXPECT_EQ (GxGlobal::midiCommands[(size_t) c.id].name, c.constant);
    }
}

TEST (GxGlobalTest, NoteNamesStandForPitchClasses)
{
    // Twelve names fill positions 0 to 11, and the flats follow from 12 on at 12 plus their pitch
    // class: Db lies at 13 and stands for 13 - 12 = 1. The list ends at position 22, pitch class
    // 10, so there is no place for a flat of pitch class 11.
    ASSERT_EQ (GxGlobal::noteNames.size(), 23);

    EXPECT_EQ (GxGlobal::noteNames.indexOf ("Db"), 13);
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ("Db"), 1);
    EXPECT_EQ (GxGlobal::noteNames.indexOf ("C"), 0);
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ("C"), 0);
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ("Bb"), 10);
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ("B"), 11);
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ("Cb"), -1) << "there is no flat name for B";
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ("db"), -1);

    // The empty entries belong to no flat, and an empty text names no key.
    for (const int position : { 12, 14, 16, 17, 19, 21 })
        EXPECT_TRUE (GxGlobal::noteNames[position].isEmpty()) << position;
    // The list itself holds empty entries, the first at position 12. A plain search for an empty
    // text would stop there and give pitch class 0, the same answer as for C, so it must be turned
    // away.
    EXPECT_EQ (GxGlobal::pitchClassOfNoteName ({}), -1);

    for (int position = 0; position < 12; ++position)
        EXPECT_EQ (GxGlobal::pitchClassOfNoteName (GxGlobal::noteNames[position]), position);
}

TEST (GxGlobalTest, NoteLengthsPairLabelsWithFactors)
{
    // One enum value indexes both the labels and the factors, so the two lists must have the same
    // length and order.
    ASSERT_EQ (GxGlobal::noteLengthStrings.size(), GxGlobal::numNoteLengths);
    ASSERT_EQ (GxGlobal::noteFactors.size(), (size_t) GxGlobal::numNoteLengths);

    struct Case
    {
        GxNoteLength length;
        const char* label;
        double factor;
    };
    // Factors are fractions of a whole note, and a triplet lasts two thirds of its plain length:
    // 1/2 x 2/3 = 1/3 for "1/2T", and 1/32 x 2/3 = 1/48 for "1/32T".
    const Case cases[] = {
        { GxNoteLength::Whole, "1/1", 1.0 },
        { GxNoteLength::HalfTriplet, "1/2T", 1.0 / 3.0 },
        { GxNoteLength::Sixteenth, "1/16", 1.0 / 16.0 },
        { GxNoteLength::ThirtySecondTriplet, "1/32T", 1.0 / 48.0 },
        { GxNoteLength::SixtyFourth, "1/64", 1.0 / 64.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (GxGlobal::noteLengthStrings[c.length], juce::String (c.label));
        EXPECT_DOUBLE_EQ (GxGlobal::noteFactors[c.length], c.factor);
    }

    // These numbers depend on the order by falling length checked below; a new length put in
    // before the sixteenth would move it away from 7.
    EXPECT_EQ ((int) GxNoteLength::Sixteenth, 7);
    EXPECT_EQ ((int) GxNoteLength::HalfTriplet, 2);
    EXPECT_EQ (sizeof (GxNoteLength), 1u);

    // Starts at 1 because each factor is compared with the one before it. The comparison is
    // strict, so two equal lengths fail as well.
    for (size_t i = 1; i < GxGlobal::noteFactors.size(); ++i)
        EXPECT_LT (GxGlobal::noteFactors[i], GxGlobal::noteFactors[i - 1]) << "shorter by position";
}

TEST (GxGlobalTest, DensitiesSkipFiveAndSevenHits)
{
    const std::array<juce::uint8, 6> expected { 1, 2, 3, 4, 6, 8 };
    EXPECT_EQ (GxGlobal::densityValues, expected);
    EXPECT_EQ (GxGlobal::densityValues[4], 6);
    EXPECT_EQ (GxGlobal::densityValues[5], 8);
    // The dice picks a position in the table, not a number of hits: its inclusive range 0 to 5
    // covers the six entries, and position 4 means 6 hits. A density added to the table must widen
    // the range too.
    EXPECT_EQ (GxGlobal::diceRange[GxSequencerMode::Density].max + 1, (int) GxGlobal::densityValues.size());
}

TEST (GxGlobalTest, DiceRangesBoundEachStepParameter)
{
    struct Case
    {
        GxSequencerMode mode;
        int min, max;
        const char* label;
    };
    const Case cases[] = {
        { GxSequencerMode::Steps, 0, 32, "STEPS" },    { GxSequencerMode::Density, 0, 5, "DENSITY" },
        { GxSequencerMode::Pitch, 0, 127, "PITCH" },   { GxSequencerMode::Flam, 0, 120, "FLAM" },
        { GxSequencerMode::Volume, 0, 127, "VOLUME" }, { GxSequencerMode::Pan, -50, 50, "PAN" },
    };

    // The labels are indexed by the same mode as the ranges, so a new mode needs an entry in both.
    ASSERT_EQ (GxLook::editorModeLabels.size(), 6);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (GxGlobal::diceRange[c.mode].min, c.min);
        EXPECT_EQ (GxGlobal::diceRange[c.mode].max, c.max);
        // Unlike juce::Range, whose end lies outside it, these ranges include their maximum. For
        // Pan, 50 is contained, 51 is not, and -51 is clipped to -50.
        EXPECT_TRUE (GxGlobal::diceRange[c.mode].contains (c.max)) << "ranges are inclusive";
        EXPECT_FALSE (GxGlobal::diceRange[c.mode].contains (c.max + 1));
        EXPECT_EQ (GxGlobal::diceRange[c.mode].clip (c.min - 1), c.min);
        EXPECT_EQ (GxLook::editorModeLabels[c.mode], juce::String (c.label));
    }
}

TEST (GxGlobalTest, RandomiserAndTrackDefaults)
{
    // Each default lies within the diceRange of its parameter, and density, flam and volume reach
    // its upper bound. The pitches 53 and 67 lie seven to either side of 60. The pan range has no
    // length, which juce::Range counts as empty.
    EXPECT_EQ (GxGlobal::defaultDiceStepsRange, juce::Range<int> (3, 4));
    EXPECT_EQ (GxGlobal::defaultDiceDensityRange, juce::Range<int> (2, 5));
    EXPECT_EQ (GxGlobal::defaultDicePitchRange, juce::Range<int> (53, 67));
    EXPECT_EQ (GxGlobal::defaultDiceFlamRange, juce::Range<int> (0, 120));
    EXPECT_EQ (GxGlobal::defaultDiceVolumeRange, juce::Range<int> (90, 127));
    EXPECT_EQ (GxGlobal::defaultDicePanRange, juce::Range<int> (0, 0));

    const std::array<juce::uint8, 8> tracks { 0, 1, 2, 3, 4, 5, 6, 7 };
    EXPECT_EQ (GxGlobal::allTracks, tracks);

    // Tracks count from 0, so the input notes run from 60 for the first track to 67 for the
    // eighth.
    for (const auto track : GxGlobal::allTracks)
        EXPECT_EQ (GxGlobal::defaultAssignedMidiInputNoteByTrack[track], 60 + track);
}

TEST (GxGlobalTest, DefaultPitchesFollowTheEdition)
{
    for (const auto track : GxGlobal::allTracks)
    {
        SCOPED_TRACE (testing::Message() << "track " << (int) track);
#if GX_MIDI_EDITION
        // Every track of the MIDI edition plays its own note.
        EXPECT_TRUE (GxGlobal::isMidiEdition);
        EXPECT_EQ (GxGlobal::defaultPitch[track], 60 + track);
        EXPECT_EQ (GxGlobal::defaultFixedRangePitch[track], 60 + track);
#else
        // Here all tracks share note 60 instead of spreading over 60 to 67. Only one branch is
        // compiled, so a build checks its own edition alone, and a change to these defaults needs
        // a run of both.
        EXPECT_FALSE (GxGlobal::isMidiEdition);
        EXPECT_EQ (GxGlobal::defaultPitch[track], 60);
        EXPECT_EQ (GxGlobal::defaultFixedRangePitch[track], 60);
#endif
    }
}

TEST (GxGlobalTest, XmlTagsAreBuiltFromTheIdentifier)
{
    // The tags are written out in full rather than joined from applicationIdentifier, so a changed
    // identifier fails on each tag that is built from it.
    EXPECT_EQ (GxGlobal::applicationIdentifier, "Quellafonic.Trommix3");
    EXPECT_EQ (GxGlobal::stateXmlTag, "Quellafonic.Trommix3_State");
    EXPECT_EQ (GxGlobal::standaloneStateXmlTag, "Quellafonic.Trommix3_StandaloneState");
    EXPECT_EQ (GxGlobal::presetXmlTag, "Quellafonic.Trommix3_Preset");
    EXPECT_EQ (GxGlobal::presetLibraryXmlTag, "Quellafonic.Trommix3_PresetLibrary");
    EXPECT_EQ (GxGlobal::sampleLibraryXmlTag, "Quellafonic.Trommix3_SampleLibrary");
    EXPECT_EQ (GxGlobal::packXmlTag, "Quellafonic.Trommix3_Pack");
    EXPECT_EQ (GxGlobal::packFileExtension, "tmpack");

    EXPECT_EQ (GxToolTips::undo, "Undo");
    EXPECT_EQ (GxToolTips::collapse, "Collapse");
    EXPECT_EQ (GxToolTips::bottomPreset, "Save Preset ") << "the caller appends to the trailing blank";
}

TEST (GxGlobalTest, PresetTagsKeepTheirStoredPositions)
{
    ASSERT_EQ (GxLook::presetTags.size(), GxLook::numPresetTags);
    // The positions are not alphabetical: Dubstep at 18 comes before Disco at 19. Sorting the
    // list, or putting a tag in the middle, would give existing numbers another meaning.
    EXPECT_EQ (GxLook::presetTags[0], "-") << "no tag";
    EXPECT_EQ (GxLook::presetTags[1], "Afro");
    EXPECT_EQ (GxLook::presetTags[18], "Dubstep");
    EXPECT_EQ (GxLook::presetTags[19], "Disco");
    EXPECT_EQ (GxLook::presetTags[22], "Drum & Bass");
    EXPECT_EQ (GxLook::presetTags[54], "R&B");
    EXPECT_EQ (GxLook::presetTags[68], "Other");

    std::set<juce::String> unique (GxLook::presetTags.begin(), GxLook::presetTags.end());
    // A repeated tag would leave the set smaller than the list. The last position checked is 68,
    // which makes 69 tags with the "-" at 0.
    EXPECT_EQ (unique.size(), 69u);
}

TEST (GxGlobalTest, OnlyTheHighlightedTrackIsTranslucent)
{
    using namespace GxColours;
    const juce::Colour palette[] = {
        headerBackground,
        editorBackground,
        controlBackground,
        extraPanelButtonBackground,
        shuffleInactiveBackground,
        sampleEditorText,
        controlButtonBackground,
        creditsGrayText,
        whiteText,
        greyText,
        orangeControl,
        timeDotSelected,
        gradientLeft,
        gradientRight,
        sequencerBackground,
        sequencerTextPitch,
        sequencerTextVolume,
        transportStop,
        sliderInactive,
        inactiveTab,
        exportNumberEllipse,
        headerTextButton,
        green,
        fixedToggleThumb,
        scrollBarSettings,
        comboBoxBackgroundSettings,
        inactiveText,
        controllerActive,
        controllerInactive,
        controllerBackground,
        buttonBackground,
        popupBackground,
        libraryBrowserBackground,
        libraryPackHeader,
        librarySelectedItem,
        libraryBrowserSelectedItem,
        libraryLoadedPreset,
        orangeSmooth,
        blueSmooth,
        sliderFadeBackground,
        highlightedTrack,
    };
    // Guards the hand-written list above, so that a row lost or added is noticed while compiling.
    // A colour new to GxColours is not counted until it is listed here.
    static_assert (std::size (palette) == 41);

    int translucent = 0;
    for (const auto& colour : palette)
        if (colour.getAlpha() < 0xff)
            ++translucent;

    // The count alone would accept any one translucent colour; the next check settles which it is.
    // The top byte of an ARGB value is its alpha, so 0x80 is 128 of 255, about half opaque.
    EXPECT_EQ (translucent, 1);
    EXPECT_EQ (highlightedTrack.getARGB(), 0x8011111eu);
    EXPECT_EQ (headerBackground.getARGB(), 0xff414367u);
    EXPECT_EQ (gradientRight.getARGB(), 0xfff87d61u);
    EXPECT_EQ (green.getARGB(), 0xff00ff94u);
}
