#pragma once

#include "core/GxGlobal.h"
#include "core/GxTrackBase.h"
#include "engine/GxArrayOfRemixesManager.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class GxDice;
class GxManager;
class GxTrack;

/** The undo history: a ring of whole-engine snapshots with one write position, an undo depth and an open-action
    flag.

    Every undoable gesture or command is bracketed by beginAction() and endAction(): the first change of a gesture
    opens an action and takes a snapshot of the state before the change, the end of the gesture closes it. Further
    beginAction() calls while an action is open take nothing, and endAction() closes the open action whoever opened
    it, so a command run inside an open gesture adds no snapshot of its own.

    A snapshot holds the tracks' patterns, ranges, timing and mix values, switches (disintegration and the linear
    group among them) and every randomiser setting (ranges, counts, locks, fixed values and their switches), the
    sequence length, the master volume, the tempo (when the playhead is not synced) and the remix bank. The selected
    track, the modes and the MIDI settings are not part of it and stay as they are on undo.

    Message thread only (commands that learned MIDI controls start are queued to the message thread). Taking and
    applying a snapshot hold the processor's callback lock, so no audio block runs meanwhile and the snapshot is
    consistent. The snapshots are allocated once, with the history; taking one only copies in place. */
class GxActionManager final
{
public:
    /** Number of snapshots in the ring. */
    static constexpr int numStates = 40;

    /** How many steps can be undone in a row. One fewer than the ring holds: the slot at the write position keeps
        the state to redo back to, so the step before it would be that same present state again. */
    static constexpr int maxUndoDepth = numStates - 1;

    /** One track in a snapshot. */
    struct TrackState
    {
        GxTrackBase::Pattern steps {};
        GxTrackRange range;
        GxNoteLength quantization = GxNoteLength::Sixteenth;
        double shuffle = 0.0;
        float volume = 0.9f;
        juce::int8 pan = 0;
        bool infinity = false;
        juce::uint8 infinityTimes = 1;
        juce::Range<int> stepsRange, densityRange, pitchRange, flamRange, volumeRange, panRange;
        juce::uint8 denseSteps = 1, flamSteps = 0;
        bool lockSteps = false, lockDensity = false, lockPitch = false, lockFlam = false, lockVolume = false,
             lockPan = false;
        /** The fixed values and their switches, by GxSequencerMode. */
        std::array<bool, GxGlobal::numSequencerModes> fixedRangeActive {};
        std::array<int, GxGlobal::numSequencerModes> fixedRangeValue {};
        bool disintegration = false;
        juce::uint8 disintegrationCounter = 4;
        bool linearGroup = false;
        bool lockTrack = false, solo = false, mute = false;
        /** Milliseconds. */
        int delay = 0;
        /** Semitones. */
        int tune = 0;
        /** The sample region, fractions of the file. */
        double startPosition = 0.0, endPosition = 1.0;
        bool lockSampleParams = false;
        /** Full path of the sample file; empty when the slot is empty. Kept as text: copying it only shares the
            string. */
        juce::String sampleFile;
    };

    /** One snapshot of the engine. */
    struct State
    {
        bool valid = false;
        std::array<TrackState, GxGlobal::numTracks> tracks {};
        /** Set when the playhead was not synced to the host; the tempo is only restored from such a snapshot. */
        bool hasTempo = false;
        double tempo = 120.0;
        juce::uint8 sequenceLength = 16;
        float masterVolume = 0.9f;
        bool bankEmpty = true;
        /** Only meaningful when the bank was not empty. */
        juce::uint8 bankCurrentSlot = 0;
        GxArrayOfRemixesManager::Slots bankSlots {};
    };

    /** The history starts empty. It reaches the tracks and the remix bank through the manager only when used, so
        it can be built before them. */
    explicit GxActionManager (GxManager& manager);
    ~GxActionManager();

    /** Opens an action and snapshots the present state, unless an action is already open. Drops whatever could
        still be redone. Takes the callback lock, so never call it while holding a track's criticalSection. */
    void beginAction();

    /** Closes the open action, if any, whoever opened it. */
    void endAction();

    /** Steps one snapshot back: closes an open action first; nothing happens when there is no older snapshot or
        maxUndoDepth steps are undone already. */
    void undo();

    /** Steps one snapshot forward again; nothing happens when nothing is undone. Closes an open action first. */
    void redo();

    /** Empties the history. */
    void reset();

    /** Writes the present engine state into the slot at the write position and marks it valid; moves no index. */
    void saveState();

    /** Applies the snapshot in the slot through the model setters, so their refusal rules and notifications hold.
        The tracks' values go in under one hold of the callback lock and are told once it is let go; the sample
        slots, randomiser settings, mix and bank go in with no lock held. A sample file that differs from the loaded one is loaded again (asynchronously, as
        always). An index outside the ring is ignored. */
    void restoreState (juce::uint8 index);

    /** The slot the next snapshot goes to; while an action is open, the slot holding its snapshot. */
    int getWriteIndex() const noexcept { return writeIndex; }
    /** How many steps the engine stands behind the newest state. */
    int getUndoDepth() const noexcept { return undoDepth; }
    bool isActionOpen() const noexcept { return actionOpen; }
    /** A snapshot of the ring, for inspection. */
    const State& getState (int index) const noexcept { return (*states)[(size_t) index]; }

private:
    static int wrap (int index) noexcept { return ((index % numStates) + numStates) % numStates; }
    void closeAction() noexcept;
    // saveState's copies of one track's values and its randomiser settings; the caller holds the locks.
    static void snapshotTrack (const GxTrack& track, TrackState& out);
    static void snapshotDice (const GxDice& dice, TrackState& out);
    // A track's part of restoreState: its sample slot with no lock held, its values under the audio lock (with its
    // notifications held back), then its randomiser settings and the host's view, with no lock held again.
    void restoreSample (int trackIndex, const TrackState& state);
    void restoreTrack (int trackIndex, const TrackState& state);
    void finishTrackRestore (int trackIndex, const TrackState& state);
    void restoreFixedValues (GxDice& dice, const TrackState& state);

    GxManager& manager;

    // On the heap: the ring holds forty copies of the whole remix bank, over a megabyte.
    std::unique_ptr<std::array<State, numStates>> states;

    int writeIndex = 0;
    int undoDepth = 0;
    bool actionOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxActionManager)
};
