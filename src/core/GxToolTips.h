#pragma once

#include <juce_core/juce_core.h>

/** Tooltip texts. */
namespace GxToolTips
{
inline const juce::String undo { "Undo" };
inline const juce::String collapse { "Collapse" };
/** With one trailing blank, to which the caller appends. */
inline const juce::String bottomPreset { "Save Preset " };
} // namespace GxToolTips
