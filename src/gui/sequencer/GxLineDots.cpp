/*
 * Paints fifty dots down the left edge, scaled by height: at 1000 pixels they are 2 across and 21
 * apart, clipped at the bottom.
 */
#include "gui/sequencer/GxLineDots.h"

#include "core/GxColours.h"

GxLineDots::GxLineDots()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void GxLineDots::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto gap = h * 2.1f * 0.01f;
    const auto diameter = h * 0.2f * 0.01f;

    g.setColour (GxColours::gradientRight);
    for (int k = 0; k < 50; ++k)
        g.fillEllipse (0.0f, (float) k * gap, diameter, diameter);
}
