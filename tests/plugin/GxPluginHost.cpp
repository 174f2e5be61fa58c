#include "GxPluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace GxPluginHost
{
namespace
{
juce::File bundleOf (Format format)
{
    return juce::File (format == Format::vst3 ? GX_PLUGIN_VST3_BUNDLE : GX_PLUGIN_LV2_BUNDLE);
}

// One format object per kind for the whole run: an LV2 instance needs the world its format loaded the bundle
// into, and a format outlives every instance it made.
juce::AudioPluginFormat& formatFor (Format format)
{
    static juce::VST3PluginFormat vst3;
    static juce::LV2PluginFormat lv2;

    if (format == Format::vst3)
        return vst3;

    return lv2;
}

// LV2 plug-ins are found by URI: the format loads the folder holding the bundle, and its only plug-in is ours.
juce::String identifierOf (juce::AudioPluginFormat& pluginFormat, Format format)
{
    const auto bundle = bundleOf (format);

    if (format == Format::vst3)
        return bundle.getFullPathName();

    const auto found = pluginFormat.searchPathsForPlugins (
        juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    for (const auto& uri : found)
        if (uri.containsIgnoreCase ("trommix"))
            return uri;

    return {};
}
} // namespace

juce::String nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::PluginDescription> scan (Format format)
{
    auto& pluginFormat = formatFor (format);
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat.findAllTypesForFile (found, identifierOf (pluginFormat, format));

    if (found.size() != 1)
        return {};

    return std::make_unique<juce::PluginDescription> (*found[0]);
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (Format format, double rate, int blockSize, juce::String& error)
{
    const auto description = scan (format);

    if (description == nullptr)
    {
        error = "the bundle was not found";
        return {};
    }

    auto instance = formatFor (format).createInstanceFromDescription (*description, rate, blockSize, error);

    if (instance != nullptr)
        instance->prepareToPlay (rate, blockSize);

    return instance;
}

juce::MemoryBlock readFixtureState (const juce::String& name)
{
    juce::MemoryBlock chunk;
    [[maybe_unused]] const auto read = juce::File (GX_PLUGIN_STATE_FOLDER).getChildFile (name).loadFileAsData (chunk);
    return chunk;
}

bool restoreEngineState (juce::AudioPluginInstance& instance, Format format, const juce::MemoryBlock& chunk)
{
    if (format == Format::vst3)
    {
        // JUCE's VST3 host keeps the component's bytes, which are the plug-in's own chunk, as base-64 text.
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        return true;
    }

    // JUCE's LV2 host keeps the state as Turtle, where the plug-in's chunk is a base-64 string property named
    // after the plug-in's URI and "StateString": the instance's own state with that string replaced.
    juce::MemoryBlock current;
    instance.getStateInformation (current);
    auto text = current.toString();
    const auto property = text.indexOf ("StateString");
    const auto open = property < 0 ? -1 : text.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');

    if (close < 0)
        return false;

    text = text.substring (0, open + 1) + chunk.toBase64Encoding() + text.substring (close);
    instance.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    return true;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> MovingPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (bpm);
    info.setTimeInSamples (timeInSamples);
    info.setTimeSignature (TimeSignature {});

    const auto seconds = (double) timeInSamples / juce::jmax (1.0, sampleRate);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (seconds * bpm / 60.0);
    return info;
}

std::vector<Event> run (juce::AudioPluginInstance& instance, MovingPlayHead& playHead, juce::int64 numSamples,
                        const std::function<int (int)>& nextBlockSize)
{
    std::vector<Event> events;
    playHead.sampleRate = instance.getSampleRate();
    instance.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (
        juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
        instance.getBlockSize());
    juce::MidiBuffer midi;

    for (int index = 0; playHead.timeInSamples < numSamples; ++index)
    {
        const auto length = (int) juce::jmin ((juce::int64) nextBlockSize (index), numSamples - playHead.timeInSamples);
        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        midi.clear();
        instance.processBlock (buffer, midi);

        for (const auto metadata : midi)
            events.push_back ({ playHead.timeInSamples + metadata.samplePosition, metadata.getMessage() });

        playHead.timeInSamples += length;
    }

    instance.setPlayHead (nullptr);
    return events;
}
} // namespace GxPluginHost
