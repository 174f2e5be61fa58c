#include "gui/shell/looks/GxHeaderButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

void GxHeaderButtonLAF::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{}

juce::Font GxHeaderButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (GxLookMetrics::percent (button.getHeight(), 43), 0.1f);
}

void GxHeaderButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (isOn ? GxColours::whiteText : GxColours::headerTextButton);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}
