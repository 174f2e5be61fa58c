#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the "Reset" button of a settings section frame and of the settings "Panic" button: text alone, with no
    background, that turns white while held down. The settings panel's section frame knows it as its nested
    ResetButtonLAF. Message thread only. */
class GxSectionFrameResetButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxSectionFrameResetButtonLAF() = default;

    /** Draws nothing. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 46 % of the button's own height. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the text fitted and centred on one line. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSectionFrameResetButtonLAF)
};
