/*
 * Exercises the sample editor panel against an engine whose tracks are given short WAV files. The
 * selected track decides what the panel shows and edits; it counts from one, with 0 for all
 * tracks, while the track helper counts from zero. Mouse events are built by hand where holding or
 * dragging matters, and slider values or posted clicks are used elsewhere. Results are read from
 * the track, from the undo history and from the panel's own controls, since model and panel have
 * to stay in step in both directions.
 */
#include "gui/panels/GxSampleEditorPanel.h"

#include "gui/panels/GxPanelTestSupport.h"
#include "support/GxSyntheticMouse.h"

namespace
{
/** Counts the auditions a track is asked for. */
struct EditorPreviewLog final : GxTrack::Listener
{
    void previewChanged (juce::uint8 track, bool on) override { calls.push_back ({ track, on }); }
    std::vector<std::pair<juce::uint8, bool>> calls;
};

struct SampleEditorFixture : GxPanelFixture
{
    void SetUp() override
    {
        panel = std::make_unique<GxSampleEditorPanel> (manager);
        panel->setBounds (0, 0, 1014, 440);
        panel->setVisible (true);
    }

    /** A press and release on a button, as the mouse delivers them, with a frame painted while it is held (a
        button never seen down flashes down once more at its release). */
    static void press (juce::Button& button, bool release = true)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        static_cast<juce::Component&> (button).mouseDown (gxMouseEvent (button, centre, centre));
        button.createComponentSnapshot (button.getLocalBounds());
        // With release set to false the button stays held, and the caller has to deliver the
        // mouseUp itself.
        if (release)
            static_cast<juce::Component&> (button).mouseUp (gxMouseEvent (button, centre, centre));
    }

    /** A drag of a slider from its start to its end, as the mouse delivers it. */
    static void dragAcross (juce::Slider& slider)
    {
        const auto y = (float) slider.getHeight() * 0.5f;
        // One pixel inside either edge, so both ends of the drag lie on the slider.
        const juce::Point<float> from (1.0f, y), to ((float) slider.getWidth() - 1.0f, y);
        static_cast<juce::Component&> (slider).mouseDown (gxMouseEvent (slider, from, from));
        // Each event repeats the point of the press, so press, drags and release form one gesture
        // with a value passed on the way.
        static_cast<juce::Component&> (slider).mouseDrag (gxMouseEvent (slider, { from.x + 20.0f, y }, from));
        static_cast<juce::Component&> (slider).mouseDrag (gxMouseEvent (slider, to, from));
        static_cast<juce::Component&> (slider).mouseUp (gxMouseEvent (slider, to, from));
    }

    GxTrack& track (int index) { return manager.getTrack (index); }

    std::unique_ptr<GxSampleEditorPanel> panel;
};
} // namespace

TEST_F (SampleEditorFixture, PreviewAuditionsWhileHeldAndOnlyWithASample)
{
    EditorPreviewLog log;
    track (1).addListener (&log);
    // Selection 2 is track (1), the one the log listens to.
    manager.setSelectedTrack (2);

    // The whole press and release happens without a sample, so neither an on nor an off may be
    // reported.
    press (*panel->previewButton);
    EXPECT_TRUE (log.calls.empty());

    ASSERT_TRUE (giveSample (1));
    press (*panel->previewButton, false);
    // The count is asserted before the element is read, as indexing an empty vector would be
    // undefined.
    ASSERT_EQ (log.calls.size(), 1u);
    EXPECT_TRUE (log.calls[0].second);
    EXPECT_EQ (track (1).previewNote.load(), 60);
    EXPECT_EQ (track (1).previewVelocity.load(), 100);

    // The button is still held from the press above, so the release is sent on its own and must
    // add exactly one call.
    const auto centre = panel->previewButton->getLocalBounds().getCentre().toFloat();
    static_cast<juce::Component&> (*panel->previewButton)
        .mouseUp (gxMouseEvent (*panel->previewButton, centre, centre));
    ASSERT_EQ (log.calls.size(), 2u);
    EXPECT_FALSE (log.calls[1].second);
    track (1).removeListener (&log);
}

TEST_F (SampleEditorFixture, ResetUnlocksThenResetsRegionFadesTuneAndZoom)
{
    ASSERT_TRUE (giveSample (4));
    manager.setSelectedTrack (5);
    auto& s = track (4).sample;
    s.setStartPosition (0.2);
    s.setFadeIn (0.3);
    track (4).setTune (5);
    s.waveform.setZoomLeft (30, false);
    s.waveform.setZoomRight (70);
    // The lock goes on last, so the edits above are made to an unlocked sample.
    s.setLockParams (true);

    panel->resetButton->triggerClick();
    gxPumpPosted();

    // The reset has to take the lock off as well as restore the values. Both the sample's flag and
    // the panel's button are checked, because either could lag behind the other.
    EXPECT_FALSE (s.lockParams.load());
    EXPECT_FALSE (panel->lockButton->getToggleState());
    EXPECT_DOUBLE_EQ (s.startPosition.load(), 0.0);
    EXPECT_DOUBLE_EQ (s.fadeIn.load(), 0.0);
    EXPECT_EQ (track (4).tune, 0);
    EXPECT_EQ (s.waveform.zoomLeft.load(), 0);
    EXPECT_EQ (s.waveform.zoomRight.load(), 100);
    // The panel's controls are checked too: resetting the model alone would leave them showing the
    // old zoom and tune.
    EXPECT_EQ (panel->zoomBar->getStartCell(), 0);
    EXPECT_EQ ((int) panel->tuneControl->slider->getValue(), 0);
}

TEST_F (SampleEditorFixture, FadesShowRoundedPercentAndTheSliderSetsTheFraction)
{
    ASSERT_TRUE (giveSample (0));
    manager.setSelectedTrack (1);

    track (0).sample.setFadeIn (0.254);
    // 0.254 is 25.4 percent, shown as 25. The text follows the model directly, with no messages
    // pumped.
    EXPECT_EQ (panel->fadeInValue->getText(), "25 %");

    panel->fadeInSlider->setValue (40.0, juce::sendNotificationSync);
    // The slider works in percent and the sample in fractions, so 40 is stored as 0.4.
    EXPECT_DOUBLE_EQ (track (0).sample.fadeIn.load(), 0.4);
    EXPECT_EQ (panel->fadeInValue->getText(), "40 %");

    panel->fadeOutSlider->setValue (10.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (track (0).sample.fadeOut.load(), 0.1);
}

TEST_F (SampleEditorFixture, ASliderDragIsOneUndoStepAndTheTuneButtonsNone)
{
    ASSERT_TRUE (giveSample (0));
    manager.setSelectedTrack (1);
    manager.setCurrentEditorPanel (GxEditorPanel::SampleEditor);
    // This panel stands alone, with no editor to apply the rule on opening, so the test does it
    // before using the sliders.
    panel->applyEnablingRule();

    for (auto* slider : { panel->fadeInSlider.get(), panel->fadeOutSlider.get(), panel->tuneControl->slider.get() })
    {
        const auto before = undoSteps();
        // The drag passes through more than one value, yet the history may move on only once, when
        // the gesture is over.
        dragAcross (*slider);
        EXPECT_EQ (undoSteps(), before + 1);
    }

    const auto before = undoSteps();
    // The tune is read rather than assumed, because the drag above has moved it.
    const auto tune = track (0).tune;
    panel->tuneControl->decButton->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (track (0).tune, tune - 1);
    EXPECT_EQ (undoSteps(), before);
}

TEST_F (SampleEditorFixture, TuneButtonsStopAtTheEndsOfTheRange)
{
    ASSERT_TRUE (giveSample (0));
    manager.setSelectedTrack (1);
    auto& slider = *panel->tuneControl->slider;

    // Each pair holds an end of the range and the button that pushes past it: up from 24 and down
    // from -24. The value has to stay where it is in the slider and in the track.
    for (const auto& [start, button] : { std::pair { 24.0, panel->tuneControl->incButton.get() },
                                         std::pair { -24.0, panel->tuneControl->decButton.get() } })
    {
        slider.setValue (start, juce::sendNotificationSync);
        button->triggerClick();
        gxPumpPosted();
        EXPECT_EQ (slider.getValue(), start);
        EXPECT_EQ (track (0).tune, (int) start);
    }
}

TEST_F (SampleEditorFixture, ALockOnAnotherTrackShowsOnlyWhenThatTrackIsSelected)
{
    ASSERT_TRUE (giveSample (2));
    ASSERT_TRUE (giveSample (4));
    manager.setSelectedTrack (3);
    panel->applyEnablingRule();
    // Proves that the controls were enabled to begin with. Otherwise the checks for disabled
    // controls further down would pass for the wrong reason.
    ASSERT_TRUE (panel->fadeInSlider->isEnabled());

    // Index 4 is selection 5, while selection 3 is on show, so the panel must ignore this change
    // for now.
    track (4).sample.setLockParams (true);
    EXPECT_FALSE (panel->lockButton->getToggleState());
    EXPECT_TRUE (panel->fadeInSlider->isEnabled());

    manager.setSelectedTrack (5);
    EXPECT_TRUE (panel->lockButton->getToggleState());
    EXPECT_FALSE (panel->fadeInSlider->isEnabled());
    EXPECT_FALSE (panel->fadeOutSlider->isEnabled());
    EXPECT_FALSE (panel->tuneControl->isEnabled());
    // The lock button stays usable on a locked track, or the lock could not be taken off from
    // here.
    EXPECT_TRUE (panel->lockButton->isEnabled());
}

TEST_F (SampleEditorFixture, WithAllTracksSelectedNothingIsEdited)
{
    ASSERT_TRUE (giveSample (0));
    // Track 1 is selected first, so a panel that still held on to it after the switch to all
    // tracks would be caught editing it.
    manager.setSelectedTrack (1);
    manager.setSelectedTrack (0);

    panel->fadeInSlider->setValue (50.0, juce::sendNotificationSync);
    panel->lockButton->triggerClick();
    panel->resetButton->triggerClick();
    gxPumpPosted();
    panel->zoomBar->setMin (20);

    EXPECT_DOUBLE_EQ (track (0).sample.fadeIn.load(), 0.0);
    EXPECT_FALSE (track (0).sample.lockParams.load());
    EXPECT_EQ (track (0).sample.waveform.zoomLeft.load(), 0);
}

TEST_F (SampleEditorFixture, ShowingTheModelsZoomOpensNoUndoStep)
{
    ASSERT_TRUE (giveSample (0));
    // The zoom is set before the track is selected, so the bar moves only because the panel shows
    // the model.
    track (0).sample.waveform.setZoomLeft (25, false);
    track (0).sample.waveform.setZoomRight (75);

    manager.setSelectedTrack (1);
    EXPECT_EQ (panel->zoomBar->getStartCell(), 25);
    EXPECT_EQ (panel->zoomBar->getEndCell(), 75);
    // If the bar's movement were taken for the user's, it would leave an undo action open.
    EXPECT_FALSE (manager.actionManager.isActionOpen());
}

TEST_F (SampleEditorFixture, TheZoomBarsPillIsTheDarkFadeColourOverTheBand)
{
    ASSERT_TRUE (giveSample (0));
    track (0).sample.waveform.setZoomLeft (40, false);
    track (0).sample.waveform.setZoomRight (60);
    manager.setSelectedTrack (1);

    // The pill runs through the middle of the bar; left of the range only the pill shows.
    const auto bar = panel->zoomBar->getBounds();
    const auto picture = panel->createComponentSnapshot (panel->getLocalBounds(), false, 1.0f);
    // A fifth of the bar's width lies well left of the range, which starts at 40 of 100.
    const auto pill = picture.getPixelAt (bar.getX() + bar.getWidth() / 5, bar.getCentreY());
    EXPECT_TRUE (gxColoursNear (pill, GxColours::sliderFadeBackground)) << pill.toDisplayString (true).toStdString();
}

TEST_F (SampleEditorFixture, LearnShowsTheRegionTargets)
{
    EXPECT_FALSE (panel->startTarget->isVisible());
    // The targets appear and vanish within the call itself, so nothing is pumped before the
    // checks.
    manager.midiLearnManager.setActive (true);
    EXPECT_TRUE (panel->startTarget->isVisible());
    EXPECT_TRUE (panel->endTarget->isVisible());
    EXPECT_EQ (panel->startTarget->getComponentID(), "Start Sample");
    manager.midiLearnManager.setActive (false);
    EXPECT_FALSE (panel->endTarget->isVisible());
}
