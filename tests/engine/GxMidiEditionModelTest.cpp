#include "core/GxDice.h"
#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
/** The MIDI edition's engine as a plug-in host builds it. */
class GxMidiEditionModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! GxGlobal::isMidiEdition)
            GTEST_SKIP() << "the defaults of the MIDI edition";

        processor = std::make_unique<GxProcessor>();
    }

    GxManager& manager() { return processor->manager; }
    GxTrack& track (int index) { return manager().getTrack (index); }

    static std::array<bool, 6> switchesOf (const GxDice& dice)
    {
        return { dice.fixedRangeActiveSteps, dice.fixedRangeActiveDensity, dice.fixedRangeActivePitch,
                 dice.fixedRangeActiveFlam,  dice.fixedRangeActiveVolume,  dice.fixedRangeActivePan };
    }

    static constexpr std::array<bool, 6> allOn { true, true, true, true, true, true };

    GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_LV2 };
    std::unique_ptr<GxProcessor> processor;
};
} // namespace

TEST_F (GxMidiEditionModelTest, EveryTrackStartsOnItsOwnNoteWithEveryFixedRangeOn)
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        SCOPED_TRACE (t);
        const auto& dice = track (t).dice;
        EXPECT_EQ (switchesOf (dice), allOn);
        EXPECT_EQ (dice.fixedRangeStepperPitch, 60 + t);
        EXPECT_EQ (manager().lockedOutputPitchNotes[(size_t) t], 60 + t);
        EXPECT_TRUE (manager().lockedOutputRangePitchActive[(size_t) t]);

        for (int s = 0; s < 16; ++s)
            EXPECT_EQ (track (t).steps[(size_t) s].pitch, 60 + t) << "step " << s;
    }
}

TEST_F (GxMidiEditionModelTest, ADiceResetSwitchesEveryFixedRangeOnAndKeepsALockedNote)
{
    auto& dice = track (7).dice;

    for (const auto locked : { false, true })
    {
        SCOPED_TRACE (locked ? "notes locked" : "notes free");
        manager().setLockMidiOutputNotes (false);
        for (const auto mode : { GxSequencerMode::Steps, GxSequencerMode::Density, GxSequencerMode::Pitch,
                                 GxSequencerMode::Flam, GxSequencerMode::Volume, GxSequencerMode::Pan })
            dice.setFixedRangeActive (mode, false);
        dice.setFixedRangeStepper (GxSequencerMode::Pitch, 40);
        manager().setLockMidiOutputNotes (locked);

        dice.reset();

        EXPECT_EQ (switchesOf (dice), allOn);
        EXPECT_EQ (dice.fixedRangeStepperPitch, locked ? 40 : 67);
    }
}

TEST_F (GxMidiEditionModelTest, AFirstFormatRandomiserMissingItsSwitchesHasThemOn)
{
    struct Case
    {
        const char* dice;
        std::array<bool, 6> expected; // steps, density, pitch, flam, volume, pan
    };
    const Case cases[] = {
        { "<Dice/>", allOn },
        { R"(<Dice fixedRangeActivePan="0"/>)", { true, true, true, true, true, false } },
        { R"(<Dice fixedRangeActiveSteps="0" fixedRangeActiveFlam="1"/>)", { false, true, true, true, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dice);
        auto element = juce::parseXML (juce::String ("<T>") + c.dice + "</T>");
        track (2).loadFromXml (element.get(), "0", 1);
        EXPECT_EQ (switchesOf (track (2).dice), c.expected);
        EXPECT_EQ (track (2).dice.fixedRangeStepperPitch, 62);
    }
}

TEST_F (GxMidiEditionModelTest, ADocumentsSampleEmptiesTheSlotAndLoadsNothing)
{
    const GxTempFolder folder;
    const auto file = folder / "kick.wav";
    ASSERT_TRUE (gxWriteSilentWav (file));

    // A slot names its file as soon as a load starts, so an empty name shows that none began.
    auto element = juce::parseXML ("<T/>");
    track (0).loadFromXml (element.get(), file.getFullPathName(), 2);
    gxPumpPosted();

    EXPECT_TRUE (track (0).sample.getFilePath().isEmpty());
    EXPECT_FALSE (track (0).hasLoadedSample());
}

TEST_F (GxMidiEditionModelTest, TheDispatchLacksTheMixerAndTheSampleCommands)
{
    struct Case
    {
        const char* name;
        int id;
        bool byController;
        GxEditorPanel expected;
    };
    const Case cases[] = {
        { "Mixer by controller", 26, true, GxEditorPanel::None },
        { "Mixer by note", 26, false, GxEditorPanel::None },
        { "Sample Editor by controller", 28, true, GxEditorPanel::None },
        { "Sample Editor by note", 28, false, GxEditorPanel::SampleEditor },
        { "Array Of Sequences by controller", 27, true, GxEditorPanel::ArrayOfSequences },
    };

    auto& learn = manager().midiLearnManager;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager().setCurrentEditorPanel (GxEditorPanel::None);
        for (auto& mapping : learn.mappings)
        {
            mapping.parameterMapped = GxMidiLearnManager::none;
            mapping.parameterKeyMapped = GxMidiLearnManager::none;
        }

        auto& mapping = learn.mappings[(size_t) c.id];
        mapping.ccOrKeyMode = c.byController;
        (c.byController ? mapping.parameterMapped : mapping.parameterKeyMapped) = 20;

        juce::MidiBuffer input;
        input.addEvent (c.byController ? juce::MidiMessage::controllerEvent (1, 20, 127)
                                       : juce::MidiMessage::noteOn (1, 20, (juce::uint8) 100),
                        0);
        manager().midiManager.handleMidiInput (input);
        manager().midiManager.runQueuedCommands();

        EXPECT_EQ (manager().getCurrentEditorPanel(), c.expected);

        // The dispatch remembers the last value and key: a release clears them for the next case.
        juce::MidiBuffer release;
        release.addEvent (
            c.byController ? juce::MidiMessage::controllerEvent (1, 20, 0) : juce::MidiMessage::noteOff (1, 20), 0);
        manager().midiManager.handleMidiInput (release);
        manager().midiManager.runQueuedCommands();
    }
}
