#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the vertical level bar of a mixer strip: a rounded bar at the left filled from the bottom up to the
    value, and the percentage riding on the top of the fill. The slider's range is 0 to 1. Message thread only. */
class GxVolumeSliderLAF final : public juce::LookAndFeel_V4
{
public:
    GxVolumeSliderLAF() = default;

    /** Draws the percentage label and the bar; the position arguments are not used, the value is the slider's. The
        clip stays reduced to the bar for the rest of the slider's paint. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeSliderLAF)
};
