#include "engine/GxActionManager.h"

#include "core/GxDocumentLock.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"

#include <juce_events/juce_events.h>

GxActionManager::GxActionManager (GxManager& managerToUse)
    : manager (managerToUse), states (std::make_unique<std::array<State, numStates>>())
{}

GxActionManager::~GxActionManager() = default;

void GxActionManager::closeAction() noexcept
{
    if (! actionOpen)
        return;

    actionOpen = false;
    writeIndex = wrap (writeIndex + 1);
}

void GxActionManager::beginAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (actionOpen)
        return;

    actionOpen = true;

    if (undoDepth > 0)
    {
        // The engine stands on an undone state: everything that could have been redone goes.
        for (int i = 0; i < undoDepth; ++i)
            (*states)[(size_t) wrap (writeIndex - i)].valid = false;

        writeIndex = wrap (writeIndex - undoDepth);
        undoDepth = 0;
    }

    saveState();
}

void GxActionManager::endAction()
{
    JUCE_ASSERT_MESSAGE_THREAD
    closeAction();
}

void GxActionManager::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    closeAction();

    const auto target = wrap (writeIndex - undoDepth - 1);

    if (! (*states)[(size_t) target].valid || undoDepth >= maxUndoDepth)
        return;

    // Stepping back from the newest state keeps it at the write position, so redo can return to it.
    if (undoDepth++ == 0)
        saveState();

    restoreState ((juce::uint8) target);
}

void GxActionManager::redo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    closeAction();

    if (undoDepth <= 0)
        return;

    --undoDepth;
    restoreState ((juce::uint8) wrap (writeIndex - undoDepth));
}

void GxActionManager::reset()
{
    JUCE_ASSERT_MESSAGE_THREAD

    manager.withAudioLock (
        [this]
        {
            actionOpen = false;
            writeIndex = 0;
            undoDepth = 0;

            for (auto& state : *states)
                state.valid = false;
        });
}

//==============================================================================
void GxActionManager::saveState()
{
    JUCE_ASSERT_MESSAGE_THREAD

    manager.withAudioLock (
        [this]
        {
            auto& state = (*states)[(size_t) writeIndex];

            state.sequenceLength = manager.sequenceLength.load();
            state.masterVolume = manager.masterVolume.load();

            for (int t = 0; t < GxGlobal::numTracks; ++t)
            {
                auto& track = manager.getTrack (t);
                auto& out = state.tracks[(size_t) t];

                // Setters on a host's parameter thread take only the track's lock.
                const juce::ScopedLock sl (track.criticalSection);
                snapshotTrack (track, out);
                snapshotDice (track.dice, out);
            }

            const auto& bank = manager.arrayOfRemixesManager;
            state.bankEmpty = bank.empty.load();

            if (! state.bankEmpty)
            {
                state.bankCurrentSlot = bank.currentSlot.load();
                state.bankSlots = bank.slots;
            }

            // A synced tempo belongs to the host; such a snapshot leaves the tempo alone when it is restored.
            state.hasTempo = ! manager.playhead.syncToHost.load();
            if (state.hasTempo)
                state.tempo = manager.playhead.tempo.load();

            state.valid = true;
        });
}

void GxActionManager::snapshotTrack (const GxTrack& track, TrackState& out)
{
    out.steps = track.steps;
    out.range = track.range;
    out.quantization = track.quantization;
    out.shuffle = track.shuffle;
    out.volume = track.volume;
    out.pan = track.pan;
    out.infinity = track.infinity;
    out.infinityTimes = track.infinityTimes;
    out.lockTrack = track.lockTrack.load();
    out.solo = track.solo.load();
    out.mute = track.mute.load();
    out.delay = track.delay.load();
    out.tune = track.tune;
    out.startPosition = track.sample.startPosition.load();
    out.endPosition = track.sample.endPosition.load();
    out.lockSampleParams = track.sample.lockParams.load();
    out.sampleFile = track.sample.getFilePath();
    out.disintegration = track.disintegrationActive;
    out.disintegrationCounter = track.disintegrationCounter;
    out.linearGroup = track.linearGroupActive.load();
}

void GxActionManager::snapshotDice (const GxDice& dice, TrackState& out)
{
    out.stepsRange = dice.stepsRange;
    out.densityRange = dice.densityRange;
    out.pitchRange = dice.pitchRange;
    out.flamRange = dice.flamRange;
    out.volumeRange = dice.volumeRange;
    out.panRange = dice.panRange;
    out.denseSteps = dice.denseSteps;
    out.flamSteps = dice.flamSteps;
    out.lockSteps = dice.lockSteps;
    out.lockDensity = dice.lockDensity;
    out.lockPitch = dice.lockPitch;
    out.lockFlam = dice.lockFlam;
    out.lockVolume = dice.lockVolume;
    out.lockPan = dice.lockPan;
    out.fixedRangeActive = { dice.fixedRangeActiveSteps, dice.fixedRangeActiveDensity, dice.fixedRangeActivePitch,
                             dice.fixedRangeActiveFlam,  dice.fixedRangeActiveVolume,  dice.fixedRangeActivePan };
    out.fixedRangeValue = { dice.fixedRangeStepperSteps, dice.fixedRangeStepperDensity, dice.fixedRangeStepperPitch,
                            dice.fixedRangeStepperFlam,  dice.fixedRangeStepperVolume,  dice.fixedRangeStepperPan };
}

void GxActionManager::restoreState (juce::uint8 index)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (index >= numStates)
        return;

    const auto& state = (*states)[index];

    // A state read on a host's thread sees the step before or after it, never part way.
    const juce::ScopedLock document (GxDocumentLock::get());

    // The length under a hold of its own, then the sample slots with no lock held (they check files and tell their
    // listeners at once), then every track's values under one hold of the audio lock, told once it is let go.
    manager.setSequenceLength (state.sequenceLength);

    for (int t = 0; t < GxGlobal::numTracks; ++t)
        restoreSample (t, state.tracks[(size_t) t]);

    {
        const GxManager::AllTracksBatch batch (manager);
        manager.withAudioLock (
            [&]
            {
                for (int t = 0; t < GxGlobal::numTracks; ++t)
                    restoreTrack (t, state.tracks[(size_t) t]);
            });
    }

    for (int t = 0; t < GxGlobal::numTracks; ++t)
        finishTrackRestore (t, state.tracks[(size_t) t]);

    manager.controlsManager.setVolumeForMasterTrack (state.masterVolume, false);

    auto& bank = manager.arrayOfRemixesManager;

    if (! state.bankEmpty)
    {
        bank.slots = state.bankSlots;
        bank.setCurrentSlotLoaded (state.bankCurrentSlot);
    }

    bank.setEmpty (state.bankEmpty);

    if (state.hasTempo && ! manager.playhead.syncToHost.load())
        manager.playhead.setTempo (state.tempo);
}

void GxActionManager::restoreSample (int trackIndex, const TrackState& state)
{
    auto& track = manager.getTrack (trackIndex);

    // The file goes before the region and the transposition: loading another file, or emptying the slot, resets
    // both.
    auto& sample = track.sample;
    const auto presentFile = sample.getFilePath();

    if (state.sampleFile.isEmpty())
    {
        if (presentFile.isNotEmpty())
            sample.clearFile();
    }
    else if (state.sampleFile != presentFile && ! GxGlobal::isMidiEdition)
    {
        track.loadSample (juce::File (state.sampleFile));
    }

    // Each end is clamped by the other one: the order that never crosses the present region gives both back.
    if (state.startPosition > sample.endPosition.load())
    {
        sample.setEndPosition (state.endPosition, juce::sendNotificationAsync);
        sample.setStartPosition (state.startPosition, juce::sendNotificationAsync);
    }
    else
    {
        sample.setStartPosition (state.startPosition, juce::sendNotificationAsync);
        sample.setEndPosition (state.endPosition, juce::sendNotificationAsync);
    }

    // The parameter lock refuses the transposition, so the transposition goes in before the lock does.
    if (sample.lockParams.load() && track.tune != state.tune)
        sample.setLockParams (false);
}

void GxActionManager::restoreTrack (int trackIndex, const TrackState& state)
{
    auto& track = manager.getTrack (trackIndex);

    // A locked track refuses the step length and shuffle, and the lock itself is only restored further down.
    // Unlocking first when they differ gives back the snapshot's values instead of keeping the present ones.
    if (track.lockTrack.load() && (track.quantization != state.quantization || track.shuffle != state.shuffle))
        track.setLockTrack (false);

    track.loadPattern (state.steps);
    track.setQuantization (state.quantization, true);
    track.setShuffle (state.shuffle);
    track.setRange (state.range, true);
    track.setVolume (state.volume, true);
    track.setPan (state.pan, true);
    // Disintegration goes first: switching it on turns infinity off silently, and switching infinity off would end
    // it. Both setters tell also when nothing changes, so unchanged switches are not touched.
    if (state.disintegration != track.disintegrationActive)
        track.setDisintegrationActive (state.disintegration);
    if (state.disintegrationCounter != track.disintegrationCounter)
    {
        // The setter is refused while disintegration is off, and then nobody shows the length: it is stored.
        if (track.disintegrationActive)
            track.setDisintegrationCounter (state.disintegrationCounter);
        else
            track.disintegrationCounter = state.disintegrationCounter;
    }
    if (state.infinity != track.infinity)
        track.setInfinity (state.infinity, true);
    if (state.linearGroup != track.linearGroupActive.load())
        track.setLinearGroupActive (state.linearGroup);
    track.setInfinityTimes (state.infinityTimes, true);

    track.setLockTrack (state.lockTrack);
    track.setSolo (state.solo, true);
    track.setMute (state.mute, true);
    // The audio lock is held already: setDelay's taking it again waits for nothing.
    track.setDelay ((double) state.delay);
    track.setTune (state.tune);
}

void GxActionManager::finishTrackRestore (int trackIndex, const TrackState& state)
{
    auto& track = manager.getTrack (trackIndex);
    track.sample.setLockParams (state.lockSampleParams);

    // The model holds these already; the commands tell the plug-in's host about the restored values.
    auto& controls = manager.controlsManager;
    controls.setQuantizationForTrack ((juce::uint8) (trackIndex + 1), state.quantization, true, false);
    controls.setVolumeForTrack ((juce::uint8) trackIndex, state.volume, false);
    controls.setPanForTrack ((juce::uint8) trackIndex, state.pan, false);

    auto& dice = track.dice;
    dice.setSteps (state.stepsRange);
    dice.setDensity (state.densityRange);
    dice.setPitch (state.pitchRange);
    dice.setFlam (state.flamRange);
    dice.setVolume (state.volumeRange);
    dice.setPan (state.panRange);
    dice.setDenseSteps (state.denseSteps);
    dice.setFlamSteps (state.flamSteps);
    dice.setLockSteps (state.lockSteps);
    dice.setLockDensity (state.lockDensity);
    dice.storeLockPitch (state.lockPitch);
    dice.setLockFlam (state.lockFlam);
    dice.setLockVolume (state.lockVolume);
    dice.setLockPan (state.lockPan);
    restoreFixedValues (dice, state);
}

void GxActionManager::restoreFixedValues (GxDice& dice, const TrackState& state)
{
    const GxDiceBase& present = dice;
    const std::array<bool, GxGlobal::numSequencerModes> activeNow {
        present.fixedRangeActiveSteps, present.fixedRangeActiveDensity, present.fixedRangeActivePitch,
        present.fixedRangeActiveFlam,  present.fixedRangeActiveVolume,  present.fixedRangeActivePan
    };
    const std::array<int, GxGlobal::numSequencerModes> valueNow {
        present.fixedRangeStepperSteps, present.fixedRangeStepperDensity, present.fixedRangeStepperPitch,
        present.fixedRangeStepperFlam,  present.fixedRangeStepperVolume,  present.fixedRangeStepperPan
    };
    const auto outputsLocked = manager.lockMidiOutputNotes.load();

    // The setters tell also when nothing changes, so only the values that differ are written. While the output
    // notes are locked the Pitch setters tell nobody; the locked-output forms store the same fields and tell.
    for (int m = 0; m < GxGlobal::numSequencerModes; ++m)
    {
        const auto mode = (GxSequencerMode) m;
        const auto lockedPitch = outputsLocked && mode == GxSequencerMode::Pitch;

        if (state.fixedRangeValue[(size_t) m] != valueNow[(size_t) m])
        {
            if (lockedPitch)
                dice.setLockedOutputPitchNotes ((juce::uint8) juce::jlimit (0, 127, state.fixedRangeValue[(size_t) m]));
            else
                dice.setFixedRangeStepper (mode, state.fixedRangeValue[(size_t) m]);
        }

        if (state.fixedRangeActive[(size_t) m] != activeNow[(size_t) m])
        {
            if (lockedPitch)
                dice.setLockedOutputRangePitchActive (state.fixedRangeActive[(size_t) m]);
            else
                dice.setFixedRangeActive (mode, state.fixedRangeActive[(size_t) m]);
        }
    }
}
