/*
 * Drives the control strip against a live test engine and checks what it shows, where its parts
 * lie and what it writes into the tracks. Most cases change the engine or press a control, pump
 * the posted messages, then read the widgets or the tracks; without the pump the panel would still
 * show the old state. Selection 0 stands for ALL and n for track (n - 1). Undo cost is measured as
 * the change in the action manager's write index, so cases compare a before and an after, not
 * absolute values. Cases about sample drops, extra panels and random samples are skipped in the
 * MIDI edition.
 */
#include "gui/control/GxControlPanel.h"

#include "core/GxComponentsIDs.h"
#include "gui/shell/GxImages.h"
#include "library/samples/GxSampleManager.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Each test gets a fresh engine and panel. The panel is already built when a test body starts, so
// a case about what the constructor reads has to prepare the engine first and then build a second
// panel on it.
struct ControlPanelFixture : testing::Test
{
    ControlPanelFixture() { panel.setSize (1014, 248); }

    // The write index grows by one for each undoable action recorded, so a difference of two
    // readings is the number of undo steps between them.
    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }
    GxTrack& track (int i) { return engine.manager.getTrack (i); }

    // The selection is one-based with 0 as ALL: select (3) shows track (2). Leaving out the mode
    // does not keep the current one but switches to Steps. The pump at the end lets the panel
    // catch up before the caller reads a widget.
    void select (int selected, GxSequencerMode mode = GxSequencerMode::Steps)
    {
        engine.manager.setSequencerMode (mode);
        engine.manager.setSelectedTrack ((juce::uint8) selected);
        gxPumpPosted();
    }

    static void click (juce::Button& button)
    {
        // JUCE only posts a message here; the click itself runs when the message loop does, hence
        // the pump below. A disabled button ignores it.
        button.triggerClick();
        gxPumpPosted();
    }

    /** A mouse drag of a slider from its left end to the given fraction of its width. */
    static void dragSlider (juce::Slider& slider, float toFraction)
    {
        // The press lies one pixel inside the left edge at half height, and each later event
        // carries it as its mouse-down point, so JUCE sees one continuous drag.
        const juce::Point<float> from { 1.0f, (float) slider.getHeight() / 2.0f };
        slider.mouseDown (gxMouseEvent (slider, from, from));
        // Two moves per drag, so that a slider recording each move on its own would show up as
        // more than one undo step. A fraction of 0.6 visits 0.3 and then 0.6 of the width.
        for (auto f : { toFraction / 2.0f, toFraction })
            slider.mouseDrag (gxMouseEvent (slider, { f * (float) slider.getWidth(), from.y }, from));
        slider.mouseUp (gxMouseEvent (slider, { toFraction * (float) slider.getWidth(), from.y }, from));
    }

    // Declared before the panel because the panel is built from its manager; members are destroyed
    // in reverse order, so the engine also outlives the panel.
    GxTestEngine engine;
    GxControlPanel panel { engine.manager };
};

/** The component IDs of the learnable commands the strip carries: 1 to 32 but the dice mode's 20. */
juce::StringArray learnableIds()
{
    juce::StringArray ids;
    // The ids are the command names themselves, read from entries 1 to 32 of the table. Skipping
    // 20 leaves 31.
    for (int i = 1; i <= 32; ++i)
        if (i != 20)
            ids.add (GxGlobal::midiCommands[(size_t) i].name);
    return ids;
}
} // namespace

TEST_F (ControlPanelFixture, EveryLearnableControlHasItsIdOnExactlyOneDirectChild)
{
    const auto ids = learnableIds();
    // Stops the test if the list has another size, since the loop below would pass over an empty
    // list without checking anything.
    ASSERT_EQ (ids.size(), 31);
    for (const auto& id : ids)
    {
        int count = 0;
        // Only direct children are counted, not nested ones. Zero means that a control cannot be
        // found by its id, and two would leave findChildWithID returning whichever comes first.
        for (auto* child : panel.getChildren())
            count += child->getComponentID() == id ? 1 : 0;
        EXPECT_EQ (count, 1) << id;
    }

    // The dice controller carries the big dice and the three modes itself.
    for (const auto& id : { GxComponentsIDs::globalDice, GxComponentsIDs::dicePure, GxComponentsIDs::diceRemix,
                            GxComponentsIDs::diceSmart })
        EXPECT_NE (panel.diceController->findChildWithID (id), nullptr) << id;

    // Overlays stand exactly over the nested controls they represent.
    const auto inPanel = [this] (juce::Component& c) { return panel.getLocalArea (&c, c.getLocalBounds()); };
    // An overlay is a child of the panel while its control sits deeper down, so the control's
    // bounds are first converted into the panel's coordinates. The four cases below cover overlays
    // over the dice panel, the lock block and the infinity block.
    EXPECT_EQ (panel.findChildWithID (GxComponentsIDs::pitchDice)->getBounds(),
               inPanel (*panel.dicePanel->modeDiceButtons[GxSequencerMode::Pitch]));
    EXPECT_EQ (panel.findChildWithID (GxComponentsIDs::panEditor)->getBounds(),
               inPanel (*panel.dicePanel->modeButtons[GxSequencerMode::Pan]));
    EXPECT_EQ (panel.findChildWithID (GxComponentsIDs::lockActive)->getBounds(),
               inPanel (*panel.lockResetComponent->lockButton));
    EXPECT_EQ (panel.findChildWithID (GxComponentsIDs::infinityStep)->getBounds(),
               inPanel (*panel.infinityComponent->countSlider));

    // The ids count from 1 and the array from 0, so "s1" must be sampleButtons[0]. Comparing
    // pointers shows that the id sits on the button itself and not on something laid over it.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ (panel.findChildWithID ("s" + juce::String (i)), panel.sampleButtons[(size_t) i - 1].get());
}

TEST_F (ControlPanelFixture, MidiLearnShowsTheFourteenOverlaysOverNestedClickables)
{
    const auto visibleOverlays = [this]
    {
        int n = 0;
        // An overlay is recognised by being a plain juce::Component with an id. typeid gives the
        // exact dynamic type, so buttons, sliders and other subclasses that carry ids are not
        // counted.
        for (auto* c : panel.getChildren())
            if (c->isVisible() && c->getComponentID().isNotEmpty() && typeid (*c) == typeid (juce::Component))
                ++n;
        return n;
    };
    EXPECT_EQ (visibleOverlays(), 0);
    engine.manager.midiLearnManager.setActive (true);
    gxPumpPosted();
    EXPECT_EQ (visibleOverlays(), 14);
    // These two ids are direct children as well, but they stay hidden while learning is on and are
    // not part of the 14.
    EXPECT_FALSE (panel.findChildWithID (GxComponentsIDs::shiftLeft)->isVisible());
    EXPECT_FALSE (panel.findChildWithID (GxComponentsIDs::firstStep)->isVisible());
    const auto over = panel.findChildWithID (GxComponentsIDs::stepsDice)->getBounds().getCentre();
    // JUCE finds nothing at a point in a component that is itself invisible, so the panel must be
    // shown before the hit test.
    panel.setVisible (true);
    // The child's bounds are already in the panel's coordinates, so its centre can be passed on as
    // it is. The overlay has to win over the nested dice button at that point, or a click would
    // never reach the learnable id.
    auto* hit = panel.getComponentAt (over);
    ASSERT_NE (hit, nullptr);
    EXPECT_EQ (hit->getComponentID(), GxComponentsIDs::stepsDice);
    engine.manager.midiLearnManager.setActive (false);
    gxPumpPosted();
    EXPECT_EQ (visibleOverlays(), 0);
}

TEST_F (ControlPanelFixture, LayoutAt1014By248)
{
    EXPECT_EQ (panel.diceController->getBounds(), juce::Rectangle<int> (451, 17, 111, 96));
    EXPECT_EQ (panel.mixerButton->getBounds(), juce::Rectangle<int> (37, 23, 111, 27));
    EXPECT_EQ (panel.dicePanel->getBounds(), juce::Rectangle<int> (0, 77, 1014, 89));
    EXPECT_EQ (panel.allButton->getBounds(), juce::Rectangle<int> (13, 190, 45, 45));
    EXPECT_EQ (panel.resetAllButton->getBounds(), juce::Rectangle<int> (328, 23, 27, 27));
    // Works out to x = 78 and a height of 20.
    EXPECT_EQ (panel.rangeBar->getBounds(), juce::Rectangle<int> (13 + 65, 221, 849, 34 - 14));
    EXPECT_EQ (panel.background->getBounds(), panel.getLocalBounds());
    // All sample buttons share one place with the ALL sample button, so visibility alone decides
    // which of them is seen.
    for (auto& b : panel.sampleButtons)
        EXPECT_EQ (b->getBounds(), panel.allSampleButton->getBounds());

    // Density and Flam move only the lock block and the mode reset right.
    const auto lockX = panel.lockResetComponent->getX();
    const auto mixer = panel.mixerButton->getBounds();
    select (1, GxSequencerMode::Density);
    // 60 is 6 % of 1014, which is 60.84, cut to whole pixels. The dice panel moves its second row
    // by the same amount in these modes, so the two stay in line.
    EXPECT_EQ (panel.lockResetComponent->getX(), lockX + 60);
    EXPECT_EQ (panel.mixerButton->getBounds(), mixer);

    // Doubling the panel doubles the position exactly, but the dice controller becomes 223 x 193
    // and not 222 x 192. The layout therefore has to work from fractions of the panel's size and
    // must not scale pixels that were already rounded.
    panel.setSize (2028, 496);
    EXPECT_EQ (panel.diceController->getBounds(), juce::Rectangle<int> (902, 34, 223, 193));
}

TEST_F (ControlPanelFixture, BuiltWithAllSelected)
{
    // Set before the panel below is built, so the constructor has to read it; 33.6 is shown
    // rounded as 34%.
    track (0).setShuffle (33.6);
    GxControlPanel built { engine.manager };
    EXPECT_TRUE (built.allButton->getToggleState());
    // With ALL selected the button belongs to the radio group; the next test shows it outside any
    // group when a single track is selected.
    EXPECT_EQ (built.allButton->getRadioGroupId(), GxControlPanel::allRadioGroup);
    EXPECT_TRUE (built.allSampleButton->isVisible());
    for (auto& b : built.sampleButtons)
        EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (built.sampleEditButton->getButtonText(), "SELECT A CHANNEL");
    // With ALL there is no single sample to edit, so the button is disabled and its text asks for
    // a channel.
    EXPECT_FALSE (built.sampleEditButton->isEnabled());
    EXPECT_TRUE (built.quantizationBox->isEnabled());
    EXPECT_EQ (built.shuffleValueLabel->getText(), "34%");

    // Later reports truncate.
    track (0).setShuffle (33.6);
    // 33.7 would round to 34, so the 33% expected below can only come from cutting off the
    // fraction.
    track (0).setShuffle (33.7);
    gxPumpPosted();
    EXPECT_EQ (built.shuffleValueLabel->getText(), "33%");
}

TEST_F (ControlPanelFixture, BuiltWithALockedTrackSelectedAndTheTracksLockStates)
{
    track (2).setLockTrack (true);
    track (2).dice.setLockFlam (true);
    track (2).setDisintegrationActive (true);
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        track (t).setLockStepsModeActive (true);
    // Selects track (2), which carries the locks set above. Flam is chosen so that the mode lock
    // button reads the lockFlam flag of that track.
    select (3, GxSequencerMode::Flam);

    GxControlPanel built { engine.manager };
    EXPECT_FALSE (built.allButton->getToggleState());
    // In JUCE a group id of 0 means no radio group, so a click on ALL is not tied to other buttons
    // while a track is selected.
    EXPECT_EQ (built.allButton->getRadioGroupId(), 0);
    EXPECT_TRUE (built.sampleButtons[2]->isVisible());
    EXPECT_FALSE (built.allSampleButton->isVisible());
    // The selected track is locked, so its quantization and shuffle cannot be edited, while its
    // sample edit button has its normal text.
    EXPECT_FALSE (built.quantizationBox->isEnabled());
    EXPECT_FALSE (built.shuffleSlider->isEnabled());
    EXPECT_EQ (built.sampleEditButton->getButtonText(), "SAMPLE EDIT");
    EXPECT_TRUE (built.lockModeButton->getToggleState());
    EXPECT_TRUE (built.disintegrationButton->getToggleState());
    // A reopened editor shows the tracks' lock-steps mode.
    EXPECT_TRUE (built.lockResetComponent->lockButton->getToggleState());
}

TEST_F (ControlPanelFixture, EveryGestureIsExactlyAsManyUndoStepsAsItShouldBe)
{
    // One row of the table below. The action takes the fixture as an argument, so the lambdas need
    // no capture, and steps is the exact number of undo steps that it may add.
    struct Gesture
    {
        const char* name;
        std::function<void (ControlPanelFixture&)> run;
        int steps;
    };
    // The rows run in order on the same panel and engine, so each starts from the state that the
    // earlier ones left behind. A row that is moved or added can change what later rows find, as
    // the last one shows with its fixed ranges.
    const Gesture gestures[] = {
        { "shuffle drag", [] (ControlPanelFixture& f) { dragSlider (*f.panel.shuffleSlider, 0.6f); }, 1 },
        { "quantization with ALL",
          [] (ControlPanelFixture& f) { f.panel.quantizationBox->setSelectedId (GxNoteLength::Eighth + 1); }, 1 },
        { "ALL while ALL", [] (ControlPanelFixture& f) { click (*f.panel.allButton); }, 0 },
        { "lock of the mode", [] (ControlPanelFixture& f) { click (*f.panel.lockModeButton); }, 1 },
        { "reset of the mode", [] (ControlPanelFixture& f) { click (*f.panel.resetModeButton); }, 1 },
        { "infinity plus", [] (ControlPanelFixture& f) { click (*f.panel.infinityComponent->plusButton); }, 1 },
        { "infinity count drag",
          [] (ControlPanelFixture& f)
          {
              // The pointer goes up by 40 and then 80 pixels within one press, as y grows
              // downwards. The two moves must still end as a single undo step.
              auto& s = *f.panel.infinityComponent->countSlider;
              const juce::Point<float> p { 5.0f, 10.0f };
              s.mouseDown (gxMouseEvent (s, p, p));
              s.mouseDrag (gxMouseEvent (s, p.translated (0.0f, -40.0f), p));
              s.mouseDrag (gxMouseEvent (s, p.translated (0.0f, -80.0f), p));
              s.mouseUp (gxMouseEvent (s, p.translated (0.0f, -80.0f), p));
          },
          1 },
        { "infinity switch", [] (ControlPanelFixture& f) { click (*f.panel.infinityComponent->onOffButton); }, 1 },
        { "disintegration", [] (ControlPanelFixture& f) { click (*f.panel.disintegrationButton); }, 1 },
        { "reset all", [] (ControlPanelFixture& f) { click (*f.panel.resetAllButton); }, 1 },
        { "big dice", [] (ControlPanelFixture& f) { click (*f.panel.diceController->diceButton); }, 1 },
        { "shift", [] (ControlPanelFixture& f) { click (*f.panel.shiftComponent->shiftRightButton); }, 1 },
        { "16/32",
          [] (ControlPanelFixture& f)
          { f.panel.sequenceLengthSwitch->mouseDown (gxMouseEvent (*f.panel.sequenceLengthSwitch, {}, {})); },
          1 },
        { "LOCK", [] (ControlPanelFixture& f) { click (*f.panel.lockResetComponent->lockButton); }, 0 },
        { "reset locks", [] (ControlPanelFixture& f) { click (*f.panel.lockResetComponent->resetLockButton); }, 1 },
        { "fixed switch", [] (ControlPanelFixture& f) { click (*f.panel.dicePanel->fixedRangeToggle); }, 1 },
        { "mixer button", [] (ControlPanelFixture& f) { click (*f.panel.mixerButton); }, 0 },
        { "hold to randomise",
          [] (ControlPanelFixture& f)
          {
              // The event is made for the button but handed to the panel's own mouse handlers,
              // which react to the press and the release. Releasing puts the tracks back, so
              // nothing is left to undo.
              const auto e = gxMouseEvent (*f.panel.temporarilyRandomButton, {}, {});
              f.panel.mouseDown (e);
              f.panel.mouseUp (e);
          },
          0 },
        { "stepper hold",
          [] (ControlPanelFixture& f)
          {
              // The fixed switch above disabled the Steps stepper, as it should. The MIDI edition's fixed ranges
              // start on and every reset above switched them on again, so Pan's goes off here for its stepper.
              for (int t = 0; t < GxGlobal::numTracks; ++t)
                  f.track (t).dice.setFixedRangeActive (GxSequencerMode::Pan, false);
              // A stepper is disabled while its fixed range is on, and a disabled button ignores
              // triggerClick, so the panel must see the switch go off before the clicks. The
              // switching itself falls inside the measured span and must add no undo step.
              gxPumpPosted();
              auto& stepper = *f.panel.dicePanel->rangeSteppers[GxSequencerMode::Pan];
              const auto e = gxMouseEvent (*stepper.minInc, {}, {});
              // Press and release enclose both clicks, so the repeats of one hold are joined into
              // one undo step. The pump before the release makes the posted clicks arrive while
              // the hold is still on.
              stepper.mouseDown (e);
              stepper.minInc->triggerClick();
              stepper.minInc->triggerClick();
              gxPumpPosted();
              stepper.mouseUp (e);
          },
          1 },
    };

    for (const auto& g : gestures)
    {
        // Read anew for each row, so a wrong count in one gesture does not spoil the result of the
        // next.
        const auto before = undoSteps();
        g.run (*this);
        gxPumpPosted();
        EXPECT_EQ (undoSteps() - before, g.steps) << g.name;
        // A gesture must also close the action that it opened; the count alone would not reveal
        // one left open.
        EXPECT_FALSE (engine.manager.actionManager.isActionOpen()) << g.name;
    }
}

TEST_F (ControlPanelFixture, QuantizationWithAllSetsEveryTrackSilently)
{
    // Counts the per-track reports. A quantization set for all tracks at once has to change the
    // values without a single call here.
    struct Counter : GxTrack::Listener
    {
        void quantizationChanged (juce::uint8, GxNoteLength) override { ++count; }
        int count = 0;
    } counter;
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        track (t).addListener (&counter);
    // The item ids are the note length plus one, since JUCE keeps 0 for "nothing selected".
    panel.quantizationBox->setSelectedId (GxNoteLength::Quarter + 1);
    // Pumped before the count is read, so that a report arriving late would be noticed too.
    gxPumpPosted();
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        EXPECT_EQ (track (t).quantization, GxNoteLength::Quarter);
        // The counter is a local that goes out of scope before the fixture's engine does, so it
        // must be taken off every track again.
        track (t).removeListener (&counter);
    }
    EXPECT_EQ (counter.count, 0);
}

TEST_F (ControlPanelFixture, ResetOfTheModeKeepsLockedStepsLockedTracksAndLockedOutputPitch)
{
    engine.manager.setSequenceLength (32);
    select (0, GxSequencerMode::Volume);
    engine.manager.setSequenceLength (16);
    // Fills all 32 steps of tracks 0 and 1 although the sequence is now 16 long, so that the reset
    // can be seen to stop at the sequence end.
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 32; ++s)
            track (t).setStepVolume ((juce::uint8) s, 30);
    track (0).setStepLock (4, true);
    track (1).setLockTrack (true);

    // With ALL selected, steps 0 to 15 of track 0 go back to 100 apart from locked step 4. Step 16
    // lies beyond the length and keeps 30, and so does all of locked track 1.
    click (*panel.resetModeButton);
    EXPECT_EQ (track (0).steps[0].volume, 100);
    EXPECT_EQ (track (0).steps[15].volume, 100);
    EXPECT_EQ (track (0).steps[4].volume, 30);
    EXPECT_EQ (track (0).steps[16].volume, 30);
    EXPECT_EQ (track (1).steps[0].volume, 30);

    select (1, GxSequencerMode::Pitch);
    track (0).setStepPitch (2, 90);
    // With the output notes locked, resetting the pitch leaves the track's own step pitches alone,
    // so the 90 in step 2 stays.
    engine.manager.setLockMidiOutputNotes (true);
    const auto before = undoSteps();
    click (*panel.resetModeButton);
    EXPECT_EQ (track (0).steps[2].pitch, 90);
    // The reset is still recorded as one undo step, although the step pitch did not change.
    EXPECT_EQ (undoSteps(), before + 1);
}

TEST_F (ControlPanelFixture, HoldToRandomiseRestoresExactlyTheTracksTakenAtThePress)
{
    // Activates steps 0, 3, 6, 9, 12 and 15, so that there is a real pattern to lose and to
    // restore.
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        for (int s = 0; s < 16; s += 3)
            track (t).setStepActive ((juce::uint8) s, true);
    select (3);
    // Copies of all the patterns from before the press, including tracks that are not selected,
    // since those must come through unchanged as well.
    std::vector<GxTrackBase::Pattern> before;
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        before.push_back (track (t).steps);
    const auto undo = undoSteps();

    const auto e = gxMouseEvent (*panel.temporarilyRandomButton, {}, {});
    panel.mouseDown (e);
    EXPECT_TRUE (track (2).temporarilyRandom);
    // The release must go by the tracks remembered at the press. Going by the current selection,
    // now ALL, would treat tracks that were never randomised as if they had been.
    select (0); // the selection changes while the button is held
    panel.mouseUp (e);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        EXPECT_FALSE (track (t).temporarilyRandom) << t;
        // Compares the raw memory of the whole pattern, so a difference in any field of any step
        // is caught, not only in the active flags.
        EXPECT_EQ (std::memcmp (track (t).steps.data(), before[(size_t) t].data(), sizeof (before[0])), 0) << t;
    }
    EXPECT_EQ (undoSteps(), undo);
}

TEST_F (ControlPanelFixture, LockToggleFollowsTheSelectionAndAllMeansEveryTrack)
{
    select (0, GxSequencerMode::Flam);
    // With ALL selected, one click sets the Flam lock of every track.
    click (*panel.lockModeButton);
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        EXPECT_TRUE (track (t).dice.lockFlam) << t;

    track (5).dice.setLockFlam (false);
    select (0, GxSequencerMode::Steps);
    // Leaving Flam and coming back makes the toggle be read again from the tracks.
    select (0, GxSequencerMode::Flam);
    // Track 0 still has its Flam lock here, so the toggle being off shows that ALL needs the lock
    // on every track and does not just copy the first one.
    EXPECT_FALSE (panel.lockModeButton->getToggleState());

    track (1).dice.setLockSteps (true);
    // Selects track (1), whose Steps lock was just set; select (5) below is track (4), which has
    // none.
    select (2, GxSequencerMode::Steps);
    EXPECT_TRUE (panel.lockModeButton->getToggleState());
    select (5, GxSequencerMode::Steps);
    EXPECT_FALSE (panel.lockModeButton->getToggleState());

    engine.manager.actionManager.undo();
    gxPumpPosted();
    EXPECT_TRUE (track (5).dice.lockFlam == false);
}

TEST_F (ControlPanelFixture, AllAfterATrackShowsTheFirstTracksValues)
{
    track (0).setShuffle (10.0);
    track (4).setShuffle (70.0);
    track (4).setRange ({ 2, 9 });
    // Track (4) is shown first, so that its 70.0 and its range from 2 would still be visible if
    // choosing ALL did not refresh the controls.
    select (5);
    EXPECT_DOUBLE_EQ (panel.shuffleSlider->getValue(), 70.0);
    select (0);
    EXPECT_DOUBLE_EQ (panel.shuffleSlider->getValue(), 10.0);
    // Track 0 has its range start at 0, against the 2 of the track shown before.
    EXPECT_EQ (panel.rangeBar->getStartCell(), 0);

    // Moving the whole range with ALL leaves locked tracks alone.
    track (6).setLockTrack (true);
    panel.rangeBar->setMin (3);
    gxPumpPosted();
    // The new start of 3 reaches track 0, while locked track 6 stays at 0.
    EXPECT_EQ (track (0).range.start, 3);
    EXPECT_EQ (track (6).range.start, 0);
}

TEST_F (ControlPanelFixture, SampleButtonsTakeAudioDropsAndAllIgnoresThem)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's sample buttons take no drop";

    GxTempFolder folder;
    ASSERT_TRUE (gxWriteSilentWav (folder / "kick.wav"));
    ASSERT_TRUE (gxWriteSilentWav (folder / "snare.wav"));
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("x"));
    // The text file sits between two audio files, so the checks below can tell whether the first
    // file or any audio file in the list decides.
    const juce::StringArray files { (folder / "kick.wav").getFullPathName(), (folder / "notes.txt").getFullPathName(),
                                    (folder / "snare.wav").getFullPathName() };
    select (3);
    auto& button = *panel.sampleButtons[2];
    EXPECT_TRUE (button.isInterestedInFileDrag (files));
    // The first file decides: with the text file in front the drag is refused, although an audio
    // file follows.
    EXPECT_FALSE (button.isInterestedInFileDrag ({ files[1], files[0] }));
    // Only the last extension counts, so a ".wav" in the middle of the name is not enough.
    EXPECT_FALSE (button.isInterestedInFileDrag ({ "/tmp/x.wav.txt" }));

    button.fileDragEnter (files, 1, 1);
    EXPECT_TRUE (button.isFileDragHighlighted());
    button.fileDragExit (files);
    EXPECT_FALSE (button.isFileDragHighlighted());

    const auto before = undoSteps();
    // Enters once more before dropping, as a real drag does, so that the check below can show the
    // drop removing the highlight.
    button.fileDragEnter (files, 1, 1);
    button.filesDropped (files, 1, 1);
    EXPECT_EQ (undoSteps(), before + 1);
    // Only the first file is loaded; "snare.wav" is left out, and the whole drop costs one undo
    // step.
    EXPECT_EQ (track (2).sample.getFilePath(), files[0]);
    EXPECT_FALSE (button.isFileDragHighlighted());
    // The path is set at once, but the name on the button may arrive later, so the test waits for
    // it.
    EXPECT_TRUE (gxPumpUntil ([&] { return button.getButtonText() == "kick"; }));

    panel.allSampleButton->fileDragEnter (files, 1, 1);
    EXPECT_FALSE (panel.allSampleButton->isFileDragHighlighted());
    panel.allSampleButton->filesDropped (files, 1, 1);
    // The count still stands at the one step of the drop on track 2, so the drop on ALL recorded
    // nothing.
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_TRUE (track (0).sample.getFilePath().isEmpty());
}

TEST_F (ControlPanelFixture, EveryPictureKeyItUsesExists)
{
    const auto& keys = GxImages::keys();
    for (auto key : { "smallDiceInactive_svg", "smallDiceWhite_svg", "smallDiceRed_svg", "array_svg",
                      "arrayClicked_svg", "lockinactive_svg", "lockactive_svg", "resetLockOff_svg", "pointerup_svg",
                      "randominactive_svg", "randomactive_svg", "remixinactive_svg", "remixactive_svg",
                      "smartbuttoninactive_svg", "smartbuttonactive_svg" })
    {
        // Checks both that the key is listed and that a picture can be got for it, as a listed key
        // alone would still leave a button blank.
        EXPECT_TRUE (keys.contains (key)) << key;
        EXPECT_NE (GxImages::get (key), nullptr) << key;
    }
    EXPECT_NE (panel.temporarilyRandomButton->getNormalImage(), nullptr);
    EXPECT_NE (panel.arrayOfSequencesButton->getNormalImage(), nullptr);
    EXPECT_NE (panel.lockModeButton->getNormalImage(), nullptr);
}

TEST_F (ControlPanelFixture, TheBackdropIsPaintedOnceAndNotByTheAnimations)
{
    EXPECT_TRUE (panel.background->isOpaque());
    // With a cached image JUCE redraws the backdrop from that copy and calls its paint code again
    // only when the copy has become invalid.
    EXPECT_NE (panel.background->getCachedComponentImage(), nullptr);

    juce::Image image (juce::Image::ARGB, 1014, 248, true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }
    // Taken after the first full paint, which has filled the cache; every later paint has to leave
    // this count unchanged.
    const auto painted = panel.background->getPaintCount();
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }
    EXPECT_EQ (panel.background->getPaintCount(), painted);

    // The pointer sweep and the dice blink repaint their own components only.
    engine.manager.setDiceMode (GxDiceMode::Smart);
    gxPumpPosted();
    // Both animations are moved on by hand instead of waiting for their timers. The change to
    // Smart above is what gives the pointer a sweep to advance.
    panel.diceController->advanceSweep();
    panel.dicePanel->blinkDices();
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }
    EXPECT_EQ (panel.background->getPaintCount(), painted);
}

TEST_F (ControlPanelFixture, PanelButtonsOpenTheirExtraPanelAndCloseItWhenShownOn)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's mixer and sample editor buttons are inert";

    click (*panel.mixerButton);
    EXPECT_EQ (engine.manager.getCurrentEditorPanel(), GxEditorPanel::Mixer);
    // The click reads the toggle state: off opens the panel, on closes it. No editor runs here to
    // set it, so the test does.
    panel.mixerButton->setToggleState (true, juce::dontSendNotification); // as the editor shows it
    click (*panel.mixerButton);
    EXPECT_EQ (engine.manager.getCurrentEditorPanel(), GxEditorPanel::None);
    click (*panel.arrayOfSequencesButton);
    EXPECT_EQ (engine.manager.getCurrentEditorPanel(), GxEditorPanel::ArrayOfSequences);
    // The sample edit button is disabled with ALL selected and would ignore the click, so a track
    // has to be chosen first.
    select (2);
    click (*panel.sampleEditButton);
    EXPECT_EQ (engine.manager.getCurrentEditorPanel(), GxEditorPanel::SampleEditor);
}

TEST_F (ControlPanelFixture, TheRandomSampleDiceListsFoldersAwayFromTheClickAndLoadsInOneUndoStep)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's random-sample dice is inert";

    GxTempFolder folder;
    for (auto name : { "a.wav", "b.wav", "c.wav" })
        ASSERT_TRUE (gxWriteSilentWav (folder / name));
    // Tracks 0 to 2 start with the same file, so any change is visible and the folder to draw from
    // is known. These loads come before the undo count is read.
    for (int t = 0; t < 3; ++t)
        engine.manager.getSampleManager().loadSample (juce::URL (folder / "a.wav"), (juce::uint8) t, false);
    track (1).randomSampleLock = true;
    select (0);
    // The loads above and the listing queue on the shared pool: on a busy machine that may take long.
    auto& draw = panel.getRandomSampleDraw();
    // Ten minutes in milliseconds, so that a slow listing does not make the draw give up before
    // the test has its result.
    draw.setGiveUpAfter (10 * 60 * 1000);

    const auto before = undoSteps();
    click (*panel.randomSampleButton);
    // The click only starts the listing; the new samples are there once it has ended, so the loop
    // keeps pumping until then.
    EXPECT_TRUE (gxPumpUntil ([&draw] { return ! draw.isListing(); }, 30000));
    EXPECT_EQ (undoSteps(), before + 1);

    // The two unlocked tracks must get "b.wav" or "c.wav": a file from the same folder, but not
    // the one that they already have.
    for (int t : { 0, 2 })
    {
        const juce::File loaded (track (t).sample.getFilePath());
        EXPECT_EQ (loaded.getParentDirectory(), folder.getFile()) << t;
        EXPECT_NE (loaded.getFileName(), "a.wav") << t;
    }
    EXPECT_EQ (juce::File (track (1).sample.getFilePath()).getFileName(), "a.wav");
    // Track 3 had no sample and so no folder to draw from; it stays empty.
    EXPECT_TRUE (track (3).sample.getFilePath().isEmpty());
}

TEST_F (ControlPanelFixture, NothingInTheStripTakesTheKeyboardFromTheSpaceBar)
{
    // Held in a std::function and captured by reference because the lambda calls itself to walk
    // the whole tree, hidden components included.
    std::function<void (juce::Component&)> check = [&] (juce::Component& c)
    {
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getName() << " " << c.getComponentID();
        // JUCE keeps this flag apart from the one above, so both must be off on every component
        // for the space bar to stay with its owner.
        EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << c.getName() << " " << c.getComponentID();
        for (auto* child : c.getChildren())
            check (*child);
    };
    check (panel);
}
