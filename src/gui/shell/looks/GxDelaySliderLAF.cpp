/*
 * Paints a slider as a filled pill and writes its value over it in milliseconds. The text comes
 * from the static getTextForValue, which needs no look instance, and its size follows the
 * inherited fontHeightPercent at each paint.
 */
#include "gui/shell/looks/GxDelaySliderLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

#include <cmath>

void GxDelaySliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                         juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds();

    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (bounds.toFloat(), GxLookMetrics::percent (slider.getHeight(), 50));

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold ((float) slider.getHeight() * fontHeightPercent * 0.01f, 0.1f));
    g.drawText (getTextForValue (slider.getValue()), bounds, juce::Justification::centred, true);
}

juce::String GxDelaySliderLAF::getTextForValue (double value)
{
    // nearbyint follows the default rounding mode, which sends halves to the even neighbour.
    const auto rounded = std::isfinite (value) ? (juce::int64) std::nearbyint (value) : (juce::int64) 0;
    // Converting to an integer first keeps decimals out of the text: 2.5 gives "2 MS", 3.5 gives
    // "4 MS" and -0.4 gives "0 MS" without a minus sign. NaN and the infinities also give "0 MS".
    return juce::String (rounded) + " MS";
}
