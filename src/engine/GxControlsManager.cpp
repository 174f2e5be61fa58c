/*
 * Turns commands into changes of the tracks, the remix bank and the master values, and keeps undo
 * history and host in step with them. Discrete commands run inside undoable(), while continuous
 * ones such as shuffle or range changes leave the action to their caller. Commands address tracks
 * either by number, where 0 means all and 1 to 8 one track, or by a zero-based index. Mixer and
 * step length changes go through the model setters first and then through tellHost(), which
 * reports what the model holds afterwards. The step count and fixed value calls also rewrite the
 * pattern at once when a fixed value is switched on.
 */
#include "engine/GxControlsManager.h"

#include "core/GxTrack.h"
#include "engine/GxExposedParameter.h"
#include "engine/GxManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <random>

namespace
{
// The controls manager whose host is handing a state over on this thread, if any.
thread_local const GxControlsManager* receivingHostState = nullptr;

constexpr juce::int64 lcgModulus = 2147483647; // 2^31 - 1, the modulus of std::minstd_rand

// One draw of the source seeds a minimal-standard engine; the engine maps a seed of 0 to 1 itself.
std::minstd_rand makeShuffleEngine (juce::Random& random)
{
    // Folds any int into 0 to 2147483646: the remainder can be negative, so the modulus is added
    // and the remainder taken again. A draw of -5 becomes 2147483642. The arithmetic is 64-bit
    // because the sum can exceed the int range.
    const auto seed = (((juce::int64) random.nextInt() % lcgModulus) + lcgModulus) % lcgModulus;
    return std::minstd_rand ((std::minstd_rand::result_type) seed);
}

// The steps below the sequence length whose parameter is (or is not) 0, in index order; returns their number.
int collectSteps (const GxTrack& track, GxSequencerMode parameter, int length, bool carrying,
                  std::array<juce::uint8, 32>& out)
{
    // The caller passes a length of at most 32, the size of out. Entries from the returned count
    // on are not written, so only the first count of them may be used. A parameter other than
    // Density is read as flam.
    auto count = 0;

    for (int s = 0; s < length; ++s)
    {
        const auto& step = track.steps[(size_t) s];
        const auto value = parameter == GxSequencerMode::Density ? step.density : step.flam;

        if ((value != 0) == carrying)
            out[(size_t) count++] = (juce::uint8) s;
    }

    return count;
}

void setStepParameter (GxTrack& track, GxSequencerMode parameter, int step, juce::uint8 value)
{
    if (parameter == GxSequencerMode::Density)
        track.setStepDensity ((juce::uint8) step, value);
    else
        track.setStepFlam ((juce::uint8) step, value);
}
} // namespace

GxControlsManager::GxControlsManager (GxManager& managerToUse, juce::AudioProcessor* processorToUse)
    : manager (managerToUse), processor (processorToUse)
{}

//==============================================================================
template <typename Changes>
void GxControlsManager::undoable (Changes&& changes)
{
    // The snapshot has to hold the state before the change, so the action opens first. The changes
    // run before this returns, which is why the callers' lambdas may capture by reference.
    JUCE_ASSERT_MESSAGE_THREAD

    auto& history = manager.actionManager;
    history.beginAction();
    changes();
    history.endAction();
}

template <typename Function>
void GxControlsManager::forEachTrack (juce::uint8 trackNumber, Function&& function)
{
    // Track numbers are one above the index: 3 reaches getTrack (2), 0 reaches all eight in index
    // order, and 9 or more reaches none.
    if (trackNumber == 0)
    {
        for (int index = 0; index < GxGlobal::numTracks; ++index)
            function (manager.getTrack (index));
    }
    else if (trackNumber <= GxGlobal::numTracks)
    {
        function (manager.getTrack (trackNumber - 1));
    }
}

template <typename Function>
void GxControlsManager::forEachSelectedTrack (Function&& function)
{
    // The selection is read once per call, so a change of selection meanwhile cannot split one
    // pass over two selections.
    forEachTrack (manager.selectedTrack.load(), std::forward<Function> (function));
}

//==============================================================================
void GxControlsManager::randomAll (bool notify)
{
    undoable (
        [&]
        {
            // The group's tracks are reset in a pass of their own before the first draw, so no
            // track is drawn while a later member still waits for its reset.
            if (manager.diceMode.load() == GxDiceMode::Pure)
                resetTrackForLinearGroupIfNecessary();

            forEachSelectedTrack ([&] (GxTrack& track) { track.randomizeAll (notify); });
        });
}

void GxControlsManager::resetTrackForLinearGroupIfNecessary()
{
    // Applies only when all tracks are addressed; with a single track selected the group is left
    // alone. Opens no action itself, so it belongs inside the caller's undoable().
    if (manager.selectedTrack.load() != 0)
        return;

    forEachTrack (0,
                  [] (GxTrack& track)
                  {
                      if (track.linearGroupActive)
                          track.reset();
                  });
}

void GxControlsManager::randomMode (juce::uint8 mode, bool notify)
{
    undoable (
        [&]
        {
            switch (mode)
            {
                case GxSequencerMode::Steps:
                    resetTrackForLinearGroupIfNecessary();
                    forEachSelectedTrack ([&] (GxTrack& track) { track.randomizeSteps (notify); });
                    break;
                case GxSequencerMode::Density:
                    forEachSelectedTrack ([&] (GxTrack& track) { track.randomizeDensity (notify); });
                    break;
                case GxSequencerMode::Pitch:
                    // While the output notes are locked, the pitch draw is skipped for all
                    // addressed tracks.
                    if (! manager.lockMidiOutputNotes.load())
                        forEachSelectedTrack ([&] (GxTrack& track) { track.randomizePitch (notify); });
                    break;
                case GxSequencerMode::Flam:
                    forEachSelectedTrack ([&] (GxTrack& track) { track.randomizeFlam (notify); });
                    break;
                case GxSequencerMode::Volume:
                    forEachSelectedTrack ([&] (GxTrack& track) { track.randomizeVolume (notify); });
                    break;
                case GxSequencerMode::Pan:
                    forEachSelectedTrack ([&] (GxTrack& track) { track.randomizePan (notify); });
                    break;
                default:
                    break;
            }
        });
}

void GxControlsManager::reset()
{
    undoable (
        [&]
        {
            forEachSelectedTrack (
                [] (GxTrack& track)
                {
                    // The randomiser settings are part of a snapshot just like the pattern, so one
                    // undo brings back both.
                    track.dice.reset();
                    track.reset();
                });
        });
}

void GxControlsManager::randomSamplesForTrack (juce::uint8 track)
{
    sampleDraw.start (track);
}

void GxControlsManager::disintegrationActive (bool on)
{
    undoable ([&] { forEachSelectedTrack ([&] (GxTrack& track) { track.setDisintegrationActive (on); }); });
}

void GxControlsManager::shuffle (double amount)
{
    // No action is opened here. A drag sends many values, and bracketing each would cost one
    // snapshot per value; the caller brackets the whole gesture if it is to be undone.
    forEachSelectedTrack ([&] (GxTrack& track) { track.setShuffle (amount); });
}

void GxControlsManager::infinityActive (bool on, bool notify)
{
    undoable ([&] { forEachSelectedTrack ([&] (GxTrack& track) { track.setInfinity (on, notify); }); });
}

void GxControlsManager::infinitySteps (juce::uint8 count, bool notify)
{
    forEachSelectedTrack (
        [&] (GxTrack& track)
        {
            // The audio thread ends disintegration on its last pass: the switch is read and acted on in one hold,
            // and the listeners hear of it once the hold ends.
            const GxTrack::NotificationBatch batch (track);
            // Declared after the batch on purpose: locals are destroyed in reverse order, so the
            // lock is released first and the batch delivers its notifications after that.
            const juce::ScopedLock sl (track.criticalSection);

            if (track.disintegrationActive)
                track.setDisintegrationCounter (count);
            else
                track.setInfinityTimes (count, notify);
        });
}

void GxControlsManager::shiftLeft()
{
    undoable ([&] { forEachSelectedTrack ([] (GxTrack& track) { track.shiftLeft(); }); });
}

void GxControlsManager::shiftRight()
{
    undoable ([&] { forEachSelectedTrack ([] (GxTrack& track) { track.shiftRight(); }); });
}

void GxControlsManager::lockStepsActive (bool on)
{
    // Reaches all tracks whatever the selection, as resetLockSteps() does.
    forEachTrack (0, [&] (GxTrack& track) { track.setLockStepsModeActive (on); });
}

void GxControlsManager::resetLockSteps()
{
    undoable ([&] { forEachTrack (0, [] (GxTrack& track) { track.resetLockSteps(); }); });
}

void GxControlsManager::rangeStart (juce::uint8 step)
{
    forEachSelectedTrack ([&] (GxTrack& track) { track.setRangeStart (step, true); });
}

void GxControlsManager::rangeEnd (juce::uint8 step)
{
    forEachSelectedTrack ([&] (GxTrack& track) { track.setRangeEnd (step, true); });
}

void GxControlsManager::sequenceLength()
{
    // Toggles between the two lengths: 16 becomes 32, and any other value becomes 16.
    undoable ([&] { manager.setSequenceLength (manager.sequenceLength.load() == 16 ? 32 : 16); });
}

void GxControlsManager::soloTrack (juce::uint8 index, bool on)
{
    // A zero-based index, unlike the track numbers of forEachTrack(): 0 is the first track here,
    // not all of them. The range is checked outside undoable(), so an index out of range takes no
    // snapshot and keeps the redo steps.
    if (index < GxGlobal::numTracks)
        undoable ([&] { manager.getTrack (index).setSolo (on, true); });
}

void GxControlsManager::muteTrack (juce::uint8 index, bool on)
{
    if (index < GxGlobal::numTracks)
        undoable ([&] { manager.getTrack (index).setMute (on, true); });
}

void GxControlsManager::lockTrack (juce::uint8 index, bool on)
{
    if (index < GxGlobal::numTracks)
        undoable ([&] { manager.getTrack (index).setLockTrack (on); });
}

void GxControlsManager::randomAllSamples (std::function<void()> afterwards)
{
    // The draw goes with this object, and its completion with it.
    sampleDraw.start (0,
                      [this, then = std::move (afterwards)]
                      {
                          // Runs when the draw reports completion, and the caller's function only
                          // after it; that function may be empty.
                          manager.randomizeSamples();
                          if (then)
                              then();
                      });
}

void GxControlsManager::eraseTrack (juce::uint8 index)
{
    if (index >= GxGlobal::numTracks)
        return;

    undoable (
        [&]
        {
            // Both kinds of lock are lifted before the erase, so it meets neither. The track stays
            // unlocked afterwards; its lock is part of the snapshot, so an undo restores it with
            // the pattern.
            auto& track = manager.getTrack (index);
            track.setLockTrack (false);
            track.resetLockSteps();
            track.erase();
        });
}

void GxControlsManager::fillPadsWithRemix()
{
    // Filling writes the bank and also loads slot 0 into the tracks. A snapshot holds both, so a
    // single undo takes back the whole fill.
    undoable ([&] { manager.arrayOfRemixesManager.fillArray(); });
}

void GxControlsManager::clearAllPads()
{
    undoable ([&] { manager.arrayOfRemixesManager.clearArray(); });
}

void GxControlsManager::resetMixer()
{
    undoable (
        [&]
        {
            // The three setters used here open no action of their own, so the eight volumes, eight
            // pans and the master volume come back with one undo. Passing false for fromHost lets
            // the host hear of each value that really changes.
            for (juce::uint8 index = 0; index < GxGlobal::numTracks; ++index)
            {
                setVolumeForTrack (index, 0.9f, false);
                setPanForTrack (index, 0, false);
            }

            setVolumeForMasterTrack (0.9f, false);
        });
}

void GxControlsManager::setVolumeForTrack (juce::uint8 index, float volume, bool fromHost)
{
    if (index >= GxGlobal::numTracks)
        return;

    auto& track = manager.getTrack (index);
    // Compared with what the track holds after the setter, not with the argument, so a change that
    // the setter refused sends nothing to the host.
    const auto before = track.volume;
    track.setVolume (volume, true);

    // The host keeps what it was told last; an unchanged value would only add a step to its automation.
    if (! fromHost && track.volume != before)
        tellHost (1 + index, 1);
}

void GxControlsManager::setPanForTrack (juce::uint8 index, juce::int8 pan, bool fromHost)
{
    if (index >= GxGlobal::numTracks)
        return;

    auto& track = manager.getTrack (index);
    const auto before = track.pan;
    track.setPan (pan, true);

    // Parameter positions are 0 for the master volume, 1 to 8 for the volumes, 9 to 16 for the
    // pans and 17 to 24 for the step lengths. The pan of index 2 is therefore 1 + 8 + 2 = 11. The
    // indices given out in exposeParameters() have to keep this order.
    if (! fromHost && track.pan != before)
        tellHost (1 + GxGlobal::numTracks + index, 1);
}

void GxControlsManager::setVolumeForMasterTrack (float volume, bool fromHost)
{
    const auto before = manager.masterVolume.load();
    manager.setMasterVolume (volume);

    if (! fromHost && manager.masterVolume.load() != before)
        tellHost (0, 1);
}

void GxControlsManager::setQuantizationForTrack (juce::uint8 track, GxNoteLength length, bool notify, bool fromHost)
{
    forEachTrack (track, [&] (GxTrack& target) { target.setQuantization (length, notify); });

    // Here track is a number, not an index. One above 8 changed nothing and would also point past
    // the last step length parameter.
    if (fromHost || track > GxGlobal::numTracks)
        return;

    constexpr auto firstQuantization = 1 + 2 * GxGlobal::numTracks;

    // All eight step lengths follow one another from position 17, so track 0 reports the whole
    // run, while track 3 reports only 17 + 3 - 1 = 19.
    if (track == 0)
        tellHost (firstQuantization, GxGlobal::numTracks);
    else
        tellHost (firstQuantization + track - 1, 1);
}

//==============================================================================
void GxControlsManager::exposeParameters()
{
    // Without a processor no parameters exist and tellHost() stays silent. The second test makes a
    // repeated call harmless, since parameters must not be added twice.
    if (processor == nullptr || ! exposedParameters.empty())
        return;

    exposedParameters.reserve ((size_t) ExposedParameter::numParameters);

    for (int index = 0; index < ExposedParameter::numParameters; ++index)
    {
        // The processor takes ownership with addParameter(); exposedParameters keeps plain
        // pointers in the same order, so a position in it is also the index the parameter was
        // built with.
        auto parameter = std::make_unique<ExposedParameter> (*this, (juce::uint8) index);
        exposedParameters.push_back (parameter.get());
        processor->addParameter (parameter.release());
    }
}

GxControlsManager::HostStateScope::HostStateScope (const GxControlsManager& receiver) noexcept
    : previous (receivingHostState)
{
    // The former receiver is kept and put back at the end, so scopes can nest, also across several
    // instances on one thread. Scopes must end on the thread they began on.
    receivingHostState = &receiver;
}

GxControlsManager::HostStateScope::~HostStateScope()
{
    receivingHostState = previous;
}

void GxControlsManager::announceParameterValues()
{
    // Only the listeners are told; unlike setValueNotifyingHost() this does not write the value
    // back into the model. It also bypasses tellHost(), so an open HostStateScope does not silence
    // it.
    for (auto* parameter : exposedParameters)
        parameter->sendValueChangedMessageToListeners (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
}

void GxControlsManager::tellHost (int first, int count)
{
    // While a host hands over its state, changes must not be echoed back to it. The marker belongs
    // to the calling thread, so it is tested here and not in the posted call, which runs on
    // another thread.
    if (exposedParameters.empty() || receivingHostState == this)
        return;

    auto send = [this, first, count]
    {
        for (int i = 0; i < count; ++i)
        {
            auto* parameter = exposedParameters[(size_t) (first + i)];

            // The host hears what the model holds when this runs: the commanded value unless a setter refused it
            // (a locked track keeps its step length) or a later change overtook a posted call, which must not
            // bring an older value back. The parameter writes it into the model, which ignores it as unchanged.
            const auto value = juce::jlimit (0.0f, 1.0f, parameter->getValue());

            // Inside a gesture the editor opened, another one of ours would split the host's automation pass.
            if (parameter->inGesture.load())
            {
                parameter->setValueNotifyingHost (value);
                continue;
            }

            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    };

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // With no message manager there is no queue to post to, so the call is made directly.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        send();
        return;
    }

    // Wrappers expect gestures and value changes from the message thread; the destruction of this object happens
    // there too, so the check below cannot go stale before the call runs.
    juce::MessageManager::callAsync (
        [alive = std::weak_ptr<AliveToken> (aliveToken), send]
        {
            if (! alive.expired())
                send();
        });
}

//==============================================================================
void GxControlsManager::stepsCountChanged (juce::uint8 count)
{
    const auto mode = manager.sequencerMode;
    forEachSelectedTrack ([&] (GxTrack& track) { setStepsCount (track, mode, count); });
}

void GxControlsManager::stepsCountChangedForTrack (juce::uint8 index, juce::uint8 count)
{
    if (index < GxGlobal::numTracks)
        setStepsCount (manager.getTrack (index), manager.sequencerMode, count);
}

void GxControlsManager::setStepsCount (GxTrack& track, GxSequencerMode mode, int count)
{
    auto& dice = track.dice;

    // The count is stored in any case, even when no pattern is rewritten below. Other modes have
    // no step count and end here.
    if (mode == GxSequencerMode::Flam)
        dice.setFlamSteps ((juce::uint8) count);
    else if (mode == GxSequencerMode::Density)
        dice.setDenseSteps ((juce::uint8) count);
    else
        return;

    // Without a fixed value there is nothing to place on the steps, so the pattern stays
    // untouched.
    if (! dice.fixedRangeActiveDensity && ! dice.fixedRangeActiveFlam)
        return;

    // Density is asked first, so with both switches on its fixed value is the one that gets
    // placed.
    const auto parameter = dice.fixedRangeActiveDensity ? GxSequencerMode::Density : GxSequencerMode::Flam;
    const auto value = (juce::uint8) (
        (parameter == GxSequencerMode::Density ? dice.fixedRangeStepperDensity : dice.fixedRangeStepperFlam) & 0xff);
    const int length = manager.sequenceLength.load();

    // The stepper's range is the sequence length; a larger count must not reach the steps above it.
    count = juce::jmin (count, length);

    // One hold for the whole rewrite: the audio thread never plays a pattern with the values half moved. The
    // listeners hear of it once the hold ends.
    const GxTrack::NotificationBatch batch (track);
    const juce::ScopedLock sl (track.criticalSection);

    // Steps that already carry a value are preferred and shuffled, so lowering the count drops a
    // random choice of them: with five carrying and a count of 3, three random ones remain. Only
    // the filled front part of the array may be shuffled, as the rest is padding.
    std::array<juce::uint8, 32> carrying {};
    const auto numCarrying = collectSteps (track, parameter, length, true, carrying);
    auto engine = makeShuffleEngine (random);
    std::shuffle (carrying.begin(), carrying.begin() + numCarrying, engine);

    // The carrying steps were collected beforehand, because clearing erases the only record of
    // where they were.
    for (int s = 0; s < length; ++s)
        setStepParameter (track, parameter, s, 0);

    // Once the carrying steps run out, the step numbers themselves are used, which may hit a step
    // already set. With a count of 4 and carrying steps shuffled to 9, 2, this sets 9, 2, 2 and 3,
    // which is only three different steps.
    for (int l = 0; l < count; ++l)
        setStepParameter (track, parameter, l < numCarrying ? carrying[(size_t) l] : l, value);

    std::array<juce::uint8, 32> steps {};
    const auto missing = count - collectSteps (track, parameter, length, true, steps);

    // The array is reused for the count and then for the free steps. In the example above one step
    // is missing, and it is drawn at random from the 13 free steps of a 16-step sequence.
    if (missing <= 0)
        return;

    const auto numFree = collectSteps (track, parameter, length, false, steps);
    auto freeEngine = makeShuffleEngine (random);
    std::shuffle (steps.begin(), steps.begin() + numFree, freeEngine);

    for (int i = 0; i < juce::jmin (missing, numFree); ++i)
        setStepParameter (track, parameter, steps[(size_t) i], value);
}

void GxControlsManager::setFixedRangeStepper (int value)
{
    const auto mode = manager.sequencerMode;
    forEachSelectedTrack ([&] (GxTrack& track) { setFixedValue (track, mode, value); });
}

void GxControlsManager::setFixedValue (GxTrack& track, GxSequencerMode mode, int value)
{
    auto& dice = track.dice;
    const auto outputNotesLocked = manager.lockMidiOutputNotes.load();
    // Negative values survive the byte: a pan of -20 becomes 236 here and turns back into -20
    // through the cast to int8 in the loop below.
    const auto lowByte = (juce::uint8) (value & 0xff);

    dice.setFixedRangeStepper (mode, value);

    if (mode == GxSequencerMode::Pitch && outputNotesLocked)
        dice.setLockedOutputPitchNotes (lowByte);

    // The value is stored either way; the pattern is rewritten only when the switch for this mode
    // is on. Steps has no fixed value, so it stays false and ends at the return below.
    auto isOn = false;

    switch (mode)
    {
        case GxSequencerMode::Density:
            isOn = dice.fixedRangeActiveDensity;
            break;
        case GxSequencerMode::Pitch:
            // With the output notes locked, switch and note both come from the manager's per-track
            // tables instead of the track's own randomiser settings.
            isOn = outputNotesLocked ? manager.lockedOutputRangePitchActive[track.index] : dice.fixedRangeActivePitch;
            break;
        case GxSequencerMode::Flam:
            isOn = dice.fixedRangeActiveFlam;
            break;
        case GxSequencerMode::Volume:
            isOn = dice.fixedRangeActiveVolume;
            break;
        case GxSequencerMode::Pan:
            isOn = dice.fixedRangeActivePan;
            break;
        case GxSequencerMode::Steps:
        default:
            break;
    }

    if (! isOn)
        return;

    const int length = manager.sequenceLength.load();
    // Read back after the setters above have stored the new value, so this line must stay below
    // them.
    const auto pitch = (juce::uint8) (
        (outputNotesLocked ? manager.lockedOutputPitchNotes[track.index] : dice.fixedRangeStepperPitch) & 0xff);

    // One hold for the whole rewrite, as the generators do; the listeners hear of it once the hold ends.
    const GxTrack::NotificationBatch batch (track);
    const juce::ScopedLock sl (track.criticalSection);

    // Steps at or above the sequence length keep their values; a later switch from 16 to 32 steps
    // shows them unchanged.
    for (juce::uint8 s = 0; s < length; ++s)
    {
        switch (mode)
        {
            case GxSequencerMode::Density:
                track.setStepDensity (s, lowByte);
                break;
            case GxSequencerMode::Pitch:
                track.setStepPitch (s, pitch);
                break;
            case GxSequencerMode::Flam:
                track.setStepFlam (s, lowByte);
                break;
            case GxSequencerMode::Volume:
                track.setStepVolume (s, lowByte);
                break;
            case GxSequencerMode::Pan:
                track.setStepPan (s, (juce::int8) lowByte);
                break;
            case GxSequencerMode::Steps:
            default:
                break;
        }
    }
}

void GxControlsManager::setTemporarilyRandomForTrack (bool on)
{
    // Opens no action: TrackState has no field for this switch, so a snapshot could not bring it
    // back.
    forEachSelectedTrack ([&] (GxTrack& track) { track.setTemporarilyRandom (on, false); });
}
