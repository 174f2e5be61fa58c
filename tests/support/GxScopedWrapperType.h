#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Makes the process look as if it were loaded by the given wrapper, and puts the real type back afterwards. */
class GxScopedWrapperType final
{
public:
    explicit GxScopedWrapperType (juce::AudioProcessor::WrapperType type)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    }

    ~GxScopedWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = saved; }

private:
    const juce::AudioProcessor::WrapperType saved = juce::PluginHostType::jucePlugInClientCurrentWrapperType;

    JUCE_DECLARE_NON_COPYABLE (GxScopedWrapperType)
};
