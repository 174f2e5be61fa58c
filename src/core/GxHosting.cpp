#include "core/GxHosting.h"

#include <juce_audio_processors/juce_audio_processors.h>

bool gxIsStandaloneProgram() noexcept
{
    // Only an exact match counts: an undefined wrapper type must behave like a plug-in, so that the tests see the
    // MIDI edition's defaults unless they ask for the standalone program.
    return juce::PluginHostType::jucePlugInClientCurrentWrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
