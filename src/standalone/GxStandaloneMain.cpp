#include "core/GxFreedMemory.h"
#include "library/presets/GxPresetManager.h"
#include "standalone/GxQuitSignals.h"
#include "standalone/GxStandaloneApp.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Before main and everything the framework sets up there: a Ctrl+C or a session's SIGTERM during start-up is then
// remembered and carried out through the ordinary quit once the message loop runs, instead of killing the process
// with nothing written.
[[maybe_unused]] const bool quitSignalsInstalled = GxQuitSignals::install();
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Everything that asks whether it runs as the standalone program reads this; it must be set before any part of
    // the system exists.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // The program's own process: what its libraries let go goes back to the system, not kept by the allocator.
    GxFreedMemory::giveBackFromNowOn();
    // The window paints before a large preset library is read; a host builds its engine on a thread that may
    // restore a state at once, and reads at once.
    GxPresetManager::setFirstReadInBackground (true);
    return new GxStandaloneApp();
}

JUCE_MAIN_FUNCTION_DEFINITION
