#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of header text buttons: text alone, with no background, white while toggled on or held down. Message
    thread only. */
class GxHeaderButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxHeaderButtonLAF() = default;

    /** Draws nothing. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 43 % of the button's own height. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the text fitted and centred on one line. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxHeaderButtonLAF)
};
