#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the pill-shaped sequencer-mode buttons and of the flatter SYNC toggle (any button whose text contains
    "SYNC"). Only the toggle state shows: a press alone and hovering change nothing. The text is white, fitted on one
    line slightly right of and above the middle. Message thread only. */
class GxSequencerModeLAF final : public GxTextButtonLAF
{
public:
    GxSequencerModeLAF();

    /** Fills the pill, orange while the toggle is on. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    /** 17.5 % of the button's height for SYNC, 38 % for the modes. */
    float textHeight (const juce::TextButton&) const override;
};
