#pragma once

#include "core/GxGlobal.h"
#include "core/GxListenerList.h"

#include <juce_core/juce_core.h>

#include <array>

class GxTrackHost;

/** The persisted randomiser settings of one track: per step parameter a lock, an inclusive range and a fixed value
    with its switch, plus the dense-steps and flam-steps counts. Plain copyable data: the undo history and the blob
    writer read and copy it directly. Nothing here checks values against GxGlobal::diceRange; the editing controls
    and the readers of GxDice keep them inside. */
class GxDiceBase
{
public:
    bool lockSteps = false;
    bool lockDensity = false;
    bool lockPitch = false;
    bool lockFlam = false;
    bool lockVolume = false;
    bool lockPan = false;

    /** Inclusive ranges the generators draw from: number of active steps, density index, note, flam in
        milliseconds, volume, pan. */
    juce::Range<int> stepsRange = GxGlobal::defaultDiceStepsRange;
    juce::Range<int> densityRange = GxGlobal::defaultDiceDensityRange;
    juce::Range<int> pitchRange = GxGlobal::defaultDicePitchRange;
    juce::Range<int> flamRange = GxGlobal::defaultDiceFlamRange;
    juce::Range<int> volumeRange = GxGlobal::defaultDiceVolumeRange;
    juce::Range<int> panRange = GxGlobal::defaultDicePanRange;

    /** How many steps in use get a density (or a flam) from their range; all others get 0. */
    juce::uint8 denseSteps = 1;
    juce::uint8 flamSteps = 0;

    bool fixedRangeActiveSteps = false;
    bool fixedRangeActiveDensity = false;
    bool fixedRangeActivePitch = false;
    bool fixedRangeActiveVolume = false;
    bool fixedRangeActiveFlam = false;
    bool fixedRangeActivePan = false;

    int fixedRangeStepperSteps = 3;
    int fixedRangeStepperDensity = 2;
    int fixedRangeStepperPitch = GxGlobal::defaultFixedRangePitch[0];
    int fixedRangeStepperFlam = 30;
    int fixedRangeStepperVolume = 100;
    int fixedRangeStepperPan = 0;

    /** Size in bytes of the settings blob written by saveToXml_V2. */
    static constexpr int blobSize = 86;

    /** Appends to element a text node holding the settings as an 86-byte blob in JUCE's own base-64 form
        (juce::MemoryBlock::toBase64Encoding), numbers little-endian. Any thread, as long as nobody writes the
        settings meanwhile. */
    void saveToXml_V2 (juce::XmlElement* element) const;

private:
    JUCE_LEAK_DETECTOR (GxDiceBase)
};

//==============================================================================
/** A track's randomiser: the settings of GxDiceBase, the random source the generators draw from, and the
    notifications of every change.

    The Pitch fixed value and its switch double as the track's locked MIDI output note: every change of them is
    mirrored into the manager's lockedOutputPitchNotes / lockedOutputRangePitchActive entry of this track, and while
    the manager's lockMidiOutputNotes is on the Pitch setters store without telling anybody.

    Setters may run on any thread. Each stores under the owning track's lock, which the audio thread holds while
    it re-rolls a pattern from these settings, and tells its listeners after letting it go; listeners hear about
    changes on the message thread (calls from other threads are posted by GxListenerList). A posted range, count or lock notification reads the
    value stored when it is delivered; fixed-value notifications carry the value of their call. */
class GxDice final : public GxDiceBase
{
public:
    /** Every callback gets the owning track's index first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void lockStepsChanged (juce::uint8 /*track*/, bool) {}
        virtual void lockDensityChanged (juce::uint8 /*track*/, bool) {}
        virtual void lockPitchChanged (juce::uint8 /*track*/, bool) {}
        virtual void lockVolumeChanged (juce::uint8 /*track*/, bool) {}
        virtual void lockPanChanged (juce::uint8 /*track*/, bool) {}
        virtual void lockFlamChanged (juce::uint8 /*track*/, bool) {}
        virtual void stepsChanged (juce::uint8 /*track*/, const juce::Range<int>&) {}
        virtual void densityChanged (juce::uint8 /*track*/, const juce::Range<int>&) {}
        virtual void pitchChanged (juce::uint8 /*track*/, const juce::Range<int>&) {}
        virtual void volumeChanged (juce::uint8 /*track*/, const juce::Range<int>&) {}
        virtual void panChanged (juce::uint8 /*track*/, const juce::Range<int>&) {}
        virtual void flamChanged (juce::uint8 /*track*/, const juce::Range<int>&) {}
        virtual void denseStepsChanged (juce::uint8 /*track*/, juce::uint8 /*count*/) {}
        virtual void flamStepsChanged (juce::uint8 /*track*/, juce::uint8 /*count*/) {}
        virtual void fixedRangeActiveChanged (juce::uint8 /*track*/, GxSequencerMode, bool) {}
        virtual void fixedRangeStepperChanged (juce::uint8 /*track*/, GxSequencerMode, int) {}
    };

    /** Built by the track with index trackIndex (0..7), whose lock trackLock guards every store; seeds the random
        source from the clock and the index, then resets to the defaults (nobody is registered yet, so nobody hears
        of it). */
    GxDice (GxTrackHost& manager, juce::uint8 trackIndex, const juce::CriticalSection& trackLock);

    /** Restores every setting to its default through the setters, so listeners hear of each change. While the
        MIDI output notes are locked the Pitch fixed value (the locked output note) is kept. */
    void reset();

    /** Range setters; an unchanged range is ignored. The dice does not check the range against its limits. */
    void setSteps (const juce::Range<int>& range);
    void setDensity (const juce::Range<int>& range);
    void setPitch (const juce::Range<int>& range);
    void setFlam (const juce::Range<int>& range);
    void setVolume (const juce::Range<int>& range);
    void setPan (const juce::Range<int>& range);

    /** Count setters; an unchanged count and one above the manager's sequence length are ignored. */
    void setDenseSteps (juce::uint8 count);
    void setFlamSteps (juce::uint8 count);

    /** Lock setters; an unchanged value is ignored. The Pitch lock goes through storeLockPitch. */
    void setLockSteps (bool locked);
    void setLockDensity (bool locked);
    void setLockFlam (bool locked);
    void setLockVolume (bool locked);
    void setLockPan (bool locked);

    /** Changes the Pitch lock: an unchanged value is ignored, otherwise it is stored and lockPitchChanged is told.
        For whoever changes the Pitch lock (reset, the readers, the undo history, the lock button). */
    void storeLockPitch (bool locked);

    /** Stores the fixed value of the mode and tells it, even when unchanged. For Pitch it also becomes the track's
        locked output note in the manager, and nobody is told while the MIDI output notes are locked. */
    void setFixedRangeStepper (GxSequencerMode mode, int value);

    /** Switches the fixed value of the mode on or off and tells it, even when unchanged. For Pitch it also becomes
        the track's locked output switch in the manager, and nobody is told while the MIDI output notes are
        locked. */
    void setFixedRangeActive (GxSequencerMode mode, bool isActive);

    /** Sets the track's locked output note in the manager and the Pitch fixed value; always tells
        fixedRangeStepperChanged, locked outputs or not. */
    void setLockedOutputPitchNotes (juce::uint8 note);

    /** Sets the track's locked output switch in the manager and the Pitch fixed-value switch; always tells
        fixedRangeActiveChanged, locked outputs or not. */
    void setLockedOutputRangePitchActive (bool isActive);

    /** Applies a settings blob (the element's text, as written by saveToXml_V2) through the setters. Every value
        is clamped to its limits (counts to the sequence length; a range's end is raised to its start). While the
        MIDI output notes are locked the manager's locked note and switch of this track replace the blob's Pitch
        fixed value and switch. A missing element, a text that does not decode or a blob shorter than 86 bytes
        changes nothing and gives false. */
    [[nodiscard]] bool loadFromXml_V2 (const juce::XmlElement* diceElement);

    /** Applies the older attribute form of the settings through the setters, with a default for each missing
        attribute and the same clamping and locked-output rule as loadFromXml_V2. It carries no flam lock, flam
        range or flam-steps count; those stay. A missing element changes nothing. */
    void loadFromXml_V1 (const juce::XmlElement* diceElement);

    //==============================================================================
    /** One flag or one byte for each of a pattern's 32 steps; the generators fill the steps in use. */
    using StepFlags = std::array<bool, 32>;
    using StepValues = std::array<juce::uint8, 32>;

    /** Marks the steps that are to be active: their number is the fixed steps value or a draw from the steps
        range, never more than the steps in use. Without the linear group, positions are drawn until that many
        distinct entries of out are set (out should be all false on entry). With it (linearGroup true), the steps
        active on the other members are left out, the rest are taken in shuffled order, and while all tracks are
        selected each member gets at most its share of the steps in use. Draws from random; never allocates. */
    void getStepsSequence (StepFlags& out, bool linearGroup);

    /** Gives denseSteps distinct steps in use a density (the fixed value, or a draw from the range) and every
        other entry 0; a count above the steps in use gives all 0. Draws from random; never allocates. */
    void getDensitySequence (StepValues& out);

    /** As getDensitySequence, with flamSteps, the flam fixed value and the flam range (milliseconds). */
    void getFlamSequence (StepValues& out);

    GxTrackHost& manager;
    const juce::uint8 trackIndex;
    const juce::CriticalSection& writeLock;

    /** The source the generators draw from; tests may reseed it. */
    juce::Random random;

    GxListenerList<Listener> listeners;

private:
    using RangeCallback = void (Listener::*) (juce::uint8, const juce::Range<int>&);
    using LockCallback = void (Listener::*) (juce::uint8, bool);
    using CountCallback = void (Listener::*) (juce::uint8, juce::uint8);

    void storeRange (juce::Range<int>& field, const juce::Range<int>& range, RangeCallback callback);
    void storeLock (bool& field, bool locked, LockCallback callback);
    void storeCount (juce::uint8& field, juce::uint8 count, CountCallback callback);

    int* fixedValueOf (GxSequencerMode mode) noexcept;
    bool* fixedSwitchOf (GxSequencerMode mode) noexcept;

    bool outputNotesLocked() const noexcept;
    juce::uint8 clampedCount (int count) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDice)
};
