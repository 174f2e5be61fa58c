/*
 * Fills itself with one translucent colour and leaves clicks to juce::Button.
 */
#include "gui/shell/GxMask.h"

#include "core/GxColours.h"

GxMask::GxMask() : juce::Button ("mask")
{}

void GxMask::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (GxColours::popupBackground.withAlpha (alpha));
}
