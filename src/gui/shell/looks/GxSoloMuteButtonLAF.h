#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the round solo and mute buttons: a soft orange glow while on, in a sequencer-row variant (coloured
    text) and a mixer variant (a dot under white text). Only the toggle state shows: a press alone and hovering change
    nothing. Message thread only. */
class GxSoloMuteButtonLAF final : public juce::LookAndFeel_V4
{
public:
    /** Solo colours (true) or mute colours (false); mixer variant (true) or sequencer-row variant (false). */
    GxSoloMuteButtonLAF (bool solo, bool mixerStyle) : isSolo (solo), isMixerStyle (mixerStyle) {}

    const bool isSolo;
    const bool isMixerStyle;

    /** Draws the glow while on and, in the mixer variant, the dot. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 36.9 % of the button's own height (38.3 % in the mixer variant). */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the letter centred, a little low, in the colour of the state and variant. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSoloMuteButtonLAF)
};
