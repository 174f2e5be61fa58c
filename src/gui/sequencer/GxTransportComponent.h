#pragma once

#include "engine/GxPlayhead.h"
#include "gui/sequencer/GxTransportSlider.h"
#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/looks/GxSequencerModeLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The transport group of the header: the round play button, the tempo in beats per minute (dragged up or down)
    and, in the plug-in only, the "SYNC" toggle that makes the playhead follow the host.

    It mirrors the playhead as one of its listeners, so changes made anywhere (the host, a preset, undo) show here,
    and it sends the user's changes to the playhead. One tempo drag is one undo step. The play button, and the space
    bar while the playhead is not synced, end a running preset audition instead of toggling the transport.
    Message thread only. */
class GxTransportComponent final : public juce::Component, private GxPlayhead::Listener, private juce::Slider::Listener
{
public:
    explicit GxTransportComponent (GxManager& manager);
    ~GxTransportComponent() override;

    /** The pill behind the play button and the tempo; in the plug-in it also runs under "SYNC". */
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void syncToHostChanged (bool synced) override;
    void transportChanged (bool playing) override;
    void tempoChanged (double bpm) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void playClicked();

    GxManager& manager;
    // A press on the tempo opens its undo step with its first change only: one that changes nothing adds none.
    bool isTempoGestureRunning = false;
    bool hasTempoGestureChanged = false;
    GxSequencerModeLAF syncLook;
    GxDiceSliderLAF tempoLook;

public:
    /** The children, public for the header's owner and for tests; the transport keeps them in step with the
        playhead. */
    std::unique_ptr<juce::TextButton> syncButton;
    std::unique_ptr<GxDrawableButton> playButton;
    std::unique_ptr<GxTransportSlider> tempoSlider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTransportComponent)
};
