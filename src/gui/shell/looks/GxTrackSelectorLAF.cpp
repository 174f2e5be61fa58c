/*
 * Draws a pill whose fill depends on the toggle state, and overrides the shared text height and
 * area for a label containing "ALL". The pill's geometry is worked out afresh from the button's
 * size at each paint.
 */
#include "gui/shell/looks/GxTrackSelectorLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxTrackSelectorLAF::GxTrackSelectorLAF()
    : GxTextButtonLAF ({ 43.3, GxColours::whiteText, GxColours::whiteText, GxTextLitWhen::toggled, 1.0f, 0, 5.0, 6.0 })
{}

void GxTrackSelectorLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    // Taken from the height for both axes, so the gap around the pill is equal on all sides.
    const auto margin = percent (button.getHeight(), 8.04);
    const juce::Rectangle<float> pill { margin, margin, std::max (0.0f, width - 2.0f * margin),
                                        std::max (0.0f, height - 2.0f * margin) };
    const auto corner = pill.getHeight() * 50.0f * 0.01f;

    if (button.getToggleState())
    {
        // The radial gradient's second point lies just inside the pill's top left corner, so its
        // radius reaches from the centre almost to that corner.
        const auto reach = pill.getHeight() * 0.01f;
        g.setGradientFill (juce::ColourGradient (GxColours::gradientRight, pill.getCentre(), GxColours::orangeControl,
                                                 { pill.getX() + reach, pill.getY() + reach }, true));
        g.fillRoundedRectangle (pill, corner);
        return;
    }

    // Without this clip the last fill, shifted down by one pixel, would spill below the pill.
    juce::Path shape;
    shape.addRoundedRectangle (pill, corner);
    g.reduceClipRegion (shape);

    g.setColour (GxColours::controlBackground.brighter (0.1f));
    g.fillRoundedRectangle (pill, corner);

    // Fades downwards from a grey of about 10 % opacity (26 of 255) to the plain background
    // colour.
    const auto middle = pill.getX() + pill.getWidth() * 0.5f;
    g.setGradientFill (juce::ColourGradient (GxColours::greyText.withAlpha ((juce::uint8) 0x1a), middle, 0.0f,
                                             GxColours::controlBackground, middle, pill.getHeight() * 0.5f, false));
    g.fillRoundedRectangle (pill, corner);

    // Covering all but a thin crescent of the two fills above leaves a faint sheen along the upper edge.
    g.setColour (GxColours::controlBackground);
    g.fillRoundedRectangle (pill.translated (0.1f, 1.0f), corner);
}

float GxTrackSelectorLAF::textHeight (const juce::TextButton& button) const
{
    // Decides the height in place of the style's fontPercent: at 50 pixels, 11.9 for "ALL" and
    // 21.65 otherwise.
    return percent (button.getHeight(), showsWord (button, "ALL") ? 23.8 : 43.3);
}

juce::Rectangle<int> GxTrackSelectorLAF::textArea (const juce::TextButton& button) const
{
    return showsWord (button, "ALL") ? button.getLocalBounds() : GxTextButtonLAF::textArea (button);
}
