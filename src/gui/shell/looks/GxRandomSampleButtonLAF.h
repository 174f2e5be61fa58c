#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of translucent text buttons whose ends may be rounded or square, so two of them can form one segmented
    switch.

    The owner sets the public members right after construction and attaches the look with setLookAndFeel. A button
    counts as on while its toggle state is set or while it is held down; hovering changes nothing. Message thread
    only. */
class GxRandomSampleButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxRandomSampleButtonLAF() = default;

    /** Off text in white instead of the muted purple. */
    bool whiteTextWhenOff = false;
    /** Rounds the top-left and bottom-left corners. */
    bool roundLeftCorners = true;
    /** Rounds the top-right and bottom-right corners. */
    bool roundRightCorners = true;

    /** Fills the button in a faint orange when on and a half-transparent dark blue when off. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 35.2 % of the button's own height; the height argument is not used. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the text centred, slightly low, shortened with an ellipsis. Off text is at half alpha while the button
        or one of its parents is disabled. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRandomSampleButtonLAF)
};
