#include "engine/GxProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Samples = std::vector<juce::int64>;

/** Counts what a track tells its listeners. */
struct GxTrackEvents final : GxTrack::Listener
{
    void disintegrationActiveChanged (bool active) override { disintegration.push_back (active); }
    void temporarilyRandomChanged (bool on) override { temporarilyRandom.push_back (on); }

    std::vector<bool> disintegration, temporarilyRandom;
};

/** Free-running at 120 BPM and 48 kHz: steps of 6000 samples, a 16-step loop every 96000 samples. */
class GxProcessorTest : public testing::Test
{
protected:
    static constexpr int loopLength = 16 * 6000;

    GxProcessorTest()
    {
        runner.prepare (48000.0, 512);
        track().addListener (&events);
    }

    ~GxProcessorTest() override { track().removeListener (&events); }

    GxTrack& track() { return runner.track (0); }

    int activeSteps()
    {
        auto count = 0;
        for (int s = 0; s < 16; ++s)
            count += track().steps[(size_t) s].active ? 1 : 0;
        return count;
    }

    /** Pitches of track 0's note-ons so far. */
    std::vector<int> notes() const
    {
        std::vector<int> result;
        for (const auto& e : runner.midiOut.noteOnsOf (0))
            result.push_back (e.message.getNoteNumber());
        return result;
    }

    void numberSteps()
    {
        for (juce::uint8 s = 0; s < 32; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            step.pitch = (juce::uint8) (40 + s);
            track().setStep (s, step);
        }
    }

    GxProcessorRunner runner { true };
    GxTrackEvents events;
};

TEST_F (GxProcessorTest, DescribesItselfAsTheSequencer)
{
    auto& processor = *runner.processor;
    EXPECT_EQ (processor.getName(), "Trommix 3");
    EXPECT_EQ (processor.getBusCount (false), 9);
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 18);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());

    // The standalone program runs its own clock; a plug-in follows its host.
    EXPECT_FALSE (processor.playhead.syncToHost.load());
    GxProcessorRunner plugin { false };
    EXPECT_TRUE (plugin.playhead().syncToHost.load());
}

TEST_F (GxProcessorTest, DisintegrationEmptiesThePatternOverFourLoopsThenEnds)
{
    numberSteps();
    track().setStepLock (7, true);
    track().setDisintegrationActive (true); // counter 4: the countdown starts at 5
    runner.playhead().setPlaying (true);

    // Each loop start after the first removes a share of the active unlocked steps below the sequence length:
    // 15 unlocked, then a quarter (3), a third (4), a half (4), and the rest at the fourth.
    std::vector<int> remaining;
    for (int loop = 0; loop < 5; ++loop)
    {
        runner.render (loopLength, 512);
        remaining.push_back (activeSteps());
    }

    EXPECT_EQ (remaining, (std::vector<int> { 16, 13, 9, 5, 1 }));
    EXPECT_TRUE (track().steps[7].active); // locked: never removed
    EXPECT_FALSE (track().disintegrationActive);
    EXPECT_EQ (events.disintegration, (std::vector<bool> { true, false }));

    // Each loop played the steps that were left when it began.
    const auto played = notes();
    EXPECT_EQ (played.size(), (size_t) (16 + 13 + 9 + 5 + 1));
    EXPECT_EQ (played.back(), 47);
}

TEST_F (GxProcessorTest, DisintegrationCounterOfZeroClearsAtTheFirstLoopStart)
{
    numberSteps();
    track().setDisintegrationActive (true);
    track().setDisintegrationCounter (0);
    runner.playhead().setPlaying (true);
    runner.render (loopLength + 512, 512);

    EXPECT_EQ (activeSteps(), 0);
    EXPECT_FALSE (track().disintegrationActive);
    EXPECT_EQ (notes().size(), 16u);
}

TEST_F (GxProcessorTest, InfinityCountsLoopsAndEndsTheTemporarilyRandomMode)
{
    numberSteps();
    track().setInfinity (true);
    track().setInfinityTimes (2);
    track().temporarilyRandom = true;
    runner.playhead().setPlaying (true);

    runner.render (loopLength + 512, 512); // one loop start
    EXPECT_EQ (track().infinityCount, 1);
    EXPECT_TRUE (track().temporarilyRandom);

    runner.render (loopLength, 512); // the second re-rolls
    EXPECT_EQ (track().infinityCount, 0);
    EXPECT_FALSE (track().temporarilyRandom);
    EXPECT_EQ (events.temporarilyRandom, (std::vector<bool> { false }));

    runner.render (loopLength, 512);
    EXPECT_EQ (track().infinityCount, 1);
    EXPECT_EQ (events.temporarilyRandom.size(), 1u); // unchanged: not told again

    // A stop starts the count again.
    runner.playhead().setPlaying (false);
    runner.render (512, 512);
    EXPECT_EQ (track().infinityCount, 0);
}

TEST_F (GxProcessorTest, RangeChangeWhilePlayingKeepsTheRunningStep)
{
    numberSteps();
    runner.playhead().setPlaying (true);
    runner.render (5 * 6000 + 100, 512); // steps 0..5 played; 5 is running

    track().setRange ({ 2, 9 });
    runner.render (6 * 6000, 512);

    EXPECT_EQ (notes(), (std::vector<int> { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 42, 43 }));
}

TEST_F (GxProcessorTest, RangeMovedAwayFromTheRunningStepStaysInsideTheNewRange)
{
    numberSteps();
    runner.playhead().setPlaying (true);
    runner.render (5 * 6000 + 100, 512);

    // The running step 5 lies below the new range, so the rotation that keeps its place is negative.
    track().setRange ({ 20, 22 });
    runner.render (7 * 6000, 512);

    const auto played = notes();
    ASSERT_EQ (played.size(), 6u + 7u);
    for (size_t i = 6; i < played.size(); ++i)
    {
        EXPECT_GE (played[i], 60) << i;
        EXPECT_LE (played[i], 62) << i;
    }
}

TEST_F (GxProcessorTest, BlocksLongerThanPreparedStillPlayOnTime)
{
    runner.activateSteps (0, 16);
    runner.prepare (48000.0, 64);
    runner.playhead().setPlaying (true);
    runner.render (20000, 4096);

    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 0, 6001, 12000, 18001 }));
}

TEST_F (GxProcessorTest, ReleaseAndPrepareAgainStartsCleanly)
{
    runner.activateSteps (0, 16);
    runner.processor->releaseResources();
    runner.prepare (44100.0, 256);
    runner.playhead().setPlaying (true);
    runner.render (6000, 256);

    // At 44.1 kHz a step is 5512.5 samples long.
    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 0, 5513 }));
}

TEST_F (GxProcessorTest, MakesAnEditorOfItsOwn)
{
#if GX_WITHOUT_GUI
    GTEST_SKIP() << "built without the interface";
#endif
    EXPECT_TRUE (runner.processor->hasEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> editor (runner.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, runner.processor.get());
}
} // namespace
