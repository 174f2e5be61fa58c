#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** The built plug-in as a host loads it: JUCE's own VST3 and LV2 hosting, pointed at the bundles in the build
    folder. Shared by the hosting tests and the plug-in benchmark. Message thread. */
namespace GxPluginHost
{
/** The two formats the plug-in is built in. */
enum class Format
{
    vst3,
    lv2
};

/** "VST3" or "LV2", as JUCE names the formats. */
juce::String nameOf (Format format);

/** What scanning the built bundle finds: one description, or none when it cannot be read. */
std::unique_ptr<juce::PluginDescription> scan (Format format);

/** A new instance prepared for the rate and block size; null (with the reason in error) when it fails. */
std::unique_ptr<juce::AudioPluginInstance> instantiate (Format format, double rate, int blockSize, juce::String& error);

/** The state chunk written by the fixture program under the given name ("busy.state", "timing.state"). */
juce::MemoryBlock readFixtureState (const juce::String& name);

/** Hands the plug-in's own state chunk to a hosted instance, wrapped as its format carries it: in the VST3 host's
    component state, or as the LV2 state property the plug-in stores its chunk under. False when the format's state
    could not be read or written. */
bool restoreEngineState (juce::AudioPluginInstance& instance, Format format, const juce::MemoryBlock& chunk);

/** A host transport that moves on with every block: playing at a fixed tempo from sample 0 on. */
struct MovingPlayHead final : juce::AudioPlayHead
{
    double bpm = 125.0;
    double sampleRate = 44100.0;
    juce::int64 timeInSamples = 0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override;
};

/** One event the plug-in sent to the host, at its sample in the whole run. */
struct Event
{
    juce::int64 sample;
    juce::MidiMessage message;
};

/** Runs the instance for numSamples samples in blocks whose lengths come from nextBlockSize (called once per block
    with the block's index), moving the play head along, and returns the MIDI it sent. */
std::vector<Event> run (juce::AudioPluginInstance& instance, MovingPlayHead& playHead, juce::int64 numSamples,
                        const std::function<int (int)>& nextBlockSize);
} // namespace GxPluginHost
