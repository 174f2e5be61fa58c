/*
 * Drives a pads panel over a live test engine and checks its two modes: sixteen remix pads that
 * load slots of a bank, and eight track pads that audition samples. The fixture builds the panel
 * on the manager it inherits, so a test can act through a click or through the manager and read
 * the outcome from either side. Tests of a lit or sounding track pad give the track a sample
 * first. The fill and clear animations are stepped by hand, so no test waits for a timer.
 */
#include "gui/panels/GxPadsPanel.h"

#include "engine/GxControlsManager.h"
#include "core/GxColours.h"
#include "gui/panels/GxPanelTestSupport.h"
#include "support/GxSyntheticMouse.h"

#include <numeric>
#include <vector>

namespace
{
// Keeps only the on/off flags, in call order, and drops the track number, so a test attaches it to
// a single track.
struct PadsPreviewLog final : GxTrack::Listener
{
    void previewChanged (juce::uint8, bool on) override { calls.push_back (on); }
    std::vector<bool> calls;
};

struct PadsFixture : GxPanelFixture
{
    void SetUp() override
    {
        // The size matters: the layout numbers expected further down are worked out from the
        // height of 440.
        panel = std::make_unique<GxPadsPanel> (manager);
        panel->setBounds (0, 0, 1014, 440);
    }

    static void click (juce::Button& button)
    {
        // triggerClick only posts the click as a message. Without the pump the caller would check
        // its results before the button's handler had run.
        button.triggerClick();
        gxPumpPosted();
    }

    /** The slots whose pads are lit, in order. */
    std::vector<int> litSlots() const
    {
        std::vector<int> lit;
        for (size_t i = 0; i < panel->remixPads.size(); ++i)
            if (panel->remixPads[i]->isLit)
                lit.push_back ((int) i);
        return lit;
    }

    static std::vector<int> slotsBelow (int count)
    {
        std::vector<int> slots ((size_t) count);
        // A count of 3 gives 0, 1, 2, and a count of 0 gives an empty list, so it compares
        // directly with litSlots.
        std::iota (slots.begin(), slots.end(), 0);
        return slots;
    }

    int litRemixPads() const
    {
        int lit = 0;
        for (auto& pad : panel->remixPads)
            lit += pad->isLit ? 1 : 0;
        return lit;
    }

    // Declared in the derived fixture, so it is destroyed before the engine in the base, whose
    // manager it was built on.
    std::unique_ptr<GxPadsPanel> panel;
};
} // namespace

TEST_F (PadsFixture, AFreshEngineOpensInRemixModeWithSixteenUnlitPadsThatDoNothing)
{
    EXPECT_TRUE (panel->remixPadsButton->getToggleState());
    EXPECT_FALSE (panel->sampleTriggerButton->getToggleState());
    EXPECT_EQ (litRemixPads(), 0);
    EXPECT_TRUE (panel->remixPads[0]->isVisible());
    EXPECT_FALSE (panel->trackPads[0]->isVisible());
    // Component IDs count from one while the arrays count from zero, so index 4 is "Pad 5".
    EXPECT_EQ (panel->remixPads[4]->getComponentID(), "Pad 5");
    EXPECT_EQ (panel->trackPads[2]->getComponentID(), "Pad 3 Preview Sample");

    // Pad 3 is dark. Had the click loaded its slot, the current slot would be 3 and the history
    // would have moved on.
    const auto before = undoSteps();
    click (*panel->remixPads[3]);
    EXPECT_EQ (undoSteps(), before);
    EXPECT_EQ (manager.arrayOfRemixesManager.currentSlot.load(), 0);
}

TEST_F (PadsFixture, AutoFillLightsThePadsAndAPadLoadsItsSlotAsOneUndoStep)
{
    click (*panel->autoFillButton);
    EXPECT_EQ (litRemixPads(), 16);

    // Slot 4 is a variation; the tracks hold slot 0 until it loads.
    std::vector<GxTrack::Pattern> slot0;
    // The patterns are copied out by value, so they still hold slot 0's steps after the pad has
    // overwritten the tracks.
    for (int t = 0; t < 8; ++t)
        slot0.push_back (manager.getTrack (t).steps);
    const auto before = undoSteps();
    click (*panel->remixPads[4]);
    // Eight tracks may change, yet the load has to close as a single step, so that one undo brings
    // them all back.
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (manager.arrayOfRemixesManager.currentSlot.load(), 4);

    manager.actionManager.undo();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (manager.getTrack (t).steps, slot0[(size_t) t]) << t;

    click (*panel->clearButton);
    EXPECT_EQ (litRemixPads(), 0);
    // The slot is read rather than assumed, as nothing above checks where the undo leaves it. Pad
    // 7 is dark after the clear and must move neither the slot nor the history.
    const auto slot = manager.arrayOfRemixesManager.currentSlot.load();
    const auto cleared = undoSteps();
    click (*panel->remixPads[7]);
    EXPECT_EQ (manager.arrayOfRemixesManager.currentSlot.load(), slot);
    EXPECT_EQ (undoSteps(), cleared);
}

TEST_F (PadsFixture, SampleTriggerShowsEightTrackPadsLitForTheirSamples)
{
    // Only track 2 gets a sample, so the loop below expects exactly one lit pad out of eight.
    ASSERT_TRUE (giveSample (2));
    click (*panel->sampleTriggerButton);

    EXPECT_FALSE (manager.arrayOfRemixesManager.active.load());
    EXPECT_FALSE (panel->autoFillButton->isVisible());
    EXPECT_FALSE (panel->clearButton->isVisible());
    EXPECT_FALSE (panel->remixPads[0]->isVisible());
    for (size_t i = 0; i < panel->trackPads.size(); ++i)
    {
        EXPECT_TRUE (panel->trackPads[i]->isVisible());
        EXPECT_EQ (panel->trackPads[i]->isLit, i == 2);
    }

    // Four by two, moved right by two pad widths.
    const auto pad = (int) (440 * 0.28f);
    // 440 * 0.28 is 123.2, cut to a pad of 123, so the first pad starts at x = 2 * 123 + 18 = 264.
    EXPECT_EQ (panel->trackPads[0]->getBounds(), juce::Rectangle<int> (2 * pad + 18, 106, pad, pad));
    EXPECT_EQ (panel->trackPads[4]->getY(), 227);

    // Clicking the switch that is on leaves it on.
    click (*panel->sampleTriggerButton);
    EXPECT_TRUE (panel->sampleTriggerButton->getToggleState());
    EXPECT_FALSE (manager.arrayOfRemixesManager.active.load());
}

TEST_F (PadsFixture, HoldingATrackPadAuditionsItsTrack)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's track pads audition nothing";

    ASSERT_TRUE (giveSample (2));
    click (*panel->sampleTriggerButton);
    PadsPreviewLog log;
    auto& track = manager.getTrack (2);
    track.addListener (&log);

    auto& pad = *panel->trackPads[2];
    const auto at = pad.getLocalBounds().getCentre().toFloat();
    // The mouse handlers are reached through the juce::Component base, where they are public. The
    // call is virtual, so the pad's own handling still runs.
    static_cast<juce::Component&> (pad).mouseDown (gxMouseEvent (pad, at, at));
    // A frame shows it held, as one always does before a release.
    pad.createComponentSnapshot (pad.getLocalBounds());
    EXPECT_EQ (log.calls, std::vector<bool> { true });
    EXPECT_EQ (track.previewNote.load(), 60);
    EXPECT_EQ (track.previewVelocity.load(), 100);

    static_cast<juce::Component&> (pad).mouseUp (gxMouseEvent (pad, at, at));
    // The extra parentheses stop the macro from splitting its arguments at the comma inside the
    // braces. The one-element list above has no comma and needs none.
    EXPECT_EQ (log.calls, (std::vector<bool> { true, false }));
    // The log is a local while the track lives on in the engine, so it has to be detached before
    // the test returns.
    track.removeListener (&log);
}

TEST_F (PadsFixture, AnAuditionStartedElsewhereShowsThePadPressedWithoutRetriggering)
{
    ASSERT_TRUE (giveSample (5));
    click (*panel->sampleTriggerButton);
    PadsPreviewLog log;
    auto& track = manager.getTrack (5);
    track.addListener (&log);

    // As a MIDI note would start it.
    track.setPreviewed (true, 64, 90);
    // The pad must look pressed without acting as pressed. If showing the state started an
    // audition of its own, the log would gain calls and the note would become the pad's 60 instead
    // of 64.
    EXPECT_EQ (panel->trackPads[5]->getState(), juce::Button::buttonDown);
    track.setPreviewed (false, 64, 0);
    EXPECT_EQ (panel->trackPads[5]->getState(), juce::Button::buttonNormal);

    EXPECT_EQ (log.calls, (std::vector<bool> { true, false }));
    EXPECT_EQ (track.previewNote.load(), 64);
    track.removeListener (&log);
}

TEST_F (PadsFixture, TrackPadsInRemixModeStartNothing)
{
    ASSERT_TRUE (giveSample (1));
    PadsPreviewLog log;
    manager.getTrack (1).addListener (&log);
    auto& pad = *panel->trackPads[1];
    const auto at = pad.getLocalBounds().getCentre().toFloat();
    // The panel is still in remix mode, where the track pads are hidden. Calling the handlers
    // directly bypasses that, so the pad itself has to refuse to start the track.
    static_cast<juce::Component&> (pad).mouseDown (gxMouseEvent (pad, at, at));
    static_cast<juce::Component&> (pad).mouseUp (gxMouseEvent (pad, at, at));
    EXPECT_TRUE (log.calls.empty());
    manager.getTrack (1).removeListener (&log);
}

TEST_F (PadsFixture, OffScreenABankChangeLightsOrDarkensEveryPadAtOnce)
{
    // The fixture never makes the panel visible, so the change has to land in one go, with no
    // animation left to run.
    manager.controlsManager.fillPadsWithRemix();
    EXPECT_EQ (litRemixPads(), 16);
    EXPECT_FALSE (panel->getPadAnimation().isActive());

    manager.controlsManager.clearAllPads();
    EXPECT_EQ (litRemixPads(), 0);
    EXPECT_FALSE (panel->getPadAnimation().isActive());
}

TEST_F (PadsFixture, OnScreenAFillGoesOutThenLightsOnePadPerStepFromSlotZero)
{
    // Filled while hidden, so every pad is lit when the panel shows the same fill again.
    manager.controlsManager.fillPadsWithRemix();
    // Passing true asks for the on-screen behaviour although the panel is not showing. The pads go
    // dark first, so that a repeated fill can be seen at all.
    panel->showBankContents (true);
    EXPECT_EQ (litSlots(), std::vector<int>());

    auto& animation = panel->getPadAnimation();
    // Step 1 lights slot 0 alone, step 2 slots 0 and 1, and step 16 the whole bank, after which
    // the animation has to have stopped by itself.
    for (int step = 1; step <= 16; ++step)
    {
        ASSERT_TRUE (animation.isActive()) << step;
        animation.callNext();
        EXPECT_EQ (litSlots(), slotsBelow (step)) << "after step " << step;
    }
    EXPECT_FALSE (animation.isActive());
}

TEST_F (PadsFixture, OnScreenAClearPutsThePadsOutOnePerStep)
{
    manager.controlsManager.fillPadsWithRemix();
    manager.controlsManager.clearAllPads();
    // Lit as the pads are just before a clear that the user sees.
    for (auto& pad : panel->remixPads)
        pad->setLit (true);

    panel->showBankContents (true);
    EXPECT_EQ (litRemixPads(), 16) << "nothing goes out before the first step";

    auto& animation = panel->getPadAnimation();
    for (int step = 1; step <= 16; ++step)
    {
        animation.callNext();
        EXPECT_EQ (litRemixPads(), 16 - step) << "after step " << step;
        // Step 1 puts out pad 0 and step 16 pad 15, so together with the count this fixes the
        // order as well as the pace.
        EXPECT_FALSE (panel->remixPads[(size_t) step - 1]->isLit) << step;
    }
    EXPECT_FALSE (animation.isActive());
}

TEST_F (PadsFixture, PadsDrawTheCurrentSlotBrighter)
{
    click (*panel->autoFillButton);
    auto paintPad = [&] (int i)
    {
        // A scale of 1 keeps picture pixels equal to component pixels, so the point read is the
        // middle of the pad.
        auto& pad = *panel->remixPads[(size_t) i];
        return pad.createComponentSnapshot (pad.getLocalBounds(), false, 1.0f)
            .getPixelAt (pad.getWidth() / 2, pad.getHeight() / 2);
    };
    // No pad has been clicked since the fill, so slot 0 is still the current one.
    EXPECT_TRUE (gxColoursNear (paintPad (0), GxColours::orangeControl));
    // The snapshot has nothing behind the pad, so a dimmer pad shows up as an alpha below 200 out
    // of 255.
    EXPECT_LT (paintPad (1).getAlpha(), 200);
}
