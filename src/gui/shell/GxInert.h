#pragma once

#include "core/GxComponentsIDs.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The MIDI edition keeps the sample features' controls where a user of the program expects them, greyed out and
    dead, so that the two editions share one layout. */
namespace GxInert
{
/** Disables the control and its children for good and draws it at half opacity. Call once, in the constructor that
    builds the control; nothing enables it again. */
inline void dim (juce::Component& control)
{
    control.setEnabled (false);
    control.setAlpha (0.5f);
}

/** True for the learnable commands (by name, which is also their target's component ID) that serve samples only. */
inline bool isSampleCommand (const juce::String& name)
{
    return name == GxComponentsIDs::mixer || name == GxComponentsIDs::sampleEditor
           || name == GxComponentsIDs::randomSample;
}
} // namespace GxInert
