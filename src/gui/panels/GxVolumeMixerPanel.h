#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** The mixer that covers the grid. For now an empty backdrop. Message thread only. */
class GxVolumeMixerPanel : public juce::Component
{
public:
    explicit GxVolumeMixerPanel (GxManager&) {}

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::sequencerBackground); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeMixerPanel)
};
