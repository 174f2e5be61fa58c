#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the "MIXER" and "EXPORT" buttons of the control panel: a dark pill with an icon at its left end, and the
    text at 35.6 % of the button's height, right of and below the centre, in orange while toggled on. Message thread
    only. */
class GxPanelButtonLAF final : public GxTextButtonLAF
{
public:
    GxPanelButtonLAF();

    /** Fills the pill, then draws the icon chosen by the button's text (none for other texts). */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
