#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the round solo and mute buttons: a soft orange glow while on, in a sequencer-row variant (coloured
    text) and a mixer variant (a dot under white text). Only the toggle state shows: a press alone and hovering change
    nothing. The letter is drawn centred, a little low, at 36.9 % of the button's height (38.3 % in the mixer
    variant). Message thread only. */
class GxSoloMuteButtonLAF final : public GxTextButtonLAF
{
public:
    /** Solo colours (true) or mute colours (false); mixer variant (true) or sequencer-row variant (false). */
    GxSoloMuteButtonLAF (bool solo, bool mixerStyle);

    const bool isSolo;
    const bool isMixerStyle;

    /** Draws the glow while on and, in the mixer variant, the dot. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    /** A single letter: drawn unfitted, so it is never squeezed. */
    void drawCaption (juce::Graphics&, juce::TextButton&) const override;
};
