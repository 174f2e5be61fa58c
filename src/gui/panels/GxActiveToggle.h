#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small ON/OFF switch of the settings rows: a switch picture between its two captions, the caption of the
    current state in white. A click flips it. Message thread only. */
class GxActiveToggle final : public juce::Button
{
public:
    GxActiveToggle();

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Label onLabel { {}, "ON" };
    juce::Label offLabel { {}, "OFF" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxActiveToggle)
};
