#pragma once

#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "core/GxWaveform.h"
#include "engine/GxManager.h"
#include "engine/GxMidiLearnManager.h"
#include "gui/panels/GxThumbnailView.h"
#include "gui/panels/GxTuneComponent.h"
#include "gui/shell/looks/GxEditorPanelCloseButtonLAF.h"
#include "gui/shell/GxRangeBar.h"
#include "gui/shell/looks/GxSamplePanelButtonLAF.h"
#include "gui/shell/looks/GxShuffleSliderLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The sample editor that covers the grid: the selected track's waveform with its region markers, a zoom bar,
    PREVIEW (auditions while held), LOCK, RESET, the fades in percent and the tune control. The values live in the
    track, its sample and its waveform; the panel keeps no copies. With all tracks selected it keeps showing the last
    selected track and edits nothing.

    Built once by the editor and shown while the sample editor is the covering panel. Message thread only. */
class GxSampleEditorPanel final : public juce::Component,
                                  private juce::Slider::Listener,
                                  private GxManager::Listener,
                                  private GxSample::Listener,
                                  private GxTrack::Listener,
                                  private GxMidiLearnManager::Listener,
                                  private GxRangeBar::Listener,
                                  private GxWaveform::Listener
{
public:
    explicit GxSampleEditorPanel (GxManager&);
    ~GxSampleEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The fades and the tune control are enabled when the selected track has a sample and its parameters are not
        locked; LOCK when it has a sample. Changes nothing with all tracks selected. The editor calls it when it
        shows the panel; the panel itself follows the model only while it is visible. */
    void applyEnablingRule();

    std::unique_ptr<GxThumbnailView> waveformView;
    std::unique_ptr<juce::TextButton> closeButton, lockButton, resetButton, previewButton;
    std::unique_ptr<GxTuneComponent> tuneControl;
    std::unique_ptr<juce::Label> fadeInLabel, fadeOutLabel;
    std::unique_ptr<juce::Slider> fadeInSlider, fadeOutSlider;
    std::unique_ptr<juce::Label> fadeInValue, fadeOutValue;
    std::unique_ptr<juce::Component> startTarget, endTarget;
    std::unique_ptr<GxRangeBar> zoomBar;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void selectedTrackChanged (juce::uint8) override;
    void fadeInChanged (GxSample*) override;
    void fadeOutChanged (GxSample*) override;
    void lockParamsChanged (GxSample*) override;
    void fileUpdated (GxSample*) override;
    void transposeChanged (juce::uint8 track, int semitones) override;
    void midiLearnActiveChanged (bool) override;
    void rangeMinAdjusted (juce::uint8) override;
    void rangeMaxAdjusted (juce::uint8) override;
    void rangeAdjusted (juce::uint8, juce::uint8) override;
    void zoomUpdated (juce::uint8 track) override;

    void applyEnablingRuleWhileShown();
    void buildButtons();
    void buildFades();
    void layOutFades (float w, float h);

    /** The selected track, or null with all tracks selected. */
    GxTrack* selectedTrack() const noexcept;
    /** The selected track when it holds a sample, else null. */
    GxTrack* loadedTrack() const noexcept;
    bool isSelected (const GxSample*) const noexcept;

    void showFade (juce::Slider&, juce::Label&, double fraction);
    void showZoom (const GxWaveform&);

    void previewStateChanged();
    void resetClicked();

    GxManager& manager;

    GxEditorPanelCloseButtonLAF closeLook;
    GxShuffleSliderLAF fadeLook;
    GxSamplePanelButtonLAF resetLook, lockLook, previewLook;

    // PREVIEW reports every state change; only a change between down and up starts or ends the audition.
    bool previewDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleEditorPanel)
};
