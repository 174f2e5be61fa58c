#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** How the export buttons hand a finished file to the desktop's drag and drop, and read the clock. Both are fields
    that tests replace: a drag out of the window cannot run without a desktop, and file names depend on the time.
    Message thread only. */
struct GxExportDrag
{
    /** Starts an external drag of one file; onEnd (may be empty) is told when it ends. False when none started. */
    using DragOut = std::function<bool (const juce::File& file, juce::Component* source, std::function<void()> onEnd)>;

    /** The framework's external file drag, not movable. */
    static bool dragOutOfWindow (const juce::File& file, juce::Component* source, std::function<void()> onEnd);

    DragOut dragOut = dragOutOfWindow;
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };
};
