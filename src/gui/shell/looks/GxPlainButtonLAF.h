#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of plain text buttons and of picture buttons on a coloured rounded background.

    The owner sets the public members right after construction and attaches the look with setLookAndFeel; several
    buttons may share one instance, and a changed member shows at the next paint of each of them. A button counts as
    on while its toggle state is set or while it is held down; hovering changes nothing. Message thread only. */
class GxPlainButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxPlainButtonLAF() = default;

    /** Background while the button is on. */
    juce::Colour backgroundOnColour { juce::Colours::transparentBlack };
    /** Background while the button is off. */
    juce::Colour backgroundOffColour { juce::Colours::transparentBlack };
    /** Text colour while the button is on. */
    juce::Colour textOnColour { GxColours::whiteText };
    /** Text colour while the button is off. */
    juce::Colour textOffColour { GxColours::inactiveText };
    /** Text height in percent of the button's height. */
    int fontHeightPercent = 36;
    /** Corner radius in percent of the button's height. */
    int cornerPercent = 5;

    /** Fills the button's bounds as a rounded rectangle in the background colour of its state; the colour and
        highlight arguments are not used. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The bold text face at fontHeightPercent of the button's own height; the height argument is not used. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the button text on one line, fitted and centred, in the text colour of its state. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** Draws only the background; the drawable button paints its pictures on top of it. */
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

private:
    void fillBackground (juce::Graphics&, juce::Button&, bool isDown) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPlainButtonLAF)
};
