/*
 * Edits the dice settings of the selected track, or of every track when ALL is selected, one
 * sequencer mode at a time. User input goes to the manager, its controls manager or the tracks'
 * dice; listener callbacks then bring the model's state back into the widgets without sending
 * notifications. What is displayed comes from one shown track, while edits go through
 * forEachSelectedTrack or the controls manager. The manager's sequencerMode and selectedTrack are
 * read afresh by most helpers, so they must already hold their new values when a callback arrives.
 */
#include "gui/control/GxDicePanel.h"

#include "core/GxColours.h"
#include "core/GxLook.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
constexpr int modeRadioGroup = 17;
constexpr int blinkCount = 6;

// Maps a mode to its own field of the dice. This and the three helpers below must cover the same
// modes; Pan shares the default branch, so an unlisted mode would be treated as Pan.
juce::Range<int> rangeOf (const GxDice& dice, GxSequencerMode mode)
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return dice.stepsRange;
        case GxSequencerMode::Density:
            return dice.densityRange;
        case GxSequencerMode::Pitch:
            return dice.pitchRange;
        case GxSequencerMode::Flam:
            return dice.flamRange;
        case GxSequencerMode::Volume:
            return dice.volumeRange;
        case GxSequencerMode::Pan:
        default:
            return dice.panRange;
    }
}

void setRangeOf (GxDice& dice, GxSequencerMode mode, const juce::Range<int>& range)
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            dice.setSteps (range);
            break;
        case GxSequencerMode::Density:
            dice.setDensity (range);
            break;
        case GxSequencerMode::Pitch:
            dice.setPitch (range);
            break;
        case GxSequencerMode::Flam:
            dice.setFlam (range);
            break;
        case GxSequencerMode::Volume:
            dice.setVolume (range);
            break;
        case GxSequencerMode::Pan:
        default:
            dice.setPan (range);
            break;
    }
}

// Reads the dice's own switch only. While MIDI output notes are locked, Pitch has a separate
// switch in the manager, which fixedFlagOf picks.
bool diceFixedFlag (const GxDice& dice, GxSequencerMode mode)
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return dice.fixedRangeActiveSteps;
        case GxSequencerMode::Density:
            return dice.fixedRangeActiveDensity;
        case GxSequencerMode::Pitch:
            return dice.fixedRangeActivePitch;
        case GxSequencerMode::Flam:
            return dice.fixedRangeActiveFlam;
        case GxSequencerMode::Volume:
            return dice.fixedRangeActiveVolume;
        case GxSequencerMode::Pan:
        default:
            return dice.fixedRangeActivePan;
    }
}

int diceFixedValue (const GxDice& dice, GxSequencerMode mode)
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return dice.fixedRangeStepperSteps;
        case GxSequencerMode::Density:
            return dice.fixedRangeStepperDensity;
        case GxSequencerMode::Pitch:
            return dice.fixedRangeStepperPitch;
        case GxSequencerMode::Flam:
            return dice.fixedRangeStepperFlam;
        case GxSequencerMode::Volume:
            return dice.fixedRangeStepperVolume;
        case GxSequencerMode::Pan:
        default:
            return dice.fixedRangeStepperPan;
    }
}

} // namespace

GxDicePanel::GxDicePanel (GxManager& managerToUse) : manager (managerToUse)
{
    setOpaque (false);
    const auto currentMode = manager.sequencerMode;

    for (int i = 0; i < GxGlobal::numSequencerModes; ++i)
        buildModeControls (i, currentMode);

    // The index is not a mode: slot 0 holds the step count for Density, slot 1 the one for Flam.
    // The other modes show neither.
    stepsSteppers[0]->setVisible (currentMode == GxSequencerMode::Density);
    stepsSteppers[1]->setVisible (currentMode == GxSequencerMode::Flam);

    fixedRangeToggle = std::make_unique<GxControlToggle>();
    fixedRangeToggle->setClickingTogglesState (true);
    fixedRangeToggle->onClick = [this] { fixedRangeToggleClicked(); };
    addAndMakeVisible (*fixedRangeToggle);

    fixedRangeStepper = std::make_unique<GxFixedRangeStepper>();
    fixedRangeStepper->slider->addListener (this);
    addAndMakeVisible (*fixedRangeStepper);

    // These three calls write to the steppers, the toggle and the fixed stepper, so they come
    // after all of them have been built.
    updateStepperFromTrack (shownTrackIndex());
    changeEnabledComponentsByFixedRange();
    updateFixedStepper();

    // Every track is listened to, not just the shown one, so the selection can change without
    // moving listeners. Callbacks for other tracks are filtered by isShownTrack or answered by
    // reading the shown track again.
    for (int i = 0; i < GxGlobal::numTracks; ++i)
        manager.getTrack (i).dice.listeners.add (this);
    manager.addListener (this);
}

void GxDicePanel::buildModeControls (int i, GxSequencerMode currentMode)
{
    const auto mode = (GxSequencerMode) i;
    auto& modeButton = modeButtons[(size_t) i];
    modeButton = std::make_unique<juce::TextButton> (GxLook::editorModeLabels[i]);
    modeButton->setClickingTogglesState (true);
    modeButton->setRadioGroupId (modeRadioGroup);
    modeButton->setToggleState (i == (int) currentMode, juce::dontSendNotification);
    modeButton->setTriggeredOnMouseDown (true);
    modeButton->setLookAndFeel (&modeLookAndFeel);
    modeButton->onClick = [this, i, mode]
    {
        // In a radio group the button being switched off gets a click callback as well. Only the
        // one that ends up on may set the mode, or the old mode would be sent too.
        if (modeButtons[(size_t) i]->getToggleState())
            manager.setSequencerMode (mode);
    };
    addAndMakeVisible (*modeButton);

    auto& dice = modeDiceButtons[(size_t) i];
    dice =
        std::make_unique<GxDrawableButton> ("modeRandomButton" + juce::String (i), juce::DrawableButton::ImageFitted);
    // The third image is the pressed one, which blinkDices brings up by setting the button state.
    dice->setImages (GxImages::get ("smallDiceRed_svg"), nullptr, GxImages::get ("smallDiceWhite_svg"));
    dice->imageMarginPercent = 31;
    dice->onClick = [this, i] { manager.controlsManager.randomMode ((juce::uint8) i, false); };
    addAndMakeVisible (*dice);

    auto& stepper = rangeSteppers[(size_t) i];
    stepper = std::make_unique<GxDiceStepper> (manager, mode);
    stepper->addListener (this);
    stepper->setComponentID (juce::String (i));
    addAndMakeVisible (*stepper);
    // All six range steppers share one place in resized, so only the current mode's may be
    // visible.
    stepper->setVisible (i == (int) currentMode);

    if (i < 2)
    {
        stepsSteppers[(size_t) i] = std::make_unique<GxStepsStepper> (manager);
        addAndMakeVisible (*stepsSteppers[(size_t) i]);
    }
}

GxDicePanel::~GxDicePanel()
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
        manager.getTrack (i).dice.listeners.remove (this);
    manager.removeListener (this);
    // The blink callbacks capture this and touch the dice buttons, so both timers are given an
    // empty function and a count of zero before the members go.
    releaseBlinkTimer.start (0, 0, {});
    pressBlinkTimer.start (0, 0, {});
    fixedRangeStepper->slider->removeListener (this);
    // A look-and-feel must not be destroyed while a component still uses it, so the buttons let go
    // of it first.
    for (auto& button : modeButtons)
        button->setLookAndFeel (nullptr);
}

// The selection counts from 1, with 0 meaning ALL, while track indices count from 0. Selection 3
// gives index 2; both 0 and 1 give index 0, so ALL displays the first track.
juce::uint8 GxDicePanel::shownTrackIndex() const noexcept
{
    const auto selected = manager.selectedTrack.load();
    return selected == 0 ? 0 : (juce::uint8) (selected - 1);
}

bool GxDicePanel::isShownTrack (juce::uint8 track) const noexcept
{
    return track == shownTrackIndex();
}

template <typename Function>
void GxDicePanel::forEachSelectedTrack (Function&& function)
{
    // Read once, so the set of tracks stays the same even if the function causes the selection to
    // change. A value above the number of tracks calls nothing.
    const auto selected = manager.selectedTrack.load();
    if (selected == 0)
    {
        for (int i = 0; i < GxGlobal::numTracks; ++i)
            function (manager.getTrack (i));
    }
    else if (selected <= GxGlobal::numTracks)
    {
        function (manager.getTrack (selected - 1));
    }
}

// While MIDI output notes are locked, Pitch takes its switch and its value from the manager's
// per-track arrays instead of the dice. This and fixedValueOf must choose the same source, or the
// toggle would describe a different value from the one in the stepper.
bool GxDicePanel::fixedFlagOf (GxSequencerMode mode) const
{
    const auto index = shownTrackIndex();
    if (mode == GxSequencerMode::Pitch && manager.lockMidiOutputNotes.load())
        return manager.lockedOutputRangePitchActive[index];
    return diceFixedFlag (manager.getTrack (index).dice, mode);
}

int GxDicePanel::fixedValueOf (GxSequencerMode mode) const
{
    const auto index = shownTrackIndex();
    if (mode == GxSequencerMode::Pitch && manager.lockMidiOutputNotes.load())
        return manager.lockedOutputPitchNotes[index];
    return diceFixedValue (manager.getTrack (index).dice, mode);
}

//==============================================================================
void GxDicePanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Left edges in percent of the width: three cells on each side, with a wider gap in the
    // middle.
    const float cellX[] = { 3.4f, 17.5f, 31.6f, 55.9f, 70.0f, 84.1f };
    const auto cellWidth = juce::roundToInt (12.58f * (float) w * 0.01f);
    const auto cellHeight = juce::roundToInt (30.6f * (float) h * 0.01f);
    const auto m = GxLookMetrics::percentOf (w, 4.01f);
    const auto r = GxLookMetrics::percentOf (h, 1.3f);

    for (size_t k = 0; k < modeCells.size(); ++k)
    {
        modeCells[k] = { GxLookMetrics::percentOf (w, cellX[k]), 0, cellWidth, cellHeight };
        const auto& cell = modeCells[k];
        // The left margin m leaves room for the small dice inside the cell, and r insets the
        // button from the well that paint fills. The nested jmax calls keep the width from going
        // negative in a very small panel.
        modeButtons[k]->setBounds (cell.getX() + m + r, cell.getY() + r,
                                   juce::jmax (0, juce::jmax (0, cellWidth - m) - 2 * r),
                                   juce::jmax (0, cellHeight - 2 * r));
        // The dice is square, so its side comes from the button height set just above.
        const auto side = modeButtons[k]->getHeight();
        modeDiceButtons[k]->setBounds (cell.getX() + GxLookMetrics::percentOf (w, 0.63f), modeButtons[k]->getY(), side,
                                       side);
    }

    const auto mode = manager.sequencerMode;
    // Density and Flam show a step count on the left, which makes the visible row longer. Moving
    // the whole row right by 6 percent keeps it about centred where it was: it spans 18.2 to 63.3
    // without the count and 11.54 to 69.3 with it, with middles near 40.8 and 40.4.
    const auto offset =
        (mode == GxSequencerMode::Density || mode == GxSequencerMode::Flam) ? GxLookMetrics::percentOf (w, 6.0f) : 0;
    const auto rowY = GxLookMetrics::percentOf (h, 60.1f);

    for (auto& stepper : rangeSteppers)
        stepper->setBounds (offset + GxLookMetrics::percentOf (w, 39.2f), rowY,
                            juce::jmax (0, GxLookMetrics::percentOf (w, 24.1f)), cellHeight);
    for (auto& stepper : stepsSteppers)
        stepper->setBounds (offset + GxLookMetrics::percentOf (w, 5.54f), rowY,
                            juce::jmax (0, GxLookMetrics::percentOf (w, 10.84f)), cellHeight);

    fixedRangeStepper->setBounds (offset + GxLookMetrics::percentOf (w, 18.2f), rowY, cellWidth, cellHeight);

    const auto d = GxLookMetrics::percentOf (w, 4.5f);
    const auto e = GxLookMetrics::percentOf (h, 3.8f);
    fixedRangeToggle->setBounds (offset + GxLookMetrics::percentOf (w, 28.4f) + d, rowY + e,
                                 juce::jmax (0, cellWidth - 2 * d), juce::jmax (0, cellHeight - 2 * e));
}

void GxDicePanel::paint (juce::Graphics& g)
{
    g.setColour (GxColours::controlButtonBackground);
    for (const auto& cell : modeCells)
        g.fillRoundedRectangle (cell.toFloat(), 0.5f * (float) cell.getHeight());
}

//==============================================================================
void GxDicePanel::updateStepperFromTrack (juce::uint8 trackIndex)
{
    const auto& dice = manager.getTrack (trackIndex).dice;
    for (int k = 0; k < GxGlobal::numSequencerModes; ++k)
    {
        const auto range = rangeOf (dice, (GxSequencerMode) k);
        // The fields are written directly, which redraws nothing by itself, hence the repaint
        // after each. Hidden modes are loaded as well, so a later mode change has only to switch
        // visibility.
        rangeSteppers[(size_t) k]->min = range.getStart();
        rangeSteppers[(size_t) k]->max = range.getEnd();
        rangeSteppers[(size_t) k]->repaint();
    }
    stepsSteppers[0]->count = dice.denseSteps;
    stepsSteppers[1]->count = dice.flamSteps;
    stepsSteppers[0]->repaint();
    stepsSteppers[1]->repaint();
    repaint();
}

void GxDicePanel::updateFixedStepper()
{
    const auto mode = manager.sequencerMode;
    fixedRangeToggle->setToggleState (fixedFlagOf (mode), juce::dontSendNotification);

    const auto lower = GxGlobal::diceRange[mode].min;
    // A fixed step count cannot exceed the sequence length, so Steps takes its upper limit from
    // there. The jmax below keeps the range in order if the length is under the lower limit.
    auto upper = mode == GxSequencerMode::Steps ? (int) manager.sequenceLength.load() : GxGlobal::diceRange[mode].max;
    upper = juce::jmax (lower, upper);

    auto& slider = *fixedRangeStepper->slider;
    fixedRangeStepper->mode = mode;
    // The range goes in before the value, because the slider clips a value to the range it has at
    // that moment. The clipping stays in the display: with a length of 16, a stored 24 shows as
    // 16, and nothing is sent back to the model from here.
    slider.setRange (lower, upper, 1.0);
    slider.setValue (fixedValueOf (mode), juce::dontSendNotification);
    // The text follows the mode even when the value is the same number as before.
    slider.updateText();
}

// A mode uses either its fixed value or its range, so the control not in use is disabled and
// dimmed. The single fixed stepper follows the current mode; each range stepper follows the switch
// of its own mode.
void GxDicePanel::changeEnabledComponentsByFixedRange()
{
    const auto fixedOn = fixedFlagOf (manager.sequencerMode);
    fixedRangeStepper->setEnabled (fixedOn);
    fixedRangeStepper->setAlpha (fixedOn ? 1.0f : 0.5f);

    for (int k = 0; k < GxGlobal::numSequencerModes; ++k)
    {
        const auto on = fixedFlagOf ((GxSequencerMode) k);
        rangeSteppers[(size_t) k]->setEnabled (! on);
        rangeSteppers[(size_t) k]->setAlpha (on ? 0.5f : 1.0f);
    }
}

void GxDicePanel::blinkDices()
{
    // Both indices restart with the timers, so a new blink begins at the first dice even if the
    // last one was cut short. The checks in the callbacks keep the indices inside the array.
    pressBlinkIndex = 0;
    releaseBlinkIndex = 0;
    pressBlinkTimer.start (50, blinkCount,
                           [this]
                           {
                               if (pressBlinkIndex < blinkCount)
                                   modeDiceButtons[(size_t) pressBlinkIndex++]->setState (juce::Button::buttonDown);
                           });
    // The releases use twice the interval of the presses, so the presses run ahead and several
    // dice are down at once towards the end.
    releaseBlinkTimer.start (100, blinkCount,
                             [this]
                             {
                                 if (releaseBlinkIndex < blinkCount)
                                     modeDiceButtons[(size_t) releaseBlinkIndex++]->setState (
                                         juce::Button::buttonNormal);
                             });
}

//==============================================================================
void GxDicePanel::fixedRangeToggleClicked()
{
    // Switch, mode, lock and length are read once before the loop, since the setters notify
    // listeners, this panel among them, and every track must get the same settings.
    const auto on = fixedRangeToggle->getToggleState();
    const auto mode = manager.sequencerMode;
    const auto outputsLocked = manager.lockMidiOutputNotes.load();
    const int length = manager.sequenceLength.load();

    // The switch rewrites steps and counts, so it is an undoable gesture like any other edit.
    manager.actionManager.beginAction();
    forEachSelectedTrack (
        [&] (GxTrack& track)
        {
            auto& dice = track.dice;
            dice.setFixedRangeActive (mode, on);
            // Only the Pitch switch is the locked output switch; the other modes leave it alone.
            if (outputsLocked && mode == GxSequencerMode::Pitch)
                dice.setLockedOutputRangePitchActive (on);

            const auto index = track.index;
            // Read back after the setters, from the same source that fixedFlagOf uses. When the
            // switch is off the track is left here with its steps as they are; turning it off does
            // not restore earlier values.
            const auto isOn = mode == GxSequencerMode::Pitch && outputsLocked
                                  ? manager.lockedOutputRangePitchActive[index]
                                  : diceFixedFlag (dice, mode);
            if (! isOn)
                return;

            // Only steps within the current sequence length are overwritten. Pitch, Volume and Pan
            // write the fixed value into every one of them; Steps writes nothing here, and Density
            // and Flam reapply their counts below.
            for (int j = 0; j < length; ++j)
            {
                const auto step = (juce::uint8) j;
                if (mode == GxSequencerMode::Pitch)
                    track.setStepPitch (step, (juce::uint8) (outputsLocked ? manager.lockedOutputPitchNotes[index]
                                                                           : dice.fixedRangeStepperPitch));
                else if (mode == GxSequencerMode::Volume)
                    track.setStepVolume (step, (juce::uint8) dice.fixedRangeStepperVolume);
                else if (mode == GxSequencerMode::Pan)
                    track.setStepPan (step, (juce::int8) dice.fixedRangeStepperPan);
            }

            // Each track keeps its own count; with ALL, applying one count to every track would leave them all
            // with the last track's.
            if (mode == GxSequencerMode::Density)
                manager.controlsManager.stepsCountChangedForTrack (index, dice.denseSteps);
            else if (mode == GxSequencerMode::Flam)
                manager.controlsManager.stepsCountChangedForTrack (index, dice.flamSteps);
        });
    // The action closes after the last track, so with ALL the whole change belongs to one action.
    manager.actionManager.endAction();
}

// Each selected track keeps its own minimum unless the new maximum falls below it. A range of 20
// to 60 becomes 20 to 40 for a maximum of 40, and 10 to 10 for a maximum of 10.
void GxDicePanel::maxChanged (GxSequencerMode mode, int value)
{
    forEachSelectedTrack (
        [&] (GxTrack& track)
        {
            const auto own = rangeOf (track.dice, mode);
            setRangeOf (track.dice, mode, { juce::jmin (own.getStart(), value), value });
        });
}

// The mirror of maxChanged: a minimum above the track's maximum pushes that up. A range of 20 to
// 60 becomes 70 to 70 for a minimum of 70.
void GxDicePanel::minChanged (GxSequencerMode mode, int value)
{
    forEachSelectedTrack (
        [&] (GxTrack& track)
        {
            const auto own = rangeOf (track.dice, mode);
            setRangeOf (track.dice, mode, { value, juce::jmax (own.getEnd(), value) });
        });
}

void GxDicePanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider != fixedRangeStepper->slider.get())
        return;

    // A drag brackets itself; a button press or a typed value is a gesture of its own.
    const auto ownAction = ! fixedValueDragging;
    if (ownAction)
        manager.actionManager.beginAction();
    manager.controlsManager.setFixedRangeStepper ((int) slider->getValue());
    if (ownAction)
        manager.actionManager.endAction();
}

void GxDicePanel::sliderDragStarted (juce::Slider* slider)
{
    if (slider != fixedRangeStepper->slider.get())
        return;
    // The flag stays set until sliderDragEnded, which closes the action begun here; the two must
    // stay paired.
    fixedValueDragging = true;
    manager.actionManager.beginAction();
}

void GxDicePanel::sliderDragEnded (juce::Slider* slider)
{
    if (slider != fixedRangeStepper->slider.get())
        return;
    fixedValueDragging = false;
    manager.actionManager.endAction();
}

//==============================================================================
void GxDicePanel::sequencerModeChanged (GxSequencerMode mode)
{
    for (int k = 0; k < GxGlobal::numSequencerModes; ++k)
    {
        // Set without notification, so showing the mode does not run the buttons' onClick and set
        // it again.
        modeButtons[(size_t) k]->setToggleState (k == (int) mode, juce::dontSendNotification);
        rangeSteppers[(size_t) k]->setVisible (k == (int) mode);
    }
    stepsSteppers[0]->setVisible (mode == GxSequencerMode::Density);
    stepsSteppers[1]->setVisible (mode == GxSequencerMode::Flam);
    fixedRangeToggle->setToggleState (fixedFlagOf (mode), juce::dontSendNotification);
    updateFixedStepper();
    changeEnabledComponentsByFixedRange();
    // Called directly because the row's offset depends on the mode while the panel's own size has
    // not changed, so no layout would follow by itself.
    resized();
}

void GxDicePanel::selectedTrackChanged (juce::uint8)
{
    // Also for ALL: the steppers then show the first track, and a click edits from what it shows.
    updateStepperFromTrack (shownTrackIndex());
    updateFixedStepper();
    changeEnabledComponentsByFixedRange();
}

void GxDicePanel::sequenceLengthChanged (juce::uint8)
{
    // Only the upper limit in Steps mode depends on the length; in the other modes this reloads
    // the same limits.
    updateFixedStepper();
}

void GxDicePanel::showRange (GxSequencerMode mode, juce::uint8 track, const juce::Range<int>& range)
{
    // With ALL an edit reports every track in turn. Without this check the stepper would end up
    // showing the last one's range instead of the first's.
    if (! isShownTrack (track))
        return;
    // Chosen by the mode given, not the current one, so a hidden stepper is already right when its
    // mode is opened.
    auto& stepper = *rangeSteppers[mode];
    stepper.min = range.getStart();
    stepper.max = range.getEnd();
    stepper.repaint();
}

void GxDicePanel::denseStepsChanged (juce::uint8 track, juce::uint8 count)
{
    if (! isShownTrack (track))
        return;
    stepsSteppers[0]->count = count;
    stepsSteppers[0]->repaint();
}

void GxDicePanel::flamStepsChanged (juce::uint8 track, juce::uint8 count)
{
    if (! isShownTrack (track))
        return;
    stepsSteppers[1]->count = count;
    stepsSteppers[1]->repaint();
}

void GxDicePanel::fixedRangeActiveChanged (juce::uint8 track, GxSequencerMode mode, bool on)
{
    // Runs for any track and mode, as it reads the shown track's switches itself. The toggle below
    // takes the value passed in, so it needs the check on both.
    changeEnabledComponentsByFixedRange();
    if (mode == manager.sequencerMode && isShownTrack (track))
        fixedRangeToggle->setToggleState (on, juce::dontSendNotification);
}

void GxDicePanel::fixedRangeStepperChanged (juce::uint8, GxSequencerMode, int value)
{
    fixedRangeStepper->slider->setValue (value, juce::dontSendNotification);
    // The value just set may belong to another track or mode. This loads the shown track's value
    // for the current mode again, and that is what stays on display.
    updateFixedStepper();
}
