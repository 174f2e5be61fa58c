#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the mixer's reset button: a dark pill with orange text that turns white while held down. Message
    thread only. */
class GxTextButtonResetLAF final : public juce::LookAndFeel_V4
{
public:
    GxTextButtonResetLAF() = default;

    /** Fills the pill; it does not change with the button's state. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 43 % of the button's own height. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the text fitted on one line, squeezed to no less than 80 % before it is shortened. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTextButtonResetLAF)
};
