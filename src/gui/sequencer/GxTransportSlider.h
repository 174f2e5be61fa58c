#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tempo slider of the transport. A drag sets whole beats per minute; values set by code (the playhead, a
    preset, undo) keep their hundredths. Message thread only. */
class GxTransportSlider final : public juce::Slider
{
public:
    GxTransportSlider() = default;

    /** While the user drags, the attempted value rounded to the nearest whole number (ties to even); otherwise the
        value unchanged. */
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTransportSlider)
};
