#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** The output level of one track. For now it shows nothing. Message thread only. */
class GxVolumeMeterView : public juce::Component
{
public:
    GxVolumeMeterView (GxManager&, juce::uint8 /*track*/) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeMeterView)
};
