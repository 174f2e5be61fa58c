#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the step grid. For now an empty row. Message thread only. */
class GxTrackView : public juce::Component
{
public:
    GxTrackView() = default;

    /** Clears the playing mark of every step. */
    void cleanStepPositions() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackView)
};
