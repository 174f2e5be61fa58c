/*
 * Paints a text button as a rounded background and a caption, in two methods that each work out
 * the on state for themselves. Both read the public colours while painting, so a changed colour
 * shows at the next repaint.
 */
#include "gui/shell/looks/GxExtraPanelButtonLAF.h"

#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

void GxExtraPanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                  bool shouldDrawButtonAsDown)
{
    // Keep this test the same as the one in drawButtonText, or a button could pair its on
    // background with its off text colour.
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();
    g.setColour (isOn ? backgroundOnColour : backgroundOffColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), (float) button.getHeight() * cornerPercent * 0.01f);
}

void GxExtraPanelButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                            bool shouldDrawButtonAsDown)
{
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();
    g.setFont (GxFonts::nexaBold (GxLookMetrics::percent (button.getHeight(), 35), 0.1f));
    g.setColour (isOn ? textOnColour : textOffColour);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
