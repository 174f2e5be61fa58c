/*
 * Paints a level bar and its percentage straight from the slider's value and size. The label comes
 * first because the bar then narrows the clip to its own shape, which would cut the text away.
 */
#include "gui/shell/looks/GxVolumeSliderLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxVolumeSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto width = slider.getWidth();
    const auto height = slider.getHeight();
    const auto value = slider.getValue();

    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    // Measured from the top: a value of 0.25 at height 200 starts the fill at 150.
    const auto fillTop = (float) (height * (1.0 - value));
    // Truncates rather than rounds, so 0.999 shows as 99%.
    const auto shownPercent = (int) (value * 100.0);
    // Below 4 % the label would sit under the strip's bottom edge, so it stays just above it.
    const auto labelTop = shownPercent < 4 ? percent (height, 96) : fillTop;

    g.setFont (GxFonts::nexaBold (percent (height, 4), 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawFittedText (juce::String (shownPercent) + "%",
                      { juce::roundToInt (percent (width, 14.9)), juce::roundToInt (labelTop),
                        std::max (0, juce::roundToInt (percent (width, 81.2))),
                        std::max (0, juce::roundToInt (percent (height, 10))) },
                      juce::Justification::topRight, 1);

    // The bar gets the fifth of the width that remains, 10 of 50 pixels.
    const auto barWidth = (float) width - std::min ((float) width, percent (width, 80));
    const auto radius = barWidth * 0.5f;

    juce::Path bar;
    bar.addRoundedRectangle (0.0f, 0.0f, barWidth, (float) height, radius);
    g.reduceClipRegion (bar);

    g.setColour (GxColours::sliderInactive);
    g.fillAll();
    g.setColour (GxColours::orangeControl);
    // Keeps the full height and runs past the bottom edge, where the clip cuts it; only its
    // rounded top shows as the level.
    g.fillRoundedRectangle (0.0f, fillTop, barWidth, (float) height, radius);
}
