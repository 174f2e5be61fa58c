/*
 * Paints flat two-state buttons, with one background fill shared by text buttons and drawable
 * buttons. JUCE paints the background first and the text of a text button after it; both steps
 * take the state from isOn, so fill and text switch together. Colours and percentages are read
 * from the public members at each paint and nothing is cached.
 */
#include "gui/shell/looks/GxPlainButtonLAF.h"

#include "gui/shell/GxFonts.h"

namespace
{
bool isOn (const juce::Button& button, bool isDown)
{
    return isDown || button.getToggleState();
}
} // namespace

void GxPlainButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool shouldDrawButtonAsDown)
{
    fillBackground (g, button, shouldDrawButtonAsDown);
}

juce::Font GxPlainButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    // The product is formed in whole numbers and scaled last, so no fraction is cut off: 30 pixels
    // at 36 % give 1080 and then 10.8.
    return GxFonts::bold ((float) (button.getHeight() * fontHeightPercent) * 0.01f, 0.1f);
}

void GxPlainButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (isOn (button, shouldDrawButtonAsDown) ? textOnColour : textOffColour);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

void GxPlainButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    fillBackground (g, button, shouldDrawButtonAsDown);
}

void GxPlainButtonLAF::fillBackground (juce::Graphics& g, juce::Button& button, bool isDown) const
{
    const auto radius = (float) (button.getHeight() * cornerPercent) * 0.01f;
    g.setColour (isOn (button, isDown) ? backgroundOnColour : backgroundOffColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), radius);
}
