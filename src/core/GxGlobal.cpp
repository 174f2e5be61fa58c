#include "core/GxGlobal.h"

namespace GxGlobal
{
int pitchClassOfNoteName (const juce::String& name)
{
    // The empty entries stand for keys without a flat name; they must not match an empty text.
    if (name.isEmpty())
        return -1;

    const auto position = noteNames.indexOf (name);
    return position < 0 ? -1 : position % 12;
}

int findMidiCommandId (const juce::String& text)
{
    for (const auto& command : midiCommands)
        if (command.name == text)
            return command.id;

    return -1;
}
} // namespace GxGlobal
