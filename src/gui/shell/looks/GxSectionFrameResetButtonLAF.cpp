#include "gui/shell/looks/GxSectionFrameResetButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

void GxSectionFrameResetButtonLAF::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool,
                                                         bool)
{}

juce::Font GxSectionFrameResetButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (GxLookMetrics::percent (button.getHeight(), 46), 0.1f);
}

void GxSectionFrameResetButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                                   bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (shouldDrawButtonAsDown ? GxColours::whiteText : GxColours::headerTextButton);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}
