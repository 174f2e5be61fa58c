#pragma once

#include "core/GxColours.h"
#include "gui/shell/looks/GxTextButtonLAF.h"

/** Look of the segmented text buttons of the sample editor; one of them carries a play picture.

    The owner chooses the rounded corners and the other public members right after construction and attaches the
    look with setLookAndFeel. A button counts as on while its toggle state is set or while it is held down; only the
    play picture tells a press from a toggle. Hovering changes nothing. The text is fitted on one line, centred in
    the shifted area and squeezed to no less than 80 %. Message thread only. */
class GxSamplePanelButtonLAF final : public GxTextButtonLAF
{
public:
    GxSamplePanelButtonLAF();

    /** Which corners are rounded. */
    bool curveTopLeft = true, curveTopRight = true, curveBottomLeft = true, curveBottomRight = true;
    /** Vertical corner size in percent of the button's height. */
    float cornerHeightPercent = 21.0f;
    /** Horizontal corner size, also in percent of the button's height. */
    float cornerWidthPercent = 21.0f;
    /** Text colour while the button is on. */
    juce::Colour textOnColour { GxColours::orangeControl };
    /** Text colour while the button is off. */
    juce::Colour textOffColour { GxColours::inactiveText };
    /** Text height in percent of the button's height. */
    float fontHeightPercent = 29.3f;
    /** Horizontal shift of the text in percent of the button's width; negative moves it left. */
    float textOffsetPercent = 0.0f;
    /** Draws the play picture right of the middle. */
    bool showPlayImage = false;

    /** Fills the button with the chosen corners rounded, then the play picture when it is shown. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    float textHeight (const juce::TextButton&) const override;
    juce::Colour textColour (const juce::TextButton&, bool isHeldDown) const override;
    juce::Rectangle<int> textArea (const juce::TextButton&) const override;
};
