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

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();

    return std::make_unique<juce::LV2PluginFormat>();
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
    auto pluginFormat = makeFormat (format);
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, identifierOf (*pluginFormat, format));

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

    juce::AudioPluginFormatManager formats;
    formats.addFormat (makeFormat (format).release());
    auto instance = formats.createPluginInstance (*description, rate, blockSize, error);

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
