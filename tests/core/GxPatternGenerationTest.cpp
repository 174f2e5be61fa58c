/*
 * Tests how a GxTrack fills and remixes its steps in the dice modes Pure, Remix and Smart, and how
 * locks, linear groups, the sequence length and listeners bear on that. The base fixture builds an
 * engine for each test, records the callbacks of track 0 and seeds the random generators of the
 * tracks, so that draws repeat. A typical test sets the dice, fills the pattern with a sentinel
 * step, runs one operation and counts what changed. The Smart fixture adds preset files in the
 * user folder, which it empties before and after. Order matters in the setup: the sequence length
 * goes before step counts, because setters refuse counts above the steps in use.
 */
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "library/presets/GxPresetManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using Step = GxTrackBase::Step;
using Pattern = GxTrackBase::Pattern;

/** Records the pattern callbacks of a track as short texts. */
struct Recorder final : GxTrack::Listener
{
    void patternChanged() override { calls.add ("pattern"); }
    void stepsRandomized (juce::uint8) override { calls.add ("steps"); }
    void densityRandomized (juce::uint8) override { calls.add ("density"); }
    void pitchRandomized (juce::uint8) override { calls.add ("pitch"); }
    void volumeRandomized (juce::uint8) override { calls.add ("volume"); }
    void panRandomized (juce::uint8) override { calls.add ("pan"); }
    void flamRandomized (juce::uint8) override { calls.add ("flam"); }
    void patternRandomized (juce::uint8) override { calls.add ("patternRandomized"); }

    // Keeps the callbacks in the order they arrive. It is never emptied by itself, so a test that
    // runs several operations clears it before each one.
    juce::StringArray calls;
};

/** A step no generation with the default settings produces: every field outside what the dice would write. */
constexpr Step sentinel { true, 5, 10, 7, 1, 33, false };

// Expects n from 0 to 31, where all values stay inside the field limits: 31 gives { false, 1, 51,
// 93, 124, 15, false }. The lock is left off so that a generation may replace the step.
Step numberedStep (int n)
{
    return { n % 3 == 0,
             (juce::uint8) (n % 6),
             (juce::uint8) (20 + n),
             (juce::uint8) (n * 3),
             (juce::uint8) (n * 4),
             (juce::int8) (n - 16),
             false };
}

// The offset rotates the steps, which makes patterns of different tracks distinguishable: with
// offset 30, step 0 is numberedStep (30) and step 2 is numberedStep (0).
Pattern numberedPattern (int offset = 0)
{
    Pattern pattern;
    for (int i = 0; i < GxTrackBase::numSteps; ++i)
        pattern[(size_t) i] = numberedStep ((i + offset) % 32);
    return pattern;
}

Pattern filled (const Step& step)
{
    Pattern pattern;
    pattern.fill (step);
    return pattern;
}

// Counts over the half-open range from..to, so that the steps in use (0, 16) and those beyond (16,
// 32) can be checked apart.
int countActive (const Pattern& pattern, int from, int to)
{
    auto count = 0;
    for (int i = from; i < to; ++i)
        count += pattern[(size_t) i].active ? 1 : 0;
    return count;
}

// Counts the steps from 0 up to length for which the predicate holds. Passing 32 instead of 16
// also takes in the steps beyond the ones in use.
template <typename Field>
int countIf (const Pattern& pattern, int length, Field&& field)
{
    auto count = 0;
    for (int i = 0; i < length; ++i)
        count += field (pattern[(size_t) i]) ? 1 : 0;
    return count;
}

// Results that depend on draws are checked over several seeds, so that a rule does not pass by one
// lucky sequence.
constexpr juce::int64 seeds[] = { 1, 2, 3, 17, 99, 1234, 98765, 424242 };
} // namespace

// Starts each test in Pure mode with the fixed ranges of all tracks off and known seeds. Tests
// that need another mode, length or lock set it themselves, and nothing carries over because
// GoogleTest builds a new fixture for each test.
class GxPatternGenerationTest : public ::testing::Test
{
protected:
    GxPatternGenerationTest()
    {
        track.addListener (&recorder);
        manager.setDiceMode (GxDiceMode::Pure);
        // The MIDI edition starts with every fixed range on; these cases draw from the ranges in both editions.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            for (int m = 0; m < GxGlobal::numSequencerModes; ++m)
                manager.getTrack (t).dice.setFixedRangeActive ((GxSequencerMode) m, false);
        seed (1);
    }

    // The recorder is declared after the engine and so is destroyed before it; the track must let
    // go of it first.
    ~GxPatternGenerationTest() override { track.removeListener (&recorder); }

    // A track has two generators, its own and the one of its dice, and both need a seed for a
    // repeatable run. Adding t keeps the tracks from drawing the same sequence: for value 1, track
    // 2 gets 3 and 1 * 31 + 2 = 33.
    void seed (juce::int64 value)
    {
        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            manager.getTrack (t).random.setSeed (value + t);
            manager.getTrack (t).dice.random.setSeed (value * 31 + t);
        }
    }

    // Covers all 32 steps, including those beyond the sequence length.
    void fill (const Step& step) { track.steps.fill (step); }

    // The order of these members matters: manager is a reference into engine, and track is
    // obtained through manager.
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxTrack& track = manager.getTrack (0);
    Recorder recorder;
};

//==============================================================================
TEST_F (GxPatternGenerationTest, PureDrawsTheActiveCountFromTheStepsRangeAndKeepsTheStepsBeyond)
{
    for (const auto s : seeds)
    {
        SCOPED_TRACE (testing::Message() << "seed " << s);
        seed (s);
        track.steps = numberedPattern();
        const auto before = track.steps;

        track.randomizeAll (false);

        // With the default steps range the draw gives three or four active steps among the 16 in
        // use.
        const auto active = countActive (track.steps, 0, 16);
        EXPECT_TRUE (active == 3 || active == 4) << active;

        for (size_t i = 16; i < 32; ++i)
            EXPECT_EQ (track.steps[i], before[i]) << "step " << i;
    }
}

TEST_F (GxPatternGenerationTest, PureGivesTheDenseAndFlamCountsTheirValues)
{
    struct Case
    {
        int denseSteps;
        juce::Range<int> densityRange;
        int flamSteps;
        juce::Range<int> flamRange;
        int expectedDense, expectedFlams;
    };

    // The last row shows that a dense or flam count above the 16 steps in use gives no such steps
    // at all instead of being cut to 16. The steps count behaves differently, see
    // AStepsCountAboveTheStepsInUseIsCapped.
    const Case cases[] = {
        { 1, { 2, 5 }, 0, { 0, 120 }, 1, 0 },
        { 3, { 1, 5 }, 2, { 10, 20 }, 3, 2 },
        { 16, { 4, 4 }, 16, { 30, 30 }, 16, 16 },
        { 20, { 2, 5 }, 17, { 10, 20 }, 0, 0 }, // above the steps in use
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "dense " << c.denseSteps << " flams " << c.flamSteps);

        // Set directly: the setters refuse counts above the steps in use, which documents may still hold.
        track.dice.denseSteps = (juce::uint8) c.denseSteps;
        track.dice.flamSteps = (juce::uint8) c.flamSteps;
        track.dice.setDensity (c.densityRange);
        track.dice.setFlam (c.flamRange);

        for (const auto s : seeds)
        {
            seed (s);
            fill (sentinel);
            track.randomizeAll (false);

            // Steps that are not chosen get density 0, even though the sentinel had 5. Counting
            // non-zero values gives the dense count because the density ranges here all start at 1
            // or more.
            EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.density != 0; }), c.expectedDense);
            // The end of the range counts as inside, unlike the usual reading of juce::Range. That
            // is why { 4, 4 } means the single value 4 and not an empty range.
            const auto outside = [] (int value, juce::Range<int> range)
            { return value != 0 && (value < range.getStart() || value > range.getEnd()); };

            EXPECT_EQ (countIf (track.steps, 16, [&] (const Step& st) { return outside (st.density, c.densityRange); }),
                       0);
            EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.flam != 0; }), c.expectedFlams);
            EXPECT_EQ (countIf (track.steps, 16, [&] (const Step& st) { return outside (st.flam, c.flamRange); }), 0);
        }
    }
}

TEST_F (GxPatternGenerationTest, PureHonoursFixedValuesAndDrawsInsideTheRanges)
{
    auto& dice = track.dice;
    // A fixed range replaces the draw of a value by one number. It does not replace the count of
    // steps: density is fixed at 3, but the two dense steps alone receive it, while volume 100
    // goes to all 16.
    dice.setFixedRangeStepper (GxSequencerMode::Volume, 100);
    dice.setFixedRangeActive (GxSequencerMode::Volume, true);
    dice.setFixedRangeStepper (GxSequencerMode::Steps, 5);
    dice.setFixedRangeActive (GxSequencerMode::Steps, true);
    dice.setFixedRangeStepper (GxSequencerMode::Density, 3);
    dice.setFixedRangeActive (GxSequencerMode::Density, true);
    dice.setDenseSteps (2);
    dice.setPitch ({ 40, 45 });
    dice.setPan ({ -10, 10 });

    for (const auto s : seeds)
    {
        SCOPED_TRACE (testing::Message() << "seed " << s);
        seed (s);
        fill (sentinel);
        track.randomizeAll (false);

        EXPECT_EQ (countActive (track.steps, 0, 16), 5);
        EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.volume == 100; }), 16);
        EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.density == 3; }), 2);
        // Pitch and pan are written to inactive steps too. The sentinel's pitch 10 and pan 33 lie
        // outside both ranges, so a step left out would lower the count.
        EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.pitch >= 40 && st.pitch <= 45; }), 16);
        EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.pan >= -10 && st.pan <= 10; }), 16);
    }
}

TEST_F (GxPatternGenerationTest, SettingsOutsideTheFieldLimitsNeverLeaveThemInTheSteps)
{
    auto& dice = track.dice;
    // The dice hold values here that a step may not: 9 has to arrive as density 5, volumes drawn
    // up to 400 as at most 127, and pans from -90 to -70 as -50.
    dice.setFixedRangeStepper (GxSequencerMode::Density, 9);
    dice.setFixedRangeActive (GxSequencerMode::Density, true);
    dice.setDenseSteps (16);
    dice.setVolume ({ 100, 400 });
    dice.setPan ({ -90, -70 });

    track.randomizeAll (false);

    EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.density == 5; }), 16);
    EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.volume >= 100 && st.volume <= 127; }), 16);
    EXPECT_EQ (countIf (track.steps, 16, [] (const Step& st) { return st.pan == -50; }), 16);
}

TEST_F (GxPatternGenerationTest, PureKeepsLockedStepsAndLockedParameters)
{
    // The lock function switches on one lock, and field reads the step value which that lock is
    // meant to protect.
    struct Case
    {
        const char* name;
        std::function<void (GxManager&)> lock;
        std::function<int (const Step&)> field;
    };

    // Declared as a const std::function like the lock member of a const case, so that both arms of
    // the conditional below have the same type.
    const std::function<void (GxManager&)> lockNothing = [] (GxManager&) {};

    // Pitch appears twice because two locks guard it: the one of the track's dice and the output
    // note lock of the whole manager.
    const Case cases[] = {
        { "steps", [] (GxManager& m) { m.getTrack (0).dice.setLockSteps (true); },
          [] (const Step& s) { return (int) s.active; } },
        { "density", [] (GxManager& m) { m.getTrack (0).dice.setLockDensity (true); },
          [] (const Step& s) { return (int) s.density; } },
        { "pitch", [] (GxManager& m) { m.getTrack (0).dice.storeLockPitch (true); },
          [] (const Step& s) { return (int) s.pitch; } },
        { "output notes", [] (GxManager& m) { m.setLockMidiOutputNotes (true); },
          [] (const Step& s) { return (int) s.pitch; } },
        { "volume", [] (GxManager& m) { m.getTrack (0).dice.setLockVolume (true); },
          [] (const Step& s) { return (int) s.volume; } },
        { "flam", [] (GxManager& m) { m.getTrack (0).dice.setLockFlam (true); },
          [] (const Step& s) { return (int) s.flam; } },
        { "pan", [] (GxManager& m) { m.getTrack (0).dice.setLockPan (true); },
          [] (const Step& s) { return (int) s.pan; } },
    };

    // numberedStep (7) is { false, 1, 27, 21, 28, -9, false }. It differs from the sentinel in all
    // fields the cases compare, so the locked step never counts as kept below.
    auto lockedStep = numberedStep (7);
    lockedStep.lock = true;

    for (const auto& c : cases)
    {
        for (const auto locked : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.name << (locked ? " locked" : " free"));
            // A new engine per run keeps the locks of earlier cases out. It does not go through
            // the fixture's constructor, so the fixed ranges are as the edition starts them.
            GxTestEngine fresh;
            fresh.manager.setDiceMode (GxDiceMode::Pure);
            auto& t = fresh.manager.getTrack (0);
            t.steps.fill (sentinel);
            t.steps[4] = lockedStep;

            (locked ? c.lock : lockNothing) (fresh.manager);
            t.randomizeAll (false);

            EXPECT_EQ (t.steps[4], lockedStep);

            // The count leaves out the locked step 4, so a working parameter lock gives 16 - 1 =
            // 15. In the free run one changed step is enough, since a draw may hit the sentinel's
            // value by chance.
            const auto kept = countIf (t.steps, 16, [&] (const Step& s) { return c.field (s) == c.field (sentinel); });
            if (locked)
                EXPECT_EQ (kept, 15);
            else
                EXPECT_LT (kept, 15);
        }
    }
}

TEST_F (GxPatternGenerationTest, ALockedTrackIsNeverChangedNorTold)
{
    struct Case
    {
        const char* name;
        GxDiceMode mode;
        std::function<void (GxTrack&)> run;
    };

    // Stands for a pattern other than the track's own. The track lock also has to protect a buffer
    // that is handed in, although the buffer belongs to the caller.
    Pattern buffer = numberedPattern();

    // The mode matters for randomizeAll, which chooses its way of working by it. All calls that
    // take a notify flag pass true, so the silence of the recorder comes from the lock.
    const Case cases[] = {
        { "all pure", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizeAll (true); } },
        { "all remix", GxDiceMode::Remix, [] (GxTrack& t) { t.randomizeAll (true); } },
        { "all smart", GxDiceMode::Smart, [] (GxTrack& t) { t.randomizeAll (true); } },
        { "pattern", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizePattern (t.steps); } },
        { "pattern buffer", GxDiceMode::Pure, [&] (GxTrack& t) { t.randomizePattern (buffer); } },
        { "remix", GxDiceMode::Pure, [] (GxTrack& t) { t.remixPattern (t.steps); } },
        { "remix buffer", GxDiceMode::Pure, [&] (GxTrack& t) { t.remixPattern (buffer); } },
        { "steps", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizeSteps (true); } },
        { "density", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizeDensity (true); } },
        { "pitch", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizePitch (true); } },
        { "volume", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizeVolume (true); } },
        { "pan", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizePan (true); } },
        { "flam", GxDiceMode::Pure, [] (GxTrack& t) { t.randomizeFlam (true); } },
    };

    track.steps = numberedPattern();
    track.setLockTrack (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager.setDiceMode (c.mode);
        recorder.calls.clear();

        c.run (track);

        EXPECT_EQ (track.steps, numberedPattern());
        EXPECT_EQ (buffer, numberedPattern());
        EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.calls.joinIntoString (",");
    }
}

TEST_F (GxPatternGenerationTest, NotificationsFollowTheNotifyFlag)
{
    struct Case
    {
        const char* name;
        std::function<void (GxTrack&, bool)> run;
        const char* callback;
    };

    // A null callback marks randomizeAll, which has no callback of its own in this list.
    const Case cases[] = {
        { "all", [] (GxTrack& t, bool n) { t.randomizeAll (n); }, nullptr },
        { "steps", [] (GxTrack& t, bool n) { t.randomizeSteps (n); }, "steps" },
        { "density", [] (GxTrack& t, bool n) { t.randomizeDensity (n); }, "density" },
        { "pitch", [] (GxTrack& t, bool n) { t.randomizePitch (n); }, "pitch" },
        { "volume", [] (GxTrack& t, bool n) { t.randomizeVolume (n); }, "volume" },
        { "pan", [] (GxTrack& t, bool n) { t.randomizePan (n); }, "pan" },
        { "flam", [] (GxTrack& t, bool n) { t.randomizeFlam (n); }, "flam" },
    };

    track.dice.setPan ({ -50, 50 });
    track.dice.setFlamSteps (8);

    for (const auto& c : cases)
    {
        for (const auto notify : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << " notify " << notify);
            fill (sentinel);
            recorder.calls.clear();

            c.run (track, notify);

            juce::StringArray expected;
            // The functions for one parameter report "pattern" whatever the flag says, and with
            // notify their own callback after it. randomizeAll reports "pattern" with notify and
            // is silent without. The comparison is on the whole list, so order and duplicates
            // count as well.
            if (c.callback != nullptr || notify)
                expected.add ("pattern");
            if (c.callback != nullptr && notify)
                expected.add (c.callback);

            EXPECT_EQ (recorder.calls, expected);
            // Without this check a run that reports correctly but writes nothing would pass.
            EXPECT_NE (track.steps, filled (sentinel)) << "nothing was generated";
        }
    }
}

// The dice locks and the mode govern randomizeAll; a call for a single parameter goes ahead in
// spite of both. The lock of a step still holds, as step 6 shows.
TEST_F (GxPatternGenerationTest, PerParameterRandomisersIgnoreTheDiceLocksAndMode)
{
    manager.setDiceMode (GxDiceMode::Remix);
    track.dice.setLockDensity (true);
    track.dice.setDensity ({ 3, 3 });
    track.dice.setDenseSteps (16);
    track.steps[6].lock = true;

    track.randomizeDensity (false);

    EXPECT_EQ (track.steps[6].density, 0);
    EXPECT_EQ (countIf (track.steps, 16, [] (const Step& s) { return s.density == 3; }), 15);
    // Looking at all 32 steps must give the same 15, which proves that the steps from 16 on were
    // not written.
    EXPECT_EQ (countIf (track.steps, 32, [] (const Step& s) { return s.density == 3; }), 15);
}

// The output note lock is the exception to the rule above: it stops even the direct call, and no
// callback arrives although notify is true.
TEST_F (GxPatternGenerationTest, RandomizePitchIsRefusedWhileTheOutputNotesAreLocked)
{
    manager.setLockMidiOutputNotes (true);
    fill (sentinel);

    track.randomizePitch (true);

    EXPECT_EQ (track.steps, filled (sentinel));
    EXPECT_TRUE (recorder.calls.isEmpty());
}

TEST_F (GxPatternGenerationTest, ARangeOfOneValueSpendsNoDraw)
{
    track.dice.setVolume ({ 50, 50 });
    // juce::Random moves its seed on with each number drawn, so an equal seed afterwards means
    // that no number was taken.
    const auto seedBefore = track.dice.random.getSeed();

    track.randomizeVolume (false);

    EXPECT_EQ (track.dice.random.getSeed(), seedBefore);
    EXPECT_EQ (countIf (track.steps, 16, [] (const Step& s) { return s.volume == 50; }), 16);
}

TEST_F (GxPatternGenerationTest, AStepsCountAboveTheStepsInUseIsCapped)
{
    for (const auto fixed : { 32, 200 })
    {
        SCOPED_TRACE (fixed);
        // The fixed count is set while 32 steps are in use and the length is then cut to 16, which
        // leaves the dice asking for more steps than there are. 200 exceeds even the full pattern.
        manager.setSequenceLength (32);
        track.dice.setFixedRangeStepper (GxSequencerMode::Steps, fixed);
        track.dice.setFixedRangeActive (GxSequencerMode::Steps, true);
        manager.setSequenceLength (16);
        // Starting with all steps inactive makes sure that the 16 active ones counted below come
        // from the run, and that none appear beyond.
        track.steps = Pattern {};

        // Without the cap this would draw forever.
        track.randomizeSteps (false);
        track.randomizeAll (false);

        EXPECT_EQ (countActive (track.steps, 0, 16), 16);
        EXPECT_EQ (countActive (track.steps, 16, 32), 0);
    }
}

TEST_F (GxPatternGenerationTest, PureWithThirtyTwoStepsFillsTheWholePattern)
{
    // The length comes first, since a flam count of 32 would be refused with 16 steps in use.
    manager.setSequenceLength (32);
    track.dice.setSteps ({ 20, 24 });
    track.dice.setFlamSteps (32);

    track.randomizeAll (false);

    const auto active = countActive (track.steps, 0, 32);
    EXPECT_TRUE (active >= 20 && active <= 24) << active;
    EXPECT_EQ (countIf (track.steps, 32, [] (const Step& s) { return s.volume >= 90; }), 32);
}

//==============================================================================
TEST_F (GxPatternGenerationTest, LinearGroupSharesTheStepsAmongItsMembers)
{
    // Two members want 12 steps each, 24 in all, but only 16 exist, so each is held to its share
    // of 16 / 2 = 8. The third track has all its steps active and is not in the group; if it
    // counted, no step would be free.
    auto& second = manager.getTrack (1);
    auto& outsider = manager.getTrack (2);
    track.linearGroupActive = true;
    second.linearGroupActive = true;
    track.dice.setSteps ({ 12, 12 });
    second.dice.setSteps ({ 12, 12 });
    outsider.steps.fill ({ true, 0, 60, 0, 100, 0, false });

    for (const auto s : seeds)
    {
        SCOPED_TRACE (testing::Message() << "seed " << s);
        seed (s);
        // Both members are cleared before either is generated, because steps left active in one
        // are taken as occupied when the other is generated.
        track.steps = Pattern {};
        second.steps = Pattern {};

        track.randomizeAll (false);
        second.randomizeAll (false);

        EXPECT_EQ (countActive (track.steps, 0, 16), 8);
        EXPECT_EQ (countActive (second.steps, 0, 16), 8);

        // The two patterns must complement each other: at each step exactly one of the two members
        // is active.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NE (track.steps[i].active, second.steps[i].active) << "step " << i;
    }
}

TEST_F (GxPatternGenerationTest, LinearGroupTakesWhatTheOtherMembersLeave)
{
    struct Case
    {
        juce::uint8 selectedTrack;
        int firstActive, expected;
    };

    // All tracks selected: at most the share 16 / 2; one track selected: no share, only the free steps.
    const Case cases[] = { { 0, 12, 4 }, { 0, 4, 8 }, { 2, 4, 12 }, { 2, 12, 4 } };

    auto& second = manager.getTrack (1);
    track.linearGroupActive = true;
    second.linearGroupActive = true;
    second.dice.setSteps ({ 12, 12 });

    // The result is the smallest of the wish (12), the free steps and, with all tracks selected,
    // the share (8). With 4 steps taken 12 are free, giving 8 with the share and 12 without it.
    // With 12 taken 4 are free, which decides in both settings.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "selected " << (int) c.selectedTrack << " first " << c.firstActive);
        manager.setSelectedTrack (c.selectedTrack);
        track.steps = Pattern {};
        // Occupies the pattern from its end: four active steps are 12 to 15.
        for (int i = 0; i < c.firstActive; ++i)
            track.steps[(size_t) (15 - i)].active = true;
        second.steps = Pattern {};

        second.randomizeSteps (false);

        EXPECT_EQ (countActive (second.steps, 0, 16), c.expected);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_FALSE (track.steps[i].active && second.steps[i].active) << "step " << i;
    }
}

//==============================================================================
TEST_F (GxPatternGenerationTest, RemixOfAPatternWithoutActiveUnlockedStepsDoesNothing)
{
    // A remix moves active steps that are not locked. Here step 3 is active but locked and step 20
    // lies beyond the sequence length, so there is nothing to move, and the track's generator must
    // not be used either.
    manager.setDiceMode (GxDiceMode::Remix);
    track.steps = Pattern {};
    track.steps[3] = { true, 1, 60, 0, 100, 0, true };
    track.steps[20].active = true; // beyond the steps in use
    const auto before = track.steps;
    const auto seedBefore = track.random.getSeed();

    track.randomizeAll (true);

    EXPECT_EQ (track.steps, before);
    EXPECT_EQ (track.random.getSeed(), seedBefore);
}

TEST_F (GxPatternGenerationTest, RemixKeepsTheActiveCountAndEveryOtherByte)
{
    manager.setDiceMode (GxDiceMode::Remix);

    struct Case
    {
        // An upper bound on how many active steps one remix may move, for the given number of
        // active steps.
        int active, maxMoves;
    };

    const Case cases[] = { { 12, 2 }, { 1, 1 }, { 2, 1 }, { 9, 1 }, { 15, 3 } };

    for (const auto& c : cases)
    {
        for (const auto s : seeds)
        {
            SCOPED_TRACE (testing::Message() << "active " << c.active << " seed " << s);
            seed (s);
            track.steps = numberedPattern();
            // As 7 and 16 share no factor, (i * 7) % 16 takes each value from 0 to 15 once, so
            // exactly c.active of the first 16 steps are on, and they are spread out. For 2 these
            // are steps 0 and 7. The steps beyond are all on, to show that they take no part.
            for (int i = 0; i < 32; ++i)
                track.steps[(size_t) i].active = i < 16 ? (i * 7) % 16 < c.active : true;

            // Two locked steps, one active and one not, never change.
            track.steps[0].lock = true;
            track.steps[1].lock = true;
            const auto before = track.steps;
            const auto activeBefore = countActive (before, 0, 16);

            track.randomizeAll (false);

            EXPECT_EQ (countActive (track.steps, 0, 16), activeBefore);

            auto flipped = 0;
            for (size_t i = 0; i < 32; ++i)
            {
                // Puts the old active flag back into a copy, so that the comparison covers all
                // other fields. A remix moves the flag alone; density, pitch and the rest stay at
                // their positions.
                auto withoutFlag = track.steps[i];
                withoutFlag.active = before[i].active;
                EXPECT_EQ (withoutFlag, before[i]) << "step " << i;
                flipped += track.steps[i].active != before[i].active ? 1 : 0;
            }

            EXPECT_EQ (track.steps[0], before[0]);
            EXPECT_EQ (track.steps[1], before[1]);
            // One move changes two flags, since one step goes off and another comes on. Twelve
            // active steps with at most two moves thus allow four flips.
            EXPECT_LE (flipped, 2 * c.maxMoves);
        }
    }
}

// Remixing changes nothing but active flags, so the steps lock of the dice stops it completely,
// and listeners are not told.
TEST_F (GxPatternGenerationTest, RemixWithTheDiceStepsLockDoesNothing)
{
    manager.setDiceMode (GxDiceMode::Remix);
    track.dice.setLockSteps (true);
    track.steps = numberedPattern();

    track.randomizeAll (true);

    EXPECT_EQ (track.steps, numberedPattern());
    EXPECT_TRUE (recorder.calls.isEmpty());
}

TEST_F (GxPatternGenerationTest, RemixOfABufferNeverActivatesAStepLockedThere)
{
    // The track's own steps carry no locks, so the locks that count have to be those of the
    // buffer.
    track.steps = Pattern {};

    for (const auto s : seeds)
    {
        SCOPED_TRACE (testing::Message() << "seed " << s);
        seed (s);
        Pattern buffer {};
        for (size_t i = 0; i < 5; ++i)
            buffer[i].active = true;
        // Steps 0 to 4 are active and 5 to 14 are locked and off, which at the start leaves step
        // 15 as the one place an active step can move to.
        for (size_t i = 5; i < 15; ++i)
            buffer[i].lock = true;

        track.remixPattern (buffer);

        EXPECT_EQ (countActive (buffer, 0, 16), 5);
        EXPECT_EQ (countActive (buffer, 5, 15), 0);
    }
}

//==============================================================================
TEST_F (GxPatternGenerationTest, GeneratingRestartsARunningDisintegration)
{
    // With the counter at 6, a restart sets the countdown to 7, one more than the counter.
    track.setDisintegrationActive (true);
    track.setDisintegrationCounter (6);
    Pattern buffer = numberedPattern();

    // The first two operations work on a separate buffer and still restart the countdown of the
    // track.
    const std::pair<const char*, std::function<void()>> operations[] = {
        { "pattern", [&] { track.randomizePattern (buffer); } },
        { "remix", [&] { track.remixPattern (buffer); } },
        { "all", [&] { track.randomizeAll (false); } },
    };

    for (const auto& [name, run] : operations)
    {
        SCOPED_TRACE (name);
        // Set again before each run, so that the 7 of the previous operation cannot pass for a
        // restart.
        track.disintegrationCountdown = 2;
        run();
        EXPECT_EQ (track.disintegrationCountdown, 7);
    }

    // Randomizing a single parameter is no new pattern in this sense and leaves the countdown as
    // it is.
    track.disintegrationCountdown = 2;
    track.randomizeSteps (false);
    EXPECT_EQ (track.disintegrationCountdown, 2);
}

TEST_F (GxPatternGenerationTest, IsEmptyLooksAtAllThirtyTwoSteps)
{
    track.steps = Pattern {};
    EXPECT_TRUE (track.isEmpty());

    // Step 20 lies beyond the 16 steps in use and still makes the pattern count as not empty.
    track.steps[20].active = true;
    EXPECT_TRUE (countActive (track.steps, 0, 16) == 0);
    EXPECT_FALSE (track.isEmpty());
}

//==============================================================================
/** Smart generation reads presets from the user folder of the test's own home. */
class GxSmartGenerationTest : public GxPatternGenerationTest
{
protected:
    GxSmartGenerationTest()
    {
        manager.setDiceMode (GxDiceMode::Smart);
        // Removes presets that an interrupted earlier run may have left, then creates the folder
        // again for the files to be written.
        presets().userFolder.deleteRecursively();
        presets().userFolder.createDirectory();
    }

    // Runs before the destructor of the base class, so the engine and its preset manager still
    // exist here.
    ~GxSmartGenerationTest() override { presets().userFolder.deleteRecursively(); }

    GxPresetManager& presets() { return manager.getPresetManager(); }

    /** A version-2 preset whose track element t holds numberedPattern (10 * t). */
    static juce::String presetText (const char* tracksTag = "Tracks", const char* patternTag = "Pattern",
                                    int version = 2, int numTracks = 8)
    {
        // The parameters let a case spoil one thing at a time. Version 0 writes no version
        // attribute at all.
        juce::XmlElement root (GxGlobal::presetXmlTag);
        if (version != 0)
            root.setAttribute ("v", version);

        auto* tracks = root.createNewChildElement (tracksTag);
        for (int t = 0; t < numTracks; ++t)
        {
            auto* trackElement = tracks->createNewChildElement ("T");
            // Stands in front of the pattern, so a reader that took the first child instead of
            // looking for the tag would fail.
            trackElement->createNewChildElement ("Range");
            GxTrackBase::serializePattern_V2 (numberedPattern (10 * t),
                                              trackElement->createNewChildElement (patternTag), 32);
        }

        return root.toString();
    }

    // A smart preset is known by "U" and its name, while its file in the user folder is the name
    // with ".gxp". Both have to agree for the preset to be found. ASSERT_TRUE needs a void
    // function and leaves this helper alone, not the calling test.
    void addSmartPreset (const juce::String& name, const juce::String& text)
    {
        ASSERT_TRUE (presets().userFolder.getChildFile (name + ".gxp").replaceWithText (text));
        presets().smartPresets.insert ("U" + name);
    }

    // Index 3, so it takes the fourth track element of a preset, which presetText fills with
    // numberedPattern (30).
    GxTrack& third = manager.getTrack (3);
};

TEST_F (GxSmartGenerationTest, AnEmptySmartSetChangesNothingAndSpendsNoDraw)
{
    presets().smartPresets.clear();
    track.steps = numberedPattern();
    const auto seedBefore = track.random.getSeed();

    track.randomizeAll (false);

    EXPECT_EQ (track.steps, numberedPattern());
    // The choice of a preset draws from the track's own generator, and with none to choose from
    // that draw has to be left out.
    EXPECT_EQ (track.random.getSeed(), seedBefore);
}

TEST_F (GxSmartGenerationTest, CopiesTheTracksPatternOfTheSmartPreset)
{
    addSmartPreset ("Groove", presetText());
    third.steps.fill (sentinel);

    third.randomizeAll (false);

    const auto expected = numberedPattern (30);
    // The preset stores 32 steps, but only the 16 in use are taken over; the rest of the track
    // keeps its sentinel.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (third.steps[i], expected[i]) << "step " << i;
    for (size_t i = 16; i < 32; ++i)
        EXPECT_EQ (third.steps[i], sentinel) << "step " << i;
}

TEST_F (GxSmartGenerationTest, PutsBackLockedStepsAndLockedParameters)
{
    addSmartPreset ("Groove", presetText());
    manager.setLockMidiOutputNotes (true);
    third.dice.setLockVolume (true);
    third.steps.fill (sentinel);
    // The preset would put numberedStep ((5 + 30) % 32) = numberedStep (3) at step 5, so a lost
    // lock shows up.
    auto locked = numberedStep (9);
    locked.lock = true;
    third.steps[5] = locked;

    third.randomizeAll (false);

    const auto fromPreset = numberedPattern (30);
    EXPECT_EQ (third.steps[5], locked);

    for (size_t i = 0; i < 16; ++i)
    {
        if (i == 5)
            continue;

        // The expected step is the preset's with two fields taken from before the run: pitch, held
        // by the output note lock, and volume, held by the lock of the dice.
        auto expected = fromPreset[i];
        expected.pitch = sentinel.pitch;
        expected.volume = sentinel.volume;
        EXPECT_EQ (third.steps[i], expected) << "step " << i;
    }
}

TEST_F (GxSmartGenerationTest, APresetOfSamplePitchesGivesTheMidiEditionTheTracksOwnNote)
{
    auto root = juce::parseXML (presetText());
    // parseXML returns null for text it cannot parse, and the next line dereferences the result.
    ASSERT_NE (root, nullptr);
    // Marks the pitches of the preset as meant for samples. The MIDI edition must then not use
    // them as notes and gives this track 63 instead; the other edition takes the preset's pitches.
    // All other fields are copied either way.
    root->setAttribute (GxGlobal::samplePitchesAttribute, 1);
    addSmartPreset ("Factory Groove", root->toString());
    third.steps.fill (sentinel);

    third.randomizeAll (false);

    const auto fromPreset = numberedPattern (30);
    for (size_t i = 0; i < 16; ++i)
    {
        auto expected = fromPreset[i];
        if (GxGlobal::isMidiEdition)
            expected.pitch = 63;
        EXPECT_EQ (third.steps[i], expected) << "step " << i;
    }
}

TEST_F (GxSmartGenerationTest, AVersionOnePresetGivesItsStepsElement)
{
    juce::XmlElement root (GxGlobal::presetXmlTag);
    root.setAttribute ("v", 1);
    auto* tracks = root.createNewChildElement ("Tracks");
    for (int t = 0; t < 8; ++t)
    {
        auto* stepsElement = tracks->createNewChildElement ("T")->createNewChildElement ("Steps");
        for (int i = 0; i < 16; ++i)
        {
            auto* step = stepsElement->createNewChildElement ("S");
            // Track element t has its one active step at position t, so a pattern read from the
            // wrong element would show at once. Track 3 must get step 3 alone.
            step->setAttribute ("active", i == t ? 1 : 0);
            // Runs from 40 to 55 and so ties each step to its own child element, which the single
            // active flag could not.
            step->setAttribute ("volume", 40 + i);
        }
    }

    addSmartPreset ("Old", root.toString());
    third.steps.fill (sentinel);

    third.randomizeAll (false);

    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (third.steps[i].active, i == 3) << "step " << i;
        EXPECT_EQ ((int) third.steps[i].volume, 40 + (int) i);
        EXPECT_EQ (third.steps[i].pitch, sentinel.pitch) << "the older form carries no pitch";
    }
}

TEST_F (GxSmartGenerationTest, APresetThatCannotBeUsedLeavesThePattern)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool copied;
    };

    // The replacement changes the opening and the closing tag alike, so the text remains
    // well-formed and is refused for its root name alone.
    const auto wrongRoot = presetText().replace (GxGlobal::presetXmlTag, "Something_Else");

    // Three track elements have the indices 0 to 2 and none for track 3. The last two rows are
    // accepted: tag names are compared without regard to case, and a preset without a version
    // attribute is read in the form with a "Pattern" element.
    const Case cases[] = {
        { "not a document", "this is no preset", false },
        { "empty file", "", false },
        { "wrong root", wrongRoot, false },
        { "no tracks", presetText ("Racks"), false },
        { "too few tracks", presetText ("Tracks", "Pattern", 2, 3), false },
        { "no pattern", presetText ("Tracks", "Steps"), false },
        { "version 3", presetText ("Tracks", "Pattern", 3), false },
        { "tags in other case", presetText ("tracks", "PATTERN"), true },
        { "no version", presetText ("Tracks", "Pattern", 0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Leaves the spoilt preset as the single candidate, so that the draw cannot pick another
        // one.
        presets().smartPresets.clear();
        addSmartPreset ("Broken", c.text);
        third.steps.fill (sentinel);

        third.randomizeAll (false);

        // One step is enough to tell the outcomes apart: numberedStep (30) has pitch 50 and volume
        // 120, the sentinel 10 and 1.
        EXPECT_EQ (third.steps[0], c.copied ? numberedPattern (30)[0] : sentinel);
    }
}

TEST_F (GxSmartGenerationTest, AnIdentifierWithoutASafeFileLeavesThePattern)
{
    // A file outside the user folder that the identifier would name if it were taken as a path.
    const auto outside = presets().userFolder.getSiblingFile ("Outside.gxp");
    ASSERT_TRUE (outside.replaceWithText (presetText()));

    // The first identifier would lead up and out of the user folder to the file written above,
    // which is a usable preset, so copying it would change the steps. The second is well formed
    // but has no file.
    for (const auto* identifier : { "U../Outside", "UMissing" })
    {
        SCOPED_TRACE (identifier);
        presets().smartPresets = { identifier };
        third.steps.fill (sentinel);

        third.randomizeAll (false);

        EXPECT_EQ (third.steps, filled (sentinel));
    }

    // The fixture deletes the user folder only, and this file lies beside it.
    outside.deleteFile();
}

TEST_F (GxSmartGenerationTest, OffTheMessageThreadSmartRemixesInstead)
{
    // A preset without any active step: had it been copied, no step would be active.
    juce::XmlElement root (GxGlobal::presetXmlTag);
    // The root has no version attribute, which the reader accepts, so the preset itself would be
    // usable.
    auto* tracks = root.createNewChildElement ("Tracks");
    for (int t = 0; t < 8; ++t)
        GxTrackBase::serializePattern_V2 (Pattern {},
                                          tracks->createNewChildElement ("T")->createNewChildElement ("Pattern"), 32);
    addSmartPreset ("Silent", root.toString());

    third.steps = numberedPattern();
    // Switches on the eight even steps, a count that a remix keeps and a copy of the silent preset
    // would turn into 0.
    for (size_t i = 0; i < 16; ++i)
        third.steps[i].active = i % 2 == 0;
    const auto before = third.steps;

    // The test's own thread waits for the other one to finish before it reads the pattern, so the
    // two never access the steps at the same time.
    std::thread audio ([this] { third.randomizeAll (true); });
    audio.join();
    gxPumpPosted();

    EXPECT_EQ (countActive (third.steps, 0, 16), 8);

    // The second sign of a remix: apart from the active flags all fields are as before, whereas a
    // copy would have written the preset's default values over them.
    for (size_t i = 0; i < 32; ++i)
    {
        auto withoutFlag = third.steps[i];
        withoutFlag.active = before[i].active;
        EXPECT_EQ (withoutFlag, before[i]) << "step " << i;
    }
}
