#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxEditor;
class GxManager;

/** The overlay shown while MIDI learn is open. For now a transparent button without boxes. Built after every
    panel whose controls it will mark. Message thread only. */
class GxMidiMappingPanel : public juce::Button
{
public:
    GxMidiMappingPanel (GxManager&, GxEditor&) : juce::Button ({}) {}

    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiMappingPanel)
};
