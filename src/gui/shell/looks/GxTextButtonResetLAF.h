#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the mixer's reset button: a dark pill that does not change with the button's state, and orange text at
    43 % of its height that turns white while held down, squeezed to no less than 80 % before it is shortened, two pixels in from the edges.
    Message thread only. */
class GxTextButtonResetLAF final : public GxTextButtonLAF
{
public:
    GxTextButtonResetLAF();

    /** Fills the pill. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
