/*
 * Checks the controls manager's commands on a running test engine: which tracks they change, what
 * they leave alone and how they move the undo history. One shared table of commands feeds two
 * history tests, which compare the write index before and after each call. Later tests set up
 * tracks through the manager, issue a command and read the track fields back, often following with
 * an undo. Selection numbers and track indices differ here: selection 0 means all tracks and
 * selection n means index n - 1, so many cases select one track and probe its neighbour's index.
 */
#include "engine/GxControlsManager.h"

#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace
{
using Command = std::function<void (GxControlsManager&)>;

/** Counts the reset signature of a track: reset() (and resetLockSteps()) tell lockStepsModeActiveChanged, the
    generators never do. */
struct GxResetCounter final : GxTrack::Listener
{
    // Both arguments are ignored, so a notification counts the same whichever mode and state it
    // reports. The linear group test relies on one reset giving a count of exactly 1.
    void lockStepsModeActiveChanged (juce::uint8, bool) override { ++count; }
    int count = 0;
};
} // namespace

// GoogleTest constructs a new fixture for each TEST_F, so engine and history start over between
// tests. Within a test, state carries on from one call to the next, which is why table tests that
// probe track values build their own GxTestEngine per row.
class GxControlsManagerTest : public ::testing::Test
{
protected:
    // The cases start from the application's randomiser, whose fixed ranges are off; the MIDI edition starts with
    // them on (GxMidiEditionModelTest covers that start).
    void SetUp() override
    {
        // Modes are reached by casting a plain int, so the loop covers them only while the
        // enumerators run from 0 without gaps.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            for (int mode = 0; mode < GxGlobal::numSequencerModes; ++mode)
                track (t).dice.setFixedRangeActive ((GxSequencerMode) mode, false);

        // With the output notes locked, randomising Pitch leaves the steps unchanged, so tests
        // that need the lock switch it on themselves.
        manager.setLockMidiOutputNotes (false);
    }

    // Takes a zero-based index. The track chosen by setSelectedTrack (3) is therefore track (2).
    GxTrack& track (int index) { return manager.getTrack (index); }

    /** Steps 0..count-1 active on the track. */
    void activate (int index, int count)
    {
        // Writes to the track directly instead of going through a command, so test data can be
        // prepared without relying on the code under test.
        for (int s = 0; s < count; ++s)
            track (index).setStepActive ((juce::uint8) s, true);
    }

    /** Steps of the track whose density (or flam) is the value. */
    std::set<int> stepsWith (int index, bool density, int value)
    {
        // Scans the whole step array, including steps above the sequence length. Comparing the
        // result with an exact set therefore also proves that no step beyond the ones in use
        // received the value.
        std::set<int> result;
        for (int s = 0; s < GxTrackBase::numSteps; ++s)
        {
            const auto& step = track (index).steps[(size_t) s];
            if ((density ? step.density : step.flam) == value)
                result.insert (s);
        }
        return result;
    }

    // The engine must stay the first member: the references below bind in declaration order and
    // reach into it, so moving it down would bind them to an object that is not yet constructed.
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxControlsManager& controls = manager.controlsManager;
    GxActionManager& history = manager.actionManager;
};

//==============================================================================
namespace
{
struct BracketCase
{
    const char* name;
    Command command;
    // True when the command is expected to advance the history's write index by one; false when
    // the index must stay where it was.
    bool undoable;
};

// The table is built on the first call and shared by both history tests. Rows run one after
// another on the same engine, so each command meets the state left by the rows above it; a new row
// must not depend on a fresh engine.
const std::vector<BracketCase>& bracketCases()
{
    static const std::vector<BracketCase> cases {
        { "randomAll", [] (GxControlsManager& c) { c.randomAll (true); }, true },
        { "randomMode Steps", [] (GxControlsManager& c) { c.randomMode (GxSequencerMode::Steps, true); }, true },
        { "randomMode Pan", [] (GxControlsManager& c) { c.randomMode (GxSequencerMode::Pan, true); }, true },
        { "randomMode unknown", [] (GxControlsManager& c) { c.randomMode (17, true); }, true },
        { "reset", [] (GxControlsManager& c) { c.reset(); }, true },
        { "disintegrationActive", [] (GxControlsManager& c) { c.disintegrationActive (true); }, true },
        { "infinityActive", [] (GxControlsManager& c) { c.infinityActive (true, true); }, true },
        { "shiftLeft", [] (GxControlsManager& c) { c.shiftLeft(); }, true },
        { "shiftRight", [] (GxControlsManager& c) { c.shiftRight(); }, true },
        { "resetLockSteps", [] (GxControlsManager& c) { c.resetLockSteps(); }, true },
        { "sequenceLength", [] (GxControlsManager& c) { c.sequenceLength(); }, true },
        { "soloTrack", [] (GxControlsManager& c) { c.soloTrack (2, true); }, true },
        { "muteTrack", [] (GxControlsManager& c) { c.muteTrack (2, true); }, true },
        { "lockTrack", [] (GxControlsManager& c) { c.lockTrack (2, true); }, true },
        { "eraseTrack", [] (GxControlsManager& c) { c.eraseTrack (2); }, true },
        { "fillPadsWithRemix", [] (GxControlsManager& c) { c.fillPadsWithRemix(); }, true },
        { "clearAllPads", [] (GxControlsManager& c) { c.clearAllPads(); }, true },
        { "resetMixer", [] (GxControlsManager& c) { c.resetMixer(); }, true },
        { "shuffle", [] (GxControlsManager& c) { c.shuffle (30.0); }, false },
        { "infinitySteps", [] (GxControlsManager& c) { c.infinitySteps (3, true); }, false },
        { "lockStepsActive", [] (GxControlsManager& c) { c.lockStepsActive (true); }, false },
        { "rangeStart", [] (GxControlsManager& c) { c.rangeStart (2); }, false },
        { "rangeEnd", [] (GxControlsManager& c) { c.rangeEnd (7); }, false },
        { "setVolumeForTrack", [] (GxControlsManager& c) { c.setVolumeForTrack (1, 0.5f, false); }, false },
        { "setPanForTrack", [] (GxControlsManager& c) { c.setPanForTrack (1, -20, false); }, false },
        { "setVolumeForMasterTrack", [] (GxControlsManager& c) { c.setVolumeForMasterTrack (0.4f, false); }, false },
        { "setQuantizationForTrack",
          [] (GxControlsManager& c) { c.setQuantizationForTrack (0, GxNoteLength::Eighth, true, false); }, false },
        { "stepsCountChanged", [] (GxControlsManager& c) { c.stepsCountChanged (3); }, false },
        { "setFixedRangeStepper", [] (GxControlsManager& c) { c.setFixedRangeStepper (4); }, false },
        { "setTemporarilyRandomForTrack", [] (GxControlsManager& c) { c.setTemporarilyRandomForTrack (true); }, false },
        // Out-of-range track indices are refused before anything happens.
        { "soloTrack out of range", [] (GxControlsManager& c) { c.soloTrack (8, true); }, false },
        { "eraseTrack out of range", [] (GxControlsManager& c) { c.eraseTrack (200); }, false },
    };
    return cases;
}
} // namespace

TEST_F (GxControlsManagerTest, EveryUndoableCommandIsExactlyOneUndoStep)
{
    for (const auto& c : bracketCases())
    {
        SCOPED_TRACE (c.name);
        // Taken anew for each row, so a row is judged by its own movement and not by the total of
        // the rows before it.
        const auto before = history.getWriteIndex();

        c.command (controls);

        EXPECT_FALSE (history.isActionOpen());
        // The history is a ring of numStates slots, hence the modulo: an undoable command issued
        // at slot numStates - 1 is expected to end at slot 0.
        EXPECT_EQ (history.getWriteIndex(), (before + (c.undoable ? 1 : 0)) % GxActionManager::numStates);
        EXPECT_EQ (history.getUndoDepth(), 0);
    }
}

TEST_F (GxControlsManagerTest, ACommandInsideAnOpenGestureTakesNoStepOfItsOwnAndEndsTheGesture)
{
    for (const auto& c : bracketCases())
    {
        // The expectations below hold for undoable commands. The skipped rows make no claim about
        // how they treat an open gesture.
        if (! c.undoable)
            continue;

        SCOPED_TRACE (c.name);
        history.beginAction();
        // Read after beginAction(), so it does not matter to the test whether opening the gesture
        // moves the index itself.
        const auto gestureSlot = history.getWriteIndex();

        c.command (controls);

        // The gesture's snapshot is the only one: the command closed it and moved on by one.
        EXPECT_FALSE (history.isActionOpen());
        // If the gesture sits in slot 5, the command must leave the index at 6. An index of 7
        // would mean that the command took a snapshot of its own on top of the gesture's.
        EXPECT_EQ (history.getWriteIndex(), (gestureSlot + 1) % GxActionManager::numStates);

        // A second command then takes its own step.
        controls.resetLockSteps();
        // Continuing the example, this brings the index to 7. In the resetLockSteps row the same
        // command runs twice in a row, so a step is expected even when there is nothing left to
        // clear.
        EXPECT_EQ (history.getWriteIndex(), (gestureSlot + 2) % GxActionManager::numStates);
    }
}

TEST_F (GxControlsManagerTest, ACommandAfterTwoUndosDropsBothRedoStepsAndUndoGoesBackOneCommand)
{
    // Shuffle takes no undo step, so the history holds just the three mutes that follow.
    controls.shuffle (10.0);
    controls.muteTrack (0, true);
    controls.muteTrack (1, true);
    controls.muteTrack (2, true);

    // The two undos take back the mutes of tracks 2 and 1 in that order, leaving track 0 muted and
    // two states to redo.
    history.undo();
    history.undo();
    ASSERT_EQ (history.getUndoDepth(), 2);
    EXPECT_TRUE (track (0).mute.load());
    EXPECT_FALSE (track (1).mute.load());

    // A new command after an undo must discard the states ahead of it, which shows as an undo
    // depth of 0.
    controls.soloTrack (5, true);
    EXPECT_EQ (history.getUndoDepth(), 0);

    // With no redo state left this must change nothing. If the old states had survived, track 1
    // would come back muted.
    history.redo();
    EXPECT_FALSE (track (1).mute.load()) << "the redo history must be gone";
    EXPECT_TRUE (track (5).solo.load());

    // Takes back the solo alone. Track 0 stays muted because its mute lies one step further back.
    history.undo();
    EXPECT_FALSE (track (5).solo.load());
    EXPECT_TRUE (track (0).mute.load());
}

//==============================================================================
TEST_F (GxControlsManagerTest, CommandsReachTheirTargetTracks)
{
    using Probe = std::function<bool (GxTrack&)>;

    // One command run with a given selection. Here selected counts from 1, with 0 for all tracks,
    // while expected lists zero-based indices.
    struct Case
    {
        const char* name;
        juce::uint8 selected;
        Command command;
        // Returns true when the track shows the command's effect. It sees one track at a time and
        // has no earlier value to compare with, so it must be false on a new engine.
        Probe changed;
        std::vector<int> expected;
    };

    // Written out for eight tracks; it has to grow with GxGlobal::numTracks, because the loop
    // below visits that many.
    const std::vector<int> all { 0, 1, 2, 3, 4, 5, 6, 7 };
    const Probe shuffled = [] (GxTrack& t) { return t.shuffle != 0.0; };
    const Probe infinite = [] (GxTrack& t) { return t.infinity; };
    const Probe eighths = [] (GxTrack& t) { return t.quantization == GxNoteLength::Eighth; };
    const Probe soloed = [] (GxTrack& t) { return t.solo.load(); };
    const Probe lockMode = [] (GxTrack& t) { return t.lockStepsModeActive; };
    // True for any volume other than the starting 0.9f, so it would catch an unwanted change in
    // either direction, not just a quieter track.
    const Probe quiet = [] (GxTrack& t) { return t.volume != 0.9f; };
    const Probe shortRange = [] (GxTrack& t) { return t.range.end == 7; };

    // The commands do not share one numbering. Quantization for track number 3 changes index 2 and
    // number 0 changes all tracks, whereas soloTrack (3) changes index 3. The selection is set to
    // a different track in those rows to show that it plays no part.
    const Case cases[] = {
        { "shuffle, all selected", 0, [] (GxControlsManager& c) { c.shuffle (20.0); }, shuffled, all },
        { "shuffle, track 3 selected", 3, [] (GxControlsManager& c) { c.shuffle (20.0); }, shuffled, { 2 } },
        { "infinityActive, track 8 selected",
          8,
          [] (GxControlsManager& c) { c.infinityActive (true, true); },
          infinite,
          { 7 } },
        { "rangeEnd, track 1 selected", 1, [] (GxControlsManager& c) { c.rangeEnd (7); }, shortRange, { 0 } },
        { "quantization takes a track number",
          5,
          [] (GxControlsManager& c) { c.setQuantizationForTrack (3, GxNoteLength::Eighth, true, false); },
          eighths,
          { 2 } },
        { "quantization for track number 0", 5,
          [] (GxControlsManager& c) { c.setQuantizationForTrack (0, GxNoteLength::Eighth, true, false); }, eighths,
          all },
        { "quantization for track number 9",
          0,
          [] (GxControlsManager& c) { c.setQuantizationForTrack (9, GxNoteLength::Eighth, true, false); },
          eighths,
          {} },
        { "soloTrack takes a track index", 1, [] (GxControlsManager& c) { c.soloTrack (3, true); }, soloed, { 3 } },
        { "setVolumeForTrack takes a track index",
          0,
          [] (GxControlsManager& c) { c.setVolumeForTrack (0, 0.3f, false); },
          quiet,
          { 0 } },
        { "lockStepsActive ignores the selection", 2, [] (GxControlsManager& c) { c.lockStepsActive (true); }, lockMode,
          all },
        { "a selection beyond track 8 changes nothing",
          9,
          [] (GxControlsManager& c) { c.shuffle (20.0); },
          shuffled,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new engine per row keeps the effect of an earlier row from being counted as a change
        // in this one.
        GxTestEngine fresh;
        auto& m = fresh.manager;
        m.setSelectedTrack (c.selected);

        c.command (m.controlsManager);

        // Filled in ascending order, so the expected lists must be ascending too for the vectors
        // to compare equal.
        std::vector<int> changed;
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            if (c.changed (m.getTrack (t)))
                changed.push_back (t);

        EXPECT_EQ (changed, c.expected);
    }
}

TEST_F (GxControlsManagerTest, ResetLockStepsClearsEveryTrackWhateverTheSelection)
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        track (t).setLockStepsModeActive (true);
        track (t).setStepLock (3, true);
    }
    // If the command followed the selection, only index 3 would be cleared; the other tracks prove
    // that it does not.
    manager.setSelectedTrack (4);

    controls.resetLockSteps();

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        EXPECT_FALSE (track (t).lockStepsModeActive) << t;
        EXPECT_FALSE (track (t).steps[3].lock) << t;
    }
}

//==============================================================================
TEST_F (GxControlsManagerTest, OnlyPureRandomisationOfAllTracksResetsTheLinearGroupFirst)
{
    struct Case
    {
        const char* name;
        GxDiceMode diceMode;
        juce::uint8 selected;
        bool randomAll;
        bool resets;
    };

    // The two commands follow different rules. randomAll resets the group only in Pure mode, while
    // randomMode for Steps resets it in Remix as well. With a single track selected, neither does.
    const Case cases[] = {
        { "randomAll, Pure, all", GxDiceMode::Pure, 0, true, true },
        { "randomAll, Remix, all", GxDiceMode::Remix, 0, true, false },
        { "randomAll, Smart, all", GxDiceMode::Smart, 0, true, false },
        { "randomAll, Pure, one", GxDiceMode::Pure, 2, true, false },
        { "randomMode Steps, Remix, all", GxDiceMode::Remix, 0, false, true },
        { "randomMode Steps, Pure, one", GxDiceMode::Pure, 2, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTestEngine fresh;
        auto& m = fresh.manager;
        m.setDiceMode (c.diceMode);
        m.setSelectedTrack (c.selected);

        // Tracks 1 and 6 are in the group, track 4 is not.
        std::array<GxResetCounter, GxGlobal::numTracks> counters;
        // Listeners are attached after dice mode and selection are set, so notifications from that
        // preparation cannot enter the counts.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            m.getTrack (t).addListener (&counters[(size_t) t]);
        m.getTrack (1).linearGroupActive = true;
        m.getTrack (6).linearGroupActive = true;

        if (c.randomAll)
            m.controlsManager.randomAll (true);
        else
            m.controlsManager.randomMode (GxSequencerMode::Steps, true);

        // Exactly one is expected: a second reset of the same track would fail just like a missing
        // one.
        EXPECT_EQ (counters[1].count, c.resets ? 1 : 0);
        EXPECT_EQ (counters[6].count, c.resets ? 1 : 0);
        EXPECT_EQ (counters[4].count, 0);

        // The counters are declared after the engine and are destroyed before it, so they must be
        // removed here or the tracks would keep pointers to dead objects. The checks above use
        // EXPECT, which lets this loop run even when one fails.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            m.getTrack (t).removeListener (&counters[(size_t) t]);
    }
}

TEST_F (GxControlsManagerTest, RandomPitchLeavesLockedOutputNotesAloneButStillTakesAStep)
{
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        track (t).dice.setPitch ({ 30, 90 });

    manager.setLockMidiOutputNotes (true);
    const auto before = history.getWriteIndex();
    // A copy, not a reference, so it still holds the old steps after the command has run.
    const auto pattern = track (0).steps;

    controls.randomMode (GxSequencerMode::Pitch, true);

    EXPECT_EQ (track (0).steps, pattern);
    // The step is taken although no pitch changed. The index is compared without a modulo because
    // a new fixture's history is far from wrapping.
    EXPECT_EQ (history.getWriteIndex(), before + 1);

    manager.setLockMidiOutputNotes (false);
    controls.randomMode (GxSequencerMode::Pitch, true);

    // One changed step is enough. A random pitch may land on the track's default by chance, so
    // demanding a change everywhere would make the test unstable.
    auto anyMoved = false;
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        for (int s = 0; s < 16; ++s)
            anyMoved = anyMoved || track (t).steps[(size_t) s].pitch != GxGlobal::defaultPitch[(size_t) t];
    EXPECT_TRUE (anyMoved);
}

TEST_F (GxControlsManagerTest, ResetRestoresDiceAndPatternOfTheSelectedTrackAndUndoBringsThemBack)
{
    // Selects index 2. Track 1 gets the same steps and dice range and serves as the control that
    // must survive the reset.
    manager.setSelectedTrack (3);
    activate (1, 5);
    activate (2, 5);
    track (1).dice.setDensity ({ 2, 4 });
    track (2).dice.setDensity ({ 2, 4 });
    const auto pattern = track (2).steps;

    controls.reset();

    EXPECT_TRUE (track (2).isEmpty());
    EXPECT_EQ (track (2).dice.densityRange, GxGlobal::defaultDiceDensityRange);
    EXPECT_FALSE (track (1).isEmpty());
    EXPECT_EQ (track (1).dice.densityRange, juce::Range<int> (2, 4));

    // One undo has to bring back the dice range together with the steps, so both belong to the
    // same snapshot.
    history.undo();
    EXPECT_EQ (track (2).steps, pattern);
    EXPECT_EQ (track (2).dice.densityRange, juce::Range<int> (2, 4));
}

TEST_F (GxControlsManagerTest, SequenceLengthTogglesWithOneStepEach)
{
    const auto before = history.getWriteIndex();

    controls.sequenceLength();
    EXPECT_EQ (manager.sequenceLength.load(), 32);
    controls.sequenceLength();
    EXPECT_EQ (manager.sequenceLength.load(), 16);
    EXPECT_EQ (history.getWriteIndex(), before + 2);

    // The length went 16, 32, 16, so undoing the second toggle gives 32 and not the starting
    // value.
    history.undo();
    EXPECT_EQ (manager.sequenceLength.load(), 32);
}

TEST_F (GxControlsManagerTest, EraseUnlocksTheTrackAndItsStepsAndClearsEveryStepInUse)
{
    // Twenty steps reach past the sequence length of 16, which leaves steps 16 to 19 active as
    // evidence of where the erase stops.
    activate (4, 20);
    track (4).setStepLock (2, true);
    track (4).setLockTrack (true);

    controls.eraseTrack (4);

    EXPECT_FALSE (track (4).lockTrack.load());
    for (int s = 0; s < 16; ++s)
    {
        EXPECT_FALSE (track (4).steps[(size_t) s].active) << s;
        EXPECT_FALSE (track (4).steps[(size_t) s].lock) << s;
    }
    EXPECT_TRUE (track (4).steps[18].active) << "steps above the sequence length keep their content";
}

TEST_F (GxControlsManagerTest, InfinityStepsSetTheDisintegrationLengthWhileItRuns)
{
    manager.setSelectedTrack (1);
    controls.infinitySteps (5, true);
    EXPECT_EQ (track (0).infinityTimes, 5);

    // From here on the same command writes disintegrationCounter, and infinityTimes must keep the
    // 5 stored before.
    track (0).setDisintegrationActive (true);
    controls.infinitySteps (7, true);
    EXPECT_EQ (track (0).disintegrationCounter, 7);
    EXPECT_EQ (track (0).infinityTimes, 5);
}

TEST_F (GxControlsManagerTest, ResetMixerIsOneStepBackToTheDefaultMix)
{
    for (juce::uint8 t = 0; t < GxGlobal::numTracks; ++t)
    {
        controls.setVolumeForTrack (t, 0.2f, false);
        controls.setPanForTrack (t, 40, false);
    }
    controls.setVolumeForMasterTrack (0.1f, false);

    controls.resetMixer();

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        EXPECT_EQ (track (t).volume, 0.9f);
        EXPECT_EQ (track (t).pan, 0);
    }
    EXPECT_EQ (manager.masterVolume.load(), 0.9f);

    // The volume and pan setters above took no steps, so a single undo of the reset lands on the
    // mix they left, master volume included.
    history.undo();
    EXPECT_EQ (track (7).pan, 40);
    EXPECT_EQ (manager.masterVolume.load(), 0.1f);
}

TEST_F (GxControlsManagerTest, FillingAndClearingThePadsAreUndoable)
{
    activate (0, 4);

    controls.fillPadsWithRemix();
    EXPECT_FALSE (manager.arrayOfRemixesManager.empty.load());

    controls.clearAllPads();
    EXPECT_TRUE (manager.arrayOfRemixesManager.empty.load());

    // The first undo takes back the clearing and the second the filling, so the bank's empty flag
    // has to travel with the history in both directions.
    history.undo();
    EXPECT_FALSE (manager.arrayOfRemixesManager.empty.load());
    history.undo();
    EXPECT_TRUE (manager.arrayOfRemixesManager.empty.load());
}

TEST_F (GxControlsManagerTest, FillingAnEmptyBankWithALockedTrackKeepsThatTrackEmpty)
{
    controls.lockTrack (3, true);
    const auto lockedPattern = track (3).steps;

    controls.fillPadsWithRemix();

    // The first slot is compared with the live tracks: after filling, the other tracks must play
    // what this slot holds, while the locked track's empty pattern is what gets stored for it.
    const auto& slot0 = manager.arrayOfRemixesManager.slots[0];
    EXPECT_EQ (slot0[3], lockedPattern);
    EXPECT_TRUE (track (3).isEmpty());

    auto othersFilled = false;
    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        if (t != 3)
        {
            EXPECT_EQ (track (t).steps, slot0[(size_t) t]) << t;
            othersFilled = othersFilled || ! track (t).isEmpty();
        }
    }
    // Without this check the comparisons above would also pass if the fill had produced nothing
    // but empty patterns.
    EXPECT_TRUE (othersFilled);
}

//==============================================================================
TEST_F (GxControlsManagerTest, StepsCountKeepsCarriersFirstThenTakesPositionsThenRandomFreeSteps)
{
    struct Case
    {
        const char* name;
        std::set<int> carriers;
        int count;
        /** Steps that must carry the fixed value afterwards. */
        std::set<int> sure;
        /** How many further steps carry it, chosen at random among the rest. */
        int randomExtra;
        /** Every step that carries it afterwards carried the parameter before. */
        bool carriersOnly = false;
    };

    // Steps that already carry the parameter are kept first. With carriers 2 and 9 and a count of
    // 4, two places remain: positions 2 and 3 are tried, 2 is taken, so 3 is added and the last
    // one is drawn among the free steps. With more carriers than the count, the survivors are
    // drawn from the carriers. A count of 40 is capped at the 16 steps in use.
    const Case cases[] = {
        { "more carriers than the count", { 0, 3, 6, 8, 11, 14 }, 4, {}, 4, true },
        { "two carriers, positions 2 and 3 free", { 5, 9 }, 4, { 2, 3, 5, 9 }, 0 },
        { "two carriers, position 2 taken", { 2, 9 }, 4, { 2, 3, 9 }, 1 },
        { "no carriers", {}, 3, { 0, 1, 2 }, 0 },
        { "count 0 clears", { 1, 4 }, 0, {}, 0 },
        { "count above the sequence length", { 1 }, 40, {}, 16 },
    };

    for (const auto& c : cases)
    {
        // Several seeds are tried because part of the choice is random; the sure steps and the
        // total must hold for each of them.
        for (int seed = 0; seed < 5; ++seed)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", seed " << seed);
            GxTestEngine fresh;
            auto& m = fresh.manager;
            auto& t = m.getTrack (0);
            m.setSelectedTrack (1);
            m.setSequencerMode (GxSequencerMode::Density);
            m.controlsManager.random.setSeed (seed);
            t.dice.setFixedRangeActive (GxSequencerMode::Density, true);
            t.dice.setFixedRangeStepper (GxSequencerMode::Density, 3);

            // Carriers start at 1, which differs from the fixed value 3, so a kept carrier also
            // proves that its value was rewritten.
            for (const auto s : c.carriers)
                t.setStepDensity ((juce::uint8) s, 1);
            t.setStepDensity (20, 2); // beyond the steps in use

            m.controlsManager.stepsCountChanged ((juce::uint8) c.count);

            std::set<int> withValue;
            for (int s = 0; s < 16; ++s)
            {
                // No step in use may keep the old 1: a carrier that is not kept falls back to 0
                // and a chosen step gets 3.
                const auto density = t.steps[(size_t) s].density;
                EXPECT_TRUE (density == 0 || density == 3) << s;
                if (density == 3)
                    withValue.insert (s);
            }

            EXPECT_EQ ((int) withValue.size(), (int) c.sure.size() + c.randomExtra);
            for (const auto s : c.sure)
                EXPECT_EQ (withValue.count (s), 1u) << s;
            if (c.carriersOnly)
            {
                for (const auto s : withValue)
                    EXPECT_EQ (c.carriers.count (s), 1u) << s;
            }

            EXPECT_EQ (t.steps[20].density, 2);
        }
    }
}

TEST_F (GxControlsManagerTest, StepsCountStoresTheCountOfTheModeOnly)
{
    manager.setSelectedTrack (2);
    manager.setSequencerMode (GxSequencerMode::Flam);
    controls.stepsCountChanged (5);
    EXPECT_EQ (track (1).dice.flamSteps, 5);
    // The dense count stays at its starting value of 1, since the count goes to the mode that is
    // current at the time of the call.
    EXPECT_EQ (track (1).dice.denseSteps, 1);

    // Volume has neither a flam nor a dense count, so the 7 must reach neither field.
    manager.setSequencerMode (GxSequencerMode::Volume);
    controls.stepsCountChanged (7);
    EXPECT_EQ (track (1).dice.flamSteps, 5);
    EXPECT_EQ (track (1).dice.denseSteps, 1);
}

TEST_F (GxControlsManagerTest, StepsCountWithTheFlamFixedValueMovesFlams)
{
    manager.setSelectedTrack (1);
    manager.setSequencerMode (GxSequencerMode::Flam);
    track (0).dice.setFixedRangeActive (GxSequencerMode::Flam, true);
    track (0).dice.setFixedRangeStepper (GxSequencerMode::Flam, 40);
    track (0).setStepFlam (7, 10);

    controls.stepsCountChanged (2);

    // Step 7 is the one carrier and is kept, its flam going from 10 to 40. One place remains, and
    // position 1 is free, so it is filled without a random draw.
    EXPECT_EQ (stepsWith (0, false, 40), (std::set<int> { 1, 7 }));
}

TEST_F (GxControlsManagerTest, StepsCountRespectsStepLocksAndCountsALockedCarrier)
{
    manager.setSelectedTrack (1);
    manager.setSequencerMode (GxSequencerMode::Density);
    track (0).dice.setFixedRangeActive (GxSequencerMode::Density, true);
    track (0).dice.setFixedRangeStepper (GxSequencerMode::Density, 4);
    track (0).setStepDensity (0, 2);
    track (0).setStepLock (0, true);

    controls.stepsCountChanged (2);

    // The locked step keeps its density of 2 instead of taking 4, yet still uses up one of the two
    // places. That leaves a single place, which goes to position 1.
    EXPECT_EQ (track (0).steps[0].density, 2);
    EXPECT_EQ (stepsWith (0, true, 4), (std::set<int> { 1 }));
}

TEST_F (GxControlsManagerTest, FixedValueIsWrittenIntoTheUnlockedStepsInUseWhenSwitchedOn)
{
    manager.setSelectedTrack (1);
    manager.setSequencerMode (GxSequencerMode::Density);
    track (0).setStepLock (4, true);

    // SetUp switched the fixed range off, so the value is stored in the dice but not written to
    // the steps.
    controls.setFixedRangeStepper (5);
    EXPECT_EQ (track (0).dice.fixedRangeStepperDensity, 5);
    EXPECT_TRUE (stepsWith (0, true, 5).empty()) << "the switch is off";

    track (0).dice.setFixedRangeActive (GxSequencerMode::Density, true);
    // The note lock is switched on to show that in Density mode the stepper leaves the locked
    // notes alone, even while that lock is active.
    manager.setLockMidiOutputNotes (true);
    const auto lockedNotes = manager.lockedOutputPitchNotes;

    controls.setFixedRangeStepper (5);

    auto expected = std::set<int>();
    for (int s = 0; s < 16; ++s)
        if (s != 4)
            expected.insert (s);
    // Steps 0 to 15 without the locked step 4. Since stepsWith() looks at the whole array, this
    // also shows that the steps above 15 were not written.
    EXPECT_EQ (stepsWith (0, true, 5), expected);
    EXPECT_EQ (manager.lockedOutputPitchNotes, lockedNotes);
    EXPECT_TRUE (stepsWith (1, true, 5).empty());
}

TEST_F (GxControlsManagerTest, FixedPitchWithLockedOutputNotesFollowsTheTracksLockFlag)
{
    manager.setSelectedTrack (3);
    manager.setSequencerMode (GxSequencerMode::Pitch);
    manager.setLockMidiOutputNotes (true);

    const auto pattern = track (2).steps;

    controls.setFixedRangeStepper (70);
    // While output notes are locked, the value goes to the note held for the track, here index 2,
    // and the steps follow only if the track's own flag is on.
    EXPECT_EQ (manager.lockedOutputPitchNotes[2], 70);
    EXPECT_EQ (track (2).steps, pattern) << "the track's lock flag is off";

    track (2).dice.setLockedOutputRangePitchActive (true);
    // A value different from the earlier 70, so the steps can only have received it from this
    // call.
    controls.setFixedRangeStepper (72);

    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (track (2).steps[(size_t) s].pitch, 72) << s;
    EXPECT_EQ (track (2).steps[16].pitch, pattern[16].pitch);
}

TEST_F (GxControlsManagerTest, FixedPanTakesTheLowByteAsASignedValue)
{
    manager.setSelectedTrack (1);
    manager.setSequencerMode (GxSequencerMode::Pan);
    track (0).dice.setFixedRangeActive (GxSequencerMode::Pan, true);

    // The low byte of -20 is 236 when read as unsigned. Reading it as signed gives -20 again,
    // which is what the pan fields must show.
    controls.setFixedRangeStepper (-20);

    EXPECT_EQ (track (0).steps[0].pan, -20);
    // Together with step 0 this covers both ends of the 16 steps in use.
    EXPECT_EQ (track (0).steps[15].pan, -20);
}
