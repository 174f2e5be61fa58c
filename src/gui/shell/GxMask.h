#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The translucent layer laid over the editor's content behind a sliding panel: it darkens what lies behind it and,
    being a button, tells its listeners about a click, so the editor can close the panel. Message thread only. */
class GxMask final : public juce::Button
{
public:
    GxMask();

    /** Opacity of the mask, whatever the alpha of its colour. */
    static constexpr juce::uint8 alpha = 0x4c;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMask)
};
