/*
 * Checks how dice values turn into text and back, and how the controls that edit them keep to
 * their limits under clicks and drags. The two text tables call static functions; the other tests
 * build a real control, set its starting state and drive it with clicks or synthetic mouse events.
 * A click from triggerClick is only posted, so gxPumpPosted has to run before its effect can be
 * read. Undo is measured by the action manager's write index, read before and after a gesture.
 */
#include "gui/control/GxDiceStepper.h"
#include "gui/control/GxFixedRangeStepper.h"
#include "gui/control/GxStepsStepper.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Records the bounds a stepper reports. */
struct Reports : GxDiceStepper::Listener
{
    void maxChanged (GxSequencerMode, int value) override { maxes.push_back (value); }
    void minChanged (GxSequencerMode, int value) override { mins.push_back (value); }
    std::vector<int> maxes, mins;
};

int undoSteps (GxTestEngine& engine)
{
    return engine.manager.actionManager.getWriteIndex();
}

/** A press on a child as its parent hears it (the parent listens to the child's mouse events). */
void pressThrough (juce::Component& listener, juce::Component& child, bool release)
{
    // The event names the child as its component, which lets the listener tell the buttons apart.
    // Only the listener's handler runs, so the button itself does not go down and clicks are
    // triggered separately.
    const auto e = gxMouseEvent (child, { 2.0f, 2.0f }, { 2.0f, 2.0f });
    if (release)
        listener.mouseUp (e);
    else
        listener.mouseDown (e);
}

// Sends the press and one move but no release, so the gesture stays open until the test calls
// mouseUp itself. A negative dy moves the pointer up, which raises the value.
void drag (juce::Component& c, juce::Point<float> from, float dy)
{
    c.mouseDown (gxMouseEvent (c, from, from));
    c.mouseDrag (gxMouseEvent (c, from.translated (0.0f, dy), from));
}
} // namespace

TEST (DiceValueTexts, ShowEveryModeAsItsUsersReadIt)
{
    struct Case
    {
        GxSequencerMode mode;
        int value;
        const char* text;
    };
    // The octave shown is value / 12 - 2: 60 is 5 * 12 + 0 and reads C3, 127 is 10 * 12 + 7 and
    // reads G8. Outside 0 to 127 the text is empty. Density holds an index rather than the number
    // shown, so 4 reads 6 and 5 reads 8.
    const Case cases[] = {
        { GxSequencerMode::Pitch, 60, "C3" },  { GxSequencerMode::Pitch, 0, "C-2" },
        { GxSequencerMode::Pitch, 127, "G8" }, { GxSequencerMode::Pitch, 61, "C#3" },
        { GxSequencerMode::Pitch, 128, "" },   { GxSequencerMode::Pitch, -1, "" },
        { GxSequencerMode::Density, 0, "1" },  { GxSequencerMode::Density, 4, "6" },
        { GxSequencerMode::Density, 5, "8" },  { GxSequencerMode::Pan, -7, "L7" },
        { GxSequencerMode::Pan, 0, "C" },      { GxSequencerMode::Pan, 50, "R50" },
        { GxSequencerMode::Steps, 16, "16" },  { GxSequencerMode::Flam, 120, "120" },
        { GxSequencerMode::Volume, 0, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GxDiceStepper::valueText (c.mode, c.value), c.text) << (int) c.mode << " " << c.value;
}

TEST (DiceValueTexts, TypedTextsBecomeValuesAndNonsenseIsRefused)
{
    struct Case
    {
        GxSequencerMode mode;
        const char* text;
        std::optional<int> value;
    };
    // Refusal is distinct from 0: nonsense gives nullopt for Pitch, but 0 for Steps. A note
    // without an octave lands in octave 3, so C is 60. In Pan the letter decides the sign, so R-12
    // is 12. The long digits check for overflow: 4294967296 is 2 to the power 32 and would wrap to
    // 0 in 32 bits, yet has to stop at 1000. In Density 5 and 7 go to the entries that read 6 and
    // 8.
    const Case cases[] = {
        { GxSequencerMode::Pitch, "C3", 60 },
        { GxSequencerMode::Pitch, "db3", 61 },
        { GxSequencerMode::Pitch, "G8", 127 },
        { GxSequencerMode::Pitch, "C-2", 0 },
        { GxSequencerMode::Pitch, "64", 64 },
        { GxSequencerMode::Pitch, "C", 60 },
        { GxSequencerMode::Pitch, "C999999999", 127 },
        { GxSequencerMode::Pitch, "C-999999999", 0 },
        { GxSequencerMode::Pitch, "999999999999", 127 },
        { GxSequencerMode::Pitch, "X3", std::nullopt },
        { GxSequencerMode::Pitch, "", std::nullopt },
        { GxSequencerMode::Pitch, "C3x", std::nullopt },
        { GxSequencerMode::Pitch, "hello", std::nullopt },
        { GxSequencerMode::Pan, "c", 0 },
        { GxSequencerMode::Pan, "l7", -7 },
        { GxSequencerMode::Pan, "7", 7 },
        { GxSequencerMode::Pan, "R12", 12 },
        { GxSequencerMode::Pan, "R-12", 12 },
        { GxSequencerMode::Pan, "L", 0 },
        { GxSequencerMode::Pan, "R99999999999", 1000 },
        { GxSequencerMode::Pan, "R4294967296", 1000 },
        { GxSequencerMode::Pan, "L-2147483648", -1000 },
        { GxSequencerMode::Pan, "L2147483648", -1000 },
        { GxSequencerMode::Pan, "R000000000000000000007", 7 },
        { GxSequencerMode::Pan, "99999999999999999999999999", 1000 },
        { GxSequencerMode::Volume, "99999999999999999999999", 1000000 },
        { GxSequencerMode::Density, "-99999999999", 0 },
        { GxSequencerMode::Density, "4", 3 },
        { GxSequencerMode::Density, "5", 4 },
        { GxSequencerMode::Density, "7", 5 },
        { GxSequencerMode::Density, "1", 0 },
        { GxSequencerMode::Volume, "100", 100 },
        { GxSequencerMode::Steps, "abc", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GxFixedRangeStepper::valueFromText (c.mode, c.text), c.value) << (int) c.mode << " " << c.text;
}

TEST (FixedRangeStepper, ATypedNonNoteKeepsTheValueAndButtonsStopAtTheEnds)
{
    GxFixedRangeStepper stepper;
    stepper.setSize (127, 30);
    stepper.mode = GxSequencerMode::Pitch;
    auto& slider = *stepper.slider;
    slider.setRange (0, 127, 1);
    slider.setValue (64, juce::dontSendNotification);
    EXPECT_EQ (slider.getTextFromValue (60), "C3");
    // Refused text falls back on the slider's current value, the 64 set above, while a note that
    // is too high is clamped to the range.
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("nonsense"), 64.0);
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("C99999999"), 127.0);

    slider.setValue (127, juce::dontSendNotification);
    stepper.incButton->triggerClick();
    gxPumpPosted();
    EXPECT_DOUBLE_EQ (slider.getValue(), 127.0);
    slider.setValue (0, juce::dontSendNotification);
    stepper.decButton->triggerClick();
    gxPumpPosted();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    // One step from 0 to 1 shows that clicks do arrive, so the checks at the two ends do not pass
    // merely because nothing happened.
    stepper.incButton->triggerClick();
    gxPumpPosted();
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
}

TEST (ControlToggle, TheThumbSitsLeftWhenOn)
{
    GxControlToggle toggle;
    toggle.setSize (40, 20);
    // Paints on a cleared image and reads the alpha of two mirrored pixels, 5 and 39 - 5 = 34. An
    // unpainted spot keeps alpha 0, so the pair tells which side the thumb covers.
    const auto thumbAt = [&] (bool on)
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        toggle.paintButton (g, false, false);
        return std::make_pair (image.getPixelAt (5, 10).getAlpha(), image.getPixelAt (34, 10).getAlpha());
    };
    EXPECT_EQ (thumbAt (true), std::make_pair ((juce::uint8) 255, (juce::uint8) 0));
    EXPECT_EQ (thumbAt (false), std::make_pair ((juce::uint8) 0, (juce::uint8) 255));
}

//==============================================================================
struct DiceStepperFixture : testing::Test
{
    DiceStepperFixture()
    {
        stepper.setSize (244, 30);
        stepper.addListener (&reports);
    }

    GxTestEngine engine;
    GxDiceStepper stepper { engine.manager, GxSequencerMode::Volume };
    Reports reports;
};

TEST_F (DiceStepperFixture, ButtonsRepeatAtTheirOwnPaceAndKeepMinBelowMax)
{
    EXPECT_EQ (std::make_pair (stepper.maxDec->firstRepeatMs, stepper.maxDec->repeatIntervalMs),
               std::make_pair (300, 80));
    EXPECT_EQ (std::make_pair (stepper.maxInc->firstRepeatMs, stepper.maxInc->repeatIntervalMs),
               std::make_pair (300, 80));
    EXPECT_EQ (std::make_pair (stepper.minDec->firstRepeatMs, stepper.minDec->repeatIntervalMs),
               std::make_pair (300, 80));
    EXPECT_EQ (std::make_pair (stepper.minInc->firstRepeatMs, stepper.minInc->repeatIntervalMs),
               std::make_pair (500, 80));

    // Equal bounds are allowed, but the two buttons that would push one past the other must report
    // nothing. Raising the maximum moves away from the minimum, so it still works.
    stepper.min = 40;
    stepper.max = 40;
    stepper.minInc->triggerClick();
    stepper.maxDec->triggerClick();
    gxPumpPosted();
    EXPECT_TRUE (reports.mins.empty());
    EXPECT_TRUE (reports.maxes.empty());

    stepper.maxInc->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (reports.maxes, std::vector<int> { 41 });
}

TEST_F (DiceStepperFixture, AHoldOfAButtonIsOneUndoStepHoweverOftenItRepeats)
{
    stepper.min = 10;
    stepper.max = 20;
    const auto before = undoSteps (engine);
    // The press heard by the parent opens the undo action and the release closes it. The posted
    // clicks are pumped in between, so all four fall inside one action and 20 becomes 24.
    pressThrough (stepper, *stepper.maxInc, false);
    for (int i = 0; i < 4; ++i)
        stepper.maxInc->triggerClick();
    gxPumpPosted();
    pressThrough (stepper, *stepper.maxInc, true);
    EXPECT_EQ (undoSteps (engine), before + 1);
    EXPECT_EQ (stepper.max, 24);
}

TEST_F (DiceStepperFixture, DragsScaleByTheWidthAndPinAtTheOtherBound)
{
    stepper.min = 10;
    stepper.max = 20;
    const auto maxPoint = stepper.getMaxBox().getCentre().toFloat();
    const auto minPoint = stepper.getMinBox().getCentre().toFloat();

    // The whole width upwards moves by the whole span of 127, clamped to it.
    const auto before = undoSteps (engine);
    drag (stepper, maxPoint, -244.0f);
    EXPECT_EQ (stepper.max, 127);
    stepper.mouseUp (gxMouseEvent (stepper, maxPoint, maxPoint));
    EXPECT_EQ (undoSteps (engine), before + 1);

    // The first pixel up already counts; down needs a whole step.
    stepper.max = 20;
    // A pixel is worth 127 / 244, about 0.52, and the result is rounded up. Going up that gives 1
    // and so 21; going down, -0.52 rounds to 0 and the value stays 20.
    drag (stepper, maxPoint, -1.0f);
    EXPECT_EQ (stepper.max, 21);
    stepper.max = 20;
    drag (stepper, maxPoint, 1.0f);
    EXPECT_EQ (stepper.max, 20);

    // 20 - 127 would fall below the minimum, so the drag stops at 10 and does not push the other
    // bound along.
    drag (stepper, maxPoint, 244.0f);
    EXPECT_EQ (stepper.max, 10); // pinned to min
    stepper.max = 20;
    drag (stepper, minPoint, -244.0f);
    EXPECT_EQ (stepper.min, 20); // pinned to max
    drag (stepper, minPoint, 500.0f);
    EXPECT_EQ (stepper.min, 0);
}

// The limit is the sequence length, 16 here, and not the 32 that scales the drag. A drag worth 4
// steps from 16 is cut back from 20.
TEST (DiceStepperSteps, TheMaximumStopsAtTheSequenceLength)
{
    GxTestEngine engine;
    GxDiceStepper stepper { engine.manager, GxSequencerMode::Steps };
    stepper.setSize (244, 30);
    stepper.min = 0;
    stepper.max = 16;
    stepper.maxInc->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (stepper.max, 16);

    const auto p = stepper.getMaxBox().getCentre().toFloat();
    drag (stepper, p, -30.0f);
    EXPECT_EQ (stepper.max, 16);
    // Scaled by 32 over the width even at length 16: 30 pixels are ceil (30 * 32 / 244) = 4 steps.
    stepper.max = 10;
    drag (stepper, p, -30.0f);
    EXPECT_EQ (stepper.max, 14);
}

TEST_F (DiceStepperFixture, ADisabledStepperIgnoresTheMouse)
{
    stepper.min = 10;
    stepper.max = 20;
    stepper.setEnabled (false);
    const auto before = undoSteps (engine);
    drag (stepper, stepper.getMaxBox().getCentre().toFloat(), -100.0f);
    pressThrough (stepper, *stepper.maxInc, false);
    EXPECT_EQ (stepper.max, 20);
    EXPECT_EQ (undoSteps (engine), before);
    // No release was sent, so an action opened by one of the presses would still be open here.
    EXPECT_FALSE (engine.manager.actionManager.isActionOpen());
}

//==============================================================================
TEST (StepsStepper, CountsStayWithinTheSequenceLengthAndAGestureIsOneUndoStep)
{
    GxTestEngine engine;
    engine.manager.setSequencerMode (GxSequencerMode::Density);
    // Selection counts from 1 and getTrack from 0, so track 2 is the one read below as getTrack
    // (1).
    engine.manager.setSelectedTrack (2);
    gxPumpPosted();
    GxStepsStepper stepper { engine.manager };
    stepper.setSize (110, 30);
    EXPECT_EQ (std::make_pair (stepper.minusButton->firstRepeatMs, stepper.plusButton->firstRepeatMs),
               std::make_pair (300, 500));

    stepper.count = 16;
    stepper.plusButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (stepper.count, 16);
    stepper.count = 0;
    stepper.minusButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (stepper.count, 0);

    auto before = undoSteps (engine);
    // The count starts at 0 from the check above. In Density mode the new count is also written to
    // the denseSteps of the selected track.
    pressThrough (stepper, *stepper.plusButton, false);
    stepper.plusButton->triggerClick();
    stepper.plusButton->triggerClick();
    gxPumpPosted();
    pressThrough (stepper, *stepper.plusButton, true);
    EXPECT_EQ (stepper.count, 2);
    EXPECT_EQ (engine.manager.getTrack (1).dice.denseSteps, 2);
    EXPECT_EQ (undoSteps (engine), before + 1);

    // Twice the width upwards spans the whole length; the count never leaves 0..16.
    before = undoSteps (engine);
    const auto p = stepper.getValueZone().getCentre().toFloat();
    // 220 pixels are worth 16 steps, so 2 + 16 is cut to 16. The second drag is worth 400 * 16 /
    // 220, about 29 steps down, and ends at 0. Both share one release and count as a single undo
    // step.
    drag (stepper, p, -220.0f);
    EXPECT_EQ (stepper.count, 16);
    drag (stepper, p, 400.0f);
    EXPECT_EQ (stepper.count, 0);
    stepper.mouseUp (gxMouseEvent (stepper, p, p));
    EXPECT_EQ (undoSteps (engine), before + 1);
    EXPECT_EQ (engine.manager.getTrack (1).dice.denseSteps, 0);
}
