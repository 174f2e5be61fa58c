#pragma once

#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The infinity block: the on/off switch, the count of passes (1 to 64) shown as a number that is dragged
    vertically, and its minus and plus buttons. It changes no model itself: the owner listens to the switch and the
    count, and loads the shown track's values into them. Message thread only. */
class GxInfinityComponent final : public juce::Component
{
public:
    GxInfinityComponent();
    ~GxInfinityComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    GxDiceSliderLAF sliderLook;
    std::unique_ptr<juce::DrawableButton> onOffButton;
    std::unique_ptr<juce::Slider> countSlider;
    std::unique_ptr<GxDrawableButton> plusButton;
    std::unique_ptr<GxDrawableButton> minusButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxInfinityComponent)
};
