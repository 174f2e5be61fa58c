#include "gui/shell/looks/GxTextButtonResetLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxTextButtonResetLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                 bool)
{
    g.setColour (GxColours::sliderInactive);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), percent (button.getHeight(), 50));
}

juce::Font GxTextButtonResetLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (percent (button.getHeight(), 43), 0.1f);
}

void GxTextButtonResetLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (shouldDrawButtonAsDown ? GxColours::whiteText : GxColours::orangeControl);
    g.drawFittedText (button.getButtonText(),
                      { 2, 2, std::max (0, button.getWidth() - 4), std::max (0, button.getHeight() - 4) },
                      juce::Justification::centred, 1, 0.8f);
}
