#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** The list of presets in the library browser. Until the browser exists this holds no items, so stepping through
    it loads nothing. Message thread only. */
class GxPresetList : public juce::Component
{
public:
    explicit GxPresetList (GxManager&) {}

    /** Loads the listed preset step places (-1 or +1) from the loaded one, wrapping around the list; with an empty
        list, nothing. */
    void loadNextPreset (juce::int8 /*step*/) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetList)
};
