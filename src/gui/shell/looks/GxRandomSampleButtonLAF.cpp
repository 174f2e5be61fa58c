/*
 * Paints a text button in two steps, a translucent shape and then the text. Both steps work out
 * the on state with the same expression, which has to stay alike in both, or fill and text would
 * show different states. Sizes follow the button's height, and the two corner flags decide which
 * ends are round.
 */
#include "gui/shell/looks/GxRandomSampleButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxRandomSampleButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                    bool shouldDrawButtonAsDown)
{
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();
    const auto corner = percent (button.getHeight(), 13.7);

    juce::Path shape;
    // JUCE takes the corner flags as top left, top right, bottom left, bottom right, so the left
    // and right flags alternate.
    shape.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), corner, corner,
                               roundLeftCorners, roundRightCorners, roundLeftCorners, roundRightCorners);
    // The alpha byte replaces the palette colour's own.
    g.setColour (isOn ? GxColours::orangeControl.withAlpha ((juce::uint8) 0x0d)
                      : GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
    g.fillPath (shape);
}

juce::Font GxRandomSampleButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (percent (button.getHeight(), 35.2), 0.1f);
}

void GxRandomSampleButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                              bool shouldDrawButtonAsDown)
{
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();

    auto colour = GxColours::orangeControl;
    // Being on wins over being disabled: only the two off colours are faded, so a disabled button
    // that is toggled on keeps its full orange text.
    if (! isOn)
    {
        colour = whiteTextWhenOff ? GxColours::whiteText : GxColours::sampleEditorText;
        // isEnabled() is false as soon as any parent is disabled.
        if (! button.isEnabled())
            colour = colour.withAlpha ((juce::uint8) 0x80);
    }

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);
    // The rectangle keeps its full height and moves down by whole pixels, the fraction being
    // dropped: a height of 40 gives 1.35 and so 1 pixel, while a height under 30 gives none.
    g.drawText (
        button.getButtonText(),
        juce::Rectangle<int> { 0, (int) percent (button.getHeight(), 3.37), button.getWidth(), button.getHeight() },
        juce::Justification::centred, true);
}
