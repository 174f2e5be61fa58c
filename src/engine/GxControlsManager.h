#pragma once

#include "core/GxGlobal.h"
#include "core/GxTrackControls.h"
#include "engine/GxRandomSampleDraw.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class GxManager;
class GxTrack;

/** The command layer between whatever edits the engine (the panels, MIDI learn, the host parameters, the undo
    history, the readers) and the model.

    A command chooses its target tracks, as a rule the manager's selected track (0 = all eight tracks in index
    order, 1..8 = the track with index selected - 1); some take a track number (0 = all, 1..8 = index + 1) and some
    a track index (0..7), as each says. Out-of-range numbers and indices change nothing.

    An undoable command wraps all its changes in one undo action: it opens the history's bracket (taking the
    snapshot of the state before the change, unless a gesture has already opened one), makes its changes and closes
    the bracket, whoever opened it. So one command is one undo step, and a command run inside an open gesture adds
    no step of its own and ends the gesture's action. The commands without a snapshot are those whose callers
    bracket a whole gesture themselves (sliders and steppers) or want none (the host, the readers, the undo
    history).

    Undoable commands run on the message thread only; the others may also run on a host's parameter thread. The
    controls manager has no lock of its own: the track setters take their track's lock, and the snapshot holds the
    processor's callback lock. Notifications come from the model setters it calls. */
class GxControlsManager final : public GxTrackControls
{
public:
    /** A host parameter of the plug-in (engine/GxExposedParameter.h); the processor owns it. */
    class ExposedParameter;

    /** Built by the manager, after the undo history and before the remix bank; reaches the tracks and the bank
        only when a command runs. The processor may be null where no audio runs (tests of the model). */
    GxControlsManager (GxManager& manager, juce::AudioProcessor* processor);

    //==============================================================================
    /** Generates a new pattern on each target track (GxTrack::randomizeAll); in the Pure dice mode the linear group
        is reset first when all tracks are selected. Undoable. */
    void randomAll (bool notify);

    /** When all tracks are selected, empties the pattern of every track in the linear group (GxTrack::reset), in
        index order, so that their randomisation later in the same command takes free positions; with one track
        selected, nothing. */
    void resetTrackForLinearGroupIfNecessary();

    /** Re-draws one step parameter (a GxSequencerMode) on each target track. Steps resets the linear group first as
        randomAll does; Pitch changes nothing while the MIDI output notes are locked; any other value changes
        nothing. Undoable, whatever it changes. */
    void randomMode (juce::uint8 mode, bool notify);

    /** Resets the randomiser settings, then the pattern, of each target track. Undoable. */
    void reset();

    /** Gives each target track (track number) a random other audio file from the folder of its current sample, as
        a GxRandomSampleDraw: the files load in one undo step, and only into the tracks that still hold their file.
        Draws run in the order asked for and complete later: their folders are read on the pool, unless unchanged
        since they were last listed; a draw still waiting for a listing after a second gives up and loads nothing.
        Tracks with randomSampleLock set, without a sample, or whose folder holds no other audio file are skipped;
        when all are, no undo step is taken. */
    void randomSamplesForTrack (juce::uint8 track);

    /** Switches disintegration on each target track. Undoable. */
    void disintegrationActive (bool on);

    /** Shuffle amount 0..100 on each target track. */
    void shuffle (double amount);

    /** Switches infinity on each target track. Undoable. */
    void infinityActive (bool on, bool notify);

    /** On each target track: the disintegration length while its disintegration runs, the infinity count
        otherwise. */
    void infinitySteps (juce::uint8 count, bool notify);

    /** Rotate the steps in use of each target track by one step. Undoable. */
    void shiftLeft();
    void shiftRight();

    /** Switches the step-lock editing mode of all eight tracks, whatever the selection. */
    void lockStepsActive (bool on);

    /** Clears the step locks of all eight tracks, whatever the selection. Undoable. */
    void resetLockSteps();

    /** Move the first or last looped step of each target track. */
    void rangeStart (juce::uint8 step);
    void rangeEnd (juce::uint8 step);

    /** Toggles the sequence length between 16 and 32 steps. Undoable. */
    void sequenceLength();

    /** Solo, mute or lock the track with the index 0..7. Undoable. */
    void soloTrack (juce::uint8 index, bool on);
    void muteTrack (juce::uint8 index, bool on);
    void lockTrack (juce::uint8 index, bool on);

    /** randomSamplesForTrack (0); once its loads have started or it gave up, the manager's listeners hear
        wasRandomized and then afterwards, when given, runs (not when this object goes first). */
    void randomAllSamples (std::function<void()> afterwards = {});

    /** The draw behind the random-sample commands, for its give-up time and its lister. */
    GxRandomSampleDraw& getSampleDraw() noexcept { return sampleDraw; }

    /** Unlocks the track with the index 0..7 and its steps, then deactivates every step in use. Undoable. */
    void eraseTrack (juce::uint8 index);

    /** Fills the remix bank (GxArrayOfRemixesManager::fillArray). Undoable. */
    void fillPadsWithRemix();

    /** Marks the remix bank empty. Undoable. */
    void clearAllPads();

    /** Every track to volume 0.9 and centre pan, then the master volume to 0.9. Undoable. */
    void resetMixer();

    /** Linear gain of the track with the index 0..7. Unless fromHost is set, the plug-in's host hears of the change:
        at once on the message thread, posted there from any other thread. */
    void setVolumeForTrack (juce::uint8 index, float volume, bool fromHost) override;

    /** Pan -50..50 of the track with the index 0..7. Unless fromHost is set, the host hears of the change. */
    void setPanForTrack (juce::uint8 index, juce::int8 pan, bool fromHost) override;

    /** The master volume, a linear gain. Unless fromHost is set, the host hears of the change. */
    void setVolumeForMasterTrack (float volume, bool fromHost);

    /** Step length of each target track (track number). Unless fromHost is set, the host hears of the change of
        each target track's parameter. */
    void setQuantizationForTrack (juce::uint8 track, GxNoteLength length, bool notify, bool fromHost) override;

    /** The steps-count stepper in the Density or Flam sequencer mode: stores the dice's dense- or flam-steps count
        on each target track and, when the density (or else the flam) fixed value is switched on, gives exactly that
        many steps in use the fixed value: the steps that carried the parameter keep it first, further ones are
        taken by position, and randomly chosen free steps make up the rest. Counts above the sequence length are
        read as the sequence length. */
    void stepsCountChanged (juce::uint8 count);

    /** What stepsCountChanged does, for the one track with the index 0..7 only: callers that go through the
        tracks themselves give each its own count. */
    void stepsCountChangedForTrack (juce::uint8 index, juce::uint8 count);

    /** The fixed-value slider of the present sequencer mode: stores the dice's fixed value on each target track
        (and its locked output note in the Pitch mode while the MIDI output notes are locked) and, when that fixed
        value is switched on, writes it into every step in use. */
    void setFixedRangeStepper (int value);

    /** Switches the temporarily-random mode on each target track. */
    void setTemporarilyRandomForTrack (bool on);

    //==============================================================================
    /** While one lives, the commands run on its thread tell the host nothing: the values come from the host itself,
        a state it hands over (setStateInformation), and the host reads every parameter back once the hand-over is
        done. Sent back, a value would reach the host later, after edits the host made since, and overwrite them.
        Scopes nest. */
    class HostStateScope final
    {
    public:
        explicit HostStateScope (const GxControlsManager& receiver) noexcept;
        ~HostStateScope();

    private:
        const GxControlsManager* const previous;

        JUCE_DECLARE_NON_COPYABLE (HostStateScope)
    };

    //==============================================================================
    /** Creates the host parameters (GxControlsManager::ExposedParameter) in index order, registers each with the
        processor, which owns them from then on, and lists them in exposedParameters. The manager's constructor
        calls it in the plug-in only; without a processor, or when they exist already, it does nothing. */
    void exposeParameters();

    //==============================================================================
    /** Tells the processor's listeners the value every host parameter holds now, without a change gesture. JUCE's
        LV2 wrapper hands each to its host with its next block, the only way an LV2 host learns a value it did not set
        itself. Any thread; nothing without parameters. */
    void announceParameterValues();

    //==============================================================================
    /** The owner. */
    GxManager& manager;
    /** The processor given to the manager; may be null. */
    juce::AudioProcessor* const processor;
    /** The host parameters in index order, plug-in only; empty in the standalone program. Not owned. */
    std::vector<ExposedParameter*> exposedParameters;
    /** Source of the shuffles of stepsCountChanged; tests may reseed it. */
    juce::Random random;

private:
    /** Runs the changes inside the undo bracket; message thread only. */
    template <typename Changes>
    void undoable (Changes&& changes);

    /** Each target track of a track number (0 = all eight, in index order). */
    template <typename Function>
    void forEachTrack (juce::uint8 trackNumber, Function&& function);

    /** Each target track of the selected track. */
    template <typename Function>
    void forEachSelectedTrack (Function&& function);

    /** Tells the host the model's values of count parameters from first on, each in a gesture of its own: at once
        on the message thread, otherwise posted there and read when it is delivered. Nothing without parameters, nor
        inside a HostStateScope of this object on the calling thread. */
    void tellHost (int first, int count);

    void setStepsCount (GxTrack& track, GxSequencerMode mode, int count);
    void setFixedValue (GxTrack& track, GxSequencerMode mode, int value);

    // The draw behind the random-sample commands; the panels' dice keep draws of their own.
    GxRandomSampleDraw sampleDraw { manager };

    // Calls posted to the message thread hold it weakly and are dropped once this object is gone.
    struct AliveToken
    {};
    std::shared_ptr<AliveToken> aliveToken = std::make_shared<AliveToken>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxControlsManager)
};
