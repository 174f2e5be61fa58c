#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** The pads that cover the grid. For now an empty backdrop. Message thread only. */
class GxPadsPanel : public juce::Component
{
public:
    explicit GxPadsPanel (GxManager&) {}

    /** Chooses which pads show for the remix state; nothing to choose from yet. */
    void updatePadsToShow() {}

    void paint (juce::Graphics& g) override { g.fillAll (GxColours::sequencerBackground); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPadsPanel)
};
