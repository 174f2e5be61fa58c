#pragma once

#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The sample editor's tune control: the transposition in semitones (-24..24) as a value, with a step down and a
    step up button. The buttons only step the slider; whoever listens to the slider edits the model. Message thread
    only. */
class GxTuneComponent final : public juce::Component
{
public:
    GxTuneComponent();
    ~GxTuneComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    GxDiceSliderLAF look;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<GxDrawableButton> incButton, decButton;

private:
    void step (int delta);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTuneComponent)
};
