/*
 * Checks the operations that act on a whole GxTrack: reset, erase, shifts, loading and copying
 * patterns, temporary random patterns, and the input note, preview and linear group switches. The
 * fixture builds an engine for each test, takes track 3 from its manager and hangs a recorder on
 * it that turns callbacks into text lines. A typical test writes steps straight into the track,
 * empties the recorder, runs one operation and compares the stored state and the exact list of
 * lines. Some tests add a second thread, to contend for the locks or to show that notifications
 * wait for the message thread.
 */
#include "core/GxTrack.h"

#include "core/GxRealtimeCallQueue.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Step = GxTrackBase::Step;
using Pattern = GxTrackBase::Pattern;
using OperationCalls = std::vector<std::string>;

/** Writes down the callbacks of the whole-track operations, one line each. */
class GxOperationsRecorder final : public GxTrack::Listener
{
public:
    OperationCalls calls;

    // Callbacks that are not overridden here, lockTrackChanged and muteChanged among them, leave
    // no line, so locking a track does not show up in the expected lists.
    void stepChanged (juce::uint8 t, juce::uint8 s) override { add ("stepChanged", t, s); }
    void patternChanged() override { calls.push_back ("patternChanged"); }
    void rangeChanged (juce::uint8 t, const GxTrackRange& r) override
    {
        // Packs both ends into one number: 2..9 becomes 2 * 100 + 9 = 209. The ends of a valid
        // range stay below 32, so two ranges cannot share a number.
        add ("rangeChanged", t, r.start * 100 + r.end);
    }
    void quantizationChanged (juce::uint8 t, GxNoteLength q) override { add ("quantizationChanged", t, (int) q); }
    // An int cast would cut a volume such as 0.4 to 0, so the line holds a fixed 0 and shows just
    // that the callback came; the tests check the value on the track.
    void volumeChanged (juce::uint8 t, double) override { add ("volumeChanged", t, 0); }
    void panChanged (juce::uint8 t, double p) override { add ("panChanged", t, (int) p); }
    void shuffleChanged (juce::uint8 t, double s) override { add ("shuffleChanged", t, (int) s); }
    void delayChanged (juce::uint8 t, double ms) override { add ("delayChanged", t, (int) ms); }
    void lockStepsModeActiveChanged (juce::uint8 t, bool on) override { add ("lockStepsModeActiveChanged", t, on); }
    void linearGroupActiveChanged (juce::uint8 t, bool on) override { add ("linearGroupActiveChanged", t, on); }
    void temporarilyRandomChanged (bool on) override { add ("temporarilyRandomChanged", on); }
    void previewChanged (juce::uint8 t, bool on) override { add ("previewChanged", t, on); }
    void assignedMidiInputNoteChanged (juce::uint8 t, juce::uint8 n) override { add ("noteChanged", t, n); }

    // Leaves the list empty, so lines from the setup can be dropped before the operation under
    // test.
    OperationCalls take() { return std::exchange (calls, {}); }

private:
    void add (const char* name, int a) { calls.push_back (std::string (name) + " " + std::to_string (a)); }
    void add (const char* name, int a, int b)
    {
        calls.push_back (std::string (name) + " " + std::to_string (a) + " " + std::to_string (b));
    }
};

/** A step whose every field differs from the default one. */
Step distinctStep (int seed, bool locked = false)
{
    // Seed 7, for instance, gives an inactive step with the values 3, 37, 12, 47 and -13. Pitch
    // and volume grow with the seed, so two steps of one filled pattern are not equal and a
    // misplaced one shows.
    return { seed % 2 == 0,
             (juce::uint8) (1 + seed % 5),
             (juce::uint8) (30 + seed),
             (juce::uint8) (5 + seed),
             (juce::uint8) (40 + seed),
             (juce::int8) (seed % 40 - 20),
             locked };
}

std::set<int> activeSteps (const GxTrack& track)
{
    // Looks at the whole pattern, not just the steps in use, so a change above the sequence length
    // shows too.
    std::set<int> result;
    for (int i = 0; i < GxTrackBase::numSteps; ++i)
        if (track.steps[(size_t) i].active)
            result.insert (i);
    return result;
}
} // namespace

class GxTrackOperationsTest : public testing::Test
{
protected:
    static constexpr juce::uint8 trackIndex = 3;

    void SetUp() override { track.addListener (&recorder); }
    // The recorder is destroyed before the engine, being declared after it; taking it off here
    // keeps the track from holding a dead listener.
    void TearDown() override { track.removeListener (&recorder); }

    /** Gives all 32 steps distinct content, the listed ones locked, without telling the recorder. */
    void fillPattern (const std::set<int>& locked = {})
    {
        Pattern pattern;
        for (int i = 0; i < GxTrackBase::numSteps; ++i)
            pattern[(size_t) i] = distinctStep (i, locked.count (i) > 0);
        // Assigning the array goes around the setters, so neither a locked step nor a locked track
        // refuses it.
        track.steps = pattern;
    }

    // Has to be declared before manager and track, which are references bound into it during
    // construction.
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxTrack& track = manager.getTrack (trackIndex);
    GxOperationsRecorder recorder;
};

// Step 2 is locked and still returns to its default, so reset goes past step locks, although a
// locked track refuses it. The steps in use are the first 16; step 20 lies above them and keeps
// content and lock.
TEST_F (GxTrackOperationsTest, ResetRestoresTheStepsInUseAndLeavesTheRest)
{
    fillPattern ({ 2, 20 });
    track.setLockStepsModeActive (true);
    track.setShuffle (30.0);
    const auto before = track.steps;
    recorder.take();

    track.reset();

    Step expected;
    // Reset puts in the track's own default pitch, whereas resetStep, tested further down, leaves
    // a plain template Step.
    expected.pitch = GxGlobal::defaultPitch[trackIndex];
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (track.steps[(size_t) i], expected) << "step " << i;
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ (track.steps[(size_t) i], before[(size_t) i]) << "step " << i;

    EXPECT_FALSE (track.lockStepsModeActive);
    EXPECT_EQ (track.shuffle, 30.0);
    EXPECT_EQ (recorder.take(), (OperationCalls { "lockStepsModeActiveChanged 3 0", "patternChanged" }));
}

// Runs on a locked track, which does not refuse this operation. The locks on 15 and 16 stand on
// either side of the boundary of the steps in use: the first is cleared, the second stays.
TEST_F (GxTrackOperationsTest, ResetLockStepsAlwaysTellsAndClearsOnlyTheStepsInUse)
{
    fillPattern ({ 1, 15, 16, 31 });
    track.setLockTrack (true);
    recorder.take();

    track.resetLockSteps();
    EXPECT_FALSE (track.steps[1].lock || track.steps[15].lock);
    EXPECT_TRUE (track.steps[16].lock && track.steps[31].lock);

    track.resetLockSteps(); // nothing left to change: told again
    EXPECT_EQ (recorder.take(),
               (OperationCalls { "lockStepsModeActiveChanged 3 0", "lockStepsModeActiveChanged 3 0" }));
}

TEST_F (GxTrackOperationsTest, LockedTrackRefusesWholePatternEditsButTakesLoadAndCopy)
{
    struct Case
    {
        const char* what;
        std::function<void (GxTrack&)> operation;
    };

    // resetStep aims at step 4, which is not locked itself, so its refusal comes from the track
    // lock.
    const Case cases[] = {
        { "reset", [] (GxTrack& t) { t.reset(); } },
        { "erase", [] (GxTrack& t) { t.erase(); } },
        { "resetStep", [] (GxTrack& t) { t.resetStep (4); } },
        { "shiftLeft", [] (GxTrack& t) { t.shiftLeft(); } },
        { "shiftRight", [] (GxTrack& t) { t.shiftRight(); } },
        { "temporarily random on", [] (GxTrack& t) { t.setTemporarilyRandom (true, true); } },
    };

    fillPattern ({ 6 });
    track.setLockTrack (true);
    const auto before = track.steps;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        recorder.take();
        c.operation (track);
        EXPECT_EQ (track.steps, before);
        EXPECT_FALSE (track.temporarilyRandom);
        EXPECT_TRUE (recorder.take().empty());
    }

    Pattern loaded {};
    loaded[0].active = true;
    track.loadPattern (loaded);
    EXPECT_EQ (track.steps, loaded);

    // The other track has step 9 active and nothing else, so the copy also has to switch off step
    // 0, left active by the loaded pattern. Steps above the first 16 stay as loaded, inactive.
    auto& other = manager.getTrack (0);
    other.setStepActive (9, true);
    track.copyFromOther (&other);
    EXPECT_EQ (activeSteps (track), (std::set<int> { 9 }));
}

// In this fill the even steps are active. Erase silences 2, 6, 8, 10, 12 and 14; the locks hold 0
// and 4, and 16 to 31 lie above the steps in use. The sounding flag is set by hand to see that a
// hit still ringing is cut off.
TEST_F (GxTrackOperationsTest, EraseSilencesUnlockedStepsAndKeepsTheirValues)
{
    fillPattern ({ 0, 4 });
    track.sample.sounding = true;
    const auto before = track.steps;
    recorder.take();

    track.erase();

    for (int i = 0; i < 32; ++i)
    {
        SCOPED_TRACE (testing::Message() << "step " << i);
        auto expected = before[(size_t) i];
        if (i < 16 && ! expected.lock)
            expected.active = false;
        EXPECT_EQ (track.steps[(size_t) i], expected);
    }

    EXPECT_TRUE (track.steps[0].active && track.steps[4].active); // locked steps keep sounding
    EXPECT_FALSE (track.sample.sounding.load());
    EXPECT_EQ (recorder.take(), (OperationCalls { "patternChanged" }));
}

// With the 16 steps in use locked, erase has nothing to switch off and leaves the sounding flag
// alone. The steps from 16 up are unlocked and half of them active, but they do not count.
TEST_F (GxTrackOperationsTest, EraseWithEveryStepLockedLetsTheHitRingOn)
{
    std::set<int> all;
    for (int i = 0; i < 16; ++i)
        all.insert (i);
    fillPattern (all);
    track.sample.sounding = true;
    const auto before = track.steps;

    track.erase();

    EXPECT_EQ (track.steps, before);
    EXPECT_TRUE (track.sample.sounding.load());
}

TEST_F (GxTrackOperationsTest, ResetStepClearsALockedStep)
{
    fillPattern ({ 7 });
    recorder.take();

    track.resetStep (7);
    EXPECT_EQ (track.steps[7], Step {});
    EXPECT_EQ (recorder.take(), (OperationCalls { "stepChanged 3 7" }));

    track.resetStep (32); // past the pattern: refused
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackOperationsTest, CopyFromOtherCopiesPatternAndTimingInOrder)
{
    auto& source = manager.getTrack (1);
    for (int i = 0; i < 32; ++i)
        source.steps[(size_t) i] = distinctStep (i, i == 3);
    source.setRange ({ 2, 9 });
    source.setQuantization (GxNoteLength::Eighth);
    source.setVolume (0.4f);
    source.setPan (-12);
    source.setShuffle (40.0);
    source.setDelay (25.0);
    // Tune, mute and input note are set on the source to show below that they stay behind.
    source.setTune (5);
    source.setMute (true);
    source.setAssignedMidiInputNote (90);

    // The target's own lock flags and steps above the sequence length are not copied, and its locks do not refuse.
    track.setLockTrack (true);
    track.steps[20] = distinctStep (99);
    track.steps[5].lock = true;
    recorder.take();

    track.copyFromOther (&source);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (track.steps[(size_t) i], source.steps[(size_t) i]) << "step " << i;
    EXPECT_EQ (track.steps[20], distinctStep (99));
    EXPECT_EQ (track.range, (GxTrackRange { 2, 9 }));
    EXPECT_EQ (track.quantization, GxNoteLength::Eighth);
    EXPECT_EQ (track.activeQuantization, GxNoteLength::Eighth);
    EXPECT_FLOAT_EQ (track.volume, 0.4f);
    EXPECT_EQ (track.pan, -12);
    EXPECT_EQ (track.shuffle, 40.0);
    // Swing follows from shuffle as 0.5 + shuffle / 400, so 40 gives 0.6.
    EXPECT_DOUBLE_EQ (track.swing, 0.6);
    EXPECT_EQ (track.delay.load(), 25);
    EXPECT_EQ (track.tune, 0);
    EXPECT_FALSE (track.mute.load());
    EXPECT_TRUE (track.lockTrack.load());
    // The target keeps its default note, 60 + 3.
    EXPECT_EQ (track.assignedMidiInputNote.load(), 63);

    // 209 is the range 2..9 as the recorder packs it, and the volume line carries the recorder's
    // fixed 0.
    EXPECT_EQ (recorder.take(),
               (OperationCalls { "patternChanged", "rangeChanged 3 209", "quantizationChanged 3 5", "volumeChanged 3 0",
                                 "panChanged 3 -12", "shuffleChanged 3 40", "delayChanged 3 25" }));
}

TEST_F (GxTrackOperationsTest, CopyFromOtherNeverDeadlocksWithTheAudioThreadsLockOrder)
{
    // The audio thread's order: the callback lock, then one track lock at a time. A copy that stored the delay
    // under the callback lock while holding a track lock would hang here.
    auto& source = manager.getTrack (0);
    std::atomic<bool> stop { false };

    std::thread audio (
        [&]
        {
            while (! stop)
            {
                // Held for the whole pass over the tracks, while a track lock taken below is
                // released before the next one.
                const juce::ScopedLock callback (engine.processor.getCallbackLock());
                for (int t = 0; t < GxGlobal::numTracks; ++t)
                {
                    const juce::ScopedLock trackLock (manager.getTrack (t).criticalSection);
                }
            }
        });

    for (int i = 0; i < 300; ++i)
    {
        // Successive values of i % 7 differ, so the copy finds a new delay to store instead of one
        // the target already has. The last round leaves 299 % 7 = 5.
        source.setDelay ((double) (i % 7));
        track.copyFromOther (&source);
    }

    stop = true;
    audio.join();
    EXPECT_EQ (track.delay.load(), source.delay.load());
}

TEST_F (GxTrackOperationsTest, ShiftsRotateUnlockedStepsAroundPinnedOnes)
{
    struct Case
    {
        const char* what;
        juce::uint8 length;
        std::set<int> active, locked;
        bool left;
        std::set<int> expected;
    };

    // The unlocked steps within the length rotate as if the locked ones were not there. With 2
    // locked, a left shift sees 0, 1, 3, 4 and so on, and the content of 3 lands on 1. With 0
    // locked, step 1 is the first to move and wraps to 15, while 0 stays active in place.
    const Case cases[] = {
        { "left wraps the first step to the end", 16, { 0, 4 }, {}, true, { 3, 15 } },
        { "right wraps the last step to the start", 16, { 0, 15 }, {}, false, { 0, 1 } },
        { "32 steps in use", 32, { 0, 31 }, {}, true, { 30, 31 } },
        { "steps above the length stay", 16, { 1, 20 }, {}, true, { 0, 20 } },
        { "left jumps over a locked step", 16, { 3 }, { 2 }, true, { 1 } },
        { "right jumps over a locked step", 16, { 1 }, { 2 }, false, { 3 } },
        { "locked first step is not overwritten by the wrap", 16, { 1, 0 }, { 0 }, true, { 0, 15 } },
        { "locked last step is not overwritten by the wrap", 16, { 14, 15 }, { 15 }, false, { 0, 15 } },
        { "locked steps stay active in place", 16, { 5, 6 }, { 5 }, true, { 4, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written for each case, or the length of 32 would carry over into the cases after it.
        manager.sequenceLength = c.length;
        Pattern pattern {};
        for (int i : c.active)
            pattern[(size_t) i].active = true;
        for (int i : c.locked)
            pattern[(size_t) i].lock = true;
        track.steps = pattern;
        recorder.take();

        c.left ? track.shiftLeft() : track.shiftRight();

        EXPECT_EQ (activeSteps (track), c.expected);
        for (int i : c.locked)
            EXPECT_EQ (track.steps[(size_t) i], pattern[(size_t) i]) << "locked step " << i;
        EXPECT_EQ (recorder.take(), (OperationCalls { "patternChanged" }));
    }
}

TEST_F (GxTrackOperationsTest, ShiftsMoveWholeStepsAndUndoEachOther)
{
    // These locks leave 1 to 6 and 9 to 14 to rotate, a ring of twelve steps.
    fillPattern ({ 0, 7, 8, 15 });
    const auto before = track.steps;

    track.shiftRight();
    EXPECT_EQ (track.steps[1], before[14]); // the last unlocked step wraps past the locked 15 and 0
    EXPECT_EQ (track.steps[9], before[6]);  // and 6 jumps over the locked 7 and 8
    track.shiftLeft();
    EXPECT_EQ (track.steps, before);

    for (int i = 0; i < 16; ++i)
        track.shiftLeft();
    EXPECT_NE (track.steps, before); // twelve unlocked steps: sixteen shifts are four too many
    // Sixteen and eight make 24 shifts, two full turns of the twelve steps.
    for (int i = 0; i < 8; ++i)
        track.shiftLeft();
    EXPECT_EQ (track.steps, before);
}

TEST_F (GxTrackOperationsTest, DiceStepsLockRefusesShifts)
{
    fillPattern();
    // This lock belongs to the track's dice. With no step or track lock set, it has to refuse both
    // shifts by itself.
    track.dice.setLockSteps (true);
    const auto before = track.steps;
    recorder.take();

    track.shiftLeft();
    track.shiftRight();

    EXPECT_EQ (track.steps, before);
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackOperationsTest, LoadPatternReplacesAllStepsWithOneNotification)
{
    fillPattern ({ 3, 25 });
    track.setLockTrack (true);
    Pattern pattern;
    // Seeds 50 to 81 share no pitch or volume with the fill of 0 to 31, so a step that kept its
    // old content shows, be it a locked one, 3 or 25, or one above the sequence length.
    for (int i = 0; i < 32; ++i)
        pattern[(size_t) i] = distinctStep (i + 50);
    recorder.take();

    track.loadPattern (pattern);

    EXPECT_EQ (track.steps, pattern);
    EXPECT_EQ (recorder.take(), (OperationCalls { "patternChanged" }));
}

TEST_F (GxTrackOperationsTest, TemporarilyRandomGivesBackEveryByte)
{
    for (const auto mode : { GxDiceMode::Pure, GxDiceMode::Remix })
    {
        SCOPED_TRACE (testing::Message() << "mode " << (int) mode);
        manager.setDiceMode (mode);
        fillPattern ({ 1, 9 });
        // Fixed draws: a time-seeded roll can, rarely, land on the very pattern it replaces.
        track.random.setSeed (1234);
        // The track and its dice have a generator each. Both are seeded again for each mode, so
        // the result does not hang on which of them the mode draws from.
        track.dice.random.setSeed (5678);
        const auto before = track.steps;
        recorder.take();

        // The second argument decides whether temporarilyRandomChanged is told; patternChanged
        // comes either way, as the quiet roll below shows.
        track.setTemporarilyRandom (true, true);
        EXPECT_TRUE (track.temporarilyRandom);
        EXPECT_EQ (recorder.take(), (OperationCalls { "patternChanged", "temporarilyRandomChanged 1" }));
        EXPECT_NE (track.steps, before);

        // A second switch-on rolls again and keeps the first backup.
        track.setTemporarilyRandom (true, false);
        // Had the second switch-on made a new backup, this would bring back the first random
        // pattern instead of the filled one.
        track.setTemporarilyRandom (false, true);

        EXPECT_EQ (track.steps, before);
        EXPECT_FALSE (track.temporarilyRandom);
        EXPECT_EQ (recorder.take(),
                   (OperationCalls { "patternChanged", "patternChanged", "temporarilyRandomChanged 0" }));
    }
}

TEST_F (GxTrackOperationsTest, TemporarilyRandomOffWithoutOnKeepsThePattern)
{
    fillPattern();
    const auto before = track.steps;
    recorder.take();

    // The backup holds template steps until a switch-on fills it, so restoring from it here would
    // wipe the pattern.
    track.setTemporarilyRandom (false, true);

    EXPECT_EQ (track.steps, before);
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackOperationsTest, TemporarilyRandomIsRefusedByTheDiceStepsLock)
{
    fillPattern();
    track.dice.setLockSteps (true);
    const auto before = track.steps;
    recorder.take();

    track.setTemporarilyRandom (true, true);

    EXPECT_EQ (track.steps, before);
    EXPECT_FALSE (track.temporarilyRandom);
    EXPECT_TRUE (recorder.take().empty());
}

// The search starts at the requested note and moves on in the direction from the current note to
// the requested one, until it finds a note no other track holds. At 0 or 127 it turns back.
TEST_F (GxTrackOperationsTest, AssignedInputNoteNeverLeavesTheRangeOrMeetsAnotherTrack)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> others; // track, note set before
        int target, requested, expected;
    };

    // By default track t holds 60 + t. Track 0 asking for 61 finds 61 to 67 taken and lands on 68.
    // With 126 and 127 taken, the search from 126 turns at the top and ends on 125. In the last
    // case track 7 meets track 1 on 61, then track 0 on 60, and gets 59; a single pass over the
    // tracks by index would have left track 0 behind before the search reached 60.
    const Case cases[] = {
        { "rising passes the tracks above", {}, 0, 61, 68 },
        { "falling passes the tracks below", {}, 7, 62, 59 },
        { "a free note is taken as it is", {}, 2, 100, 100 },
        { "127 searches down", { { 1, 127 } }, 0, 127, 126 },
        { "0 searches up", { { 1, 0 } }, 0, 0, 1 },
        { "a note above 127 is read as 127", {}, 0, 200, 127 },
        { "the top turns back", { { 1, 126 }, { 2, 127 } }, 0, 126, 125 },
        { "the bottom turns back", { { 1, 1 }, { 2, 0 } }, 3, 1, 2 },
        { "a track passed before is met again", {}, 7, 61, 59 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Stores the notes directly, so that the setter's search cannot move the starting
        // position.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            manager.getTrack (t).assignedMidiInputNote = GxGlobal::defaultAssignedMidiInputNoteByTrack[(size_t) t];
        for (const auto& [t, note] : c.others)
            manager.getTrack (t).assignedMidiInputNote = (juce::uint8) note;

        auto& target = manager.getTrack (c.target);

        // The target changes from case to case while the fixture's recorder sits on track 3, so
        // each case brings its own listener and removes it before it goes out of scope.
        GxOperationsRecorder listener;
        target.addListener (&listener);
        target.setAssignedMidiInputNote ((juce::uint8) c.requested);
        target.removeListener (&listener);

        EXPECT_EQ ((int) target.assignedMidiInputNote.load(), c.expected);
        EXPECT_EQ (listener.calls,
                   (OperationCalls { "noteChanged " + std::to_string (c.target) + " " + std::to_string (c.expected) }));

        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            if (t == c.target)
                continue;

            EXPECT_NE (manager.getTrack (t).assignedMidiInputNote.load(), target.assignedMidiInputNote.load())
                << "track " << t;
        }
    }
}

TEST_F (GxTrackOperationsTest, AssignedInputNoteUnchangedIsRefused)
{
    // 63 is what track 3 holds by default, 60 + 3.
    track.setAssignedMidiInputNote (63);
    EXPECT_TRUE (recorder.take().empty());
}

TEST_F (GxTrackOperationsTest, PreviewRequestsAndTheirNotifications)
{
    track.setPreviewed (true, 72, 90);
    EXPECT_TRUE (track.previewRequested.load());
    EXPECT_FALSE (track.previewStopRequested.load());
    EXPECT_EQ (track.previewNote.load(), 72);
    EXPECT_EQ (track.previewVelocity.load(), 90);

    // Switching off swaps the two request flags and still stores the note, but the velocity
    // becomes 0 whatever was passed in.
    track.setPreviewed (false, 60, 100);
    EXPECT_FALSE (track.previewRequested.load());
    EXPECT_TRUE (track.previewStopRequested.load());
    EXPECT_EQ (track.previewNote.load(), 60);
    EXPECT_EQ (track.previewVelocity.load(), 0);

    track.setPreviewed (false, 60, 100); // never refused
    EXPECT_EQ (recorder.take(), (OperationCalls { "previewChanged 3 1", "previewChanged 3 0", "previewChanged 3 0" }));
}

TEST_F (GxTrackOperationsTest, PreviewFromTheAudioThreadReachesTheMessageThreadInOrder)
{
    std::thread audio (
        [this]
        {
            track.setPreviewed (true, 60, 100);
            track.setPreviewed (false, 60, 100);
            track.setPreviewed (true, 61, 80);
        });
    audio.join();

    EXPECT_TRUE (recorder.calls.empty()); // nothing runs before the message thread gets to it
    // The three calls overwrite one shared state, so the last one, on with note 61, is what
    // remains; their notifications are queued one by one.
    EXPECT_TRUE (track.previewRequested.load());
    EXPECT_EQ (track.previewNote.load(), 61);

    // A message-thread call afterwards is told after the ones still waiting.
    track.setPreviewed (false, 61, 80);
    // Nothing was pumped in between: the call itself delivers the three waiting notifications and
    // then its own.
    EXPECT_EQ (recorder.take(), (OperationCalls { "previewChanged 3 1", "previewChanged 3 0", "previewChanged 3 1",
                                                  "previewChanged 3 0" }));

    std::thread again ([this] { track.setPreviewed (true, 60, 100); });
    again.join();
    // No message-thread call follows to push this one out, so the message loop has to deliver it.
    ASSERT_TRUE (gxPumpUntil ([this] { return ! recorder.calls.empty(); }));
    EXPECT_EQ (recorder.take(), (OperationCalls { "previewChanged 3 1" }));

    // Delivered, nothing keeps the message thread waking.
    EXPECT_TRUE (gxPumpUntil ([] { return ! GxRealtimeCallQueue::isDeliveryClockRunning(); }, 20000));
}

TEST_F (GxTrackOperationsTest, LinearGroupSwitchAlwaysTells)
{
    // The second call changes nothing and is told all the same.
    track.setLinearGroupActive (true);
    track.setLinearGroupActive (true);
    track.setLinearGroupActive (false);

    EXPECT_FALSE (track.linearGroupActive.load());
    EXPECT_EQ (recorder.take(), (OperationCalls { "linearGroupActiveChanged 3 1", "linearGroupActiveChanged 3 1",
                                                  "linearGroupActiveChanged 3 0" }));
}
