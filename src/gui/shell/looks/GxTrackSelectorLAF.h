#pragma once

#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the track selector buttons "1" to "8" and of the "ALL" button: an inset pill, a warm radial gradient
    when selected, a dark pill with a faint sheen along its upper edge otherwise. Only the toggle state shows. The
    text is white and never squeezed. Message thread only. */
class GxTrackSelectorLAF final : public GxTextButtonLAF
{
public:
    GxTrackSelectorLAF();

    /** Draws the pill. An unselected button leaves the clip reduced to its pill, so its text is clipped too. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    /** 23.8 % of the button's height for "ALL", 43.3 % for the digits. */
    float textHeight (const juce::TextButton&) const override;

    /** The whole button for "ALL"; the digits sit slightly right of and below the centre. */
    juce::Rectangle<int> textArea (const juce::TextButton&) const override;
};
