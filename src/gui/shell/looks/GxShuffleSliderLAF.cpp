/*
 * Paints a slider as a rounded bar, reading the value as a percentage of the width. The clip is
 * set to the track before anything is painted, so the track colour and the fill both stay inside
 * its rounded ends.
 */
#include "gui/shell/looks/GxShuffleSliderLAF.h"

#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxShuffleSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto width = (float) slider.getWidth();
    const auto inset = percent (slider.getHeight(), 42.4);
    const auto barHeight = std::max (0.0f, (float) slider.getHeight() - 2.0f * inset);
    const auto radius = barHeight * 0.5f;

    juce::Path track;
    track.addRoundedRectangle (0.0f, inset, std::max (0.0f, width), barHeight, radius);
    g.reduceClipRegion (track);

    g.setColour (trackColour);
    g.fillAll();

    const auto minimumFill = percent (slider.getWidth(), 3);
    // With a width of 200, a value of 50 fills 100 pixels, while a value of 1 would fill 2 and is
    // raised to the minimum of 6.
    auto fill = std::min ((float) slider.getValue() * width * 0.01f, width);
    fill = std::max (0.0f, std::max (fill, minimumFill));

    // The gradient spans the whole width, not the fill, so a point of the bar keeps its colour as
    // the value moves.
    g.setGradientFill (
        juce::ColourGradient (GxColours::gradientLeft, 0.0f, 0.0f, GxColours::gradientRight, width, 0.0f, false));
    g.fillRoundedRectangle (0.0f, inset, fill, barHeight, radius);

    if (slider.isMouseOverOrDragging())
        slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}
