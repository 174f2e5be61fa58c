#pragma once

#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "gui/panels/GxVolumeMeterView.h"
#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxSoloMuteButtonLAF.h"
#include "gui/shell/looks/GxVolumeSliderLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One strip of the mixer: a track's (channel 0..7) volume bar, meter, solo, mute and pan, or the master strip
    (channel 9) with only the volume bar and the meter.

    A volume drag is one undo step and, in the plug-in, one host gesture on the strip's parameter; a double-click on
    the strip or its bar puts the volume back to 0.9 as one undo step. The strip follows the model through its
    listeners and sets its controls silently, so showing a value never sends one back. Message thread only. */
class GxVolumeChannelView final : public juce::Component,
                                  private juce::Slider::Listener,
                                  private GxTrack::Listener,
                                  private GxManager::Listener
{
public:
    GxVolumeChannelView (GxManager&, juce::uint8 channel);
    ~GxVolumeChannelView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** "L12", "C", "R5" for a pan value. */
    static juce::String panText (double value);
    /** The inverse of panText, lenient: "c" is 0, "L7" is -7, "R7" and "7" are 7. */
    static double panValue (const juce::String& text);

    const juce::uint8 channel;
    const bool isMaster;

    std::unique_ptr<GxVolumeMeterView> meter;
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<juce::TextButton> soloButton, muteButton;
    std::unique_ptr<juce::Slider> panSlider;
    std::unique_ptr<GxDrawableButton> panIncButton, panDecButton;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void volumeChanged (juce::uint8 track, double) override;
    void panChanged (juce::uint8 track, double) override;
    void soloChanged (juce::uint8 track, bool) override;
    void muteChanged (juce::uint8 track, bool) override;
    void masterVolumeChanged (float) override;

    void buildTrackControls();
    void setVolume (float);
    void stepPan (int delta);

    /** The strip's host parameter in the plug-in; null in the standalone program or when there is none. */
    juce::AudioProcessorParameter* hostParameter() const;
    void setHostGesture (bool open);

    GxManager& manager;

    GxSoloMuteButtonLAF soloLook { true, true }, muteLook { false, true };
    GxVolumeSliderLAF volumeLook;
    GxDiceSliderLAF panLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeChannelView)
};
