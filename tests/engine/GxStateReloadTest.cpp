#include "core/GxTrack.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr double reloadRate = 48000.0;
constexpr int reloadBlockSize = 512;

/** A mono file at a constant level, long enough to sound through every block of the test. */
void writeLevelWav (const juce::File& file)
{
    constexpr int numFrames = 2 * (int) reloadRate;
    juce::AudioBuffer<float> audio (1, numFrames);
    for (int i = 0; i < numFrames; ++i)
        audio.setSample (0, i, 0.5f);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), reloadRate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, numFrames));
}

/** Loudest sample of a track's own output bus over the audio. */
float trackLevel (const juce::AudioBuffer<float>& audio, int track)
{
    return juce::jmax (audio.getMagnitude (2 + 2 * track, 0, audio.getNumSamples()),
                       audio.getMagnitude (3 + 2 * track, 0, audio.getNumSamples()));
}
} // namespace

// Loading a document (a saved session or a preset) while playing: a track whose sample the document names again
// keeps it and sounds on in the very next block; a track given another file loads that one.
TEST (GxStateReloadTest, SamplesNamedAgainKeepSoundingAndChangedOnesReload)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples (GxMidiEditionModelTest)";

    GxTempFolder folder;
    const auto first = folder / "first.wav", second = folder / "second.wav", other = folder / "other.wav";
    writeLevelWav (first);
    writeLevelWav (second);
    writeLevelWav (other);

    GxProcessorRunner runner (true);
    runner.prepare (reloadRate, reloadBlockSize);
    auto& manager = runner.processor->manager;

    for (const auto& [track, file] : { std::pair (0, first), std::pair (1, second) })
    {
        runner.activateSteps (track, 16);
        runner.track (track).loadSample (file);
        ASSERT_TRUE (gxPumpUntil ([&runner, track] { return runner.track (track).sample.loaded.load(); }));
    }

    runner.playhead().setPlaying (true);
    const auto before = runner.render (4 * reloadBlockSize, reloadBlockSize);
    ASSERT_GT (trackLevel (before, 0), 0.0f);
    ASSERT_GT (trackLevel (before, 1), 0.0f);

    juce::XmlElement state (GxGlobal::stateXmlTag);
    manager.saveStateToXml (&state, false);
    state.setAttribute ("s1", other.getFullPathName());
    manager.loadStateFromXml (&state, false);

    const auto next = runner.render (reloadBlockSize, reloadBlockSize);
    EXPECT_GT (trackLevel (next, 0), 0.0f);
    EXPECT_EQ (runner.track (0).sample.getFilePath(), first.getFullPathName());

    EXPECT_TRUE (gxPumpUntil (
        [&runner, &other]
        {
            const auto& sample = runner.track (1).sample;
            return sample.loaded.load() && sample.getFilePath() == other.getFullPathName();
        }));
}
