#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** The quick-preset bar. For now an empty strip. Message thread only. */
class GxBottomPanel : public juce::Component
{
public:
    explicit GxBottomPanel (GxManager&) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxBottomPanel)
};
