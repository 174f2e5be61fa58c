/*
 * Paints a track button in two independent steps, background with picture and then the number.
 * Both work out the same band from the button's current size, 20 % in from the sides and 40 % from
 * top and bottom, so their percentages must change together.
 */
#include "gui/shell/looks/GxTrackButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxTrackButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    if (shouldDrawButtonAsDown || button.getToggleState())
    {
        // The width shrinks by the same offset, so the background still ends at the button's right
        // edge.
        const auto left = percent (width, 2.2);
        g.setColour (GxColours::buttonBackground);
        g.fillRoundedRectangle ({ left, 0.0f, (float) width - left, (float) height }, percent (height, 3));
    }

    const auto side = percent (width, 20);
    const auto top = percent (height, 40);
    // A 100 by 50 button gives x 20, y 20, 30 wide and 10 high; the clamps keep tiny buttons from
    // producing negative sizes.
    const auto pictureArea =
        juce::Rectangle<float> (side, top, std::max (0.0f, std::min ((float) width - 2.0f * side, percent (width, 30))),
                                std::max (0.0f, (float) height - 2.0f * top));
    GxLookMetrics::drawPicture (g, GxImages::get ("sampleinactive_svg"), pictureArea,
                                juce::RectanglePlacement::stretchToFit);
}

void GxTrackButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    g.setFont (GxFonts::bold (percent (height, 18), 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().reduced ((int) percent (width, 20), (int) percent (height, 40)),
                      juce::Justification::centredRight, 1);
}
