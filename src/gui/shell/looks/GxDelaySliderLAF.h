#pragma once

#include "gui/shell/looks/GxDiceSliderLAF.h"

/** Look of a value slider that shows a time in milliseconds: a filled pill with the rounded value and "MS" in its
    middle. The text box, its font and its behaviour are those of GxDiceSliderLAF. Message thread only. */
class GxDelaySliderLAF final : public GxDiceSliderLAF
{
public:
    GxDelaySliderLAF() = default;

    /** Fills the pill and writes the value in it; the position arguments are not used, the value is the slider's.
        The font height is fontHeightPercent of the slider's own height. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** The text shown for a value: rounded to the nearest integer (halves to the even neighbour), then " MS". */
    static juce::String getTextForValue (double value);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDelaySliderLAF)
};
