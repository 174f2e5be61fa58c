/*
 * Supplies only a style and a background; the inherited drawing picks the text colour from that
 * style and fits the label.
 */
#include "gui/shell/looks/GxTextButtonResetLAF.h"

#include "core/GxColours.h"

GxTextButtonResetLAF::GxTextButtonResetLAF()
    : GxTextButtonLAF ({ 43.0, GxColours::whiteText, GxColours::orangeControl, GxTextLitWhen::held, 0.8f, 2 })
{}

void GxTextButtonResetLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                 bool)
{
    fillPill (g, button, GxColours::sliderInactive);
}
