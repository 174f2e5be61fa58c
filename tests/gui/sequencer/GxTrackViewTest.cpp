/*
 * Plays mouse gestures on one track row and checks what they do to the track's steps and to the
 * undo history. A gesture is press, drags and release, and the tests read the write index before
 * and after it to see that it forms one undo step. Painting of steps, value drags and painting of
 * locks share this path; the row's mode and the track's lock-steps mode decide which of them a
 * press starts. The last tests cover cell layout, the playing mark and the range marks without
 * gestures.
 */
#include "gui/sequencer/GxTrackView.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"

#include <gtest/gtest.h>

namespace
{
/** Track 1's row, 640 by 40 pixels, 16 steps: four groups of 160 pixels, margins of 6, cells of 37. The grid is
    1000 pixels high, so a drag of 100 pixels is 12.7 units. */
struct TrackViewFixture : testing::Test
{
    TrackViewFixture()
    {
        row.setSize (640, 40);
        row.setPanelHeight (1000.0f);
    }

    // The middle of a cell, by the group layout: step 5 is the second cell of the second group,
    // 160 + 6 + 37 + 18 = 221. Valid for 16 steps, where a group has four cells.
    static float cellX (int step) { return (float) ((step / 4) * 160 + 6 + (step % 4) * 37 + 18); }

    // Has to come before the drags and the release, which pass pressAt on as the point where the
    // button went down. The default y is the middle of the row; value modes use 5 or 35 to hit one
    // half.
    void press (int step, float y = 20.0f)
    {
        pressAt = { cellX (step), y };
        row.mouseDown (gxMouseEvent (row, pressAt, pressAt));
    }
    void dragTo (juce::Point<float> p) { row.mouseDrag (gxMouseEvent (row, p, pressAt)); }
    void dragToStep (int step) { dragTo ({ cellX (step), 20.0f }); }
    void release() { row.mouseUp (gxMouseEvent (row, pressAt, pressAt)); }

    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }
    GxTrack& track() const { return engine.manager.getTrack (0); }
    juce::String activeSteps() const
    {
        juce::String s;
        for (int i = 0; i < 16; ++i)
            s << (track().steps[(size_t) i].active ? "x" : ".");
        return s;
    }

    GxTestEngine engine;
    GxTrackView row { engine.manager, engine.playhead, engine.manager.getTrack (0) };
    juce::Point<float> pressAt;
};
} // namespace

TEST_F (TrackViewFixture, PaintDragSwitchesEachEnteredUnlockedStepOnceInOneUndoStep)
{
    track().setStepLock (3, true);
    const auto before = undoSteps();

    press (0);
    // The way back over 4, 3 and 2 must not switch them again, and the locked step 3 is passed
    // over both times, which leaves 0, 1, 2, 4 and 5 on.
    for (int step : { 1, 2, 3, 4, 5, 4, 3, 2 })
        dragToStep (step);
    release();

    EXPECT_EQ (activeSteps(), "xxx.xx..........");
    EXPECT_EQ (undoSteps(), before + 1);

    // Pressing an active step paints "off" over the steps entered.
    press (1);
    dragToStep (2);
    // Jumps from 2 to 4. The first pressed step sets the direction for the whole gesture, so 1, 2
    // and 4 go off while 0 and 5, never entered, stay on.
    dragToStep (4);
    release();
    EXPECT_EQ (activeSteps(), "x....x..........");
    EXPECT_EQ (undoSteps(), before + 2);

    engine.manager.actionManager.undo();
    // Two gestures, two undos: the first brings back the painted steps, the second the empty row.
    engine.manager.actionManager.undo();
    EXPECT_EQ (activeSteps(), "................");
}

TEST_F (TrackViewFixture, PressOnALockedStepChangesNothingButIsOneUndoStep)
{
    track().setStepLock (2, true);
    const auto before = undoSteps();

    press (2);
    // Step 3 is not locked, yet it stays off: a press on a locked step starts no painting that a
    // drag could carry on.
    dragToStep (3);
    release();

    EXPECT_EQ (activeSteps(), "................");
    EXPECT_EQ (undoSteps(), before + 1);
}

TEST_F (TrackViewFixture, ValueModesNudgeByHalfAndFollowAVerticalDrag)
{
    struct Case
    {
        GxSequencerMode mode;
        int start;
        bool upperHalf;
        float dragDy;
        int afterPress, afterDrag;
    };

    // A drag of -100 pixels is ceil (-12.7) = -12 units, i.e. +12; +100 pixels is -13.
    const Case cases[] = {
        { GxSequencerMode::Density, 5, true, -100.0f, 5, 5 },
        { GxSequencerMode::Density, 5, false, -100.0f, 4, 5 },
        { GxSequencerMode::Density, 2, false, 100.0f, 1, 0 },
        { GxSequencerMode::Pan, -50, false, 100.0f, -50, -50 },
        { GxSequencerMode::Pan, 0, true, -100.0f, 1, 13 },
        { GxSequencerMode::Pitch, 60, true, 100.0f, 61, 48 },
        { GxSequencerMode::Volume, 127, true, -100.0f, 127, 127 },
        { GxSequencerMode::Flam, 0, false, 100.0f, 0, 0 },
    };

    const auto value = [this] (GxSequencerMode mode)
    {
        const auto& s = track().steps[5];
        switch (mode)
        {
            case GxSequencerMode::Density:
                return (int) s.density;
            case GxSequencerMode::Pitch:
                return (int) s.pitch;
            case GxSequencerMode::Flam:
                return (int) s.flam;
            case GxSequencerMode::Volume:
                return (int) s.volume;
            case GxSequencerMode::Pan:
                return (int) s.pan;
            case GxSequencerMode::Steps:
                break;
        }
        return -1;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.mode) + " from " + juce::String (c.start));
        // Works on a copy in which the field of the tested mode alone is replaced, then writes the
        // step back whole.
        auto step = track().steps[5];
        step.density = c.mode == GxSequencerMode::Density ? (juce::uint8) c.start : step.density;
        step.pitch = c.mode == GxSequencerMode::Pitch ? (juce::uint8) c.start : step.pitch;
        step.flam = c.mode == GxSequencerMode::Flam ? (juce::uint8) c.start : step.flam;
        step.volume = c.mode == GxSequencerMode::Volume ? (juce::uint8) c.start : step.volume;
        step.pan = c.mode == GxSequencerMode::Pan ? (juce::int8) c.start : step.pan;
        track().setStep (5, step);
        row.setMode (c.mode);
        // Read after setStep() and setMode(), so the setup is not counted as part of the gesture.
        const auto before = undoSteps();

        press (5, c.upperHalf ? 5.0f : 35.0f);
        // The press moves the value by one unit, up in the upper half and down in the lower,
        // within the mode's limits. The drag then starts from that result: pan 0 goes to 1 and
        // then 1 + 12 = 13, pitch 60 goes to 61 and then 61 - 13 = 48.
        EXPECT_EQ (value (c.mode), c.afterPress);
        // The drag acts on the pressed step wherever the pointer goes.
        dragTo (pressAt + juce::Point<float> (200.0f, c.dragDy));
        release();

        EXPECT_EQ (value (c.mode), c.afterDrag);
        // Holds even where the limits leave the value as it was, as for pan at -50.
        EXPECT_EQ (undoSteps(), before + 1);
        EXPECT_FALSE (track().steps[6].active);
    }
}

TEST_F (TrackViewFixture, LockStepsModeTogglesAndPaintsLocksInAnyMode)
{
    track().setLockStepsModeActive (true);
    row.setMode (GxSequencerMode::Density);
    const auto density = track().steps[1].density;

    press (1);
    dragToStep (2);
    dragToStep (3);
    release();

    for (int step : { 1, 2, 3 })
        EXPECT_TRUE (track().steps[(size_t) step].lock) << step;
    EXPECT_FALSE (track().steps[4].lock);
    // The press fell on a cell in density mode, so an unchanged density shows that lock painting
    // took the place of the value change.
    EXPECT_EQ (track().steps[1].density, density);

    press (2);
    release();
    // The lock that shields a step from other edits must not shield it from being unlocked.
    EXPECT_FALSE (track().steps[2].lock);
}

TEST_F (TrackViewFixture, SixteenStepsLeaveTheLastCellsEmptyAndUnhit)
{
    for (int s = 16; s < 32; ++s)
        EXPECT_TRUE (row.getCell (s).getBounds().isEmpty()) << s;
    EXPECT_EQ (row.getCell (15).getRight(), 3 * 160 + 6 + 4 * 37);

    const auto before = undoSteps();
    // The last cell ends at 634, so x = 639 is in the right margin. Unlike a press on a locked
    // step, a press on no cell adds no undo step.
    const juce::Point<float> pastTheEnd { 639.0f, 20.0f };
    row.mouseDown (gxMouseEvent (row, pastTheEnd, pastTheEnd));
    EXPECT_EQ (activeSteps(), "................");
    row.mouseUp (gxMouseEvent (row, pastTheEnd, pastTheEnd));
    EXPECT_EQ (undoSteps(), before);

    // At 32 steps, eight cells share a group.
    engine.manager.setSequenceLength (32);
    row.updateSequenceLength();
    EXPECT_FALSE (row.getCell (31).getBounds().isEmpty());
    // The ninth cell now opens the second group, behind its margin of 6; at 16 steps the fifth
    // did.
    EXPECT_EQ (row.getCell (8).getX(), 160 + 6);
}

TEST_F (TrackViewFixture, PlayingMarkFollowsTheTrackAndClearsWhenStopped)
{
    engine.playhead.setPlaying (true);
    track().playingStep.store (3);
    row.updatePosition();
    EXPECT_TRUE (row.getCell (3).playing);

    track().playingStep.store (4);
    row.updatePosition();
    EXPECT_FALSE (row.getCell (3).playing);
    EXPECT_TRUE (row.getCell (4).playing);

    // An index past the last cell leaves the mark where it is.
    track().playingStep.store (32);
    // Cells run from 0 to 31, so 32 is the first index without one.
    row.updatePosition();
    EXPECT_TRUE (row.getCell (4).playing);

    row.cleanStepPositions();
    EXPECT_FALSE (row.getCell (4).playing);

    engine.playhead.setPlaying (false);
    track().playingStep.store (6);
    // With the playhead stopped, a new step on the track is not shown, even when the row is asked
    // to update.
    row.updatePosition();
    EXPECT_FALSE (row.getCell (6).playing);
}

TEST_F (TrackViewFixture, RangeMarksTheCellsInsideIt)
{
    row.showRange ({ 2, 5 });
    // Both ends belong to the range: 2 and 5 are marked, 1 and 6 are not.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ (row.getCell (s).inRange, s >= 2 && s <= 5) << s;
}
