#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the disintegration picture button: a dark pill behind the button's own picture, which the framework
    paints on top. Message thread only. */
class GxDisintegrationButtonLAF final : public juce::LookAndFeel_V4
{
public:
    GxDisintegrationButtonLAF() = default;

    /** Fills the pill in every state and draws no label. */
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDisintegrationButtonLAF)
};
