#pragma once

#include "core/GxDice.h"
#include "engine/GxManager.h"
#include "gui/control/GxDiceStepper.h"
#include "gui/control/GxFixedRangeStepper.h"
#include "gui/control/GxStepsStepper.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxMultiCallAfterDelay.h"
#include "gui/shell/looks/GxSequencerModeLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The randomiser block of the control strip. Per step parameter a mode button (which the grid shows), a small dice
    (re-rolls only that parameter) and a range stepper; for the current mode only, its range stepper, the steps-count
    stepper (Density and Flam), the fixed-range switch and the fixed-value editor.

    It shows the shown track (the selected one, the first while ALL is selected) and applies edits to the selected
    track or to all eight. Each gesture is one undo step. Message thread only. */
class GxDicePanel final : public juce::Component,
                          private GxManager::Listener,
                          private GxDice::Listener,
                          private GxDiceStepper::Listener,
                          private juce::Slider::Listener
{
public:
    explicit GxDicePanel (GxManager& manager);
    ~GxDicePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Loads the range and steps steppers from the track with the index 0..7. */
    void updateStepperFromTrack (juce::uint8 trackIndex);
    /** Loads the switch and the fixed value of the current mode from the shown track. */
    void updateFixedStepper();
    /** Enables and dims the range steppers and the fixed-value editor by the shown track's fixed flags. */
    void changeEnabledComponentsByFixedRange();
    /** Presses the six small dice in a cascade, 50 ms apart, each released 50 ms later than the one before. */
    void blinkDices();

    /** The shown track's fixed flag and fixed value of a mode; for Pitch while the MIDI output notes are locked, the
        locked output switch and note. */
    bool fixedFlagOf (GxSequencerMode mode) const;
    int fixedValueOf (GxSequencerMode mode) const;

    GxManager& manager;
    GxSequencerModeLAF modeLookAndFeel;
    std::array<std::unique_ptr<juce::TextButton>, GxGlobal::numSequencerModes> modeButtons;
    std::array<std::unique_ptr<GxDrawableButton>, GxGlobal::numSequencerModes> modeDiceButtons;
    std::array<juce::Rectangle<int>, GxGlobal::numSequencerModes> modeCells;
    std::unique_ptr<GxControlToggle> fixedRangeToggle;
    std::array<std::unique_ptr<GxDiceStepper>, GxGlobal::numSequencerModes> rangeSteppers;
    std::array<std::unique_ptr<GxStepsStepper>, 2> stepsSteppers;
    std::unique_ptr<GxFixedRangeStepper> fixedRangeStepper;
    GxMultiCallAfterDelay pressBlinkTimer;
    GxMultiCallAfterDelay releaseBlinkTimer;

private:
    juce::uint8 shownTrackIndex() const noexcept;
    bool isShownTrack (juce::uint8 track) const noexcept;
    template <typename Function>
    void forEachSelectedTrack (Function&& function);
    void showRange (GxSequencerMode mode, juce::uint8 track, const juce::Range<int>& range);
    /** One sequencer mode's button, its dice, its range stepper, and for density and flam the steps stepper. */
    void buildModeControls (int modeIndex, GxSequencerMode currentMode);
    void fixedRangeToggleClicked();

    void sequencerModeChanged (GxSequencerMode mode) override;
    void selectedTrackChanged (juce::uint8 track) override;
    void sequenceLengthChanged (juce::uint8 length) override;

    void stepsChanged (juce::uint8 t, const juce::Range<int>& r) override { showRange (GxSequencerMode::Steps, t, r); }
    void densityChanged (juce::uint8 t, const juce::Range<int>& r) override
    {
        showRange (GxSequencerMode::Density, t, r);
    }
    void pitchChanged (juce::uint8 t, const juce::Range<int>& r) override { showRange (GxSequencerMode::Pitch, t, r); }
    void flamChanged (juce::uint8 t, const juce::Range<int>& r) override { showRange (GxSequencerMode::Flam, t, r); }
    void volumeChanged (juce::uint8 t, const juce::Range<int>& r) override
    {
        showRange (GxSequencerMode::Volume, t, r);
    }
    void panChanged (juce::uint8 t, const juce::Range<int>& r) override { showRange (GxSequencerMode::Pan, t, r); }
    void denseStepsChanged (juce::uint8 track, juce::uint8 count) override;
    void flamStepsChanged (juce::uint8 track, juce::uint8 count) override;
    void fixedRangeActiveChanged (juce::uint8 track, GxSequencerMode mode, bool on) override;
    void fixedRangeStepperChanged (juce::uint8 track, GxSequencerMode mode, int value) override;

    void maxChanged (GxSequencerMode mode, int value) override;
    void minChanged (GxSequencerMode mode, int value) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    bool fixedValueDragging = false;
    int pressBlinkIndex = 0;
    int releaseBlinkIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDicePanel)
};
