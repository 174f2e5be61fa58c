#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the track buttons of the sample lanes: the pulse picture at the left and the track number (the button's
    text) at the right of one band, on a dark rounded background while the button is pressed or toggled on. Hovering
    changes nothing. Message thread only. */
class GxTrackButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxTrackButtonLAF() = default;

    /** Draws the background while pressed or on, then the picture in every state. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the number right-aligned in the band, in white. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackButtonLAF)
};
