/*
 * Drives a playing engine with 2000 randomly chosen commands on the test's thread while a second
 * thread renders blocks, then checks that the model still holds legal values. StressAudioThread
 * calls processBlock under the processor's callback lock, and the two threads share its atomics
 * for progress, stopping and finite output. The order matters: samples are loaded and playback is
 * started first, commands begin once a block has been rendered, and the audio thread is joined
 * before expectModelInRange reads the tracks and the undo history. The small WAV files live in a
 * temporary folder that outlives the processor.
 */
#include "core/GxTrack.h"
#include "engine/GxControlsManager.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
/** A short mono WAV file of a constant level. */
void writeStressWav (const juce::File& file)
{
    // 2205 samples at 44100 Hz last 50 ms, which keeps loading quick when a command picks new
    // samples.
    juce::AudioBuffer<float> buffer (1, 2205);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f);

    juce::WavAudioFormat wav;
    // On success the writer owns the stream. The header is completed when the writer is destroyed
    // at the end of this function, so the file is whole once the call returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    // A fatal assertion in a helper leaves the helper alone; the calling test goes on and would
    // fail later, while waiting for its samples.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** Processes blocks on a thread of its own, as an audio device does, until told to stop or the blocks run out. */
class StressAudioThread final
{
public:
    StressAudioThread (GxProcessor& processorToUse, int blockSize, int maxBlocks)
        : processor (processorToUse), thread ([this, blockSize, maxBlocks] { run (blockSize, maxBlocks); })
    {}

    // Joining here covers a test that returns early through a failed ASSERT: destroying a
    // std::thread that is still joinable would terminate the process.
    ~StressAudioThread() { stop(); }

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing. A block already being processed is finished first, as the
    // flag is read between blocks.
    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocksDone { 0 };
    // Goes from true to false and is not set back, so a single bad block is still visible after
    // the run.
    std::atomic<bool> outputFinite { true };

private:
    void run (int blockSize, int maxBlocks)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < maxBlocks && ! stopRequested.load(); ++b)
        {
            midi.clear();
            {
                // The lock covers processBlock alone. Scanning the output and yielding happen
                // after it is released, which gives the commands on the other thread their chance
                // to take it.
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                const auto range = buffer.findMinMax (c, 0, blockSize);
                if (! std::isfinite (range.getStart()) || ! std::isfinite (range.getEnd()))
                    outputFinite = false;
            }

            ++blocksDone;

            // A device leaves the lock free between callbacks; without a pause the message thread could starve.
            std::this_thread::yield();
        }
    }

    GxProcessor& processor;
    std::atomic<bool> stopRequested { false };
    // Must stay the last member. The thread starts running inside the constructor's initialiser
    // list, and members are initialised in the order of declaration, so the flags, the counter and
    // the processor reference that run() uses have to come before it.
    std::thread thread;
};

/** Every value the engine's model keeps in range, checked after the run. */
void expectModelInRange (GxManager& manager)
{
    // Read once, so that each track's range is compared with the same length.
    const int length = manager.sequenceLength.load();
    EXPECT_TRUE (length == 16 || length == 32) << length;
    EXPECT_TRUE (std::isfinite (manager.masterVolume.load()));

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        SCOPED_TRACE (testing::Message() << "track " << t);
        auto& track = manager.getTrack (t);
        // Held for all the checks of one track, so that its fields are read as one consistent
        // state.
        const juce::ScopedLock sl (track.criticalSection);

        // The range is inclusive and counts from 0: with a length of 16 the largest legal end is
        // 15. Halving the length from 32 must therefore also pull in a range that ended at, say,
        // 20.
        EXPECT_LE (track.range.start, track.range.end);
        EXPECT_LT (track.range.end, length);
        EXPECT_LT ((int) track.quantization, GxGlobal::numNoteLengths);
        EXPECT_TRUE (std::isfinite (track.volume));
        EXPECT_GE (track.pan, -50);
        EXPECT_LE (track.pan, 50);
        EXPECT_GE (track.infinityTimes, 1);
        // Solo and mute exclude each other on a track, whatever order the random solo, mute, undo
        // and redo commands came in.
        EXPECT_FALSE (track.solo.load() && track.mute.load());

        for (const auto& step : track.steps)
        {
            EXPECT_LE (step.density, 5);
            EXPECT_LE (step.pitch, 127);
            EXPECT_LE (step.flam, 120);
            EXPECT_LE (step.volume, 127);
            EXPECT_GE (step.pan, -50);
            EXPECT_LE (step.pan, 50);
        }
    }

    const auto& history = manager.actionManager;
    // An open action here would mean that some command began a bracket and did not end it.
    EXPECT_FALSE (history.isActionOpen());
    EXPECT_GE (history.getWriteIndex(), 0);
    EXPECT_LT (history.getWriteIndex(), GxActionManager::numStates);
    EXPECT_GE (history.getUndoDepth(), 0);
    EXPECT_LE (history.getUndoDepth(), GxActionManager::maxUndoDepth);
    EXPECT_LT (manager.arrayOfRemixesManager.currentSlot.load(), GxArrayOfRemixesManager::numSlots);
}
} // namespace

TEST (GxEngineStressTest, RandomCommandsUndoAndRedoBesideTheAudioThreadKeepTheModelInRange)
{
    const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);

    GxTempFolder folder;
    for (const auto* name : { "kick.wav", "snare.wav", "hat.wav" })
        writeStressWav (folder / name);

    {
        // Declared in an inner scope so that the processor is gone before the temporary folder
        // with its samples is removed and the wrapper type is restored.
        GxProcessor processor;
        auto& manager = processor.manager;
        auto& controls = manager.controlsManager;
        auto& history = manager.actionManager;

        processor.prepareToPlay (48000.0, 256);
        processor.playhead.setSyncToHost (false);
        // With host sync off the playhead follows this tempo. At 300 BPM a quarter note is 0.2 s,
        // or 9600 samples at 48000 Hz, so a beat passes every 37.5 blocks and many steps fall into
        // the run.
        processor.playhead.setTempo (300.0);

        manager.getTrack (0).loadSample (folder / "kick.wav");
        manager.getTrack (1).loadSample (folder / "snare.wav");
        ASSERT_TRUE (gxPumpUntil ([&] { return manager.getTrack (1).sample.getFilePath().isNotEmpty(); }, 30000));

        // Puts tracks 0, 3, 6 and so on into the linear group, so that grouped and ungrouped
        // tracks are both present.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            manager.getTrack (t).linearGroupActive = t % 3 == 0;

        manager.setDiceMode (GxDiceMode::Pure);
        controls.randomAll (true);
        processor.playhead.setPlaying (true);

        // The fixed seed gives the same stream of random numbers on each run; how the commands
        // interleave with the audio thread still varies.
        juce::Random random (20240611);
        const auto any = [&random] (int limit) { return random.nextInt (limit); };
        const auto index = [&] { return (juce::uint8) any (GxGlobal::numTracks); };
        // Asks for the current length at each call, since the sequenceLength command changes it
        // during the run. A length of 16 gives 0 to 15.
        const auto steps = [&] { return (juce::uint8) any (manager.sequenceLength.load()); };

        // One entry is drawn per round with equal chance. Undo is listed twice and redo once, so
        // the history tends to move backwards and redo often has something to restore. Everything
        // is captured by reference, so the list must not outlive the locals above.
        const std::vector<std::function<void()>> operations {
            [&] { controls.randomAll (true); },
            [&] { controls.randomMode ((juce::uint8) any (7), true); },
            [&] { controls.reset(); },
            [&] { controls.randomSamplesForTrack ((juce::uint8) any (9)); },
            [&] { controls.disintegrationActive (random.nextBool()); },
            [&] { controls.shuffle (any (101)); },
            [&] { controls.infinityActive (random.nextBool(), true); },
            [&] { controls.infinitySteps ((juce::uint8) (1 + any (8)), true); },
            [&] { controls.shiftLeft(); },
            [&] { controls.shiftRight(); },
            [&] { controls.lockStepsActive (random.nextBool()); },
            [&] { controls.resetLockSteps(); },
            [&] { controls.rangeStart (steps()); },
            [&] { controls.rangeEnd (steps()); },
            [&] { controls.sequenceLength(); },
            [&] { controls.soloTrack (index(), random.nextBool()); },
            [&] { controls.muteTrack (index(), random.nextBool()); },
            [&] { controls.lockTrack (index(), any (4) == 0); },
            [&] { controls.eraseTrack (index()); },
            [&] { controls.fillPadsWithRemix(); },
            [&] { controls.clearAllPads(); },
            [&] { controls.resetMixer(); },
            [&] { controls.setVolumeForTrack (index(), random.nextFloat(), false); },
            [&] { controls.setPanForTrack (index(), (juce::int8) (any (101) - 50), false); },
            [&] { controls.setVolumeForMasterTrack (random.nextFloat(), false); },
            [&]
            { controls.setQuantizationForTrack ((juce::uint8) any (9), (GxNoteLength) (5 + any (7)), true, false); },
            [&] { controls.stepsCountChanged (steps()); },
            [&] { controls.setFixedRangeStepper (any (6)); },
            [&] { controls.setTemporarilyRandomForTrack (random.nextBool()); },
            [&] { manager.setSelectedTrack ((juce::uint8) any (9)); },
            [&] { manager.setSequencerMode ((GxSequencerMode) any (GxGlobal::numSequencerModes)); },
            [&] { manager.setDiceMode ((GxDiceMode) any (2)); },
            [&] { manager.setLockMidiOutputNotes (any (4) == 0); },
            [&] { manager.getTrack (index()).dice.setFixedRangeActive ((GxSequencerMode) any (6), random.nextBool()); },
            [&]
            {
                // A slider drag: its bracket around several changes, one of them an undoable command.
                history.beginAction();
                // Both changes happen inside one bracket that closes in the same entry, so no
                // other command of the list runs while it is open.
                controls.setVolumeForTrack (index(), random.nextFloat(), false);
                controls.muteTrack (index(), random.nextBool());
                history.endAction();
            },
            [&] { history.undo(); },
            [&] { history.undo(); },
            [&] { history.redo(); },
        };

        constexpr int numOperations = 2000;
        // The block limit is a ceiling that ends the thread even if stop() is never reached; the
        // test normally stops it earlier. Being declared after the processor, the thread is also
        // joined before the processor is destroyed.
        StressAudioThread audio (processor, 256, 200000);
        // Without this wait a slow thread start could let many commands run before any audio does,
        // and the two would not overlap.
        ASSERT_TRUE (gxPumpUntil ([&] { return audio.blocksDone.load() > 0; }, 30000));

        for (int op = 0; op < numOperations; ++op)
        {
            operations[(size_t) any ((int) operations.size())]();

            // Notifications raised on the audio and pool threads arrive here, as they would between user events.
            if (op % 20 == 0)
                gxPumpPosted();
        }

        // Joins the thread first, so the checks below see a model that no block is still changing.
        audio.stop();
        EXPECT_TRUE (audio.outputFinite.load());

        // Delivers what the last blocks and commands posted, so that late notifications have taken
        // effect before the model is judged.
        gxPumpPosted();
        expectModelInRange (manager);

        processor.releaseResources();
    }
}
