/*
 * Paints a drawable button's background as a pill whose corner radius is half the button's current
 * height.
 */
#include "gui/shell/looks/GxDisintegrationButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxLookMetrics.h"

void GxDisintegrationButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), GxLookMetrics::percent (button.getHeight(), 50));
}
