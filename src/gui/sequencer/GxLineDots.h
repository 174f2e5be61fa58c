#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A dotted vertical line between two beat groups of the grid. Takes no clicks. Message thread only. */
class GxLineDots final : public juce::Component
{
public:
    GxLineDots();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLineDots)
};
