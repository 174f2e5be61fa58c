#pragma once

#include "core/GxTrack.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

/** An engine for the panels, with a folder for sample files and a way to give a track a sample. */
struct GxPanelFixture : testing::Test
{
    /** Loads a short WAV file at half of full scale into the track (0..7) and waits until the slot and its
        overview are ready. */
    bool giveSample (int trackIndex, int numSamples = 4410)
    {
        const auto file = folder / ("t" + juce::String (trackIndex) + "_" + juce::String (numSamples) + ".wav");
        if (! writeLevelWav (file, numSamples))
            return false;

        auto& track = engine.manager.getTrack (trackIndex);
        track.loadSample (file);
        return gxPumpUntil ([&] { return track.sample.loaded.load() && track.sample.waveform.ready.load(); });
    }

    static bool writeLevelWav (const juce::File& file, int numSamples)
    {
        juce::AudioBuffer<float> audio (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (0, i, (i % 2 == 0) ? 0.5f : -0.5f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    }

    /** Undo steps closed so far: the history's write index moves on by one per closed step. */
    int undoSteps() const { return engine.manager.actionManager.getWriteIndex(); }

    GxTempFolder folder;
    GxTestEngine engine;
    GxManager& manager = engine.manager;
};
