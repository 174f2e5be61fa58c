#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

/** Makes the process look as if it were loaded by the given wrapper, and puts the type back afterwards. The type is
    the process's, so the objects alive share it: the latest one alive decides, and when the last goes the type the
    first one found comes back, whatever order they go in (an engine replaced by a new one goes after the new one was
    made). Message thread only. */
class GxScopedWrapperType final
{
public:
    explicit GxScopedWrapperType (juce::AudioProcessor::WrapperType typeToUse) : type (typeToUse)
    {
        if (alive().empty())
            typeBefore() = juce::PluginHostType::jucePlugInClientCurrentWrapperType;

        alive().push_back (this);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    }

    ~GxScopedWrapperType()
    {
        auto& objects = alive();
        objects.erase (std::find (objects.begin(), objects.end(), this));
        juce::PluginHostType::jucePlugInClientCurrentWrapperType =
            objects.empty() ? typeBefore() : objects.back()->type;
    }

private:
    static std::vector<GxScopedWrapperType*>& alive()
    {
        static std::vector<GxScopedWrapperType*> objects;
        return objects;
    }

    static juce::AudioProcessor::WrapperType& typeBefore()
    {
        static auto saved = juce::AudioProcessor::wrapperType_Undefined;
        return saved;
    }

    const juce::AudioProcessor::WrapperType type;

    JUCE_DECLARE_NON_COPYABLE (GxScopedWrapperType)
};
