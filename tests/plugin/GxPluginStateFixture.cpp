// Writes the state chunks that the hosting tests and the plug-in benchmark hand to the built plug-in, made by the
// MIDI edition's own engine, so that they follow its document format wherever it goes:
//   busy.state:   eight tracks, every one of the first 16 steps playing eight hits (the benchmark's pattern);
//   timing.state: track 1 alone, one hit on each of its first 16 steps.
// Usage: gx_plugin_state_fixture <output folder>

#include "core/GxTrack.h"
#include "engine/GxProcessor.h"

#include <juce_events/juce_events.h>

namespace
{
bool writeState (const juce::File& file, int numTracks, juce::uint8 density)
{
    GxProcessor processor;

    for (int t = 0; t < numTracks; ++t)
    {
        for (juce::uint8 s = 0; s < 16; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            step.density = density;
            processor.manager.getTrack (t).setStep (s, step);
        }
    }

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return file.replaceWithData (chunk.getData(), chunk.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::String::fromUTF8 (argv[1]));

    if (! folder.createDirectory())
        return 1;

    const auto written = writeState (folder.getChildFile ("busy.state"), GxGlobal::numTracks, 5)
                         && writeState (folder.getChildFile ("timing.state"), 1, 0);
    return written ? 0 : 1;
}
