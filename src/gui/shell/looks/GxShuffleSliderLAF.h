#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of a thin horizontal bar filled with the orange gradient up to the value (range 0 to 100). At least 3 % of
    the width is always filled, so the bar never looks empty. Message thread only. */
class GxShuffleSliderLAF final : public juce::LookAndFeel_V4
{
public:
    GxShuffleSliderLAF() = default;

    /** Fill of the empty part of the bar; sliders sharing the look change together. */
    juce::Colour trackColour { GxColours::shuffleInactiveBackground };

    /** Draws the bar; the position arguments are not used, the value is the slider's. Shows the left-right resize
        cursor while the mouse is over the slider or dragging it. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxShuffleSliderLAF)
};
