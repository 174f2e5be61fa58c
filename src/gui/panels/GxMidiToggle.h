#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A two-caption switch of the MIDI mapping rows ("CC"/"KEY", "TOGGLE"/"BUTTON"): on selects the first caption,
    off the second, and the chosen caption is drawn in white. A click flips it. Message thread only. */
class GxMidiToggle final : public juce::Button
{
public:
    GxMidiToggle (const juce::String& first, const juce::String& second);

    /** Shift of the second caption in percent of the toggle's width. */
    int secondCaptionOffset = 0;

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Label firstLabel, secondLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiToggle)
};
