#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes a look the process's default look for as long as the object lives, so that the windows the framework opens
    on its own (file dialogs and their questions, which belong to no editor) wear it too.

    In a plug-in several editors may be open at once in one host process, each with a look of its own, and they may
    close in any order: the default is always the look of the newest editor still open, and once the last one has
    gone the default is what it was before the first. Message thread only. */
class GxProcessLook final
{
public:
    /** The look must outlive this object. */
    explicit GxProcessLook (juce::LookAndFeel& look);
    ~GxProcessLook();

private:
    juce::LookAndFeel& look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxProcessLook)
};
