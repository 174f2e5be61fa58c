#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the round close button of the extra panels: a dark disc with the cross picture, lit while the mouse
    button is held on it. Message thread only. */
class GxEditorPanelCloseButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxEditorPanelCloseButtonLAF() = default;

    /** Fills the disc and draws the cross centred in it. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxEditorPanelCloseButtonLAF)
};
