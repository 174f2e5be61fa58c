#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the shift-left and shift-right buttons: an arrow picture moved a quarter of the button's width outwards,
    lit while held down. No shape and no text. Message thread only. */
class GxShiftButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxShiftButtonLAF() = default;

    /** The arrow's direction: true for the shift-left button, false for shift-right. Set by the owner right after
        construction. */
    bool isLeft = true;

    /** Draws the arrow picture of the direction and state. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxShiftButtonLAF)
};
