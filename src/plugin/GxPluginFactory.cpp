#include "engine/GxProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in wrappers' creation hook: one processor per instance, owned by the wrapper. The processor's
// constructor neither blocks nor opens anything, since the LV2 helper also calls this while the plug-in is built.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GxProcessor();
}
