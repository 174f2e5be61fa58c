/*
 * Checks the output levels of a GxProcessor by rendering blocks and comparing samples with values
 * worked out by hand. The fixture writes a WAV file of constant level 1, so once a hit has faded
 * in, an output sample is the product of the gains on its path: step volume, pans, track volume,
 * mute or solo, and master. Tests that play tracks load the file and set steps before the
 * transport starts, then read the rendered buffer by bus, where bus 0 is the main mix and track
 * index t is bus t + 1. Other tests cover bus layouts, the library preview, auditions, the notice
 * that sound began, and a track whose lock is taken.
 */
#include "core/GxSampleBase.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double levelRate = 48000.0;
// At 48 kHz a block lasts 10 ms and a step spans 12.5 blocks. Tests that render fewer than 6000
// samples after the start therefore stay inside step 0, and no new hit disturbs the ramps they
// measure. The volume and stop ramps are expected to last exactly one block, so their figures
// scale with this size.
constexpr int levelBlockSize = 480;

// 120 BPM at 48 kHz: steps of 6000 samples. A hit fades in over its first 16 samples; a sample read well after a
// hit's start shows its full level.
constexpr int levelSettled = 100;

// Expected gain for a step volume of 0 to 127, worked out apart from the engine so that the two
// can be compared.
float stepVolumeGain (int volume)
{
    // The scale is linear in decibels: 127 gives 0 dB, 100 gives -27 * 24 / 127 = -5.1 dB (gain
    // 0.556), and 0 gives exactly -24 dB.
    const auto dB = (volume - 127) * 24.0 / 127.0;
    // The strict comparison turns volume 0 into true silence instead of the 0.063 that -24 dB
    // would give, while volume 1 still sounds at about 0.064.
    return dB > -24.0 ? (float) std::pow (10.0, dB / 20.0) : 0.0f;
}

/** Free-running processor whose tracks play a one-second sample of constant level 1 (a 32-bit float file, so every
    gain shows exactly in the output). */
class GxProcessorLevelTest : public testing::Test
{
protected:
    GxProcessorLevelTest() { writeDcFile (folder / "dc.wav"); }

    // Kept apart from the constructor because the ASSERT macros return from the function they are
    // in, which needs a void function and does not compile in a constructor.
    static void writeDcFile (const juce::File& file)
    {
        juce::AudioBuffer<float> dc (1, (int) levelRate);
        for (int i = 0; i < dc.getNumSamples(); ++i)
            dc.setSample (0, i, 1.0f);

        juce::WavAudioFormat wav;
        // The writer owns the file stream. Its destruction at the end of this function completes
        // and closes the file, so the tests can decode it afterwards.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), levelRate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (dc, 0, dc.getNumSamples()));
    }

    /** Loads the DC sample into the track's slot. Call before prepare. */
    void load (GxProcessorRunner& r, int trackIndex)
    {
        auto& track = r.track (trackIndex);
        auto audio = GxSampleBase::decodeFile (r.processor->manager.formatManager, folder / "dc.wav");
        // A failed ASSERT leaves only this function, not the calling test, which then goes on with
        // an empty slot and fails on its levels as well.
        ASSERT_NE (audio, nullptr);
        ASSERT_NE (track.sampleSource, nullptr);
        track.sampleSource->installAudio (audio, (folder / "dc.wav").getFullPathName());
    }

    /** Prepares, sets master volume 1 and starts the transport at sample 0 of the next render. */
    void start (GxProcessorRunner& r)
    {
        r.prepare (levelRate, levelBlockSize);
        r.processor->manager.setMasterVolume (1.0f);
        // Rendered while the transport is stopped, so the ramp to master volume 1 is over before
        // the first step sounds and cannot colour the measured levels.
        r.render (levelBlockSize, levelBlockSize); // the master volume settles
        r.playhead().setPlaying (true);
        origin = r.rendered;
    }

    /** Output channel `channel` of bus `bus` at output sample `sample` (counted from the start). */
    float at (const juce::AudioBuffer<float>& out, int bus, int channel, juce::int64 sample) const
    {
        // Two channels per bus holds only while each bus is stereo: track index 2 is bus 3, on
        // channels 6 and 7. With mono or disabled buses the channels shift, so the mono test reads
        // its channels directly.
        return out.getSample (bus * 2 + channel, (int) sample);
    }

    // Declared before the runner so that it is destroyed after it, and the processor is gone
    // before the folder is.
    GxTempFolder folder;
    GxProcessorRunner runner { true };
    juce::int64 origin = 0;
};

// Volume is read at sample 100 of step 0 on both sides of the main output. Equal values left and
// right also show that a centred pan costs no level.
TEST_F (GxProcessorLevelTest, StepVolumeFollowsItsDecibelLaw)
{
    struct Case
    {
        juce::uint8 volume, flam;
        float expected; // level of the step's first hit
    };

    // In the flam case the read falls while only the grace hit sounds: velocity 100 is halved to
    // 50, which is -14.6 dB or about 0.187, not the step's own 0.556.
    const Case cases[] = {
        { 127, 0, 1.0f },
        { 100, 0, stepVolumeGain (100) }, // about 0.556
        { 64, 0, stepVolumeGain (64) },
        { 1, 0, stepVolumeGain (1) }, // about -23.8 dB
        { 0, 0, 0.0f },
        { 100, 30, stepVolumeGain (50) }, // a flam's grace hit plays at half velocity
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "volume " << (int) c.volume << ", flam " << (int) c.flam);

        // A new processor for each case keeps voices and gain ramps of the previous case out of
        // the measurement.
        GxProcessorRunner r { true };
        load (r, 0);
        r.track (0).setVolume (1.0f);
        r.activateSteps (0, 1, 0, c.flam, c.volume);
        start (r);
        const auto out = r.render (1000, levelBlockSize);

        EXPECT_NEAR (at (out, 0, 0, levelSettled), c.expected, 1.0e-5f);
        EXPECT_NEAR (at (out, 0, 1, levelSettled), c.expected, 1.0e-5f);
    }
}

// The ramp starts from zero: sample 0 is silent, sample 8 is at 0.5 and sample 16 is the first at
// full level.
TEST_F (GxProcessorLevelTest, HitFadesInOverSixteenSamples)
{
    load (runner, 0);
    runner.track (0).setVolume (1.0f);
    runner.activateSteps (0, 1, 0, 0, 127);
    start (runner);
    const auto out = runner.render (levelBlockSize, levelBlockSize);

    for (int k = 0; k <= 16; ++k)
        EXPECT_NEAR (at (out, 0, 0, k), juce::jmin (1.0f, (float) k / 16.0f), 1.0e-6f) << "sample " << k;
}

TEST_F (GxProcessorLevelTest, TrackVolumeAndPanShapeTheTrackAndMasterOnlyTheMainMix)
{
    struct Case
    {
        float trackVolume, master;
        juce::int8 trackPan, stepPan;
        float left, right; // track output before the master
    };

    const auto v = stepVolumeGain (100);
    // Pan runs from -50 to 50 and only lowers the side it moves away from, by (50 - |pan|) / 50,
    // so 25 halves the left side and leaves the right untouched. Track and step pan multiply: two
    // pans of -25 leave 0.5 * 0.5 = 0.25 of the right side.
    const Case cases[] = {
        { 0.5f, 1.0f, 0, 0, 0.5f * v, 0.5f * v },
        { 1.0f, 0.25f, 0, 0, v, v },
        { 0.8f, 0.5f, 25, 0, 0.8f * v * 0.5f, 0.8f * v }, // pan right: the left side drops
        { 1.0f, 1.0f, -50, 0, v, 0.0f },                  // hard left
        { 1.0f, 1.0f, 0, 50, 0.0f, v },                   // step pan hard right
        { 1.0f, 1.0f, -25, -25, v, v * 0.5f * 0.5f },     // both halfway left
        { 0.0f, 1.0f, 0, 0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "volume " << c.trackVolume << ", master " << c.master << ", pan "
                                         << (int) c.trackPan << ", step pan " << (int) c.stepPan);

        GxProcessorRunner r { true };
        load (r, 2);
        r.activateSteps (2, 1);
        r.track (2).setStepPan (0, c.stepPan);
        r.track (2).setVolume (c.trackVolume);
        r.track (2).setPan (c.trackPan);
        start (r);
        // Must follow start, which sets the master to 1. The block rendered next absorbs the ramp,
        // and sample 100 of the render after it still lies within the one active step.
        r.processor->manager.setMasterVolume (c.master);
        r.render (levelBlockSize, levelBlockSize); // the master ramps within this block
        r.playhead().setPlaying (true);
        const auto out = r.render (1000, levelBlockSize);

        EXPECT_NEAR (at (out, 3, 0, levelSettled), c.left, 1.0e-5f);
        EXPECT_NEAR (at (out, 3, 1, levelSettled), c.right, 1.0e-5f);
        EXPECT_NEAR (at (out, 0, 0, levelSettled), c.left * c.master, 1.0e-5f);
        EXPECT_NEAR (at (out, 0, 1, levelSettled), c.right * c.master, 1.0e-5f);

        // On a constant signal the peak equals the sample level, so the meters can be checked
        // against the same figures. The track meters read before the master volume, the master
        // meter after it.
        EXPECT_NEAR (r.track (2).peakLeft.load(), c.left, 1.0e-5f);
        EXPECT_NEAR (r.track (2).peakRight.load(), c.right, 1.0e-5f);
        EXPECT_NEAR (r.processor->masterPeakLeft.load(), c.left * c.master, 1.0e-5f);
    }
}

// The ramp starts at the old gain on sample 0 and would reach the new one on the first sample of
// the next block: 1.0 at 0, 0.875 at 120, 0.75 at 240 and about 0.501 at 479.
TEST_F (GxProcessorLevelTest, VolumeChangeRampsAcrossOneBlock)
{
    load (runner, 0);
    runner.activateSteps (0, 16, 0, 0, 127);
    runner.track (0).setVolume (1.0f);
    start (runner);
    // Plays the hit's own fade-in out of the way, so the next block shows the volume ramp alone.
    runner.render (levelBlockSize, levelBlockSize);

    runner.track (0).setVolume (0.5f);
    const auto out = runner.render (levelBlockSize, levelBlockSize);

    for (int k : { 0, 120, 240, 479 })
        EXPECT_NEAR (at (out, 1, 0, k), 1.0f - 0.5f * (float) k / (float) levelBlockSize, 1.0e-5f) << "sample " << k;
}

TEST_F (GxProcessorLevelTest, MuteAndSoloRampOverOneMillisecond)
{
    load (runner, 0);
    load (runner, 1);
    runner.activateSteps (0, 16, 0, 0, 127);
    runner.activateSteps (1, 16, 0, 0, 127);
    runner.track (0).setVolume (1.0f);
    runner.track (1).setVolume (1.0f);
    start (runner);
    runner.render (levelBlockSize, levelBlockSize);

    // Soloing track 1 fades track 0 out over 48 samples (1 ms at 48 kHz); track 1 keeps its level.
    runner.track (1).setSolo (true);
    auto out = runner.render (levelBlockSize, levelBlockSize);

    // Unlike the volume ramp, this one has already moved on its first sample: k = 0 gives 47/48, k
    // = 24 gives 23/48 and k = 47 gives exactly 0.
    for (int k : { 0, 1, 24, 47 })
        EXPECT_NEAR (at (out, 1, 0, k), 1.0f - (float) (k + 1) / 48.0f, 1.0e-5f) << "sample " << k;
    for (int k : { 48, 200, 479 })
        EXPECT_EQ (at (out, 1, 0, k), 0.0f) << "sample " << k;
    EXPECT_EQ (at (out, 2, 0, 0), 1.0f);

    // Unsoloing fades it back in.
    runner.track (1).setSolo (false);
    out = runner.render (levelBlockSize, levelBlockSize);
    // The fade-in steps the same way, so sample 23 is the 24th step of 48 and sits at one half.
    EXPECT_NEAR (at (out, 1, 0, 23), 24.0f / 48.0f, 1.0e-5f);
    EXPECT_EQ (at (out, 1, 0, 100), 1.0f);

    // Muting clears the track after the ramp; the other track is untouched.
    runner.track (0).setMute (true);
    out = runner.render (2 * levelBlockSize, levelBlockSize);
    EXPECT_NEAR (at (out, 1, 0, 11), 1.0f - 12.0f / 48.0f, 1.0e-5f);
    EXPECT_EQ (at (out, 1, 0, 48), 0.0f);
    // Channel 2 is the left side of track index 0's own bus. The second block must be zero
    // throughout, not just at a few points.
    EXPECT_TRUE (out.findMinMax (2, levelBlockSize, levelBlockSize) == juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (at (out, 2, 0, 100), 1.0f);
}

// Density, flam, volume, pan and shuffle differ from track to track, so a track routed to the
// wrong bus or left out of the mix would upset the sum.
TEST_F (GxProcessorLevelTest, EachTrackOutputEqualsTheMainMixOfThatTrackAlone)
{
    for (int t = 0; t < 8; ++t)
    {
        load (runner, t);
        runner.activateSteps (t, 16, (juce::uint8) (t % 6), (juce::uint8) (t * 7), (juce::uint8) (60 + t * 9));
        runner.track (t).setPan ((juce::int8) (t * 12 - 42));
        runner.track (t).setShuffle (t * 10.0);
    }

    start (runner);
    const auto out = runner.render (3 * 6000, levelBlockSize);

    // The main mix is the sum of the track outputs.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); i += 7)
        {
            auto sum = 0.0f;
            for (int t = 0; t < 8; ++t)
                sum += at (out, t + 1, c, i);
            // A tolerance is needed because the order in which floats are added changes the last
            // bits. The assertion is fatal, so a failure reports one sample and not thousands.
            ASSERT_NEAR (at (out, 0, c, i), sum, 1.0e-5f) << "channel " << c << ", sample " << i;
        }

    // A track alone fills the main output exactly as its own.
    GxProcessorRunner alone { true };
    load (alone, 5);
    alone.activateSteps (5, 16, 5, 35, 105);
    alone.track (5).setPan (18);
    start (alone);
    const auto lone = alone.render (3 * 6000, levelBlockSize);

    for (int c = 0; c < 2; ++c)
    {
        // Compared exactly: with a single track sounding at master volume 1, nothing is added or
        // scaled that could round differently.
        for (int i = 0; i < lone.getNumSamples(); ++i)
            ASSERT_EQ (at (lone, 0, c, i), at (lone, 6, c, i)) << "channel " << c << ", sample " << i;
        // Rules out two silent outputs, which would pass the comparison above.
        EXPECT_GT (lone.getMagnitude (c, 0, lone.getNumSamples()), 0.1f);
    }
}

// With pan -25 the sides are 1 and 0.5, so a mono bus gets (1 + 0.5) / 2 = 0.75. The main bus and
// the track's own bus are folded separately.
TEST_F (GxProcessorLevelTest, MonoBusesGetHalfTheSumOfBothSides)
{
    auto layout = runner.processor->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (4) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (5) = juce::AudioChannelSet::disabled();
    // The layout is changed before start prepares the processor, and the render takes its channel
    // count from the new layout: 14 channels in place of 18.
    ASSERT_TRUE (runner.processor->setBusesLayout (layout));
    ASSERT_EQ (runner.processor->getTotalNumOutputChannels(), 1 + 3 * 2 + 1 + 3 * 2);

    load (runner, 3);
    runner.activateSteps (3, 16, 0, 0, 127);
    runner.track (3).setVolume (1.0f);
    runner.track (3).setPan (-25); // left 1, right 0.5
    start (runner);
    const auto out = runner.render (1000, levelBlockSize);

    // Channel 0 is the main output, channel 7 the mono output of track 4; track 5's bus has no channel.
    const auto trackFour = 1 + 3 * 2;
    EXPECT_NEAR (out.getSample (0, levelSettled), 0.75f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (trackFour, levelSettled), 0.75f, 1.0e-6f);

    // Any sound on another channel would mean that the disabled bus or the mono ones had shifted
    // the routing.
    for (int c = 1; c < out.getNumChannels(); ++c)
    {
        if (c == trackFour)
            continue;
        EXPECT_EQ (out.getMagnitude (c, 0, out.getNumSamples()), 0.0f) << "channel " << c;
    }
}

TEST_F (GxProcessorLevelTest, LayoutsAcceptMonoOrStereoAndDisabledTrackBuses)
{
    auto& processor = *runner.processor;
    auto layout = processor.getBusesLayout();
    EXPECT_EQ (layout.outputBuses.size(), 9);
    EXPECT_TRUE (layout.inputBuses.isEmpty());
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 8)->getName(), "Track 8");

    struct Case
    {
        int bus;
        juce::AudioChannelSet set;
        bool supported;
    };

    // The main output may be mono but not disabled, while a track's bus may be either. Sets wider
    // than stereo are refused on both.
    const Case cases[] = {
        { 0, juce::AudioChannelSet::mono(), true },          { 0, juce::AudioChannelSet::disabled(), false },
        { 0, juce::AudioChannelSet::quadraphonic(), false }, { 3, juce::AudioChannelSet::disabled(), true },
        { 8, juce::AudioChannelSet::mono(), true },          { 8, juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bus " << c.bus << " " << c.set.getDescription());
        // Each case alters one bus in a fresh copy, and the layout is only asked about, not
        // applied, so cases do not build on one another.
        auto changed = layout;
        changed.outputBuses.getReference (c.bus) = c.set;
        EXPECT_EQ (processor.checkBusesLayoutSupported (changed), c.supported);
    }
}

// The fade takes one block, from 1.0 at sample 0 to about 0.002 at 479. The sample itself lasts a
// second, so the silent second block shows that stopping ended the sound rather than the file
// running out.
TEST_F (GxProcessorLevelTest, StopFadesTheBlockOutAndSilencesTheVoice)
{
    load (runner, 0);
    runner.activateSteps (0, 16, 0, 0, 127);
    runner.track (0).setVolume (1.0f);
    start (runner);
    runner.render (levelBlockSize, levelBlockSize);

    runner.playhead().setPlaying (false);
    const auto out = runner.render (2 * levelBlockSize, levelBlockSize);

    for (int k : { 0, 120, 240, 479 })
        EXPECT_NEAR (at (out, 0, 0, k), 1.0f - (float) k / (float) levelBlockSize, 1.0e-5f) << "sample " << k;
    EXPECT_EQ (out.getMagnitude (0, levelBlockSize, levelBlockSize), 0.0f);
}

TEST_F (GxProcessorLevelTest, LibraryPreviewSoundsOnTheMainOutputOnly)
{
    // The transport runs here, but no step is active, so the preview is the only source of sound.
    start (runner);
    runner.processor->manager.setMasterVolume (0.5f);
    runner.render (levelBlockSize, levelBlockSize);

    auto& player = runner.processor->manager.samplePlayer;
    player.play (folder / "dc.wav");
    // Waits until the player reports that it plays, since play may return before that. Rendering
    // earlier could measure silence.
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));

    const auto out = runner.render (levelBlockSize, levelBlockSize);
    EXPECT_NEAR (at (out, 0, 0, levelSettled), 0.5f, 1.0e-5f);
    EXPECT_NEAR (at (out, 0, 1, levelSettled), 0.5f, 1.0e-5f);
    for (int c = 2; c < out.getNumChannels(); ++c)
        EXPECT_EQ (out.getMagnitude (c, 0, levelBlockSize), 0.0f) << "channel " << c;
}

TEST_F (GxProcessorLevelTest, IdleBlocksLeaveTheHostsBufferClearedAroundAPreviewThatFadesOut)
{
    // One buffer for every block, as a host keeps it: a block that adds nothing leaves it marked as cleared, so the
    // next block's clearing costs nothing.
    runner.prepare (levelRate, levelBlockSize);
    auto& processor = *runner.processor;
    processor.manager.setMasterVolume (0.5f);
    juce::AudioBuffer<float> out (processor.getTotalNumOutputChannels(), levelBlockSize);
    juce::MidiBuffer midi;
    // Calls processBlock directly because the runner's render works in a buffer of its own, while
    // this test needs the cleared flag of one buffer to carry from block to block.
    const auto block = [&]
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.processBlock (out, midi);
    };

    block();
    block();
    // The flag is stricter than checking for zeros: JUCE drops it as soon as a channel is opened
    // for writing, even if only silence is written.
    EXPECT_TRUE (out.hasBeenCleared());
    EXPECT_EQ (processor.masterPeakLeft.load(), 0.0f);

    auto& player = processor.manager.samplePlayer;
    player.play (folder / "dc.wav");
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));
    block();
    EXPECT_FALSE (out.hasBeenCleared());
    EXPECT_NEAR (out.getSample (0, levelSettled), 0.5f, 1.0e-5f);
    EXPECT_NEAR (processor.masterPeakLeft.load(), 0.5f, 1.0e-5f);

    player.stopAudition();
    // Gives the preview a bounded number of blocks to fade out, so a player that never stops fails
    // the assertion below instead of hanging the test.
    for (int i = 0; i < 8 && player.isPlaying(); ++i)
        block();
    ASSERT_FALSE (player.isPlaying());

    block();
    EXPECT_TRUE (out.hasBeenCleared());
    EXPECT_EQ (out.getMagnitude (0, 0, levelBlockSize), 0.0f);
    EXPECT_EQ (processor.masterPeakLeft.load(), 0.0f);
    EXPECT_EQ (processor.masterPeakRight.load(), 0.0f);
}

// Volume 0.3, hard right pan and mute would each change the left side, so level 1 on both sides
// shows that none of them applies to an audition.
TEST_F (GxProcessorLevelTest, AuditionPlaysAtItsVelocityWithoutTrackVolumePanOrMute)
{
    load (runner, 0);
    auto& track = runner.track (0);
    track.setVolume (0.3f);
    track.setPan (50);
    track.setMute (true);
    start (runner);
    runner.playhead().setPlaying (false);

    // The velocity is stored before the request is raised, so the block that answers the request
    // finds it in place.
    track.previewVelocity = 127;
    track.previewRequested = true;
    auto out = runner.render (levelBlockSize, levelBlockSize);

    EXPECT_TRUE (track.previewing.load());
    EXPECT_NEAR (at (out, 0, 0, levelSettled), 1.0f, 1.0e-5f);
    EXPECT_NEAR (at (out, 0, 1, levelSettled), 1.0f, 1.0e-5f);

    track.previewStopRequested = true;
    out = runner.render (2 * levelBlockSize, levelBlockSize);
    EXPECT_FALSE (track.previewing.load());
    // Stopping fades over one block, so the middle sample is at half level and the block after it
    // is silent.
    EXPECT_NEAR (at (out, 0, 0, 240), 0.5f, 1.0e-5f);
    EXPECT_EQ (out.getMagnitude (0, levelBlockSize, levelBlockSize), 0.0f);
}
} // namespace

/** Counts the engine's outputStartedSounding. */
struct GxSoundingStartCounter final : GxManager::Listener
{
    // May arrive later than the block that caused it, so the test pumps posted messages before it
    // reads the count.
    void outputStartedSounding() override { ++count; }
    int count = 0;
};

TEST_F (GxProcessorLevelTest, TheOutputTellsOnceEachTimeItTurnsFromSilenceToSound)
{
    load (runner, 0);
    auto& track = runner.track (0);
    GxSoundingStartCounter counter;
    runner.processor->manager.addListener (&counter);
    start (runner);
    runner.playhead().setPlaying (false);

    // Silence tells nothing; an audition that sounds for many blocks tells once, and once more after a silence.
    const auto blocksOfSound = [&]
    {
        track.previewVelocity = 127;
        track.previewRequested = true;
        // Eight blocks are 3840 samples, far less than the one-second file, so the sound is ended
        // by the stop request. The four blocks after it leave room for the fade and real silence,
        // without which the next audition would not count as a new start.
        runner.render (8 * levelBlockSize, levelBlockSize);
        track.previewStopRequested = true;
        runner.render (4 * levelBlockSize, levelBlockSize);
        gxPumpPosted();
    };

    runner.render (4 * levelBlockSize, levelBlockSize);
    gxPumpPosted();
    EXPECT_EQ (counter.count, 0);

    blocksOfSound();
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (runner.processor->masterPeakLeft.load(), 0.0f) << "the audition ended in silence";

    blocksOfSound();
    EXPECT_EQ (counter.count, 2);
    // The counter is a local that dies before the runner, so it has to be removed from the manager
    // first.
    runner.processor->manager.removeListener (&counter);
}

TEST_F (GxProcessorLevelTest, MasterVolumeHoldsFromTheFirstBlockAfterPrepare)
{
    // Set while no block runs, before the first prepare or between two: the first block plays at it, no ramp.
    for (const auto preparedBefore : { false, true })
    {
        SCOPED_TRACE (testing::Message() << (preparedBefore ? "prepared before" : "first prepare"));
        GxProcessorRunner r { true };
        load (r, 0);
        r.activateSteps (0, 1);

        if (preparedBefore)
            r.prepare (levelRate, levelBlockSize);

        r.processor->manager.setMasterVolume (0.5f);
        // The fixture's start is not used here, because its settling block would hide the very
        // ramp this test looks for.
        r.prepare (levelRate, levelBlockSize);
        r.playhead().setPlaying (true);
        const auto out = r.render (levelBlockSize, levelBlockSize);

        for (int k : { levelSettled, 240, levelBlockSize - 1 })
        {
            ASSERT_GT (at (out, 1, 0, k), 0.1f) << "sample " << k;
            // Dividing the main output by the track's own cancels step and track volume and leaves
            // the master gain. It must be 0.5 at each point read, where a ramp would give
            // different values. The check above keeps the divisor away from zero.
            EXPECT_NEAR (at (out, 0, 0, k) / at (out, 1, 0, k), 0.5f, 1.0e-6f) << "sample " << k;
        }
    }
}

TEST_F (GxProcessorLevelTest, ATrackHeldByAnotherThreadSitsTheBlockOutWithoutHoldingItUp)
{
    for (int t = 0; t < 2; ++t)
    {
        load (runner, t);
        runner.activateSteps (t, 16, 0, 0, 127);
        runner.track (t).setVolume (1.0f);
    }

    start (runner);
    const auto before = runner.render (4 * levelBlockSize, levelBlockSize);
    ASSERT_NEAR (at (before, 1, 0, 3 * levelBlockSize), 1.0f, 1.0e-6f);

    // Another thread holds track 1's lock for as long as the block takes, or gives up after five seconds.
    juce::WaitableEvent held, letGo;
    std::atomic<bool> heldUp { false };
    std::thread holder (
        [&]
        {
            // The lock has to be taken on another thread: a JUCE CriticalSection is re-entrant, so
            // holding it on the rendering thread would block nothing.
            const juce::ScopedLock sl (runner.track (0).criticalSection);
            held.signal();
            // The wait returns false on timeout. If the block waits for the lock, the holder gives
            // up after five seconds and sets the flag, so the test fails instead of deadlocking.
            heldUp = ! letGo.wait (5000);
        });

    // Without this the block could run before the holder has the lock, and track 1 would play as
    // usual.
    held.wait (-1);
    const auto whileHeld = runner.render (levelBlockSize, levelBlockSize);
    letGo.signal();
    // After the join the lock is free and the flag has its final value, so the next block can play
    // both tracks again.
    holder.join();
    EXPECT_FALSE (heldUp.load()) << "the block waited for the track's lock";

    // Track 1 sat the block out; track 2 played on its own bus and on the main one; then track 1 went on.
    const auto after = runner.render (levelBlockSize, levelBlockSize);

    for (int i = 0; i < levelBlockSize; ++i)
    {
        ASSERT_EQ (at (whileHeld, 1, 0, i), 0.0f) << "sample " << i;
        ASSERT_NEAR (at (whileHeld, 2, 0, i), 1.0f, 1.0e-6f) << "sample " << i;
        // The main mix drops to 1, track 2 alone, from the 2 that both tracks add up to.
        ASSERT_NEAR (at (whileHeld, 0, 0, i), 1.0f, 1.0e-6f) << "sample " << i;
        // Track 1 is back at full level from the first sample, with no new fade-in. The six blocks
        // since the start come to 2880 samples, so this is still the hit of step 0.
        ASSERT_NEAR (at (after, 1, 0, i), 1.0f, 1.0e-6f) << "sample " << i;
    }
}
