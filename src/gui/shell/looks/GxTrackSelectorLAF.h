#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the track selector buttons "1" to "8" and of the "ALL" button: an inset pill, a warm radial gradient
    when selected, a dark pill with a faint sheen along its upper edge otherwise. Only the toggle state shows.
    Message thread only. */
class GxTrackSelectorLAF final : public juce::LookAndFeel_V4
{
public:
    GxTrackSelectorLAF() = default;

    /** Draws the pill. An unselected button leaves the clip reduced to its pill, so its text is clipped too. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face: 23.8 % of the button's height for "ALL", 43.3 % for the digits. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the text in white, never squeezed; the digits sit slightly right of and below the centre. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackSelectorLAF)
};
