#include "core/GxModulePin.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxFactoryContentOnFirstUse.h"

#include "GxFactoryArchive.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in wrappers' creation hook: one processor per instance, owned by the wrapper. The processor's
// constructor neither blocks nor opens anything, since the LV2 helper also calls this while the plug-in is built;
// the factory content goes in place once a host prepares the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Our threads may outlive every instance (one waiting in a drive); the host's unload must not take their code.
    GxModulePin::keepLoaded();
    GxFactoryContentOnFirstUse::setArchive (GxFactoryArchive::data(), GxFactoryArchive::size());
    return new GxProcessor();
}
