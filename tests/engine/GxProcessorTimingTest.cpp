#include "engine/GxProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace
{
using Samples = std::vector<juce::int64>;

/** Free-running, as in the standalone program: the transport starts at sample 0. */
class GxProcessorTimingTest : public testing::Test
{
protected:
    GxProcessorRunner runner { true };

    void start (double rate, int blockSize, double bpm = 120.0)
    {
        runner.prepare (rate, blockSize);
        runner.playhead().setTempo (bpm);
        runner.playhead().setPlaying (true);
    }
};

/** Synced to a fake host that reports a position at every block. */
class GxProcessorHostTest : public testing::Test
{
protected:
    GxProcessorRunner runner { false };

    /** Renders with the host playing from hostStart on, one block after another. */
    void renderFrom (juce::int64 hostStart, int numSamples, int blockSize, double bpm = 120.0)
    {
        const auto origin = runner.rendered;
        runner.render (numSamples, blockSize,
                       [&] (juce::int64 first) { runner.host.set (hostStart + first - origin, bpm); });
    }
};

TEST_F (GxProcessorTimingTest, StepsStartOnTheirSampleForEveryTempoRateLengthAndShuffle)
{
    struct Case
    {
        double bpm, rate;
        GxNoteLength length;
        double shuffle;
    };

    const Case cases[] = {
        { 120.0, 48000.0, GxNoteLength::Sixteenth, 0.0 },        { 120.0, 48000.0, GxNoteLength::Sixteenth, 50.0 },
        { 120.0, 44100.0, GxNoteLength::Sixteenth, 100.0 },      { 90.0, 44100.0, GxNoteLength::EighthTriplet, 0.0 },
        { 133.0, 48000.0, GxNoteLength::Sixteenth, 25.0 },       { 174.0, 96000.0, GxNoteLength::ThirtySecond, 75.0 },
        { 77.0, 44100.0, GxNoteLength::SixteenthTriplet, 60.0 }, { 200.0, 48000.0, GxNoteLength::SixtyFourth, 15.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, " << c.rate << " Hz, length " << (int) c.length
                                         << ", shuffle " << c.shuffle);

        GxProcessorRunner r { true };
        r.prepare (c.rate, 512);
        r.playhead().setTempo (c.bpm);
        r.track (0).setQuantization (c.length);
        r.track (0).setShuffle (c.shuffle);
        r.activateSteps (0, 16);
        r.playhead().setPlaying (true);

        const auto pair = r.playhead().pairLength[(size_t) c.length];
        const auto swing = 0.5 + c.shuffle / 400.0;
        const auto numSteps = 40; // past the loop end: the range wraps without a gap
        r.render ((int) gxExpectedStepOnset (numSteps, pair, swing), 512);

        Samples expected;
        for (int m = 0; m < numSteps; ++m)
            expected.push_back (gxExpectedStepOnset (m, pair, swing));

        EXPECT_EQ (r.midiOut.samplesOf (0, true), expected);
    }
}

TEST_F (GxProcessorTimingTest, BlockSizeDoesNotMoveAnyEvent)
{
    // Every kind of event on eight differently set tracks: shuffles, sub-hits of every density, flams short and
    // long, short ranges and odd step lengths. With one-sample blocks the clock works out every sample; longer
    // blocks must give the very same events.
    struct Case
    {
        double bpm, rate;
    };

    const Case cases[] = { { 97.0, 44100.0 }, { 143.0, 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, " << c.rate << " Hz");

        const auto renderWith = [&c] (int blockSize)
        {
            GxProcessorRunner r { true };
            r.prepare (c.rate, juce::jmin (blockSize, 512));
            r.playhead().setTempo (c.bpm);

            const GxNoteLength lengths[] = { GxNoteLength::Sixteenth,        GxNoteLength::Eighth,
                                             GxNoteLength::SixteenthTriplet, GxNoteLength::ThirtySecond,
                                             GxNoteLength::EighthTriplet,    GxNoteLength::ThirtySecondTriplet,
                                             GxNoteLength::Quarter,          GxNoteLength::SixtyFourth };

            for (int t = 0; t < 8; ++t)
            {
                r.activateSteps (t, 16, (juce::uint8) (t % 6), (juce::uint8) ((t * 37) % 121));
                r.track (t).setStepActive ((juce::uint8) (t + 1), false);
                r.track (t).setShuffle (t * 14.0);
                r.track (t).setQuantization (lengths[t]);
            }
            r.track (3).setRange ({ 3, 5 });
            r.track (6).setRange ({ 7, 7 });

            r.playhead().setPlaying (true);
            r.render (60000, blockSize);

            // In output order: a block sends track by track.
            std::vector<std::tuple<juce::int64, int, int, int>> events;
            for (const auto& e : r.midiOut.sent)
                events.emplace_back (e.sample, e.track, e.message.getRawData()[0], e.message.getRawData()[2]);
            std::stable_sort (events.begin(), events.end(),
                              [] (const auto& a, const auto& b) { return std::get<0> (a) < std::get<0> (b); });
            return events;
        };

        const auto reference = renderWith (1);
        ASSERT_GT (reference.size(), 500u);
        EXPECT_EQ (renderWith (64), reference);
        EXPECT_EQ (renderWith (512), reference);
        EXPECT_EQ (renderWith (4096), reference);
    }
}

TEST_F (GxProcessorTimingTest, DensityDividesAStepIntoEvenHits)
{
    struct Case
    {
        juce::uint8 density;
        Samples hits; // within the first step, 120 BPM at 44.1 kHz: 5512.5 samples a step
    };

    const Case cases[] = {
        { 0, { 0 } },
        { 1, { 0, 2757 } },
        { 2, { 0, 1838, 3675 } },
        { 3, { 0, 1379, 2757, 4135 } },
        { 5, { 0, 690, 1379, 2068, 2757, 3446, 4135, 4824 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "density " << (int) c.density);

        GxProcessorRunner r { true };
        r.prepare (44100.0, 256);
        r.activateSteps (0, 1, c.density);
        r.playhead().setPlaying (true);
        r.render (5600, 256);

        EXPECT_EQ (r.midiOut.samplesOf (0, true), c.hits);
    }
}

TEST_F (GxProcessorTimingTest, FlamAddsAFullVelocityHitAfterEachHalfVelocityHit)
{
    // 120 BPM at 44.1 kHz: 5512.5 samples a step; 25 ms = 1102.5 samples.
    struct Case
    {
        juce::uint8 density, flam;
        std::vector<std::pair<juce::int64, int>> hits; // sample, velocity
    };

    const Case cases[] = {
        { 0, 25, { { 0, 50 }, { 1103, 100 } } },
        { 1, 25, { { 0, 50 }, { 1103, 100 }, { 2757, 50 }, { 3859, 100 } } },
        // The flam lies past the first subdivision (a third of a step): no grace hit sounds at full velocity.
        { 2, 45, { { 0, 50 }, { 1838, 50 }, { 3675, 50 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "density " << (int) c.density << ", flam " << (int) c.flam);

        GxProcessorRunner r { true };
        r.prepare (44100.0, 128);
        r.activateSteps (0, 1, c.density, c.flam);
        r.playhead().setPlaying (true);
        r.render (5600, 128);

        std::vector<std::pair<juce::int64, int>> hits;
        for (const auto& e : r.midiOut.noteOnsOf (0))
            hits.emplace_back (e.sample, e.message.getVelocity());

        EXPECT_EQ (hits, c.hits);
    }
}

TEST_F (GxProcessorTimingTest, AStepEditedBetweenBlocksPlaysOnFromTheNextBlock)
{
    // 120 BPM at 44.1 kHz, as above. The step is changed after sample 1023, in the middle of a stretch that the clock
    // found quiet before the change: the stretch must not outlive it, whatever the block size.
    struct Case
    {
        const char* name;
        juce::uint8 density, flam;
        std::function<void (GxTrack&)> edit;
        std::vector<std::pair<juce::int64, int>> hits; // sample, velocity
    };

    const Case cases[] = {
        { "denser",
          0,
          0,
          [] (GxTrack& t) { t.setStepDensity (0, 5); },
          { { 0, 100 }, { 1379, 100 }, { 2068, 100 }, { 2757, 100 }, { 3446, 100 }, { 4135, 100 }, { 4824, 100 } } },
        { "flam added",
          1,
          0,
          [] (GxTrack& t) { t.setStepFlam (0, 25); },
          { { 0, 100 }, { 1103, 100 }, { 2757, 50 }, { 3859, 100 } } },
        { "sparser", 5, 0, [] (GxTrack& t) { t.setStepDensity (0, 1); }, { { 0, 100 }, { 690, 100 }, { 2757, 100 } } },
        { "switched off", 5, 0, [] (GxTrack& t) { t.setStepActive (0, false); }, { { 0, 100 }, { 690, 100 } } },
    };

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 64, 256, 1024 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize);

            GxProcessorRunner r { true };
            r.prepare (44100.0, blockSize);
            r.activateSteps (0, 1, c.density, c.flam);
            r.playhead().setPlaying (true);
            r.render (1024, blockSize);
            c.edit (r.track (0));
            r.render (5600 - 1024, blockSize);

            std::vector<std::pair<juce::int64, int>> hits;
            for (const auto& e : r.midiOut.noteOnsOf (0))
                hits.emplace_back (e.sample, e.message.getVelocity());

            EXPECT_EQ (hits, c.hits);
        }
    }
}

TEST_F (GxProcessorTimingTest, RangeLoopsAndQuantizationFollowsAtTheLoopStart)
{
    start (48000.0, 512);
    auto& track = runner.track (0);
    track.setRange ({ 3, 5 });
    runner.activateSteps (0, 16);
    // Pitches tell the steps apart.
    for (juce::uint8 s = 0; s < 16; ++s)
        track.setStepPitch (s, (juce::uint8) (40 + s));

    runner.render (6 * 6000 + 10, 512);

    std::vector<int> notes;
    for (const auto& e : runner.midiOut.noteOnsOf (0))
        notes.push_back (e.message.getNoteNumber());

    EXPECT_EQ (notes, (std::vector<int> { 43, 44, 45, 43, 44, 45, 43 }));
}

TEST_F (GxProcessorTimingTest, NotesCarryChannelPitchAndVelocityAndEndAtTheNextHit)
{
    start (48000.0, 512);
    runner.midiOut.channels = { 0, 2, 3, 4, 5, 6, 7, 30 }; // 0 counts as 1, above 16 as 16
    runner.activateSteps (0, 2, 0, 0, 127);
    runner.activateSteps (7, 2, 0, 0, 90);
    runner.track (0).setStepPitch (0, 36);
    runner.track (7).setStepPitch (0, 70);
    runner.render (12000, 512);

    const auto& sent = runner.midiOut.sent;
    ASSERT_EQ (sent.size(), 6u); // per track: on, off + on at the second step

    for (const auto& [track, channel, pitch, velocity] : { std::tuple { 0, 1, 36, 127 }, std::tuple { 7, 16, 70, 90 } })
    {
        SCOPED_TRACE (testing::Message() << "track " << track);
        std::vector<GxSentMidi> events;
        for (const auto& e : sent)
            if (e.track == track)
                events.push_back (e);

        ASSERT_EQ (events.size(), 3u);
        EXPECT_TRUE (events[0].message.isNoteOn());
        EXPECT_EQ (events[0].sample, 0);
        EXPECT_EQ (events[0].message.getChannel(), channel);
        EXPECT_EQ (events[0].message.getNoteNumber(), pitch);
        EXPECT_EQ (events[0].message.getVelocity(), velocity);

        // The note-off of the first note comes before the second note-on, on the same sample.
        EXPECT_TRUE (events[1].message.isNoteOff());
        EXPECT_EQ (events[1].message.getRawData()[0], 0x80 + channel - 1);
        EXPECT_EQ (events[1].message.getNoteNumber(), pitch);
        EXPECT_EQ (events[1].message.getVelocity(), 0);
        EXPECT_EQ (events[1].sample, 6001);
        EXPECT_TRUE (events[2].message.isNoteOn());
        EXPECT_EQ (events[2].sample, 6001);
    }
}

TEST_F (GxProcessorTimingTest, MutedAndSoloExcludedTracksEndTheirNotesButStartNoNewOnes)
{
    start (48000.0, 500);
    for (int t = 0; t < 3; ++t)
        runner.activateSteps (t, 16);
    runner.render (3000, 500);

    runner.track (0).setMute (true);
    runner.track (1).setSolo (true); // excludes track 2
    runner.render (9000, 500);

    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 0 }));
    EXPECT_EQ (runner.midiOut.samplesOf (0, false), (Samples { 6001 }));
    EXPECT_EQ (runner.midiOut.samplesOf (1, true), (Samples { 0, 6001 }));
    EXPECT_EQ (runner.midiOut.samplesOf (2, true), (Samples { 0 }));
    EXPECT_EQ (runner.midiOut.samplesOf (2, false), (Samples { 6001 }));
}

TEST_F (GxProcessorTimingTest, StopEndsTheSoundingNoteOnTheLastSampleOfTheBlock)
{
    start (48000.0, 512);
    runner.activateSteps (0, 16);
    runner.render (1024, 512);

    runner.playhead().setPlaying (false);
    runner.render (512, 512);

    EXPECT_EQ (runner.midiOut.samplesOf (0, false), (Samples { 1535 }));
    EXPECT_FALSE (runner.track (0).started);

    // A new start begins the pattern again from its first step.
    runner.render (512, 512);
    runner.playhead().setPlaying (true);
    runner.render (512, 512);
    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 0, 2048 }));
}

TEST_F (GxProcessorTimingTest, AllNotesOffGoesToEveryTrackOnItsChannel)
{
    start (48000.0, 256);
    runner.midiOut.channels = { 1, 2, 3, 4, 5, 6, 0, 17 };
    runner.midiOut.allNotesOffRequested = true;
    runner.render (512, 256);

    const auto& sent = runner.midiOut.sentNow;
    ASSERT_EQ (sent.size(), 8u);
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (sent[(size_t) t].track, t);
        EXPECT_TRUE (sent[(size_t) t].message.isAllNotesOff());
        EXPECT_EQ (sent[(size_t) t].message.getChannel(), t == 6 ? 1 : (t == 7 ? 16 : t + 1));
    }
    EXPECT_FALSE (runner.midiOut.allNotesOffRequested);
}

TEST_F (GxProcessorTimingTest, HostMidiPassesThroughWithoutSystemExclusive)
{
    start (48000.0, 256);
    runner.activateSteps (0, 16);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 50, (juce::uint8) 90), 10);
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0xf7 };
    midi.addEvent (sysex, (int) sizeof (sysex), 20);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 30);

    juce::AudioBuffer<float> block (runner.processor->getTotalNumOutputChannels(), 256);
    {
        const juce::ScopedLock sl (runner.processor->getCallbackLock());
        runner.processor->processBlock (block, midi);
    }

    std::vector<std::pair<int, int>> kept; // position, status
    for (const auto metadata : midi)
        kept.emplace_back (metadata.samplePosition, metadata.data[0]);

    // The tracks' notes go to their own outputs, not into the host's stream; the MIDI edition adds them to the
    // stream too, after the input.
    std::vector<std::pair<int, int>> expected { { 10, 0x92 }, { 30, 0xb0 } };
    if (GxGlobal::isMidiEdition)
        expected.insert (expected.begin(), { 0, 0x90 });
    EXPECT_EQ (kept, expected);
}

TEST_F (GxProcessorTimingTest, PlayingStepRunsTwoBlocksAhead)
{
    start (48000.0, 1000);
    runner.activateSteps (0, 16);
    // Step 1 begins at 6001. The last block of 5000 samples starts at 4000: two blocks ahead is 6000, still step
    // 0; one block later it is 7000, in step 1.
    runner.render (5000, 1000);
    EXPECT_EQ (runner.track (0).playingStep.load(), 0);
    runner.render (1000, 1000);
    EXPECT_EQ (runner.track (0).playingStep.load(), 1);
    EXPECT_EQ (runner.track (0).recordStep.load(), 1);
}

//==============================================================================
TEST_F (GxProcessorHostTest, FollowsTheHostTransportAndTempo)
{
    runner.prepare (48000.0, 512);
    runner.activateSteps (0, 16);
    renderFrom (0, 12100, 512, 60.0);

    EXPECT_TRUE (runner.playhead().playing.load());
    EXPECT_EQ (runner.playhead().tempo.load(), 60.0);
    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 0, 12001 }));

    runner.render (512, 512, [&] (juce::int64) { runner.host.set (20000, 60.0, false); });
    EXPECT_FALSE (runner.playhead().playing.load());
}

TEST_F (GxProcessorHostTest, FirstStepPlaysOnlyFromItsBeginning)
{
    struct Case
    {
        juce::int64 hostStart;
        Samples noteOns; // host samples
    };

    // 120 BPM at 48 kHz, density 1: steps of 6000 samples with a sub-hit halfway.
    const Case cases[] = {
        { 0, { 0, 3000, 6001, 9000 } },
        // Inside step 0: its start is lost, its sub-hit and the next step play.
        { 2000, { 3000, 6001, 9000 } },
        // Less than 0.001 of a pair (12 samples) before a boundary: snaps onto it and plays at once, once.
        { 11995, { 11995, 15000, 18001, 21000 } },
        // Further before it: waits for the boundary.
        { 11980, { 12000, 15000, 18001, 21000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "host start " << c.hostStart);

        GxProcessorRunner r { false };
        r.prepare (48000.0, 512);
        r.activateSteps (0, 16, 1);
        r.render (10000, 512, [&] (juce::int64 first) { r.host.set (c.hostStart + first, 120.0); });

        Samples noteOns;
        for (auto sample : r.midiOut.samplesOf (0, true))
            if (sample + c.hostStart < 22000)
                noteOns.push_back (sample + c.hostStart);

        EXPECT_EQ (noteOns, c.noteOns);
    }
}

TEST_F (GxProcessorHostTest, PositionBeforeZeroSkipsTheHeadOfTheBlock)
{
    runner.prepare (48000.0, 512);
    runner.activateSteps (0, 16);
    renderFrom (-100, 6200, 512);

    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 100, 6101 }));
}

TEST_F (GxProcessorHostTest, JumpLandsInTheStepAtItsPosition)
{
    runner.prepare (48000.0, 500);
    runner.activateSteps (0, 16);
    for (juce::uint8 s = 0; s < 16; ++s)
        runner.track (0).setStepPitch (s, (juce::uint8) (40 + s));

    // 0..5000; forward to 31000 (step 5 at a sixth) and on to halfway through step 6; back to 1000 (step 0 at a
    // sixth).
    runner.render (5000, 500, [&] (juce::int64 first) { runner.host.set (first, 120.0); });
    runner.render (8000, 500, [&] (juce::int64 first) { runner.host.set (31000 + first - 5000, 120.0); });
    runner.render (5500, 500, [&] (juce::int64 first) { runner.host.set (1000 + first - 13000, 120.0); });

    std::vector<std::pair<juce::int64, int>> notes;
    for (const auto& e : runner.midiOut.noteOnsOf (0))
        notes.emplace_back (e.sample, e.message.getNoteNumber());

    // A jump into another step starts that step where the jump lands; the grid then goes on.
    EXPECT_EQ (notes, (std::vector<std::pair<juce::int64, int>> { { 0, 40 },
                                                                  { 5000, 45 },
                                                                  { 10000, 46 },
                                                                  { 13000, 40 },
                                                                  { 18001, 41 } }));
}

TEST_F (GxProcessorHostTest, MissingTempoOrPositionKeepsTheClockRunning)
{
    runner.prepare (48000.0, 500);
    runner.activateSteps (0, 16);

    // 120 BPM and positions for two blocks; then a tempo of 0, no tempo, and blocks without any position.
    runner.render (13000, 500,
                   [&] (juce::int64 first)
                   {
                       if (first < 1000)
                           runner.host.set (first, 120.0);
                       else if (first < 3000)
                           runner.host.set (first, 0.0);
                       else if (first < 5000)
                           runner.host.set (first, -1.0);
                       else
                           runner.host.position = {};
                   });

    EXPECT_EQ (runner.playhead().tempo.load(), 120.0);
    EXPECT_TRUE (runner.playhead().playing.load());
    EXPECT_EQ (runner.playhead().position.load(), 13000);
    EXPECT_EQ (runner.midiOut.samplesOf (0, true), (Samples { 0, 6001, 12000 }));
}

TEST_F (GxProcessorHostTest, HostWithoutPlayHeadLeavesTheTransportAlone)
{
    runner.prepare (48000.0, 512);
    runner.processor->setPlayHead (nullptr);
    runner.render (1024, 512);
    EXPECT_FALSE (runner.playhead().playing.load());
    EXPECT_EQ (runner.playhead().position.load(), 1024);
}
} // namespace
