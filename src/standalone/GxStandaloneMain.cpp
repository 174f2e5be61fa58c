#include "standalone/GxStandaloneApp.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Everything that asks whether it runs as the standalone program reads this; it must be set before any part of
    // the system exists.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    return new GxStandaloneApp();
}

JUCE_MAIN_FUNCTION_DEFINITION
