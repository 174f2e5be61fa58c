/*
 * Checks the single settings of a GxTrack: defaults, step fields, range, timing, infinity and
 * disintegration, solo and mute, delay, and what a locked track still accepts. Much of it runs on
 * tables of cases: a loop puts track 3 into a known state, empties the recorder, runs the case's
 * edit and compares the state and the recorded lines. One line stands for one callback, so a
 * refused edit shows as an empty list. On the message thread callbacks arrive within the setter;
 * the last test sets values from another thread and sees the callbacks wait for the message loop.
 */
#include "core/GxTrack.h"

#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Step = GxTrackBase::Step;

/** Writes down every callback as one line, and whether it ran on the message
 * thread. */
class GxTrackRecorder final : public GxTrack::Listener
{
public:
    std::vector<std::string> calls;
    // Can go from true to false but not back, so a single callback on a wrong thread stays visible
    // to the end.
    bool allOnMessageThread = true;

    void stepChanged (juce::uint8 t, juce::uint8 step) override { add ("stepChanged", t, step); }
    void patternChanged() override { add ("patternChanged"); }
    void rangeChanged (juce::uint8 t, const GxTrackRange& r) override
    {
        add ("rangeChanged " + std::to_string (t) + " " + std::to_string (r.start) + ".." + std::to_string (r.end));
    }
    void quantizationChanged (juce::uint8 t, GxNoteLength q) override { add ("quantizationChanged", t, (int) q); }
    void shuffleChanged (juce::uint8 t, double v) override { add ("shuffleChanged", t, v); }
    void volumeChanged (juce::uint8 t, double v) override { add ("volumeChanged", t, v); }
    void panChanged (juce::uint8 t, double v) override { add ("panChanged", t, v); }
    void infinityChanged (juce::uint8 t, bool on) override { add ("infinityChanged", t, on); }
    void infinityTimesChanged (juce::uint8 t, juce::uint8 n) override { add ("infinityTimesChanged", t, n); }
    void soloChanged (juce::uint8 t, bool on) override { add ("soloChanged", t, on); }
    void muteChanged (juce::uint8 t, bool on) override { add ("muteChanged", t, on); }
    void lockTrackChanged (juce::uint8 t, bool on) override { add ("lockTrackChanged", t, on); }
    void disintegrationActiveChanged (bool on) override { add ("disintegrationActiveChanged " + std::to_string (on)); }
    void lockStepsModeActiveChanged (juce::uint8 t, bool on) override { add ("lockStepsModeActiveChanged", t, on); }
    void delayChanged (juce::uint8 t, double ms) override { add ("delayChanged", t, ms); }
    void transposeChanged (juce::uint8 t, int n) override { add ("transposeChanged", t, n); }

    // Returns the lines so far and starts an empty list, so that a check covers just the calls
    // since the last take.
    std::vector<std::string> take() { return std::exchange (calls, {}); }

private:
    // The other overload ends here too, so the thread check covers each recorded line.
    void add (const std::string& line)
    {
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        calls.push_back (line);
    }

    // Bools and ints come in as doubles, so true reads "1". The decimal point stops the trimming
    // of zeros: "100.000" loses three zeros and then the point, and keeps the zeros of 100.
    void add (const char* name, juce::uint8 track, double value)
    {
        // Three decimals, trailing zeros dropped: 0.7f reads "0.7", 100.0 reads
        // "100".
        const auto text = juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        add (std::string (name) + " " + std::to_string (track) + " " + text.toStdString());
    }
};

using TrackCalls = std::vector<std::string>;

/** The step the sequencer plays at step number m. */
int sequencedStep (const GxTrack& track, juce::uint64 m)
{
    const auto length = (juce::uint64) track.range.getLength();
    // Adding the length before the last modulo keeps the result from going negative for a
    // stepOffset down to minus the length. Step number 9 in the range 8..15 with offset 0 gives (1
    // + 8 + 0) % 8 = 1, so step 8 + 1 = 9.
    return track.range.start + (int) (((int) (m % length) + (int) length + track.stepOffset) % (int) length);
}
} // namespace

class GxTrackTest : public testing::Test
{
protected:
    static constexpr juce::uint8 trackIndex = 3;

    void SetUp() override { track.addListener (&recorder); }
    void TearDown() override { track.removeListener (&recorder); }

    GxTestEngine engine;
    // Bound into the engine during construction, so the engine has to be declared first.
    GxTrack& track = engine.manager.getTrack (trackIndex);
    GxTrackRecorder recorder;
};

TEST_F (GxTrackTest, NewTracksHaveTheirDefaults)
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        SCOPED_TRACE (testing::Message() << "track " << i);
        const auto& t = engine.manager.getTrack (i);

        EXPECT_EQ (t.index, i);
        // The steps in use start on the track's default note (the MIDI edition's differs per track); the others
        // keep the template's middle C.
        for (size_t s = 0; s < t.steps.size(); ++s)
        {
            const juce::uint8 pitch = s < 16 ? GxGlobal::defaultPitch[(size_t) i] : 60;
            EXPECT_EQ (t.steps[s], (Step { false, 0, pitch, 0, 100, 0, false })) << "step " << s;
        }
        EXPECT_EQ (t.range, (GxTrackRange { 0, 15 }));
        EXPECT_EQ (t.quantization, GxNoteLength::Sixteenth);
        EXPECT_EQ (t.activeQuantization, GxNoteLength::Sixteenth);
        EXPECT_EQ (t.shuffle, 0.0);
        EXPECT_EQ (t.swing, 0.5);
        EXPECT_FLOAT_EQ (t.volume, 0.9f);
        EXPECT_EQ (t.pan, 0);
        EXPECT_EQ (t.tune, 0);
        EXPECT_TRUE (t.flamHalfVelocity);
        // Gives the tracks notes of their own from the start: 60 for track 0, 63 for track 3.
        EXPECT_EQ (t.assignedMidiInputNote, 60 + i);
        EXPECT_EQ (t.infinityTimes, 1);
        EXPECT_EQ (t.disintegrationCounter, 4);
        // Equal to the counter on a new track; switching disintegration on sets it one higher, as
        // a later test shows.
        EXPECT_EQ (t.disintegrationCountdown, 4);
        EXPECT_EQ (t.tailPosition, 16);
        // Current and target value agree, so no gain ramp is under way on a new track.
        EXPECT_FLOAT_EQ (t.gain.getCurrentValue(), 1.0f);
        EXPECT_FLOAT_EQ (t.gain.getTargetValue(), 1.0f);
        EXPECT_EQ (t.previewNote.load(), 60);
        EXPECT_EQ (t.previewVelocity.load(), 100);
        EXPECT_FALSE (t.solo || t.mute || t.lockTrack || t.infinity || t.disintegrationActive);
        // The backup holds plain template steps throughout, even where the pattern itself starts
        // on the track's own pitch.
        for (const auto& step : t.temporaryBackup)
            EXPECT_EQ (step, Step {});
    }
}

TEST_F (GxTrackTest, StepSettersRefuseOrTellOnce)
{
    // Being constexpr, it can be used in the lambdas below without a capture, unlike plain, which
    // has to be captured.
    constexpr juce::uint8 s = 5;
    const Step plain {};

    struct Case
    {
        const char* what;
        bool lockedTrack, lockedStep;
        std::function<void (GxTrack&)> edit;
        Step expected;
        bool tells;
    };

    // Builds an expected step from the template, so a case names just what differs from it. The
    // lock is set before the change runs.
    const auto with = [] (std::function<void (Step&)> change, bool locked = false)
    {
        Step step;
        step.lock = locked;
        change (step);
        return step;
    };
    const auto lockedPlain = with ([] (Step&) {}, true);

    // Values past a limit are refused, not clamped: density 6, pitch 128, flam 121 and pan 51
    // leave the step as it was. A locked track or step refuses the single-field setters except
    // setStepLock, without which a step lock could not be taken off again; setStep goes past both
    // locks. An unchanged active flag, density, volume or lock is silent, while an unchanged pitch
    // is told, unless a lock refuses it first.
    const Case cases[] = {
        { "active on", false, false, [] (GxTrack& t) { t.setStepActive (s, true); },
          with ([] (Step& x) { x.active = true; }), true },
        { "active unchanged", false, false, [] (GxTrack& t) { t.setStepActive (s, false); }, plain, false },
        { "density 5", false, false, [] (GxTrack& t) { t.setStepDensity (s, 5); },
          with ([] (Step& x) { x.density = 5; }), true },
        { "density 6", false, false, [] (GxTrack& t) { t.setStepDensity (s, 6); }, plain, false },
        { "density unchanged", false, false, [] (GxTrack& t) { t.setStepDensity (s, 0); }, plain, false },
        { "pitch 127", false, false, [] (GxTrack& t) { t.setStepPitch (s, 127); },
          with ([] (Step& x) { x.pitch = 127; }), true },
        { "pitch 128", false, false, [] (GxTrack& t) { t.setStepPitch (s, 128); }, plain, false },
        { "pitch unchanged still tells", false, false, [] (GxTrack& t) { t.setStepPitch (s, 60); }, plain, true },
        { "flam 120", false, false, [] (GxTrack& t) { t.setStepFlam (s, 120); }, with ([] (Step& x) { x.flam = 120; }),
          true },
        { "flam 121", false, false, [] (GxTrack& t) { t.setStepFlam (s, 121); }, plain, false },
        { "volume 127", false, false, [] (GxTrack& t) { t.setStepVolume (s, 127); },
          with ([] (Step& x) { x.volume = 127; }), true },
        { "volume 128", false, false, [] (GxTrack& t) { t.setStepVolume (s, 128); }, plain, false },
        { "volume unchanged", false, false, [] (GxTrack& t) { t.setStepVolume (s, 100); }, plain, false },
        { "pan -50", false, false, [] (GxTrack& t) { t.setStepPan (s, -50); }, with ([] (Step& x) { x.pan = -50; }),
          true },
        { "pan 50", false, false, [] (GxTrack& t) { t.setStepPan (s, 50); }, with ([] (Step& x) { x.pan = 50; }),
          true },
        { "pan -51", false, false, [] (GxTrack& t) { t.setStepPan (s, -51); }, plain, false },
        { "pan 51", false, false, [] (GxTrack& t) { t.setStepPan (s, 51); }, plain, false },
        { "step index 32", false, false, [] (GxTrack& t) { t.setStepActive (32, true); }, plain, false },
        { "locked track: active", true, false, [] (GxTrack& t) { t.setStepActive (s, true); }, plain, false },
        { "locked track: pitch", true, false, [] (GxTrack& t) { t.setStepPitch (s, 61); }, plain, false },
        { "locked track: lock", true, false, [] (GxTrack& t) { t.setStepLock (s, true); }, lockedPlain, true },
        { "locked step: active", false, true, [] (GxTrack& t) { t.setStepActive (s, true); }, lockedPlain, false },
        { "locked step: pitch unchanged", false, true, [] (GxTrack& t) { t.setStepPitch (s, 60); }, lockedPlain,
          false },
        { "locked step: pan", false, true, [] (GxTrack& t) { t.setStepPan (s, 10); }, lockedPlain, false },
        { "locked step: unlock", false, true, [] (GxTrack& t) { t.setStepLock (s, false); }, plain, true },
        { "lock unchanged", false, false, [] (GxTrack& t) { t.setStepLock (s, false); }, plain, false },
        { "whole step on a locked track and step",
          true,
          true,
          [] (GxTrack& t) {
              t.setStep (s, { true, 2, 70, 30, 90, 10, false });
          },
          { true, 2, 70, 30, 90, 10, false },
          true },
        { "whole step unchanged", false, false, [plain] (GxTrack& t) { t.setStep (s, plain); }, plain, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        track.setLockTrack (false);
        track.setStep (s, c.lockedStep ? lockedPlain : plain);
        track.setLockTrack (c.lockedTrack);
        // Drops the lines from the setup above, so the comparison sees the edit alone.
        recorder.take();

        c.edit (track);

        // Step 5 is compared for the case with index 32 as well, which must leave it alone and
        // tell nothing.
        EXPECT_EQ (track.steps[s], c.expected);
        EXPECT_EQ (recorder.take(), c.tells ? TrackCalls { "stepChanged 3 5" } : TrackCalls {});
    }
}

TEST_F (GxTrackTest, ShuffleSetsSwingAndAlwaysTells)
{
    track.setShuffle (100.0);
    // Swing is 0.5 + shuffle / 400: 100 gives 0.75, and 40 below gives 0.6.
    EXPECT_DOUBLE_EQ (track.swing, 0.75);
    EXPECT_EQ (recorder.take(), TrackCalls { "shuffleChanged 3 100" });

    // The same value again is refused, with no second line.
    track.setShuffle (100.0);
    EXPECT_TRUE (recorder.take().empty());

    track.setShuffle (40.0);
    EXPECT_DOUBLE_EQ (track.swing, 0.6);

    track.setLockTrack (true);
    // Also drops the line from the change to 40, so the empty list below speaks for the refused
    // call alone.
    recorder.take();
    track.setShuffle (0.0);
    EXPECT_DOUBLE_EQ (track.shuffle, 40.0);
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackTest, RangeSettersRefuseWhatLeavesTheRangeInvalid)
{
    struct Case
    {
        const char* what;
        GxTrackRange initial;
        std::function<void (GxTrack&)> edit;
        GxTrackRange expected;
        TrackCalls calls;
    };

    // The second argument differs between the setters: false keeps setRangeStart from telling,
    // while true makes setRange go past the track lock. Start and end may meet, as 7..7 is a range
    // of one step.
    const Case cases[] = {
        { "start above end", { 0, 7 }, [] (GxTrack& t) { t.setRangeStart (10); }, { 0, 7 }, {} },
        { "start unchanged", { 0, 7 }, [] (GxTrack& t) { t.setRangeStart (0); }, { 0, 7 }, {} },
        { "start without notification", { 0, 7 }, [] (GxTrack& t) { t.setRangeStart (2, false); }, { 2, 7 }, {} },
        { "start", { 0, 7 }, [] (GxTrack& t) { t.setRangeStart (7); }, { 7, 7 }, { "rangeChanged 3 7..7" } },
        { "end below start", { 4, 7 }, [] (GxTrack& t) { t.setRangeEnd (3); }, { 4, 7 }, {} },
        { "end past the pattern", { 0, 7 }, [] (GxTrack& t) { t.setRangeEnd (32); }, { 0, 7 }, {} },
        { "end", { 0, 7 }, [] (GxTrack& t) { t.setRangeEnd (31); }, { 0, 31 }, { "rangeChanged 3 0..31" } },
        { "whole range reversed",
          { 0, 7 },
          [] (GxTrack& t) {
              t.setRange ({ 5, 3 });
          },
          { 0, 7 },
          {} },
        { "whole range past the pattern",
          { 0, 7 },
          [] (GxTrack& t) {
              // Forcing goes past the lock but not past the bounds: the last step is 31, so an end
              // of 32 is refused even here.
              t.setRange ({ 0, 32 }, true);
          },
          { 0, 7 },
          {} },
        { "whole range unchanged",
          { 0, 7 },
          [] (GxTrack& t) {
              t.setRange ({ 0, 7 });
          },
          { 0, 7 },
          {} },
        { "whole range",
          { 0, 7 },
          [] (GxTrack& t) {
              t.setRange ({ 8, 15 });
          },
          { 8, 15 },
          { "rangeChanged 3 8..15" } },
        { "locked track",
          { 0, 7 },
          [] (GxTrack& t)
          {
              // The lock is set inside the edit, after the recorder was emptied, so its own line
              // is expected; the three setters that follow add none.
              t.setLockTrack (true);
              t.setRangeStart (1);
              t.setRangeEnd (9);
              t.setRange ({ 1, 2 });
          },
          { 0, 7 },
          { "lockTrackChanged 3 1" } },
        { "locked track, forced",
          { 0, 7 },
          [] (GxTrack& t)
          {
              t.setLockTrack (true);
              t.setRange ({ 1, 2 }, true);
          },
          { 1, 2 },
          { "lockTrackChanged 3 1", "rangeChanged 3 1..2" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The locked cases leave the lock on, and an unforced setRange would then be refused, so
        // the next case would start from a wrong range.
        track.setLockTrack (false);
        track.setRange (c.initial);
        recorder.take();

        c.edit (track);

        EXPECT_EQ (track.range, c.expected);
        EXPECT_EQ (recorder.take(), c.calls);
    }
}

TEST_F (GxTrackTest, RangeChangeWhilePlayingKeepsTheSoundingStep)
{
    struct Case
    {
        GxTrackRange newRange;
        juce::uint64 stepNumber;
        std::vector<int> next; // the sounding step, then the following ones
    };

    // Step number 21 plays step 21 % 16 = 5 in 0..15, and has to go on with 5, 6, 7 and 0 in 0..7.
    // Step number 12 plays step 12, which lies outside 0..7, so the track continues at 12 % 8 = 4.
    // In 8..15, step number 9 stays on step 9.
    const Case cases[] = {
        { { 0, 7 }, 5, { 5, 6, 7, 0 } },
        { { 0, 7 }, 21, { 5, 6, 7, 0 } },
        { { 0, 7 }, 12, { 4, 5, 6, 7 } },
        { { 8, 15 }, 9, { 9, 10, 11, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "step number " << c.stepNumber << " into " << (int) c.newRange.start << ".."
                                         << (int) c.newRange.end);

        // Comes before the playing state is set up: started is still true from the case before, so
        // this call may move the offset, which is put back to 0 right after it.
        track.setRange ({ 0, 15 });
        track.stepOffset = 0;
        track.started = true;
        track.lastStepNumber = c.stepNumber;
        track.currentStep = (juce::uint8) sequencedStep (track, c.stepNumber);

        // Takes both ways into a new range: setRangeEnd where the start stays at 0, setRange where
        // it moves.
        if (c.newRange.start == 0)
            track.setRangeEnd (c.newRange.end);
        else
            track.setRange (c.newRange);

        // Works out the steps from the sounding one onwards, using the range and offset the setter
        // left behind.
        std::vector<int> played;
        for (juce::uint64 m = c.stepNumber; m < c.stepNumber + c.next.size(); ++m)
            played.push_back (sequencedStep (track, m));

        EXPECT_EQ (played, c.next);
    }

    // A stopped track keeps its offset: the next start begins a new timeline.
    track.started = false;
    track.stepOffset = 0;
    track.currentStep = 12;
    track.lastStepNumber = 12;
    // Step 12 lies outside 0..3, but with the track stopped that is no reason to move the offset.
    track.setRange ({ 0, 3 });
    EXPECT_EQ (track.stepOffset, 0);
}

// Disintegration keeps its own state but reports through the infinity callbacks: its counter as
// infinityTimesChanged, on and off as infinityChanged. Listeners therefore hear that infinity is
// on while track.infinity is false.
TEST_F (GxTrackTest, DisintegrationTakesOverTheInfinityCallbacks)
{
    // A leftover count, to see that switching infinity on starts from 0.
    track.infinityCount = 3;
    track.setInfinity (true);
    EXPECT_EQ (track.infinityCount, 0);
    EXPECT_EQ (recorder.take(), TrackCalls { "infinityChanged 3 1" });

    // Refused while disintegration is off, so the counter keeps its default of 4.
    track.setDisintegrationCounter (6);
    EXPECT_EQ (track.disintegrationCounter, 4);
    EXPECT_TRUE (recorder.take().empty());

    track.setDisintegrationActive (true);
    EXPECT_FALSE (track.infinity);
    EXPECT_TRUE (track.disintegrationActive);
    // The countdown starts one above the counter: 4 + 1 = 5 here, and 6 + 1 = 7 once the counter
    // is changed below.
    EXPECT_EQ (track.disintegrationCountdown, 5);
    EXPECT_EQ (recorder.take(),
               (TrackCalls { "infinityTimesChanged 3 4", "disintegrationActiveChanged 1", "infinityChanged 3 1" }));

    track.setDisintegrationCounter (6);
    EXPECT_EQ (track.disintegrationCounter, 6);
    EXPECT_EQ (track.disintegrationCountdown, 7);
    EXPECT_EQ (recorder.take(), TrackCalls { "infinityTimesChanged 3 6" });

    // The repeat count of infinity is stored apart and leaves the countdown alone. Set quietly
    // here, the 3 reaches listeners when disintegration ends and infinityTimes is told again.
    track.setInfinityTimes (3, false);
    EXPECT_EQ (track.infinityTimes, 3);
    EXPECT_EQ (track.disintegrationCountdown, 7);
    EXPECT_TRUE (recorder.take().empty());

    // Switching on again first ends the running disintegration.
    track.setDisintegrationActive (true);
    // The first three lines end the old run and give infinityTimes back, 3; the other three start
    // the new run with its counter, 6, which survived the restart.
    EXPECT_EQ (recorder.take(),
               (TrackCalls { "infinityTimesChanged 3 3", "disintegrationActiveChanged 0", "infinityChanged 3 0",
                             "infinityTimesChanged 3 6", "disintegrationActiveChanged 1", "infinityChanged 3 1" }));

    // track.infinity is false already, yet the call ends the running disintegration. Made once
    // more below, with both off, it changes nothing and stays silent.
    track.setInfinity (false, true);
    EXPECT_FALSE (track.disintegrationActive);
    EXPECT_FALSE (track.infinity);
    EXPECT_EQ (recorder.take(),
               (TrackCalls { "infinityTimesChanged 3 3", "disintegrationActiveChanged 0", "infinityChanged 3 0" }));

    track.setInfinity (false, true);
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackTest, SoloAndMuteExcludeEachOther)
{
    struct Case
    {
        const char* what;
        bool solo, mute;
        std::function<void (GxTrack&)> edit;
        bool expectedSolo, expectedMute;
        TrackCalls calls;
    };

    // The false in the quiet cases silences the callback of the switch being set, not that of the
    // other one: muting a soloed track quietly still tells soloChanged. When both are told, the
    // switch that was set comes first.
    const Case cases[] = {
        { "solo a muted track quietly",
          false,
          true,
          [] (GxTrack& t) { t.setSolo (true, false); },
          true,
          false,
          { "muteChanged 3 0" } },
        { "solo a muted track",
          false,
          true,
          [] (GxTrack& t) { t.setSolo (true); },
          true,
          false,
          { "soloChanged 3 1", "muteChanged 3 0" } },
        { "mute a soloed track",
          true,
          false,
          [] (GxTrack& t) { t.setMute (true); },
          false,
          true,
          { "muteChanged 3 1", "soloChanged 3 0" } },
        { "mute a soloed track quietly",
          true,
          false,
          [] (GxTrack& t) { t.setMute (true, false); },
          false,
          true,
          { "soloChanged 3 0" } },
        { "solo unchanged", true, false, [] (GxTrack& t) { t.setSolo (true); }, true, false, {} },
        { "unsolo", true, false, [] (GxTrack& t) { t.setSolo (false); }, false, false, { "soloChanged 3 0" } },
        { "unmute keeps solo off",
          false,
          true,
          [] (GxTrack& t) { t.setMute (false); },
          false,
          false,
          { "muteChanged 3 0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Both go off first, so nothing is left over from the case before. No case asks for both
        // on, since the later call would switch the earlier one off. For a soloed start, setMute
        // (false) comes last and must leave the solo alone.
        track.setSolo (false);
        track.setMute (false);
        track.setSolo (c.solo);
        track.setMute (c.mute);
        recorder.take();

        c.edit (track);

        EXPECT_EQ (track.solo.load(), c.expectedSolo);
        EXPECT_EQ (track.mute.load(), c.expectedMute);
        EXPECT_EQ (recorder.take(), c.calls);
    }
}

TEST_F (GxTrackTest, DelayIsStoredInWholeMilliseconds)
{
    // The fraction is cut off, and listeners get the stored 12, not the 12.7 passed in.
    track.setDelay (12.7);
    EXPECT_EQ (track.delay.load(), 12);
    EXPECT_EQ (recorder.take(), TrackCalls { "delayChanged 3 12" });

    // 12.0 is refused as unchanged. C++ defines no conversion to int for NaN or a value as large
    // as 1e300, so those two have to be turned away before the cast.
    track.setDelay (12.0);
    track.setDelay (std::numeric_limits<double>::quiet_NaN());
    track.setDelay (1.0e300);
    EXPECT_EQ (track.delay.load(), 12);
    EXPECT_TRUE (recorder.take().empty());

    // A locked track still takes a delay.
    track.setLockTrack (true);
    recorder.take();
    // Cutting goes towards zero: -3.9 becomes -3, not -4.
    track.setDelay (-3.9);
    EXPECT_EQ (track.delay.load(), -3);
    EXPECT_EQ (recorder.take(), TrackCalls { "delayChanged 3 -3" });
}

TEST_F (GxTrackTest, LockedTrackRefusesTimingButTakesTheMix)
{
    track.setLockTrack (true);
    // The second call changes nothing, so the two together leave one line.
    track.setLockTrack (true);
    EXPECT_EQ (recorder.take(), TrackCalls { "lockTrackChanged 3 1" });

    track.setQuantization (GxNoteLength::Eighth);
    track.setShuffle (50.0);
    EXPECT_EQ (track.quantization, GxNoteLength::Sixteenth);
    EXPECT_TRUE (recorder.take().empty());

    // Volume, pan, tune and the lock steps mode stay open on a locked track. The tune reaches
    // listeners as transposeChanged.
    track.setVolume (0.5f);
    track.setPan (-20);
    track.setTune (-12);
    track.setLockStepsModeActive (true);
    EXPECT_EQ (recorder.take(), (TrackCalls { "volumeChanged 3 0.5", "panChanged 3 -20", "transposeChanged 3 -12",
                                              "lockStepsModeActiveChanged 3 1" }));

    track.setLockTrack (false);
    recorder.take();
    // The active quantization follows even when listeners are not told.
    track.setQuantization (GxNoteLength::Eighth, false);
    EXPECT_EQ (track.activeQuantization, GxNoteLength::Eighth);
    // A value the setter does not accept leaves Eighth in place and brings no line.
    track.setQuantization ((GxNoteLength) 12);
    EXPECT_EQ (track.quantization, GxNoteLength::Eighth);
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackTest, SetterOnAnotherThreadPostsAndListenersSeeTheStateAtDelivery)
{
    // The setters change the track on this thread; it is the callbacks that are posted. Joining
    // first makes sure that the three calls are done before the recorder is looked at.
    std::thread other (
        [this]
        {
            track.setStepActive (5, true);
            track.setVolume (0.5f);
            track.setPan (10);
        });
    other.join();

    // Nothing ran yet: the calls wait for the message thread.
    EXPECT_TRUE (recorder.calls.empty());

    // Quiet changes made before delivery: the volume is read when the call
    // arrives, the pan travelled with it.
    track.setVolume (0.7f, false);
    track.setPan (20, false);

    // Runs the waiting calls on this thread, the message thread, in the order they were posted.
    gxPumpPosted();

    // The volume line shows 0.7, the value at delivery, while the pan line shows the 10 from the
    // posting call, although the track's pan is 20 by then. A listener that needs the current pan
    // has to read it from the track.
    EXPECT_EQ (recorder.take(), (TrackCalls { "stepChanged 3 5", "volumeChanged 3 0.7", "panChanged 3 10" }));
    EXPECT_TRUE (recorder.allOnMessageThread);
    EXPECT_TRUE (track.steps[5].active);
}
