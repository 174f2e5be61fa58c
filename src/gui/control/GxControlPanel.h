#pragma once

#include "core/GxDice.h"
#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxMidiLearnManager.h"
#include "engine/GxRandomSampleDraw.h"
#include "gui/control/GxDiceController.h"
#include "gui/control/GxDicePanel.h"
#include "gui/control/GxInfinityComponent.h"
#include "gui/control/GxLockResetComponent.h"
#include "gui/control/GxSampleButtonMainPanel.h"
#include "gui/control/GxSequenceLengthSwitch.h"
#include "gui/control/GxShiftComponent.h"
#include "gui/shell/looks/GxDisintegrationButtonLAF.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxMultiCallAfterDelay.h"
#include "gui/shell/looks/GxPanelButtonLAF.h"
#include "gui/shell/looks/GxQuantizationComboLAF.h"
#include "gui/shell/looks/GxRandomSampleButtonLAF.h"
#include "gui/shell/GxRangeBar.h"
#include "gui/shell/looks/GxShuffleSliderLAF.h"
#include "gui/shell/looks/GxTrackSelectorLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/** The control strip between the header and the grid: everything that acts on the selected track, or on all eight
    while ALL is selected. The randomiser (dice panel, dice controller, Reset All, the current mode's lock and
    reset), the loop range, shift, quantization, shuffle, infinity, disintegration, the 16/32 switch, the sample
    button with its arrows and random-sample dice, hold-to-randomise, and the buttons of the mixer, the sample
    editor, the remix pads and the export panel.

    Controls show the shown track (the selected one, the first while ALL is selected) and follow the model; a
    refresh never sends a command back. Each gesture is one undo step. MIDI learn finds every learnable control by
    its component ID on a direct child: controls nested in a block are stood for by an overlay over them.

    The strip's backdrop is one opaque child buffered to an image, painted again only on a mode change and, about
    ALL, on a change of extra panel. Message thread only. */
class GxControlPanel final : public juce::Component,
                             private GxManager::Listener,
                             private juce::Button::Listener,
                             private GxSample::Listener,
                             private GxRangeBar::Listener,
                             private juce::ComboBox::Listener,
                             private juce::Slider::Listener,
                             private GxTrack::Listener,
                             private GxDice::Listener,
                             private GxMidiLearnManager::Listener
{
public:
    explicit GxControlPanel (GxManager& manager);
    ~GxControlPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    /** Sets the lock toggle from the dice locks of the current mode: the selected track's, or on only when all
        eight tracks have it while ALL is selected. */
    void updateLockState();

    /** The strip's backdrop: gradient, wells, the shadowed panel and the discs behind the round buttons. */
    class Background final : public juce::Component
    {
    public:
        explicit Background (GxControlPanel& owner);
        void paint (juce::Graphics&) override;

        /** How many times it has been painted; the image buffer makes this rare. */
        int getPaintCount() const noexcept { return paintCount; }

    private:
        GxControlPanel& panel;
        juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 21, {} };
        int paintCount = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Background)
    };

    GxManager& manager;
    GxControlsManager& controlsManager;

    GxTrackSelectorLAF trackSelectorLook;
    GxQuantizationComboLAF quantizationLook;
    GxShuffleSliderLAF shuffleLook;
    GxDisintegrationButtonLAF disintegrationLook;
    GxRandomSampleButtonLAF sampleEditLook;
    GxPanelButtonLAF panelButtonLook;
    juce::File::NaturalFileComparator fileComparator { false };

    std::unique_ptr<Background> background;
    std::unique_ptr<GxSequenceLengthSwitch> sequenceLengthSwitch;
    std::array<std::unique_ptr<GxSampleButtonMainPanel>, GxGlobal::numTracks> sampleButtons;
    std::unique_ptr<GxSampleButtonMainPanel> allSampleButton;
    std::unique_ptr<GxDiceController> diceController;
    std::unique_ptr<juce::DrawableButton> temporarilyRandomButton;
    std::unique_ptr<juce::DrawableButton> resetAllButton;
    std::unique_ptr<GxDicePanel> dicePanel;
    std::array<std::unique_ptr<juce::Component>, GxGlobal::numSequencerModes> diceOverlays;
    std::array<std::unique_ptr<juce::Component>, GxGlobal::numSequencerModes> editorModeOverlays;
    std::unique_ptr<juce::Component> firstStepOverlay;
    std::unique_ptr<juce::Component> lastStepOverlay;
    std::unique_ptr<GxRangeBar> rangeBar;
    std::unique_ptr<juce::TextButton> allButton;
    std::unique_ptr<GxShiftComponent> shiftComponent;
    std::unique_ptr<juce::Component> shiftLeftOverlay;
    std::unique_ptr<juce::Component> shiftRightOverlay;
    std::unique_ptr<juce::Slider> shuffleSlider;
    std::unique_ptr<juce::Label> shuffleLabel;
    std::unique_ptr<juce::Label> shuffleValueLabel;
    std::unique_ptr<juce::ComboBox> quantizationBox;
    std::unique_ptr<GxInfinityComponent> infinityComponent;
    std::unique_ptr<juce::Component> infinityOnOffOverlay;
    std::unique_ptr<juce::Component> infinityStepOverlay;
    std::unique_ptr<GxDrawableButton> randomSampleButton;
    std::unique_ptr<juce::TextButton> mixerButton;
    std::unique_ptr<juce::TextButton> exportButton;
    std::unique_ptr<GxLockResetComponent> lockResetComponent;
    std::unique_ptr<juce::Component> lockActiveOverlay;
    std::unique_ptr<juce::Component> resetLockOverlay;
    std::unique_ptr<juce::TextButton> sampleEditButton;
    std::unique_ptr<GxDrawableButton> arrayOfSequencesButton;
    std::unique_ptr<juce::DrawableButton> disintegrationButton;
    std::unique_ptr<GxDrawableButton> lockModeButton;
    std::unique_ptr<juce::TextButton> resetModeButton;

    GxMultiCallAfterDelay flashDownTimer;
    GxMultiCallAfterDelay flashUpTimer;

    /** The radio group ALL sits in while it is selected. */
    static constexpr int allRadioGroup = 478;

private:
    void buildChildren();
    // The children in the order they stack: buttons, then the track's controls, each in named groups.
    void buildButtons();
    void buildDiceButtons();
    void buildSampleButtons();
    void buildModeButtons();
    void buildTrackControls();
    void buildRangeAndShift (const GxTrack& shown);
    void buildQuantizationAndShuffle (const GxTrack& shown);
    void buildInfinity (const GxTrack& shown);
    void buildOverlays();
    void loadShownTrack();
    void applyLockToTracks (bool locked);
    void resetCurrentMode();
    void showTrackLocked (bool locked);
    juce::uint8 shownTrackIndex() const noexcept;
    bool isShownTrack (juce::uint8 track) const noexcept;
    void placeOverlay (juce::Component& overlay, juce::Component& target);

    // resized's steps, in the order the children are placed: the top row (whose rows also hold the infinity
    // counter and the step-length switch) and the lower row, each a y and a height.
    struct ControlPanelRows
    {
        int topY, topHeight, lowY, lowHeight;
    };
    void placeTopRowAndRangeBar (int w, int h, const ControlPanelRows& rows);
    void placeTrackRow (int w, int h, const ControlPanelRows& rows);
    void placeDiceArea (int w, int h, const ControlPanelRows& rows);
    void placeRoundButtons (int w);
    void placeLowerRow (int w, int h, const ControlPanelRows& rows);
    void placeLockReset (int w, int h);
    void showLock (GxSequencerMode mode, juce::uint8 track, bool locked);
    void randomSampleClicked();

public:
    /** The draw behind the random-sample dice: listing from a click until the files are handed on. */
    GxRandomSampleDraw& getRandomSampleDraw() noexcept { return randomSampleDraw; }

private:
    GxRandomSampleDraw randomSampleDraw { manager };

    void sequencerModeChanged (GxSequencerMode mode) override;
    void selectedTrackChanged (juce::uint8 track) override;
    void wasRandomized() override;
    void sequenceLengthChanged (juce::uint8 length) override;
    void currentEditorPanelChanged (GxEditorPanel panel) override;

    void buttonClicked (juce::Button*) override;
    void fileUpdated (GxSample*) override;
    void rangeMinAdjusted (juce::uint8 start) override;
    void rangeMaxAdjusted (juce::uint8 end) override;
    void rangeAdjusted (juce::uint8 start, juce::uint8 end) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void rangeChanged (juce::uint8 track, const GxTrackRange& range) override;
    void quantizationChanged (juce::uint8 track, GxNoteLength length) override;
    void shuffleChanged (juce::uint8 track, double shuffle) override;
    void infinityChanged (juce::uint8 track, bool on) override;
    void infinityTimesChanged (juce::uint8 track, juce::uint8 times) override;
    void lockTrackChanged (juce::uint8 track, bool locked) override;
    void disintegrationActiveChanged (bool on) override;
    void temporarilyRandomChanged (bool on) override;

    void lockStepsChanged (juce::uint8 t, bool locked) override { showLock (GxSequencerMode::Steps, t, locked); }
    void lockDensityChanged (juce::uint8 t, bool locked) override { showLock (GxSequencerMode::Density, t, locked); }
    void lockPitchChanged (juce::uint8 t, bool locked) override { showLock (GxSequencerMode::Pitch, t, locked); }
    void lockFlamChanged (juce::uint8 t, bool locked) override { showLock (GxSequencerMode::Flam, t, locked); }
    void lockVolumeChanged (juce::uint8 t, bool locked) override { showLock (GxSequencerMode::Volume, t, locked); }
    void lockPanChanged (juce::uint8 t, bool locked) override { showLock (GxSequencerMode::Pan, t, locked); }

    void midiLearnActiveChanged (bool active) override;

    /** The tracks a hold of the temporarily-random button randomised, to be restored at its release. */
    std::vector<juce::uint8> temporarilyRandomTracks;
    bool sliderDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxControlPanel)
};
