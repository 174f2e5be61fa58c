#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the "MIXER" and "EXPORT" buttons of the control panel: a dark pill with an icon at its left end and the
    text in orange while toggled on. Message thread only. */
class GxPanelButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxPanelButtonLAF() = default;

    /** Fills the pill, then draws the icon chosen by the button's text (none for other texts). */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 35.6 % of the button's own height. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the text fitted on one line, right of and below the centre. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPanelButtonLAF)
};
