/*
 * Drives a range bar with synthetic mouse events and direct setter calls, then checks the selected
 * cells, the listener calls, the drag mode, the undo steps and the painted pixels. The fixture
 * owns an engine, a bar bound to that engine's manager and a recorder that turns listener calls
 * into strings. A gesture runs as press, any number of drags, then release; the drags and the
 * release reuse the x stored by the press. Tests usually set their starting range silently, so the
 * recorded calls come from the gesture alone.
 */
#include "gui/shell/GxRangeBar.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Recorder final : GxRangeBar::Listener
{
    void rangeMinAdjusted (juce::uint8 start) override { calls.add (name + " min " + juce::String (start)); }
    void rangeMaxAdjusted (juce::uint8 end) override { calls.add (name + " max " + juce::String (end)); }
    void rangeAdjusted (juce::uint8 start, juce::uint8 end) override
    {
        calls.add (name + " both " + juce::String (start) + " " + juce::String (end));
    }

    juce::String name;
    // A reference, so several recorders can write to one list and reveal the order they are called
    // in. The list must outlive the recorder.
    juce::StringArray& calls;

    Recorder (juce::String n, juce::StringArray& c) : name (std::move (n)), calls (c) {}
};

/** A 16-step bar 320 pixels wide: cells of 20 pixels, handle margins of 10. */
struct RangeBarFixture : testing::Test
{
    RangeBarFixture()
    {
        bar.setSize (320, 20);
        bar.addListener (&recorder);
    }

    // The recorder is declared after the bar and so is destroyed before it; removing it here keeps
    // the bar from holding a dangling listener.
    ~RangeBarFixture() override { bar.removeListener (&recorder); }

    void showRange (int start, int end)
    {
        bar.setMin ((juce::uint8) start, juce::dontSendNotification);
        bar.setMax ((juce::uint8) end, juce::dontSendNotification);
    }

    juce::String range() const { return juce::String (bar.getStartCell()) + ".." + juce::String (bar.getEndCell()); }

    void press (float x)
    {
        pressX = x;
        bar.mouseDown (gxMouseEvent (bar, { x, 10.0f }, { x, 10.0f }));
    }

    void dragTo (float x) { bar.mouseDrag (gxMouseEvent (bar, { x, 10.0f }, { pressX, 10.0f })); }
    // The release carries the press position, not the last dragged one, so tests read the range
    // before calling this.
    void release() { bar.mouseUp (gxMouseEvent (bar, { pressX, 10.0f }, { pressX, 10.0f })); }

    /** The middle of a cell, away from either handle. */
    static float cell (int index) { return (float) index * 20.0f + 10.0f; }

    // The write index equals the number of recorded steps as long as nothing is undone, and no
    // test here undoes.
    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }

    // Declaration order matters: the bar takes the engine's manager and the recorder takes the
    // call list, so each must be built after what it refers to.
    GxTestEngine engine;
    GxRangeBar bar { engine.manager, false };
    juce::StringArray calls;
    Recorder recorder { "r", calls };
    float pressX = 0.0f;
};
} // namespace

TEST_F (RangeBarFixture, StartsOverEveryCellAndClampsShownValues)
{
    EXPECT_EQ (range(), "0..15");
    EXPECT_EQ (bar.getDragMode(), GxRangeBar::DragMode::nothing);

    bar.setMin (40, juce::dontSendNotification);
    EXPECT_EQ (bar.getStartCell(), 15);

    // With true as second argument the bar has 100 cells, 0 to 99, instead of the 16 of the
    // fixture's bar.
    GxRangeBar hundred (engine.manager, true);
    EXPECT_EQ (hundred.getEndCell(), 99);
    hundred.setMax (140, juce::dontSendNotification);
    EXPECT_EQ (hundred.getEndCell(), 99);
}

TEST_F (RangeBarFixture, SettersTellListenersOnlyOfChangesAndLeaveUndoAlone)
{
    bar.setMin (3);
    // Setting the value already held must stay silent, so only the first call of the pair is
    // recorded.
    bar.setMin (3);
    bar.setMax (9);
    bar.setMax (9, juce::dontSendNotification);
    bar.setMax (10, juce::dontSendNotification);

    EXPECT_EQ (calls, juce::StringArray ({ "r min 3", "r max 9" }));
    EXPECT_EQ (range(), "3..10");
    EXPECT_FALSE (engine.manager.actionManager.isActionOpen());
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (RangeBarFixture, PressesGrabHandlesOrStretchTheRange)
{
    struct Case
    {
        const char* what;
        int start, end;
        float x;
        GxRangeBar::DragMode mode;
        const char* range;
        const char* call;
    };
    // Cells 2..8 cover x from 40 to 180. 175 lies within 10 pixels of the right edge and grabs the
    // end; 50 is exactly 10 from the left edge and already counts as inside. 320 is the first x
    // past the bar.
    const Case cases[] = {
        { "start handle, 5 px into cell 0", 0, 15, 5.0f, GxRangeBar::DragMode::start, "0..15", nullptr },
        { "end handle, right edge of cell 8", 2, 8, 175.0f, GxRangeBar::DragMode::end, "2..8", nullptr },
        { "inside, away from the handles", 2, 8, 110.0f, GxRangeBar::DragMode::whole, "2..8", nullptr },
        { "middle of the start cell is no handle", 2, 8, 50.0f, GxRangeBar::DragMode::whole, "2..8", nullptr },
        { "cell 12, right of the range", 2, 8, cell (12), GxRangeBar::DragMode::end, "2..12", "r max 12" },
        { "cell 0, left of the range", 4, 8, cell (0), GxRangeBar::DragMode::start, "0..8", "r min 0" },
        { "left of the bar", 2, 8, -3.0f, GxRangeBar::DragMode::nothing, "2..8", nullptr },
        { "right of the bar", 2, 8, 320.0f, GxRangeBar::DragMode::nothing, "2..8", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        showRange (c.start, c.end);
        // Drops what the previous case recorded; the release below likewise ends its gesture
        // before the next press.
        calls.clear();
        press (c.x);

        EXPECT_EQ (bar.getDragMode(), c.mode);
        EXPECT_EQ (range(), c.range);
        EXPECT_EQ (calls, c.call == nullptr ? juce::StringArray() : juce::StringArray (c.call));
        release();
    }
}

TEST_F (RangeBarFixture, PressBesideTheRangeGoesOnDraggingThatEnd)
{
    showRange (2, 8);
    press (cell (12));
    dragTo (cell (14));
    EXPECT_EQ (range(), "2..14");

    release();
    showRange (4, 8);
    press (cell (0));
    dragTo (cell (3));
    EXPECT_EQ (range(), "3..8");
}

TEST_F (RangeBarFixture, HandlesNeverCross)
{
    showRange (2, 8);
    press (42.0f);
    ASSERT_EQ (bar.getDragMode(), GxRangeBar::DragMode::start);
    // Cell 10 lies past the end at 8. The drag is ignored rather than clamped, so the range stays
    // 2..8; cell 8 itself is allowed and gives a single-cell range.
    dragTo (cell (10));
    EXPECT_EQ (range(), "2..8");
    dragTo (cell (8));
    EXPECT_EQ (range(), "8..8");
    release();

    showRange (5, 8);
    press (178.0f);
    ASSERT_EQ (bar.getDragMode(), GxRangeBar::DragMode::end);
    dragTo (cell (3));
    EXPECT_EQ (range(), "5..8");
    dragTo (cell (5));
    EXPECT_EQ (range(), "5..5");
    dragTo (400.0f);
    EXPECT_EQ (range(), "5..5") << "a drag outside the bar does nothing";
}

TEST_F (RangeBarFixture, WholeRangeSlidesAndStopsAtEitherEndKeepingItsLength)
{
    struct Case
    {
        int start, end, from;
        std::vector<int> steps;
        const char* range;
    };
    // Movement counts from the last dragged cell, not from the press. For 10..13 pressed at 11,
    // going to 14 asks for +3 and stops at 12..15; 15 changes nothing; back to 14 is -1, giving
    // 11..14. Counted from the press, that last step would still be +3 and leave 12..15.
    const Case cases[] = {
        { 10, 13, 11, { 12, 13 }, "12..15" }, { 10, 13, 11, { 13 }, "12..15" },
        { 10, 13, 11, { 14 }, "12..15" },     { 10, 13, 11, { 14, 15, 14 }, "11..14" },
        { 2, 5, 3, { 0 }, "0..3" },           { 2, 5, 3, { 2, 1, 0 }, "0..3" },
        { 4, 7, 5, { 5 }, "4..7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.start << ".." << c.end << " dragged to " << c.steps.back());
        showRange (c.start, c.end);
        press (cell (c.from));
        ASSERT_EQ (bar.getDragMode(), GxRangeBar::DragMode::whole);

        for (auto step : c.steps)
            dragTo (cell (step));

        EXPECT_EQ (range(), c.range);
        release();
    }
}

TEST_F (RangeBarFixture, WholeRangeDragTellsBothCells)
{
    showRange (2, 5);
    press (cell (3));
    dragTo (cell (4));
    // A slide reports both ends in one call, not as separate min and max calls.
    EXPECT_EQ (calls, juce::StringArray ({ "r both 3 6" }));
}

TEST_F (RangeBarFixture, OneUndoStepPerGesture)
{
    showRange (2, 8);

    press (cell (12));
    // The press itself already moved the end to 12, so the action must be open before any drag;
    // both drags then join the same step.
    EXPECT_TRUE (engine.manager.actionManager.isActionOpen());
    dragTo (cell (13));
    dragTo (cell (14));
    release();
    EXPECT_FALSE (engine.manager.actionManager.isActionOpen());
    EXPECT_EQ (undoSteps(), 1);

    // A gesture that changes nothing makes no step.
    press (cell (5));
    dragTo (cell (5));
    release();
    EXPECT_EQ (undoSteps(), 1);

    press (cell (5));
    dragTo (cell (6));
    dragTo (cell (7));
    release();
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (RangeBarFixture, DoubleClickSelectsEverythingInOneClosedStepAndFlashes)
{
    showRange (3, 9);
    const auto e = gxMouseEvent (bar, { cell (5), 10.0f }, { cell (5), 10.0f }, 2);
    bar.mouseDown (e);
    bar.mouseUp (e);
    // JUCE delivers the double-click after the mouse-up, when the press's own action is already
    // closed, so the handler has to open and close one itself.
    bar.mouseDoubleClick (e);

    EXPECT_EQ (range(), "0..15");
    EXPECT_EQ (calls, juce::StringArray ({ "r both 0 15" }));
    EXPECT_FALSE (engine.manager.actionManager.isActionOpen()) << "the double-click comes after the release";
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_LT (bar.getAlpha(), 0.5f);
    // Waiting for full opacity also makes the second check below meaningful: a low alpha there can
    // only come from a new flash.
    EXPECT_TRUE (gxPumpUntil ([&] { return bar.getAlpha() == 1.0f; }));

    // Again on the full range: nothing changes and nothing is recorded, but the bar still flashes.
    calls.clear();
    bar.mouseDown (e);
    bar.mouseUp (e);
    bar.mouseDoubleClick (e);
    EXPECT_TRUE (calls.isEmpty());
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_LT (bar.getAlpha(), 0.5f);
    EXPECT_TRUE (gxPumpUntil ([&] { return bar.getAlpha() == 1.0f; }));
}

TEST_F (RangeBarFixture, FollowsTheSequenceLength)
{
    engine.manager.setSequenceLength (32);
    bar.setMax (31, juce::dontSendNotification);
    EXPECT_EQ (bar.getEndCell(), 31);

    // Cells are 10 pixels now: cell 20 is at x = 205.
    showRange (0, 10);
    // With the former 20-pixel cells, 205 would fall in cell 10 and leave 0..10 unchanged, so this
    // result proves the new width is used.
    press (205.0f);
    EXPECT_EQ (range(), "0..20");
}

TEST_F (RangeBarFixture, ListenersHearFromTheLastAddedToTheFirst)
{
    juce::StringArray order;
    Recorder first ("first", order), second ("second", order);
    bar.removeListener (&recorder);
    bar.addListener (&first);
    bar.addListener (&second);
    // Adding a listener twice must neither call it twice nor move it: "first" is still told once,
    // after "second".
    bar.addListener (&first);

    bar.setMin (4);
    EXPECT_EQ (order, juce::StringArray ({ "second min 4", "first min 4" }));

    // These two are locals and the bar outlives them, so they must be removed before the test
    // ends.
    bar.removeListener (&first);
    bar.removeListener (&second);
    bar.addListener (&recorder);
}

TEST_F (RangeBarFixture, PaintsTheTrackPillAndTheGradientRange)
{
    showRange (4, 7);
    juce::Image image (juce::Image::ARGB, 320, 20, true);
    {
        // The inner scope destroys the Graphics, finishing its drawing, before pixels are read.
        // The image starts cleared, so untouched pixels have alpha 0.
        juce::Graphics g (image);
        bar.paint (g);
    }

    // The pills run from 43 % to 57 % of the height; the range from 4/16 to 8/16 of the width.
    const auto track = image.getPixelAt (30, 10);
    EXPECT_TRUE (gxColoursNear (track, GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80), 3));
    EXPECT_EQ (image.getPixelAt (30, 3).getAlpha(), 0);
    // At height 20 the pills span y 8.6 to 11.4. x = 120 is inside the range, so this shows the
    // range is no taller than the track.
    EXPECT_EQ (image.getPixelAt (120, 16).getAlpha(), 0);

    // Cells 4..7 cover x from 80 to 160, the end cell included. Both samples sit 2 to 3 pixels
    // inside the edges, where the gradient has shifted slightly, hence the wider tolerance.
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (82, 10), GxColours::gradientLeft, 8));
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (157, 10), GxColours::gradientRight, 8));
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (200, 10), track, 1)) << "right of the range";
}
