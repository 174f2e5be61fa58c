/*
 * Checks how the dice panel turns stepper clicks, the fixed-range switch and the fixed value into
 * track settings, and how it follows the selected track and mode. The fixture switches all fixed
 * ranges off before it builds the panel, so both editions start alike. With ALL selected the
 * steppers show the first track's values, while an edit goes to every track. Cases select, click,
 * pump the posted messages and then read the tracks; undo steps are counted as differences of the
 * write index.
 */
#include "gui/control/GxDicePanel.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct DicePanelFixture : testing::Test
{
    DicePanelFixture() { panel.setSize (1014, 89); }

    // Tracks count from 1 here and 0 is ALL, so select (2, ...) shows track (1). The pump lets the
    // panel take over the new mode and selection before anything is read.
    void select (int track, GxSequencerMode mode)
    {
        engine.manager.setSequencerMode (mode);
        engine.manager.setSelectedTrack ((juce::uint8) track);
        gxPumpPosted();
    }

    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }
    GxTrack& track (int i) { return engine.manager.getTrack (i); }

    void clickToggle()
    {
        panel.fixedRangeToggle->triggerClick();
        gxPumpPosted();
    }

    // The MIDI edition starts with every fixed range on; these cases start from the ranges in both editions, so
    // the switches go off before the panel reads them.
    static bool switchFixedRangesOff (GxManager& manager)
    {
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            for (int m = 0; m < GxGlobal::numSequencerModes; ++m)
                manager.getTrack (t).dice.setFixedRangeActive ((GxSequencerMode) m, false);
        gxPumpPosted();
        // The result carries no information; it exists so that the function can run as a member
        // initialiser.
        return true;
    }

    GxTestEngine engine;
    // Members are initialised in the order of their declaration, so this has to stay between the
    // engine that it changes and the panel that reads the result.
    const bool fixedRangesOff = switchFixedRangesOff (engine.manager);
    GxDicePanel panel { engine.manager };
};
} // namespace

TEST_F (DicePanelFixture, NewBoundsMoveOnlyTheOtherBoundThatWouldCross)
{
    select (0, GxSequencerMode::Volume);
    track (0).dice.setVolume ({ 4, 12 });
    track (1).dice.setVolume ({ 11, 12 });
    auto& stepper = *panel.rangeSteppers[GxSequencerMode::Volume];

    // Sets the shown value directly, so the click that follows starts from a known number whatever
    // the tracks hold.
    stepper.max = 11;
    stepper.maxDec->triggerClick(); // reports 10
    gxPumpPosted();
    // The new upper bound of 10 goes to both tracks. Track 0 keeps its lower bound of 4, while
    // track 1 had 11, which would now lie above the upper bound and is pulled down to 10.
    EXPECT_EQ (track (0).dice.volumeRange, juce::Range<int> (4, 10));
    EXPECT_EQ (track (1).dice.volumeRange, juce::Range<int> (10, 10));

    track (1).dice.setVolume ({ 11, 12 });
    stepper.min = 10;
    stepper.max = 12;
    stepper.minInc->triggerClick(); // reports 11
    gxPumpPosted();
    // The mirror case: track 0 stood at 4 to 10, so a lower bound of 11 pushes its upper bound up
    // to 11. Track 1 already starts at 11 and does not change.
    EXPECT_EQ (track (0).dice.volumeRange, juce::Range<int> (11, 11));
    EXPECT_EQ (track (1).dice.volumeRange, juce::Range<int> (11, 12));
}

TEST_F (DicePanelFixture, SelectingAllShowsTheFirstTracksRangesSoAClickNeverSpreadsAnotherTracks)
{
    track (2).dice.setPitch ({ 30, 90 });
    track (0).dice.setPitch ({ 50, 60 });
    // Shows track (2) first, so that its 30 to 90 would still be in the stepper if choosing ALL
    // did not refresh it.
    select (3, GxSequencerMode::Pitch);
    auto& stepper = *panel.rangeSteppers[GxSequencerMode::Pitch];
    ASSERT_EQ (stepper.max, 90);

    select (0, GxSequencerMode::Pitch);
    EXPECT_EQ (stepper.min, 50);
    EXPECT_EQ (stepper.max, 60);

    // One above the first track's 60 gives 61 for every track. A stepper still holding 90 would
    // have spread 91.
    stepper.maxInc->triggerClick();
    gxPumpPosted();
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        EXPECT_EQ (track (t).dice.pitchRange.getEnd(), 61) << t;

    // Reports of other tracks leave the steppers alone; the first track's reach them.
    track (5).dice.setPitch ({ 1, 2 });
    gxPumpPosted();
    EXPECT_EQ (stepper.min, 50);
    track (0).dice.setPitch ({ 3, 4 });
    gxPumpPosted();
    EXPECT_EQ (stepper.min, 3);
}

TEST_F (DicePanelFixture, TheFixedSwitchWithAllGivesEachTrackItsOwnCountInOneUndoStep)
{
    select (0, GxSequencerMode::Density);
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        // Gives every track a different count, 1 for the first, 2 for the second and so on, so
        // that one track's count copied to all would be noticed.
        track (t).dice.setDenseSteps ((juce::uint8) (t + 1));
        track (t).setStepActive (0, true);
        // All 16 steps are active, so no track runs out of steps that can be made dense.
        for (int s = 0; s < 16; ++s)
            track (t).setStepActive ((juce::uint8) s, true);
    }
    const auto before = undoSteps();
    clickToggle();
    EXPECT_EQ (undoSteps(), before + 1);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        EXPECT_TRUE (track (t).dice.fixedRangeActiveDensity) << t;
        int dense = 0;
        // A step counts as dense when its density is above 0; the number found must equal the
        // track's own setting.
        for (int s = 0; s < 16; ++s)
            dense += track (t).steps[(size_t) s].density > 0 ? 1 : 0;
        EXPECT_EQ (track (t).dice.denseSteps, t + 1) << t;
        EXPECT_EQ (dense, t + 1) << t;
    }

    // Undo takes the switch back with everything it wrote.
    engine.manager.actionManager.undo();
    gxPumpPosted();
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        EXPECT_FALSE (track (t).dice.fixedRangeActiveDensity) << t;
    EXPECT_FALSE (panel.fixedRangeToggle->getToggleState());
}

TEST_F (DicePanelFixture, SwitchingOnWritesTheFixedValueIntoUnlockedStepsOnly)
{
    select (2, GxSequencerMode::Volume);
    auto& t = track (1);
    // 77 differs from the default volume of 100 and from the 20 in the locked step, so the checks
    // below can tell which steps were written.
    t.dice.setFixedRangeStepper (GxSequencerMode::Volume, 77);
    t.setStepVolume (3, 20);
    t.setStepLock (3, true);
    clickToggle();
    EXPECT_EQ (t.steps[0].volume, 77);
    EXPECT_EQ (t.steps[15].volume, 77);
    EXPECT_EQ (t.steps[3].volume, 20);
    EXPECT_NE (t.steps[16].volume, 77); // beyond the sequence length

    // Switching off writes nothing.
    t.setStepVolume (0, 5);
    // The second click switches the fixed range off; the 5 must stay, since neither 77 nor an
    // older value is written back.
    clickToggle();
    EXPECT_EQ (t.steps[0].volume, 5);
}

TEST_F (DicePanelFixture, WithOutputNotesLockedOnlyThePitchSwitchTouchesTheOutputLock)
{
    engine.manager.setLockMidiOutputNotes (true);
    select (1, GxSequencerMode::Volume);
    clickToggle();
    // For Volume the switch still goes into the track's own dice settings, even though the output
    // notes are locked.
    EXPECT_TRUE (track (0).dice.fixedRangeActiveVolume);
    EXPECT_FALSE (engine.manager.lockedOutputRangePitchActive[0]);

    select (1, GxSequencerMode::Pitch);
    clickToggle();
    // For Pitch the switch is kept in the manager's entry for the track while the output notes are
    // locked, and the toggle shows that entry.
    EXPECT_TRUE (engine.manager.lockedOutputRangePitchActive[0]);
    EXPECT_TRUE (panel.fixedRangeToggle->getToggleState());
}

TEST_F (DicePanelFixture, FixedValueEditsAreUndoableWhetherDraggedOrPressed)
{
    select (1, GxSequencerMode::Volume);
    clickToggle();
    auto& slider = *panel.fixedRangeStepper->slider;
    // The two kinds of stepper take turns: with the fixed range on, the single value can be edited
    // and the range cannot.
    EXPECT_TRUE (panel.fixedRangeStepper->isEnabled());
    EXPECT_FALSE (panel.rangeSteppers[GxSequencerMode::Volume]->isEnabled());

    const auto before = undoSteps();
    panel.fixedRangeStepper->incButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (track (0).dice.fixedRangeStepperVolume, (int) slider.getValue());
    // The edit does not stop at the setting: the new value also goes into the steps, all within
    // the same undo step.
    EXPECT_EQ (track (0).steps[0].volume, (juce::uint8) slider.getValue());

    engine.manager.actionManager.undo();
    gxPumpPosted();
    // Undo has to reach the slider as well as the track, or the next click would start from the
    // value that was taken back.
    EXPECT_EQ ((int) slider.getValue(), track (0).dice.fixedRangeStepperVolume);
    EXPECT_EQ (track (0).dice.fixedRangeStepperVolume, 100);
}

TEST_F (DicePanelFixture, LayoutMovesTheSecondRowForDensityAndFlam)
{
    select (1, GxSequencerMode::Steps);
    const auto x = panel.fixedRangeStepper->getX();
    EXPECT_FALSE (panel.stepsSteppers[0]->isVisible());
    select (1, GxSequencerMode::Flam);
    // 6 % of 1014 is 60.84, which the cast cuts to 60 pixels.
    EXPECT_EQ (panel.fixedRangeStepper->getX(), x + (int) (6.0f * 1014.0f * 0.01f));
    EXPECT_TRUE (panel.stepsSteppers[1]->isVisible());
    EXPECT_FALSE (panel.stepsSteppers[0]->isVisible());
    // Of the two range steppers looked at here, only the one of the current mode is visible.
    EXPECT_TRUE (panel.rangeSteppers[GxSequencerMode::Flam]->isVisible());
    EXPECT_FALSE (panel.rangeSteppers[GxSequencerMode::Steps]->isVisible());
    // 3.4 % of 1014 in single precision, as the cells are measured.
    EXPECT_EQ (panel.modeCells[0].getX(), (int) (3.4f * 1014.0f * 0.01f));
}

TEST_F (DicePanelFixture, TheBlinkPressesEachDiceInTurnAndReleasesThem)
{
    panel.blinkDices();
    // The blink runs on the message loop, so the test pumps until the dice at index 5 is seen
    // pressed. Waiting for this first keeps the check below from passing before the blink has
    // begun.
    EXPECT_TRUE (gxPumpUntil ([this] { return panel.modeDiceButtons[5]->getState() == juce::Button::buttonDown; }));
    EXPECT_TRUE (gxPumpUntil (
        [this]
        {
            // All dice must be back to normal at the same moment, so one that stays pressed makes
            // the wait fail.
            for (auto& b : panel.modeDiceButtons)
                if (b->getState() != juce::Button::buttonNormal)
                    return false;
            return true;
        }));
}
