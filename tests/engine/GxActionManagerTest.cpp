/*
 * Checks the undo and redo history by comparing whole engine states. engineBytes() flattens the
 * state that undo covers into one block, and a test takes such blocks around its changes and
 * expects undo() and redo() to bring back equal ones. The fixture owns the engine, and its
 * command() puts a change between beginAction() and endAction(), which makes it one undoable step.
 * A change made outside such a bracket takes no snapshot, and several tests use that to set up a
 * starting state. Loading a sample and some listener calls finish later, so those tests pump
 * messages before they compare.
 */
#include "engine/GxActionManager.h"

#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{
/** Every value the undo history covers, as bytes, so two engine states compare exactly. */
juce::MemoryBlock engineBytes (GxManager& manager)
{
    // The blocks are only compared with each other, so the order of the writes is free. What
    // counts is that every undoable value is in here: one left out could fail to come back without
    // any comparison noticing.
    juce::MemoryOutputStream out;
    out.writeByte ((char) manager.sequenceLength.load());
    out.writeFloat (manager.masterVolume.load());
    out.writeDouble (manager.playhead.tempo.load());

    for (int t = 0; t < GxGlobal::numTracks; ++t)
    {
        auto& track = manager.getTrack (t);
        // Held over all of this track's writes, so that a change made under the same lock cannot
        // land halfway through and leave a block that mixes two states.
        const juce::ScopedLock sl (track.criticalSection);

        // Takes all steps, also those beyond the sequence length. sizeof gives the full pattern
        // only because the container holds its steps inline; with a container that keeps them on
        // the heap it would count just the handle.
        out.write (track.steps.data(), sizeof (track.steps));
        out.writeByte ((char) track.range.start);
        out.writeByte ((char) track.range.end);
        out.writeByte ((char) track.quantization);
        out.writeDouble (track.shuffle);
        out.writeFloat (track.volume);
        out.writeByte ((char) track.pan);
        out.writeBool (track.infinity);
        out.writeByte ((char) track.infinityTimes);
        out.writeBool (track.lockTrack);
        out.writeBool (track.solo);
        out.writeBool (track.mute);
        out.writeInt (track.delay);
        out.writeInt (track.tune);
        out.writeDouble (track.sample.startPosition.load());
        out.writeDouble (track.sample.endPosition.load());
        out.writeBool (track.sample.lockParams.load());
        // The path alone stands for the audio. Whether the file has finished loading is not in the
        // block, so tests that load a sample wait for that separately.
        out.writeString (track.sample.getFilePath());

        const auto& dice = track.dice;
        for (const auto& r :
             { dice.stepsRange, dice.densityRange, dice.pitchRange, dice.flamRange, dice.volumeRange, dice.panRange })
        {
            out.writeInt (r.getStart());
            out.writeInt (r.getEnd());
        }

        out.writeByte ((char) dice.denseSteps);
        out.writeByte ((char) dice.flamSteps);
        // A braced list in a range-for needs one common type, so a flag of another type added here
        // would not compile.
        for (const auto locked :
             { dice.lockSteps, dice.lockDensity, dice.lockPitch, dice.lockFlam, dice.lockVolume, dice.lockPan,
               dice.fixedRangeActiveSteps, dice.fixedRangeActiveDensity, dice.fixedRangeActivePitch,
               dice.fixedRangeActiveFlam, dice.fixedRangeActiveVolume, dice.fixedRangeActivePan })
            out.writeBool (locked);
        for (const auto value :
             { dice.fixedRangeStepperSteps, dice.fixedRangeStepperDensity, dice.fixedRangeStepperPitch,
               dice.fixedRangeStepperFlam, dice.fixedRangeStepperVolume, dice.fixedRangeStepperPan })
            out.writeInt (value);
        out.writeBool (track.disintegrationActive);
        out.writeByte ((char) track.disintegrationCounter);
        out.writeBool (track.linearGroupActive.load());
    }

    const auto& bank = manager.arrayOfRemixesManager;
    // Written in both cases, so an empty bank and a full one can never give equal blocks.
    out.writeBool (bank.empty);

    // An empty bank offers nothing: what its slots still hold in memory is not part of the state.
    if (! bank.empty)
    {
        // The slot number counts only for a full bank. After an undo to an empty bank it may
        // differ from the earlier one and the blocks still match.
        out.writeByte ((char) bank.currentSlot.load());
        out.write (bank.slots.data(), sizeof (bank.slots));
    }

    return out.getMemoryBlock();
}

/** A short mono WAV file of a constant level. */
void writeActionWav (const juce::File& file)
{
    // 4410 frames at 44100 Hz last a tenth of a second, which keeps loading short.
    juce::AudioBuffer<float> buffer (1, 4410);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f);

    juce::WavAudioFormat wav;
    // The writer takes over the raw stream pointer, and the unique_ptr deletes the writer when the
    // function returns. That closes the stream, so the file is complete before the caller loads
    // it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    // A failed ASSERT leaves only this function, which must return void for it to compile; the
    // calling test goes on.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// All fields but these two keep their defaults. The pitch serves as a mark by which a test
// recognises which pattern came back.
GxTrackBase::Step activeStep (int pitch)
{
    GxTrackBase::Step step;
    step.active = true;
    step.pitch = (juce::uint8) pitch;
    return step;
}
} // namespace

// GoogleTest builds a new fixture for each test, so no history or engine state carries over from
// one to the next.
class GxActionManagerTest : public ::testing::Test
{
protected:
    GxActionManagerTest()
    {
        // Only an unsynced playhead has a tempo of the engine's own to undo.
        engine.playhead.setSyncToHost (false);
    }

    /** One undoable command: the bracket around the given change. */
    void command (const std::function<void()>& change)
    {
        // The snapshot is taken here and holds the state before the change, so this call has to
        // come first. Closing the bracket afterwards lets the next command take a snapshot of its
        // own.
        history.beginAction();
        change();
        history.endAction();
    }

    // Counts the snapshots held in the ring. That is not what getUndoDepth() tells, which is 0 for
    // an empty history and again once everything has been redone.
    int numValidStates() const
    {
        int count = 0;
        for (int i = 0; i < GxActionManager::numStates; ++i)
            count += history.getState (i).valid ? 1 : 0;
        return count;
    }

    /** Three commands touching steps, track settings, the dice, the global settings and the remix bank; returns the
        engine before and after each. */
    std::vector<juce::MemoryBlock> runThreeCommands()
    {
        // Entry 0 is the engine before any command and entry n the engine after command n, so one
        // undo from the end leads to entry 2.
        std::vector<juce::MemoryBlock> states { engineBytes (manager) };

        // The edits are spread over several tracks, so values put back into the wrong track would
        // make the blocks differ.
        command (
            [this]
            {
                track (0).setStepActive (2, true);
                track (0).setStepPitch (5, 72);
                track (1).setQuantization (GxNoteLength::Eighth);
                track (2).dice.setDensity ({ 1, 3 });
                track (2).dice.storeLockPitch (true);
                track (2).dice.setFlam ({ 15, 40 });
                track (2).dice.setFlamSteps (5);
                track (2).dice.setLockFlam (true);
                // Where this switch already starts on, the call changes nothing; the other edits
                // still make the command's two states differ.
                track (2).dice.setFixedRangeActive (GxSequencerMode::Volume, true);
                track (2).dice.setFixedRangeStepper (GxSequencerMode::Volume, 88);
                track (1).setDisintegrationActive (true);
                track (1).setDisintegrationCounter (7);
                track (0).setLinearGroupActive (true);
            });
        states.push_back (engineBytes (manager));

        command (
            [this]
            {
                manager.setSequenceLength (32);
                manager.setMasterVolume (0.4f);
                // Part of the snapshot only because the constructor turned host sync off.
                engine.playhead.setTempo (97.0);
                track (3).setRange ({ 4, 27 });
                track (3).setShuffle (30.0);
            });
        states.push_back (engineBytes (manager));

        command (
            [this]
            {
                track (4).setVolume (0.25f);
                track (4).setPan (-20);
                track (4).setMute (true);
                track (5).setSolo (true);
                track (5).setInfinity (true);
                track (5).setInfinityTimes (6);
                track (6).setDelay (35.0);
                track (6).setTune (-5);
                track (7).setLockTrack (true);
                track (7).dice.setDenseSteps (3);

                auto& bank = manager.arrayOfRemixesManager;
                // Writing into a slot does not by itself mark the bank as filled. Only after
                // setEmpty (false) do the slots count as state, for the snapshots and for
                // engineBytes() alike.
                bank.slots[9][2][1] = activeStep (40);
                bank.setEmpty (false);
                bank.setCurrentSlotLoaded (9);
            });
        states.push_back (engineBytes (manager));

        return states;
    }

    GxTrack& track (int index) { return manager.getTrack (index); }

    // The two references below point into this engine, so it has to be declared, and thereby
    // built, before them.
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxActionManager& history = manager.actionManager;
};

TEST_F (GxActionManagerTest, AnEmptyHistoryHasNothingToUndoOrRedo)
{
    // Made outside any bracket, so there is no snapshot of the time before it and undo() must
    // leave the step on.
    track (0).setStepActive (0, true);
    const auto before = engineBytes (manager);

    history.undo();
    history.redo();

    EXPECT_EQ (engineBytes (manager), before);
    EXPECT_EQ (history.getUndoDepth(), 0);
    EXPECT_EQ (numValidStates(), 0);
}

TEST_F (GxActionManagerTest, UndoAndRedoWalkBackAndForthThroughTheExactStates)
{
    const auto states = runThreeCommands();
    // If two neighbouring states were equal, an undo that did nothing would pass the comparisons
    // below.
    ASSERT_NE (states[0], states[1]);
    ASSERT_NE (states[1], states[2]);
    ASSERT_NE (states[2], states[3]);

    // From state 3 the three undos have to land on states 2, 1 and 0, in that order.
    for (int i = 2; i >= 0; --i)
    {
        history.undo();
        EXPECT_EQ (engineBytes (manager), states[(size_t) i]) << "after undoing to state " << i;
    }

    history.undo();
    EXPECT_EQ (engineBytes (manager), states[0]) << "nothing is older than the first snapshot";

    for (int i = 1; i <= 3; ++i)
    {
        history.redo();
        EXPECT_EQ (engineBytes (manager), states[(size_t) i]) << "after redoing to state " << i;
    }

    history.redo();
    EXPECT_EQ (engineBytes (manager), states[3]) << "nothing is newer than the present";
    // The depth is back at 0 because as many redos took effect as undos; the extra call at either
    // end did not count.
    EXPECT_EQ (history.getUndoDepth(), 0);
}

TEST_F (GxActionManagerTest, ANewCommandAfterUndoDropsTheRedoStates)
{
    const auto states = runThreeCommands();

    history.undo();
    history.undo();
    // Two steps back from state 3. States 2 and 3 are now the ones that redo could reach.
    ASSERT_EQ (engineBytes (manager), states[1]);

    command ([this] { track (0).setStepActive (9, true); });
    const auto afterNewCommand = engineBytes (manager);

    history.redo();
    EXPECT_EQ (engineBytes (manager), afterNewCommand);

    // The dropped states are gone from the ring: the two snapshots before the new command remain behind it.
    EXPECT_EQ (numValidStates(), 2);

    history.undo();
    EXPECT_EQ (engineBytes (manager), states[1]);
    history.undo();
    EXPECT_EQ (engineBytes (manager), states[0]);
    // The way forward now leads from state 0 over state 1 to the new command's result, so neither
    // state 2 nor state 3 turns up again.
    history.redo();
    history.redo();
    EXPECT_EQ (engineBytes (manager), afterNewCommand);
}

TEST_F (GxActionManagerTest, UndoNeverHandsBackANewerStateThanTheOneBefore)
{
    struct Case
    {
        int commands;
        int undoable;
    };

    // Below, at and above the size of the ring; one slot always holds the present state to redo back to.
    const Case cases[] = { { 5, 5 }, { 38, 38 }, { 39, 39 }, { 40, 39 }, { 41, 39 }, { 85, 39 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.commands << " commands");
        // Snapshots of the previous case would otherwise still be there and add to the number of
        // undos counted.
        history.reset();

        // The master volume of state n is n / 100, so each state tells its age.
        manager.setMasterVolume (0.0f);
        for (int n = 1; n <= c.commands; ++n)
            command ([this, n] { manager.setMasterVolume ((float) n / 100.0f); });

        int undone = 0;
        // Neighbouring states differ by 0.01, so an undo that leaves the volume as it was means
        // that the oldest snapshot has been reached.
        for (;;)
        {
            const auto before = manager.masterVolume.load();
            history.undo();
            if (manager.masterVolume.load() == before)
                break;

            ++undone;
            // With 41 commands the first undo gives 0.40 and the 39th gives 0.02. The 40th changes
            // nothing, as the snapshots of states 0 and 1 have been overwritten.
            ASSERT_FLOAT_EQ (manager.masterVolume.load(), (float) (c.commands - undone) / 100.0f);
        }

        EXPECT_EQ (undone, c.undoable);

        for (int n = 1; n <= undone; ++n)
        {
            history.redo();
            // Carries on from the oldest state reached: with 41 commands the first redo gives 0.03
            // and the last gives 0.41, the newest state.
            ASSERT_FLOAT_EQ (manager.masterVolume.load(), (float) (c.commands - undone + n) / 100.0f);
        }
    }
}

TEST_F (GxActionManagerTest, OneGestureTakesOneSnapshotWhateverRunsInsideIt)
{
    const auto before = engineBytes (manager);

    // A drag opens the bracket; a command run during it takes no snapshot and its close ends the drag's action.
    history.beginAction();
    track (0).setVolume (0.5f);
    // A second opening inside the bracket is ignored, so the snapshot still shows the engine
    // before the drag's first change.
    history.beginAction();
    track (0).setVolume (0.4f);
    command ([this] { track (0).setPan (10); });

    // The end of the inner command closed the one shared bracket, although the drag has not called
    // endAction() yet.
    EXPECT_FALSE (history.isActionOpen());
    EXPECT_EQ (numValidStates(), 1);
    EXPECT_EQ (history.getWriteIndex(), 1);

    // The drag's own close comes after it was already closed: nothing more happens.
    track (0).setVolume (0.3f);
    history.endAction();
    EXPECT_EQ (history.getWriteIndex(), 1);

    // The next command takes its own snapshot.
    command ([this] { track (1).setPan (5); });
    EXPECT_EQ (numValidStates(), 2);

    // The first undo takes back only the pan of track 1. The second goes to the drag's snapshot
    // and so also removes the volume of 0.3, which was set after the close and has no snapshot of
    // its own.
    history.undo();
    history.undo();
    EXPECT_EQ (engineBytes (manager), before);
}

TEST_F (GxActionManagerTest, UndoDuringAnOpenDragClosesItAndGoesBackToBeforeTheDrag)
{
    const auto before = engineBytes (manager);

    history.beginAction();
    track (2).setShuffle (40.0);
    // No snapshot of this state exists yet. undo() has to store it before going back, or redo()
    // would have nothing to return to.
    const auto during = engineBytes (manager);

    history.undo();
    EXPECT_FALSE (history.isActionOpen());
    EXPECT_EQ (engineBytes (manager), before);

    history.redo();
    EXPECT_EQ (engineBytes (manager), during);
}

TEST_F (GxActionManagerTest, EveryTrackGetsItsOwnStepLengthBack)
{
    // Eight different lengths, none of them the Eighth that the command sets. So every track
    // changes, and a length given back to the wrong track shows.
    const GxNoteLength lengths[] = { GxNoteLength::Whole,        GxNoteLength::HalfTriplet,
                                     GxNoteLength::Quarter,      GxNoteLength::EighthTriplet,
                                     GxNoteLength::ThirtySecond, GxNoteLength::SixtyFourth,
                                     GxNoteLength::Half,         GxNoteLength::SixteenthTriplet };

    for (int t = 0; t < 8; ++t)
        track (t).setQuantization (lengths[t]);

    command (
        [this]
        {
            for (int t = 0; t < 8; ++t)
                track (t).setQuantization (GxNoteLength::Eighth);
        });

    history.undo();

    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (track (t).quantization, lengths[t]) << "track " << t;
        // engineBytes() leaves the active step length out, so it needs a check of its own.
        EXPECT_EQ (track (t).activeQuantization, lengths[t]) << "track " << t;
    }
}

TEST_F (GxActionManagerTest, ALockedTrackStillGetsItsStepLengthAndShuffleBack)
{
    // The track is locked both when the undo starts and in the state it returns to. Undo must
    // therefore write the step length and the shuffle in spite of the lock, and leave the lock on.
    track (3).setLockTrack (true);
    const auto before = engineBytes (manager);

    // One action that unlocks, edits and locks again, as a loaded document can.
    command (
        [this]
        {
            track (3).setLockTrack (false);
            track (3).setQuantization (GxNoteLength::Quarter);
            track (3).setShuffle (60.0);
            track (3).setLockTrack (true);
        });

    history.undo();
    EXPECT_EQ (engineBytes (manager), before);
    EXPECT_TRUE (track (3).lockTrack.load());
}

TEST_F (GxActionManagerTest, TheSampleFileComesBackWithItsRegionAndTransposition)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's undo loads no sample (GxMidiEditionModelTest)";

    GxTempFolder folder;
    writeActionWav (folder / "a.wav");
    writeActionWav (folder / "b.wav");

    auto& sample = track (2).sample;
    track (2).loadSample (folder / "a.wav");
    // Loading finishes only while messages are pumped, and it resets the region, so the positions
    // and the transposition can be set only afterwards.
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    sample.setStartPosition (0.2);
    sample.setEndPosition (0.6);
    track (2).setTune (3);
    const auto before = engineBytes (manager);

    // Another file resets the region and the transposition.
    command ([this, &folder] { track (2).loadSample (folder / "b.wav"); });
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    // These moves follow the closed bracket and have no snapshot of their own. The undo below
    // stores the present with them in it, which is why redo has to bring them back too.
    sample.setEndPosition (0.9);
    sample.setStartPosition (0.7);
    const auto after = engineBytes (manager);

    history.undo();
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    EXPECT_EQ (engineBytes (manager), before);

    history.redo();
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    EXPECT_EQ (engineBytes (manager), after);

    // A snapshot of an empty slot empties it again.
    command ([this, &folder] { track (5).loadSample (folder / "a.wav"); });
    ASSERT_TRUE (gxPumpUntil ([&] { return track (5).sample.loaded.load(); }));
    history.undo();
    // Nothing is pumped first: the slot has to be empty by the time undo() returns.
    EXPECT_TRUE (track (5).sample.getFilePath().isEmpty());
    EXPECT_FALSE (track (5).sample.loaded.load());
}

TEST_F (GxActionManagerTest, ARegionMovedPastItsOldEndComesBackWhole)
{
    auto& sample = track (1).sample;
    sample.setEndPosition (0.3);
    sample.setStartPosition (0.1);

    command (
        [&sample]
        {
            // The regions 0.1 to 0.3 and 0.7 to 0.9 do not overlap. If a start may not pass its
            // end, moving up needs the end first and moving down needs the start first, so undo
            // and redo cannot both use one fixed order.
            sample.setEndPosition (0.9);
            sample.setStartPosition (0.7);
        });

    history.undo();
    EXPECT_DOUBLE_EQ (sample.startPosition.load(), 0.1);
    EXPECT_DOUBLE_EQ (sample.endPosition.load(), 0.3);

    history.redo();
    EXPECT_DOUBLE_EQ (sample.startPosition.load(), 0.7);
    EXPECT_DOUBLE_EQ (sample.endPosition.load(), 0.9);
}

TEST_F (GxActionManagerTest, ALockedSampleStillGetsItsTranspositionBack)
{
    // As with a locked track, the lock is on when undo starts and on in the state it restores, yet
    // the transposition has to change.
    track (4).sample.setLockParams (true);
    const auto before = engineBytes (manager);

    command (
        [this]
        {
            track (4).sample.setLockParams (false);
            track (4).setTune (7);
            track (4).sample.setLockParams (true);
        });

    history.undo();
    EXPECT_EQ (engineBytes (manager), before);
    EXPECT_EQ (track (4).tune, 0);
}

TEST_F (GxActionManagerTest, UndoLeavesWhatASnapshotDoesNotHoldAlone)
{
    command ([this] { track (0).setStepActive (0, true); });

    // These three changes come after the snapshot and concern values that it does not hold. An
    // undo that wrote more than its snapshot would reset them.
    manager.setSelectedTrack (4);
    manager.arrayOfRemixesManager.setActive (false);
    track (0).sample.setFadeIn (0.25);

    history.undo();

    EXPECT_FALSE (track (0).steps[0].active);
    EXPECT_EQ (manager.selectedTrack.load(), 4);
    EXPECT_FALSE (manager.arrayOfRemixesManager.active.load());
    EXPECT_DOUBLE_EQ (track (0).sample.fadeIn.load(), 0.25);
}

TEST_F (GxActionManagerTest, EveryRandomiserSettingDisintegrationAndTheLinearGroupComeBack)
{
    auto& dice = track (3).dice;
    // The switches start on in the MIDI edition, off in the application: the command flips them either way.
    const auto flipped = ! GxGlobal::defaultFixedRangeActive;
    const auto before = engineBytes (manager);

    command (
        [&]
        {
            dice.setFlam ({ 10, 20 });
            dice.setFlamSteps (4);
            dice.setLockFlam (true);
            for (int m = 0; m < GxGlobal::numSequencerModes; ++m)
            {
                dice.setFixedRangeActive ((GxSequencerMode) m, flipped);
                // Pan alone gets a negative value, so a sign lost in the snapshot would show.
                dice.setFixedRangeStepper ((GxSequencerMode) m, m == GxSequencerMode::Pan ? -9 : 4);
            }
            track (3).setDisintegrationActive (true);
            track (3).setDisintegrationCounter (9);
            track (3).setLinearGroupActive (true);
        });
    const auto after = engineBytes (manager);
    ASSERT_NE (before, after);

    history.undo();
    EXPECT_EQ (engineBytes (manager), before);
    // Names one switch outright: it has to be back at the edition's default, the opposite of what
    // the command set.
    EXPECT_EQ (dice.fixedRangeActiveDensity, ! flipped);
    EXPECT_FALSE (track (3).disintegrationActive);
    EXPECT_FALSE (track (3).linearGroupActive.load());

    history.redo();
    EXPECT_EQ (engineBytes (manager), after);
    EXPECT_TRUE (track (3).disintegrationActive);
    EXPECT_EQ (track (3).disintegrationCounter, 9);
}

TEST_F (GxActionManagerTest, UndoOfAFixedPitchSwitchWhileOutputNotesAreLockedTellsTheListeners)
{
    struct Listener : GxDice::Listener
    {
        void fixedRangeActiveChanged (juce::uint8, GxSequencerMode mode, bool on) override
        {
            if (mode == GxSequencerMode::Pitch)
                last = on;
        }
        // Empty until the first call, so a listener that was never told differs from one that was
        // told false.
        std::optional<bool> last;
    } listener;

    manager.setLockMidiOutputNotes (true);
    auto& dice = track (1).dice;
    dice.listeners.add (&listener);
    // The switch starts on in the MIDI edition, off in the application: the command flips it either way.
    const auto initial = GxGlobal::defaultFixedRangeActive;
    command ([&] { dice.setLockedOutputRangePitchActive (! initial); });
    // Index 1 is the track. While output notes are locked the switch is kept in the manager's
    // array, and the track's own fixedRangeActivePitch stays as it was.
    ASSERT_EQ (manager.lockedOutputRangePitchActive[1], ! initial);

    history.undo();
    // Runs what undo() posted, so that a listener call still waiting in the queue arrives before
    // the check.
    gxPumpPosted();
    EXPECT_EQ (manager.lockedOutputRangePitchActive[1], initial);
    EXPECT_EQ (dice.fixedRangeActivePitch, initial);
    EXPECT_EQ (listener.last, std::optional<bool> (initial));
    // The listener is a local and dies before the fixture's engine, so the list must not keep a
    // pointer to it.
    dice.listeners.remove (&listener);
}

TEST_F (GxActionManagerTest, AnEmptyBankComesBackEmptyWithItsPatternsKeptInMemory)
{
    auto& bank = manager.arrayOfRemixesManager;
    bank.slots[3][1][0] = activeStep (50);
    bank.setCurrentSlotLoaded (3);
    bank.setEmpty (false);

    command ([&bank] { bank.clearArray(); });

    // The bank is empty by now, so 51 is only a mark in memory. If undoing the next command wrote
    // any slots, it would be gone.
    bank.slots[3][1][0] = activeStep (51);
    command ([this] { track (0).setStepActive (1, true); });
    history.undo();

    // The snapshot of an empty bank has no slots: the ones in memory stay.
    EXPECT_TRUE (bank.empty.load());
    EXPECT_EQ (bank.slots[3][1][0].pitch, 51);

    // Undoing the clear gives back the slots as they were when the bank was still full.
    history.undo();
    EXPECT_FALSE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 3);
    // 50 and not 51: the snapshot taken before the clear holds the slots themselves and overwrites
    // the mark.
    EXPECT_EQ (bank.slots[3][1][0].pitch, 50);
}

TEST_F (GxActionManagerTest, ASnapshotTakenWhileSyncedLeavesTheTempoAlone)
{
    // Sync is on when the snapshot is taken and off when it is applied. Had the 140 been stored,
    // the undo would replace the 90 set in between.
    engine.playhead.setSyncToHost (true);
    engine.playhead.setTempo (140.0);
    command ([this] { track (0).setStepActive (0, true); });

    engine.playhead.setSyncToHost (false);
    engine.playhead.setTempo (90.0);
    history.undo();

    EXPECT_FALSE (track (0).steps[0].active);
    EXPECT_DOUBLE_EQ (engine.playhead.tempo.load(), 90.0);
}

TEST_F (GxActionManagerTest, ResetEmptiesTheHistoryAndClosesAnOpenAction)
{
    runThreeCommands();
    // Leaves a state to redo, and the next line leaves a bracket open, so reset() has both to
    // clear as well as the snapshots.
    history.undo();
    history.beginAction();

    history.reset();
    // Read after reset(), as the baseline showing that undo() and redo() have nothing left to
    // apply.
    const auto present = engineBytes (manager);

    EXPECT_FALSE (history.isActionOpen());
    EXPECT_EQ (history.getWriteIndex(), 0);
    EXPECT_EQ (history.getUndoDepth(), 0);
    EXPECT_EQ (numValidStates(), 0);

    history.undo();
    history.redo();
    EXPECT_EQ (engineBytes (manager), present);
}

TEST_F (GxActionManagerTest, UndoAndRedoTellTheirChangesOnceTheAudioLockIsLetGo)
{
    /** Reports whether another thread could take the callback lock while a track tells of a change: the audio
        thread must not wait for a listener. */
    struct LockProbe final : GxTrack::Listener
    {
        explicit LockProbe (juce::AudioProcessor& p) : processor (p) {}

        void volumeChanged (juce::uint8, double) override
        {
            // The try needs a thread of its own: the callback lock is re-entrant, so the thread
            // that holds it would always get in. Joining before returning also makes the plain
            // counter readable afterwards.
            std::thread other (
                [this]
                {
                    if (processor.getCallbackLock().tryEnter())
                        processor.getCallbackLock().exit();
                    else
                        ++timesHeld;
                });
            other.join();
            ++calls;
        }

        juce::AudioProcessor& processor;
        int calls = 0;
        int timesHeld = 0;
    } probe (engine.processor);

    command ([this] { track (0).setVolume (0.2f); });

    // Added only after the command, so the two calls expected below come from the undo and the
    // redo.
    track (0).addListener (&probe);
    history.undo();
    history.redo();
    track (0).removeListener (&probe);

    EXPECT_EQ (probe.calls, 2);
    EXPECT_EQ (probe.timesHeld, 0);
}

TEST_F (GxActionManagerTest, CommandsUndoAndRedoRunBesideTheAudioThread)
{
    // Stands in for the block procedure: under the callback lock and each track's lock it reads every step and,
    // like an infinity pass, rewrites one.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::uint8 step = 0;
            while (! stop)
            {
                // Always taken before a track's lock, and let go at the end of each pass so that
                // the test's thread gets its turn.
                const juce::ScopedLock sl (engine.processor.getCallbackLock());
                int active = 0;

                for (int t = 0; t < 8; ++t)
                {
                    auto& tr = manager.getTrack (t);
                    const juce::ScopedLock tl (tr.criticalSection);
                    for (const auto& s : tr.steps)
                        active += s.active ? 1 : 0;
                }

                auto& last = manager.getTrack (7);
                const juce::ScopedLock tl (last.criticalSection);
                // Kept within 0 to 127: with 130 active steps the volume becomes 2.
                last.steps[step].volume = (juce::uint8) (active % 128);
                step = (juce::uint8) ((step + 1) % 32);
                ++blocks;
            }
        });

    for (int i = 0; i < 100; ++i)
    {
        command (
            [this, i]
            {
                // i % 7 picks tracks 0 to 6, so only undo and redo touch the steps of track 7,
                // which the audio thread rewrites.
                track (i % 7).setStepActive ((juce::uint8) (i % 32), (i % 3) != 0);
                manager.setMasterVolume ((float) (i % 10) / 10.0f);
            });

        // On every fourth round, two steps back and one forward leave a state to redo, which the
        // next command then has to drop while the other thread is running.
        if (i % 4 == 3)
        {
            history.undo();
            history.undo();
            history.redo();
        }
    }

    // The stand-in must have run at least once beside the commands for the test to mean anything.
    gxPumpUntil ([&] { return blocks.load() > 0; });
    stop = true;
    // No states are compared in this test. If the two threads blocked each other over the locks,
    // it would not get past this point.
    audio.join();

    EXPECT_GT (blocks.load(), 0);
}
