#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the pill-shaped sequencer-mode buttons and of the flatter SYNC toggle (any button whose text contains
    "SYNC"). Only the toggle state shows: a press alone and hovering change nothing. Message thread only. */
class GxSequencerModeLAF final : public juce::LookAndFeel_V4
{
public:
    GxSequencerModeLAF() = default;

    /** Fills the pill, orange while the toggle is on. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the text in white, fitted on one line slightly right of and above the middle. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSequencerModeLAF)
};
