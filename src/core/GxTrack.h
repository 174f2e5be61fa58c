#pragma once

#include "core/GxDice.h"
#include "core/GxGlobal.h"
#include "core/GxListenerList.h"
#include "core/GxSample.h"
#include "core/GxTrackBase.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>

class GxTrackHost;
class GxTrackMidiOutput;
class GxTransport;

/** One of the eight live tracks: the shared pattern, range, timing and mix values of GxTrackBase plus the editing
    state, the modes (locks, infinity, disintegration), the randomiser settings and the listener list.

    The setters may be called from any thread: the message thread, the audio thread (sequencer, MIDI learn) and a
    host's parameter thread. Each holds criticalSection while it changes the track (setDelay holds the processor's
    callback lock instead), lets it go, and only then tells the listeners, so a slow listener never keeps the audio
    thread waiting. Listeners always run on the message thread: at once when the setter runs there; otherwise the
    call is posted and reads the track's values when it is delivered, except the step index of stepChanged and the
    pan of panChanged, which are copied at the change.

    A refused call changes nothing and tells nobody. No setter checks the step index against the sequence length;
    step indices of 32 and above are refused. */
class GxTrack final : public GxTrackBase
{
public:
    /** Observes a track. Called on the message thread; the track argument is the track's index. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void stepChanged (juce::uint8 /*track*/, juce::uint8 /*step*/) {}
        /** Several steps were rewritten at once. */
        virtual void patternChanged() {}
        /** A copy of the range taken under the track's lock when the call is delivered. */
        virtual void rangeChanged (juce::uint8 /*track*/, const GxTrackRange& /*range*/) {}
        virtual void quantizationChanged (juce::uint8 /*track*/, GxNoteLength /*quantization*/) {}
        virtual void shuffleChanged (juce::uint8 /*track*/, double /*shuffle*/) {}
        virtual void volumeChanged (juce::uint8 /*track*/, double /*volume*/) {}
        virtual void panChanged (juce::uint8 /*track*/, double /*pan*/) {}
        /** The infinity state, or the disintegration state while disintegration is switched. */
        virtual void infinityChanged (juce::uint8 /*track*/, bool /*on*/) {}
        /** infinityTimes, or disintegrationCounter while disintegration is on. */
        virtual void infinityTimesChanged (juce::uint8 /*track*/, juce::uint8 /*times*/) {}
        virtual void patternRandomized (juce::uint8 /*track*/) {}
        virtual void stepsRandomized (juce::uint8 /*track*/) {}
        virtual void densityRandomized (juce::uint8 /*track*/) {}
        virtual void pitchRandomized (juce::uint8 /*track*/) {}
        virtual void volumeRandomized (juce::uint8 /*track*/) {}
        virtual void panRandomized (juce::uint8 /*track*/) {}
        virtual void flamRandomized (juce::uint8 /*track*/) {}
        virtual void soloChanged (juce::uint8 /*track*/, bool /*solo*/) {}
        virtual void muteChanged (juce::uint8 /*track*/, bool /*mute*/) {}
        virtual void lockTrackChanged (juce::uint8 /*track*/, bool /*locked*/) {}
        virtual void disintegrationActiveChanged (bool /*active*/) {}
        virtual void lockStepsModeActiveChanged (juce::uint8 /*track*/, bool /*active*/) {}
        virtual void linearGroupActiveChanged (juce::uint8 /*track*/, bool /*active*/) {}
        virtual void trackSampleLockedChanged (juce::uint8 /*track*/, bool /*locked*/) {}
        virtual void temporarilyRandomChanged (bool /*on*/) {}
        virtual void previewChanged (juce::uint8 /*track*/, bool /*previewing*/) {}
        virtual void delayChanged (juce::uint8 /*track*/, double /*milliseconds*/) {}
        virtual void assignedMidiInputNoteChanged (juce::uint8 /*track*/, juce::uint8 /*note*/) {}
        virtual void transposeChanged (juce::uint8 /*track*/, int /*semitones*/) {}
    };

    /** Built by the manager only, eight of them with indices 0 to 7. Tells nobody. */
    GxTrack (GxTrackHost& manager, juce::AudioFormatManager& formatManager, juce::uint8 index, GxTransport& playhead,
             GxTrackMidiOutput* midiManager);
    ~GxTrack() override;

    /** Holds back the track's notifications while it lives and tells each kind of change once when the last open
        batch closes, reading the values the track then holds (a rewritten pattern is told as patternChanged alone).
        Edits that must reach the audio thread as one piece hold the track's locks inside a batch, so the listeners
        run after the locks are let go. Changes made meanwhile by other threads are held too. Not on the audio
        thread. */
    class NotificationBatch final
    {
    public:
        explicit NotificationBatch (GxTrack& trackToHold);
        ~NotificationBatch();

    private:
        GxTrack& track;

        JUCE_DECLARE_NON_COPYABLE (NotificationBatch)
    };

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    /** Per-step setters. Each is refused when the value is outside the step field's range, unchanged, the track is
        locked or the step is locked; otherwise it stores the value and tells stepChanged. */
    void setStepActive (juce::uint8 step, bool active);
    /** Density 0..5. */
    void setStepDensity (juce::uint8 step, juce::uint8 density);
    /** Pitch 0..127. An unchanged pitch is stored and told too. */
    void setStepPitch (juce::uint8 step, juce::uint8 pitch);
    /** Volume 0..127. */
    void setStepVolume (juce::uint8 step, juce::uint8 stepVolume);
    /** Pan -50..50. */
    void setStepPan (juce::uint8 step, juce::int8 stepPan);
    /** Flam 0..120 milliseconds. */
    void setStepFlam (juce::uint8 step, juce::uint8 flam);

    /** Locks or unlocks a step; also on a locked track. Refused only when unchanged. Tells stepChanged. */
    void setStepLock (juce::uint8 step, bool lock);

    /** Replaces a whole step, whatever the track's and the step's locks, and tells stepChanged. Refused when all
        seven fields equal the stored step. The values are stored as given. */
    void setStep (juce::uint8 step, const Step& newStep);

    //==============================================================================
    /** Sets the looped range, keeping the running step in place while the track plays. Refused when unchanged or
        while the track is locked, unless force is set (state loading, undo, sequence-length change). A range with
        start above end or end above 31 is refused. Tells rangeChanged. */
    void setRange (const GxTrackRange& newRange, bool force = false);

    /** Moves the range's first step. Refused when unchanged, above the range's end, or while the track is locked.
        Tells rangeChanged if notify is set. */
    void setRangeStart (juce::uint8 start, bool notify = true);

    /** Moves the range's last step. Refused when unchanged, below the range's start, above 31, or while the track
        is locked. Tells rangeChanged if notify is set. */
    void setRangeEnd (juce::uint8 end, bool notify = true);

    /** Sets the step length (quantization and activeQuantization). Refused when unchanged, not a GxNoteLength, or
        while the track is locked. Tells quantizationChanged if notify is set. */
    void setQuantization (GxNoteLength newQuantization, bool notify = true);

    /** Sets the shuffle amount (0..100 from the controls, not checked) and swing = 0.5 + shuffle / 400. Refused
        when unchanged or while the track is locked; otherwise always tells shuffleChanged. */
    void setShuffle (double newShuffle);

    /** Linear track gain, stored as given. Refused when unchanged; tells volumeChanged if notify is set. */
    void setVolume (float newVolume, bool notify = true);

    /** Track pan -50..50, stored as given. Refused when unchanged; tells panChanged if notify is set, with the pan
        as it was at the change. */
    void setPan (juce::int8 newPan, bool notify = true);

    /** Stores the delay truncated to whole milliseconds under the processor's callback lock, so no block runs
        while it changes. Refused when the argument equals the stored delay, or is not a finite number within the
        range of an int. Otherwise always tells delayChanged. Never call it while holding a track's criticalSection:
        the audio thread takes the callback lock first and the track locks inside it. */
    void setDelay (double milliseconds);

    /** Transposition in semitones, stored as given. Refused when unchanged or while the sample's parameters are
        locked; tells transposeChanged. */
    void setTune (int semitones);

    /** Hands a new file to the sample slot. A path that is empty, missing or a folder raises the MissingSamples
        popup and changes nothing. The file that is already loaded (the same path, exactly) is not loaded again.
        Otherwise a sounding hit fades out over 16 samples, the slot is emptied and its load is queued on the shared
        pool; the slot tells the result. Not refused by any lock. Any thread but the audio thread (the message
        thread, or a host thread restoring state). */
    void loadSample (const juce::File& file);

    /** Loads the file a document named while it was not there, now that it may be back (GxSample::retryAwaitedFile);
        nothing in the MIDI edition. Message thread. */
    void loadAwaitedSample();

    //==============================================================================
    /** Writes the track into an engine state document: the sample path as the root's "s" + index attribute
        (relative to the music root when the file lies inside it, the full path otherwise; the awaited file of an
        empty slot, and empty without either)
        and a "T" element appended to tracksElement with the settings, the sample region, the range, the steps in
        use and the randomiser settings. Reads a consistent copy under criticalSection. Message thread or a host
        thread. */
    void saveToXml (juce::XmlElement& root, juce::XmlElement& tracksElement) const;

    /** Applies a "T" element of a document of the given version (1 or 2; other versions read no pattern or
        randomiser settings) and the track's sample path: "0" keeps the sample, an empty path clears it, anything
        else names the file to load (below the music root unless absolute). element may be null: then only the
        sample path is applied.

        Values go through the setters, so their refusals hold; values out of their fields' ranges are clamped or,
        where no nearest value makes sense, left as they were. The element's own track lock and sample-parameter
        lock never keep out its own values: they are set last. The file is looked at by the load, on the
        pool, never by the caller: a path that does not name a regular file is reported as a missing sample, and one
        naming nothing at all, or on a drive that does not answer, is awaited (GxSample); a path naming the file the
        slot already holds (or is loading) keeps it, so the track does not fall silent. Any thread but the audio thread.

        Files are checked and blobs decoded with no lock held; the values are stored under the processor's
        callback lock and criticalSection, and the listeners are told once both are let go. The four steps below
        are the same run taken apart, for a caller that loads several tracks under one hold of the callback lock. */
    void loadFromXml (const juce::XmlElement* element, const juce::String& samplePath, juce::uint8 version);

    /** A track element and sample path read, checked and decoded; what loadFromXml applies. element points into
        the document, which must outlive the values. */
    struct ElementValues
    {
        juce::String samplePath;
        const juce::XmlElement* element = nullptr;
        juce::uint8 version = 0;

        bool lockSampleParams = false, lockTrack = false;
        bool hasRegion = false;
        double startPosition = 0.0, endPosition = 0.0;
        std::optional<double> fadeIn, fadeOut;

        std::optional<GxTrackRange> range;
        /** The steps in use when the values are stored; the pattern blob decoded (version 2), or the steps element
            (version 1, read when stored: it allocates nothing). */
        juce::uint8 sequenceLength = 16;
        juce::MemoryBlock patternBlob;
        bool hasPatternBlob = false;
        const juce::XmlElement* stepsElement = nullptr;
        /** Every step's pitch becomes this note: the MIDI output notes are locked. */
        std::optional<juce::uint8> lockedPitch;

        bool solo = false, mute = false, linearGroup = false;
        std::optional<GxNoteLength> quantization;
        std::optional<double> shuffle;
        double delay = 0.0;
        int tune = 0;
        juce::uint8 assignedMidiInputNote = 0;
        std::optional<double> volume;
        std::optional<juce::int8> pan;

        bool disintegration = false, infinity = false;
        juce::uint8 disintegrationCounter = 4, infinityTimes = 1;
    };

    /** Step 1: reads the element (may be null) for a sequence of the given length: the one in use once the values
        are stored. Takes no lock. */
    ElementValues readElement (const juce::XmlElement* element, const juce::String& samplePath, juce::uint8 version,
                               juce::uint8 sequenceLength) const;
    /** Parts of step 1, one per kind of content: the sample region, the step range and pattern, and the track's
        play settings (mix, timing, repeats). */
    static void readSampleRegion (const juce::XmlElement&, ElementValues&);
    void readStepElements (const juce::XmlElement&, juce::uint8 version, juce::uint8 sequenceLength,
                           ElementValues&) const;
    void readPlaySettings (const juce::XmlElement&, ElementValues&) const;

    /** Step 2, with no lock held: the sample path (file checks, a load queued on the pool) and the sample region. */
    void beginElement (const ElementValues& values);

    /** Step 3: stores the track's values. The caller holds the processor's callback lock and keeps a
        NotificationBatch open on this track until the lock is let go; nothing here allocates or touches a file. */
    void storeElement (const ElementValues& values);
    /** Step 3's range and steps, stored with the track's lock held. */
    void storePattern (const ElementValues& values);

    /** Step 4, with no lock held: the randomiser settings, the sample-parameter lock, and the host's view of the
        automated values. */
    void endElement (const ElementValues& values);

    //==============================================================================
    /** Whole-track operations. "Steps in use" are the steps below the manager's sequence length; the steps above it
        keep their content (except in loadPattern). Each holds criticalSection while it rewrites steps, so the audio
        thread never plays half of a change. */

    /** Clears the step locks (resetLockSteps), then gives every step in use the default values, with this track's
        default pitch (GxGlobal::defaultPitch). Range, timing, mix values and modes stay. Refused while the track
        is locked. Tells lockStepsModeActiveChanged (false), then patternChanged. */
    void reset();

    /** Leaves lock-steps mode and clears the lock of every step in use. Never refused; tells
        lockStepsModeActiveChanged (false) also when nothing changed. */
    void resetLockSteps();

    /** Deactivates every unlocked step in use and keeps its other values; locked steps stay as they are. When any
        step in use is unlocked, the sounding hit is cut as well. Refused while the track is locked. Tells
        patternChanged. */
    void erase();

    /** Gives one step the default values (pitch 60) and clears its lock, whatever the lock: callers that respect
        step locks check it first. Refused while the track is locked, and for a step of 32 and above. Tells
        stepChanged. */
    void resetStep (juce::uint8 step);

    /** Copies another track's steps in use (all fields, locks included), range, step length, volume, pan,
        shuffle (with swing) and delay onto this track, telling after each group in this order: patternChanged,
        rangeChanged, quantizationChanged, volumeChanged, panChanged, shuffleChanged, delayChanged. Nothing else is
        copied. Not refused by any lock. A null track is ignored.

        The other track is read under its own lock, which is let go before this track's is taken, so the two locks
        are never held together. The delay is stored under the processor's callback lock once this track's lock is
        let go: never call this while holding a track's criticalSection. Message thread. */
    void copyFromOther (const GxTrack* other);

    /** Rotate the steps in use by one step, to the left (step 0 wraps to the end) or to the right (the last step
        in use wraps to 0), all fields of a step together.

        Locked steps are pinned: they neither move nor receive anything. The unlocked steps rotate among themselves
        as one ring that skips the locked ones, so content meeting a locked step jumps over it, the wrapped step
        lands on the first (or last) unlocked step, and nothing is lost or doubled: shiftLeft then shiftRight gives
        the pattern back. Refused while the track is locked or the dice's steps lock is on. Tells patternChanged. */
    void shiftLeft();
    void shiftRight();

    /** Replaces all 32 steps, whatever the sequence length, the step locks and the track lock; the values are
        stored as given. Tells patternChanged once. Used by the remix bank and the undo history. */
    void loadPattern (const Pattern& pattern);

    /** Switching on saves the steps in use in temporaryBackup and re-rolls the pattern in the manager's dice mode
        (randomizeAll, which tells patternChanged); switching off copies the steps in use back from the backup
        and tells patternChanged, so on then off gives back every byte of the steps in use. Then
        temporarilyRandom = on and, if notify is set, temporarilyRandomChanged.

        Switching on while the mode is on re-rolls again but keeps the first backup; switching off while the mode
        is off does nothing, so a stray switch never replaces the pattern with an old backup. Refused while the
        track is locked or the dice's steps lock is on. Message thread: Smart generation reads a preset. */
    void setTemporarilyRandom (bool on, bool notify);

    /** Sets the MIDI input note that auditions this track (above 127 is read as 127). Refused when unchanged. When
        another track holds the note, the nearest note no other track holds is taken instead, searching down from
        127, up from 0, otherwise in the direction of the change (up when the note rose); a search that would leave
        0..127 turns back and searches the other way from the given note. So the note never leaves 0..127 and
        never equals another track's. Tells assignedMidiInputNoteChanged with the note taken. Message thread (or
        one thread at a time, as when a host restores state). */
    void setAssignedMidiInputNote (juce::uint8 note);

    /** Asks the audio thread to start (on) or end an audition of the sample at the given note and velocity
        (above 127 is read as 127; switching off stores velocity 0). Never refused, takes no lock, allocates
        nothing. Always tells previewChanged (index, on), with on as it was at the call.

        Message thread or audio thread (MIDI input). Off the message thread the notification waits in a small
        fixed queue that the message thread empties at the next delivery of GxRealtimeCallQueue (60 times a second,
        and only while calls wait), so the audio thread never posts; if the fixed queue is full, that notification
        is dropped. */
    void setPreviewed (bool on, juce::uint8 note, juce::uint8 velocity);

    /** Puts the track in or out of the linear group of the steps randomiser. Never refused, also when unchanged;
        tells linearGroupActiveChanged. */
    void setLinearGroupActive (bool on);

    //==============================================================================
    /** Switches infinity. Switching off also ends disintegration first, with all its notifications; switching on
        restarts the pass count. Tells infinityChanged if notify is set and the state changed. */
    void setInfinity (bool on, bool notify = true);

    /** Stores the passes between two infinity re-randomisations, also when unchanged; while disintegration is on
        it also rearms the disintegration countdown. Tells infinityTimesChanged (with infinityTimes) if notify is
        set. */
    void setInfinityTimes (juce::uint8 times, bool notify = true);

    /** Switches disintegration, also when unchanged. Switching on first ends a running disintegration, switches
        infinity off silently and arms the countdown, telling infinityTimesChanged (with the counter),
        disintegrationActiveChanged (true) and infinityChanged (true) in this order. Switching off tells
        infinityTimesChanged (with infinityTimes), disintegrationActiveChanged (false) and infinityChanged (false). */
    void setDisintegrationActive (bool on);

    /** Stores the disintegration length and rearms the countdown to counter + 1; refused while disintegration is
        off. Always tells infinityTimesChanged with the counter. */
    void setDisintegrationCounter (juce::uint8 counter);

    /** The loop-start actions, run by the sequencer when a started track's range begins again: disintegration
        (removes a share of the active unlocked steps below the sequence length; at its last pass clears them all
        and switches itself off), then infinity (re-rolls the pattern every infinityTimes passes).

        Audio thread, under criticalSection (taken here too). Rare events post their notifications (each step a pass
        removes, the end of disintegration, the end of the temporarily-random mode); the pass counts themselves are
        not told. */
    void runLoopStartActions();

    //==============================================================================
    /** Refused when unchanged. Soloing a muted track unmutes it, and that is always told (muteChanged false);
        soloChanged is told if notify is set. */
    void setSolo (bool on, bool notify = true);

    /** Refused when unchanged. Muting a soloed track unsolos it, and that is always told (soloChanged false);
        muteChanged is told if notify is set. */
    void setMute (bool on, bool notify = true);

    /** Locks the track against pattern, range and timing edits and randomisation. Refused when unchanged;
        otherwise always tells lockTrackChanged. */
    void setLockTrack (bool on);

    /** The step grid edits step locks instead of values. Refused when unchanged; tells
        lockStepsModeActiveChanged. */
    void setLockStepsModeActive (bool on);

    //==============================================================================
    /** Generates a new pattern for the steps in use by the manager's dice mode: Pure draws it from the dice, Remix
        moves about a fifth of the active unlocked steps, Smart copies this track's pattern from a random smart
        preset and puts back what is locked. Refused while the track is locked, and in Remix while the dice's steps
        lock is on. Tells patternChanged if notify is set.

        Runs on the message thread, or on the audio thread for the infinity re-roll, where it never allocates.
        Smart reads a preset file, so off the message thread it remixes instead. */
    void randomizeAll (bool notify);

    /** Pure or Smart generation into the given pattern (this track's own or a buffer) from this track's settings;
        the manager's Remix mode generates as Pure here. Refused while the track is locked; restarts a running
        disintegration count. Tells nobody. Off the message thread Smart remixes instead. */
    void randomizePattern (Pattern& pattern);

    /** Remix of the given pattern in place: about a fifth of its active unlocked steps (at least one) move to
        other unlocked steps; only active flags change. Refused while the track is locked; restarts a running
        disintegration count. Tells nobody. Never allocates. */
    void remixPattern (Pattern& pattern);

    /** Re-draw one step parameter of the unlocked steps in use from the dice, whatever the dice's locks and mode.
        Refused while the track is locked (randomizePitch also while the MIDI output notes are locked). Tell
        patternChanged, and if notify is set also the parameter's ...Randomized callback. */
    void randomizeSteps (bool notify);
    void randomizeDensity (bool notify);
    void randomizePitch (bool notify);
    void randomizeVolume (bool notify);
    void randomizePan (bool notify);
    void randomizeFlam (bool notify);

    /** True when none of the 32 steps is active, whatever the sequence length. */
    bool isEmpty() const;

    /** Adds the notes of one pass through the range to sequence, in ticks at 960 per quarter note from 0, on this
        track's MIDI output channel, with the flams taken at the playhead's tempo (GxMidiFileWriter::addTrackNotes).
        Does not clear sequence. Takes criticalSection. Message thread (the MIDI export). */
    void getMidiMessageSequence (juce::MidiMessageSequence& sequence);

    //==============================================================================
    /** The owning engine object. */
    GxTrackHost& manager;
    /** Handed to the sample slot. */
    juce::AudioFormatManager& formatManager;
    /** Track number 0..7. */
    const juce::uint8 index;

    /** The sample slot; the voice plays it (sampleSource points here). */
    GxSample sample;

    /** The MIDI output slots, which hold the track's channel; may be null. */
    GxTrackMidiOutput* midiManager;
    /** Recursive; the audio thread holds it while it sequences and renders the track, every setter while it
        changes the track. Made before the dice, which stores under it. */
    juce::CriticalSection criticalSection;

    /** Randomiser settings. */
    GxDice dice;

    /** Mix switches; the audio thread reads every track's solo without that track's lock. Never both on after a
        setter returns. */
    std::atomic<bool> solo { false };
    std::atomic<bool> mute { false };

    /** The track refuses pattern and timing edits and randomisation. Read by the setters before they lock. */
    std::atomic<bool> lockTrack { false };
    /** The step grid edits step locks instead of values. */
    bool lockStepsModeActive = false;
    /** Member of the linear group of the steps randomiser; the infinity re-roll reads it on the audio thread. */
    std::atomic<bool> linearGroupActive { false };

    /** Re-randomise the track every infinityTimes passes of its range. */
    bool infinity = false;
    juce::uint8 infinityTimes = 1;
    /** Passes counted so far; audio thread. */
    juce::uint8 infinityCount = 0;

    bool disintegrationActive = false;
    /** Disintegration length setting. */
    juce::uint8 disintegrationCounter = 4;
    /** Running disintegration count; audio thread. */
    juce::uint8 disintegrationCountdown = 4;

    bool temporarilyRandom = false;
    /** Pattern saved by the temporarily-random mode. */
    Pattern temporaryBackup {};

    /** Track delay in whole milliseconds. */
    std::atomic<int> delay { 0 };

    /** MIDI input note that auditions the track; MIDI input reads it on the audio thread. */
    std::atomic<juce::uint8> assignedMidiInputNote;

    /** Audition handshake with the audio thread. */
    std::atomic<bool> previewRequested { false };
    std::atomic<bool> previewStopRequested { false };
    std::atomic<bool> previewing { false };
    std::atomic<juce::uint8> previewNote { 60 };
    std::atomic<juce::uint8> previewVelocity { 100 };

    /** Source of the remix and disintegration shuffles. */
    juce::Random random;

    /** Mute and solo gain ramp; audio thread. */
    juce::SmoothedValue<float> gain { 1.0f };
    /** Volume at the end of the last block; audio thread. */
    float lastVolume = 0.0f;

    /** Left out of the random sample choice; not persisted. */
    bool randomSampleLock = false;

    /** Output peaks for the meters, written by the audio thread. */
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };

    /** Step shown as playing and step MIDI recording writes; written by the audio thread. */
    std::atomic<juce::uint8> playingStep { 0 };
    std::atomic<juce::uint8> recordStep { 0 };

    /** A note-on was sent and its note-off is due; that note-on. Audio thread. */
    bool noteSounding = false;
    juce::MidiMessage lastNoteOn;

private:
    // The generation algorithms write the pattern and tell the listeners on the track's behalf.
    friend class GxPatternGenerator;

    template <typename Edit>
    void editStep (juce::uint8 step, bool respectLocks, Edit&& edit);

    // What a setter tells its listeners; each reads the track's value when it is delivered. Told with
    // criticalSection let go; while a NotificationBatch is open only marked, and told once when it closes.
    enum class Told
    {
        pattern,
        range,
        quantization,
        shuffle,
        volume,
        pan,
        delay,
        transpose,
        solo,
        mute,
        lockTrack,
        linearGroup,
        lockStepsMode,
        assignedMidiInputNote,
        infinity,
        infinityTimes,
        disintegrationCounter,
        disintegration,
        temporarilyRandom
    };

    static juce::uint32 bitOf (Told kind) noexcept;
    void tell (Told kind);
    void announce (Told kind);
    // The three groups of announce: the track's settings, its switches and its modes.
    void announceSetting (Told kind);
    void announceSwitch (Told kind);
    void announceMode (Told kind);
    void deliverHeldNotifications();

    void notifyStepChanged (juce::uint8 step);
    void notifyPanChanged (juce::int8 newPan);

    // "0" keeps the sample, empty clears it, anything else names the file to hold; true when the document names a
    // file, so its region applies.
    bool applySamplePath (const juce::String& samplePath);

    // The steps the whole-track operations work on: those below the manager's sequence length.
    static int stepsInUse (const GxTrackHost& manager) noexcept;
    static bool isValidRange (const GxTrackRange& r) noexcept;

    // Steps of the setters that change the track without telling anyone; under criticalSection.
    void keepRunningStep (const GxTrackRange& newRange);
    void clearStepLocks();
    void shift (bool left);
    bool storeAssignedMidiInputNote (juce::uint8 note);

    // The channel of this track's MIDI output slot as stored (0..16).
    int getMidiOutputChannel() const;

    // Carries audition notifications raised off the message thread to it without posting (which allocates).
    class PreviewNotifier;
    std::unique_ptr<PreviewNotifier> previewNotifier;

    /** Reads a field guarded by criticalSection, for notifications delivered later on the message thread. */
    template <typename Value>
    Value readLocked (const Value& field) const
    {
        const juce::ScopedLock sl (criticalSection);
        return field;
    }

    // Open NotificationBatches, and what they hold back (bits of Told, and single steps).
    std::atomic<int> batchDepth { 0 };
    std::atomic<juce::uint32> heldNotifications { 0 };
    std::atomic<juce::uint32> heldSteps { 0 };

    // Declared last so that it goes first: posted calls still pending are dropped before the rest of the track.
    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrack)
};
