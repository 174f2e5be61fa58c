/*
 * A drag to 120.6 snaps to 121, while a tempo of 120.63 set by code stays.
 */
#include "gui/sequencer/GxTransportSlider.h"

double GxTransportSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (dragMode == juce::Slider::notDragging)
        return attemptedValue;

    return (double) juce::roundToInt (attemptedValue);
}
