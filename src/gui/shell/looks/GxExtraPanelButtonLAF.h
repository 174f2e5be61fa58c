#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the pill-shaped text buttons of the extra panels.

    The owner sets the public members right after construction and attaches the look with setLookAndFeel; buttons
    sharing one instance change together. A button counts as on while its toggle state is set or while it is held
    down; hovering changes nothing. Message thread only. */
class GxExtraPanelButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxExtraPanelButtonLAF() = default;

    /** Corner radius in percent of the button's height; 50 gives a pill. */
    float cornerPercent = 50.0f;
    /** Background while the button is off. */
    juce::Colour backgroundOffColour { GxColours::extraPanelButtonBackground };
    /** Background while the button is on. */
    juce::Colour backgroundOnColour { GxColours::orangeControl };
    /** Text colour while the button is off. */
    juce::Colour textOffColour { GxColours::whiteText };
    /** Text colour while the button is on. White on the default orange background, so a pressed button keeps its
        caption readable. */
    juce::Colour textOnColour { GxColours::whiteText };

    /** Fills the whole button as a rounded rectangle in the background colour of its state. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the text centred on one line in the display face at 35 % of the height, shortened with an ellipsis. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxExtraPanelButtonLAF)
};
