/*
 * Keeps the dice settings of one track (ranges, locks, step counts and fixed values) and saves and
 * restores them. A change goes through a setter, which stores it under the track's lock and, with
 * the lock released, tells the listeners; the loaders and reset() use the same setters, so loading
 * a document notifies as an edit does. The fixed pitch value and its switch are mirrored in the
 * manager, and while its output notes are locked the manager's copy wins over what a document
 * says. The manager's sequence length limits the step counts, so it has to be set before a
 * document is loaded.
 */
#include "core/GxDice.h"

#include "core/GxBlob.h"
#include "core/GxPatternGenerator.h"
#include "core/GxTrackHost.h"

#include <array>

namespace
{
// Byte offsets inside the settings blob; the six modes always follow GxSequencerMode order.
constexpr int locksOffset = 0;
// Six ranges of two 4-byte integers take 48 bytes, hence 54 for the next offset. The whole blob is
// 6 + 48 + 2 + 6 + 24 = 86 bytes. Documents already saved depend on these places, so a new field
// can only go at the end.
constexpr int rangesOffset = 6;
constexpr int denseStepsOffset = 54;
constexpr int flamStepsOffset = 55;
constexpr int switchesOffset = 56;
constexpr int fixedValuesOffset = 62;

// The loader uses a mode both as an index and to compute offsets, so the enum has to number these
// six from 0 to 5 in this order.
constexpr std::array<GxSequencerMode, GxGlobal::numSequencerModes> allModes {
    GxSequencerMode::Steps, GxSequencerMode::Density, GxSequencerMode::Pitch,
    GxSequencerMode::Flam,  GxSequencerMode::Volume,  GxSequencerMode::Pan
};

using RangeSetter = void (GxDice::*) (const juce::Range<int>&);

// Indexed by mode: swapping two entries would load one mode's range into another without any
// error.
constexpr std::array<RangeSetter, GxGlobal::numSequencerModes> rangeSetters { &GxDice::setSteps,  &GxDice::setDensity,
                                                                              &GxDice::setPitch,  &GxDice::setFlam,
                                                                              &GxDice::setVolume, &GxDice::setPan };

// For limits of 1 to 16, a stored 0 and 40 become 1 and 16, and a reversed 9 and 4 becomes 9 and
// 9.
juce::Range<int> clampedRange (GxSequencerMode mode, int start, int end) noexcept
{
    // Raising the end before clipping keeps it at or above the start: clipping preserves order.
    const auto& limits = GxGlobal::diceRange[mode];
    return { limits.clip (start), limits.clip (juce::jmax (start, end)) };
}

// Fixed values obey the same limits as the ends of the mode's range. Only the loaders call this;
// the setter stores what it is given.
int clampedFixedValue (GxSequencerMode mode, int value) noexcept
{
    return GxGlobal::diceRange[mode].clip (value);
}
} // namespace

//==============================================================================
void GxDiceBase::saveToXml_V2 (juce::XmlElement* element) const
{
    // The assertion stops debug builds only; in a release build a null element means that nothing
    // is saved.
    jassert (element != nullptr);
    if (element == nullptr)
        return;

    // The size only reserves memory; the stream would grow if more were written.
    juce::MemoryOutputStream out ((size_t) blobSize);

    // The order of the names is the file format: the loader finds each lock by its mode number, so
    // Pitch has to be the third byte.
    for (const auto locked : { lockSteps, lockDensity, lockPitch, lockFlam, lockVolume, lockPan })
        out.writeByte (locked ? 1 : 0);

    for (const auto& range : { stepsRange, densityRange, pitchRange, flamRange, volumeRange, panRange })
    {
        out.writeInt (range.getStart()); // little-endian, whatever the machine
        out.writeInt (range.getEnd());
    }

    // The cast keeps the bit pattern, and the loader reads the byte back as unsigned, so counts
    // above 127 survive too.
    out.writeByte ((char) denseSteps);
    out.writeByte ((char) flamSteps);

    for (const auto isActive : { fixedRangeActiveSteps, fixedRangeActiveDensity, fixedRangeActivePitch,
                                 fixedRangeActiveFlam, fixedRangeActiveVolume, fixedRangeActivePan })
        out.writeByte (isActive ? 1 : 0);

    for (const auto value : { fixedRangeStepperSteps, fixedRangeStepperDensity, fixedRangeStepperPitch,
                              fixedRangeStepperFlam, fixedRangeStepperVolume, fixedRangeStepperPan })
        out.writeInt (value);

    jassert ((int) out.getDataSize() == blobSize);
    // This is JUCE's own text form, with the length in front, not standard base64. The text is
    // added to what the element already holds, so saving twice into one element would join two
    // blobs; each save needs a fresh element.
    element->addTextElement (out.getMemoryBlock().toBase64Encoding());
}

//==============================================================================
GxDice::GxDice (GxTrackHost& managerToUse, juce::uint8 index, const juce::CriticalSection& trackLock)
    : manager (managerToUse),
      trackIndex (index),
      writeLock (trackLock),
      random (juce::Time::currentTimeMillis() + 1000 * (juce::int64) index)
{
    // The index is used unchecked for the per-track arrays from here on. It also spreads the
    // random seeds: dice built in the same millisecond differ by 1000 per track, so they do not
    // roll alike.
    jassert (index < GxGlobal::numTracks);
    // Set directly because reset() leaves the pitch value alone while the output notes are locked;
    // a dice created in that state would otherwise miss its track's default.
    fixedRangeStepperPitch = GxGlobal::defaultFixedRangePitch[trackIndex];
    // Reads the manager's lock flag and sequence length and writes its pitch arrays, so those have
    // to be initialised before a dice is built.
    reset();
}

void GxDice::reset()
{
    // These literal defaults are repeated in loadFromXml_V1 for missing attributes; change both
    // together.
    setFixedRangeStepper (GxSequencerMode::Density, 2);
    setFixedRangeStepper (GxSequencerMode::Flam, 30);
    setFixedRangeStepper (GxSequencerMode::Steps, 3);
    setFixedRangeStepper (GxSequencerMode::Volume, 100);
    setFixedRangeStepper (GxSequencerMode::Pan, 0);

    // The Pitch fixed value is the locked output note: it survives a reset while the notes are locked.
    if (! outputNotesLocked())
        setFixedRangeStepper (GxSequencerMode::Pitch, GxGlobal::defaultFixedRangePitch[trackIndex]);

    setFixedRangeActive (GxSequencerMode::Density, GxGlobal::defaultFixedRangeActive);
    setFixedRangeActive (GxSequencerMode::Flam, GxGlobal::defaultFixedRangeActive);
    setFixedRangeActive (GxSequencerMode::Pan, GxGlobal::defaultFixedRangeActive);
    setFixedRangeActive (GxSequencerMode::Pitch, GxGlobal::defaultFixedRangeActive);
    setFixedRangeActive (GxSequencerMode::Steps, GxGlobal::defaultFixedRangeActive);
    setFixedRangeActive (GxSequencerMode::Volume, GxGlobal::defaultFixedRangeActive);

    setSteps (GxGlobal::defaultDiceStepsRange);
    setDensity (GxGlobal::defaultDiceDensityRange);
    setPitch (GxGlobal::defaultDicePitchRange);
    setVolume (GxGlobal::defaultDiceVolumeRange);
    setPan (GxGlobal::defaultDicePanRange);
    // Refused by storeCount if the sequence length is 0.
    setDenseSteps (1);
    setFlam (GxGlobal::defaultDiceFlamRange);
    setFlamSteps (0);

    setLockSteps (false);
    setLockDensity (false);
    storeLockPitch (false);
    setLockVolume (false);
    setLockPan (false);
    setLockFlam (false);
}

//==============================================================================
void GxDice::setSteps (const juce::Range<int>& range)
{
    // The range setters store what they get; values from a document are clamped before they arrive
    // here.
    storeRange (stepsRange, range, &Listener::stepsChanged);
}

void GxDice::setDensity (const juce::Range<int>& range)
{
    storeRange (densityRange, range, &Listener::densityChanged);
}

void GxDice::setPitch (const juce::Range<int>& range)
{
    storeRange (pitchRange, range, &Listener::pitchChanged);
}

void GxDice::setFlam (const juce::Range<int>& range)
{
    storeRange (flamRange, range, &Listener::flamChanged);
}

void GxDice::setVolume (const juce::Range<int>& range)
{
    storeRange (volumeRange, range, &Listener::volumeChanged);
}

void GxDice::setPan (const juce::Range<int>& range)
{
    storeRange (panRange, range, &Listener::panChanged);
}

void GxDice::setDenseSteps (juce::uint8 count)
{
    // A count above the sequence length is ignored, not cut down, so callers with untested numbers
    // go through clampedCount first.
    storeCount (denseSteps, count, &Listener::denseStepsChanged);
}

void GxDice::setFlamSteps (juce::uint8 count)
{
    storeCount (flamSteps, count, &Listener::flamStepsChanged);
}

void GxDice::setLockSteps (bool locked)
{
    storeLock (lockSteps, locked, &Listener::lockStepsChanged);
}

void GxDice::setLockDensity (bool locked)
{
    storeLock (lockDensity, locked, &Listener::lockDensityChanged);
}

void GxDice::setLockFlam (bool locked)
{
    storeLock (lockFlam, locked, &Listener::lockFlamChanged);
}

void GxDice::setLockVolume (bool locked)
{
    storeLock (lockVolume, locked, &Listener::lockVolumeChanged);
}

void GxDice::setLockPan (bool locked)
{
    storeLock (lockPan, locked, &Listener::lockPanChanged);
}

// Changes this track's lock and nothing in the manager. Listeners get the value passed in, whereas
// storeLock has them read the field on delivery.
void GxDice::storeLockPitch (bool locked)
{
    if (lockPitch == locked)
        return;

    {
        // The lock is held for the assignment only. Calling listeners inside this block would make
        // every thread that needs the track's lock wait for them.
        const juce::ScopedLock sl (writeLock);
        lockPitch = locked;
    }

    listeners.call (&Listener::lockPitchChanged, trackIndex, locked);
}

// Unlike the range and lock setters this has no test for an unchanged value: each call stores, and
// outside the locked pitch case each call notifies.
void GxDice::setFixedRangeStepper (GxSequencerMode mode, int value)
{
    auto* field = fixedValueOf (mode);
    jassert (field != nullptr);
    if (field == nullptr)
        return;

    {
        const juce::ScopedLock sl (writeLock);
        *field = value;

        // Written under the same lock as the field, so a reader holding the lock never sees the
        // two copies differ halfway through.
        if (mode == GxSequencerMode::Pitch)
            manager.lockedOutputPitchNotes[trackIndex] = value;
    }

    if (mode == GxSequencerMode::Pitch)
    {
        // The value is already stored in both places by now; only the notification is left out.
        // setLockedOutputPitchNotes is the call that does notify while the notes are locked.
        if (outputNotesLocked())
            return;
    }

    listeners.call (&Listener::fixedRangeStepperChanged, trackIndex, mode, value);
}

// Follows the same path as setFixedRangeStepper, with the switch mirrored in
// lockedOutputRangePitchActive and the same silence for Pitch while the notes are locked.
void GxDice::setFixedRangeActive (GxSequencerMode mode, bool isActive)
{
    auto* field = fixedSwitchOf (mode);
    jassert (field != nullptr);
    if (field == nullptr)
        return;

    {
        const juce::ScopedLock sl (writeLock);
        *field = isActive;

        if (mode == GxSequencerMode::Pitch)
            manager.lockedOutputRangePitchActive[trackIndex] = isActive;
    }

    if (mode == GxSequencerMode::Pitch)
    {
        if (outputNotesLocked())
            return;
    }

    listeners.call (&Listener::fixedRangeActiveChanged, trackIndex, mode, isActive);
}

// Sets the manager's note and the track's own fixed pitch together and notifies whether or not the
// notes are locked.
void GxDice::setLockedOutputPitchNotes (juce::uint8 note)
{
    {
        const juce::ScopedLock sl (writeLock);
        manager.lockedOutputPitchNotes[trackIndex] = note;
        fixedRangeStepperPitch = note;
    }

    listeners.call (
        [this] (Listener& l) {
            // Reads the manager on delivery, so a notification that arrives late reports the note
            // in force by then.
            l.fixedRangeStepperChanged (trackIndex, GxSequencerMode::Pitch, manager.lockedOutputPitchNotes[trackIndex]);
        });
}

void GxDice::setLockedOutputRangePitchActive (bool isActive)
{
    {
        const juce::ScopedLock sl (writeLock);
        manager.lockedOutputRangePitchActive[trackIndex] = isActive;
        fixedRangeActivePitch = isActive;
    }

    listeners.call (
        [this] (Listener& l) {
            l.fixedRangeActiveChanged (trackIndex, GxSequencerMode::Pitch,
                                       manager.lockedOutputRangePitchActive[trackIndex]);
        });
}

//==============================================================================
bool GxDice::loadFromXml_V2 (const juce::XmlElement* diceElement)
{
    // All checks come before the first setter, so a refused document returns false with every
    // setting unchanged. A blob longer than blobSize is accepted and its extra bytes are ignored.
    if (diceElement == nullptr)
        return false;

    juce::MemoryBlock block;
    if (! GxBlob::decode (diceElement->getAllSubText(), block) || block.getSize() < (size_t) blobSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto byteAt = [bytes] (int offset) { return bytes[offset]; };
    const auto isSet = [bytes] (int offset) { return bytes[offset] != 0; };
    // Most integers start at offsets that are not multiples of 4, so they are read bytewise rather
    // than through an int pointer. The cast restores the sign: bytes F6 FF FF FF give -10.
    const auto intAt = [bytes] (int offset) { return (int) juce::ByteOrder::littleEndianInt (bytes + offset); };

    setLockSteps (isSet (locksOffset + GxSequencerMode::Steps));
    setLockDensity (isSet (locksOffset + GxSequencerMode::Density));
    storeLockPitch (isSet (locksOffset + GxSequencerMode::Pitch));
    setLockFlam (isSet (locksOffset + GxSequencerMode::Flam));
    setLockVolume (isSet (locksOffset + GxSequencerMode::Volume));
    setLockPan (isSet (locksOffset + GxSequencerMode::Pan));

    for (const auto mode : allModes)
    {
        // Eight bytes per mode, start before end: Pitch, mode 2, has its start at 6 + 16 = 22 and
        // its end at 26.
        const auto offset = rangesOffset + 8 * (int) mode;
        (this->*rangeSetters[mode]) (clampedRange (mode, intAt (offset), intAt (offset + 4)));
    }

    // Clamped first because storeCount would drop a count that is too large and leave the previous
    // setting: with a length of 16, a stored 20 becomes 16.
    setDenseSteps (clampedCount (byteAt (denseStepsOffset)));
    setFlamSteps (clampedCount (byteAt (flamStepsOffset)));

    // Read once, so both loops below treat Pitch the same way even if the flag changes in between.
    const auto lockedOutputs = outputNotesLocked();

    for (const auto mode : allModes)
    {
        // While locked, the blob's pitch switch is skipped. Passing the manager's own value back
        // brings the track's field into line with it and notifies the listeners.
        if (mode == GxSequencerMode::Pitch && lockedOutputs)
            setLockedOutputRangePitchActive (manager.lockedOutputRangePitchActive[trackIndex]);
        else
            setFixedRangeActive (mode, isSet (switchesOffset + (int) mode));
    }

    for (const auto mode : allModes)
    {
        // Same rule for the note: the manager's note stays and the four bytes at 62 + 8 = 70 go
        // unused.
        if (mode == GxSequencerMode::Pitch && lockedOutputs)
            setLockedOutputPitchNotes ((juce::uint8) manager.lockedOutputPitchNotes[trackIndex]);
        else
            setFixedRangeStepper (mode, clampedFixedValue (mode, intAt (fixedValuesOffset + 4 * (int) mode)));
    }

    return true;
}

namespace
{
// A range of the first document version: the attributes "<name>-start" and "<name>-end", clamped for the mode.
juce::Range<int> diceRangeV1 (const juce::XmlElement& e, GxSequencerMode mode, const char* name,
                              juce::Range<int> defaults)
{
    // "pan" reads "pan-start" and "pan-end". Each end falls back to its default alone, so a large
    // start with a missing end can pass the default end; clampedRange then lifts the end to the
    // start.
    const juce::String prefix (name);
    return clampedRange (mode, e.getIntAttribute (prefix + "-start", defaults.getStart()),
                         e.getIntAttribute (prefix + "-end", defaults.getEnd()));
}
} // namespace

void GxDice::loadFromXml_V1 (const juce::XmlElement* diceElement)
{
    // Nothing changes for a null element, and no result tells the caller so.
    if (diceElement == nullptr)
        return;

    const auto& e = *diceElement;

    setLockSteps (e.getBoolAttribute ("lock-steps", false));
    setLockDensity (e.getBoolAttribute ("lock-density", false));
    storeLockPitch (e.getBoolAttribute ("lock-pitch", false));
    setLockVolume (e.getBoolAttribute ("lock-volume", false));
    setLockPan (e.getBoolAttribute ("lock-pan", false));

    setSteps (diceRangeV1 (e, GxSequencerMode::Steps, "steps", GxGlobal::defaultDiceStepsRange));
    setDensity (diceRangeV1 (e, GxSequencerMode::Density, "density", GxGlobal::defaultDiceDensityRange));
    setPitch (diceRangeV1 (e, GxSequencerMode::Pitch, "pitch", GxGlobal::defaultDicePitchRange));
    setVolume (diceRangeV1 (e, GxSequencerMode::Volume, "volume", GxGlobal::defaultDiceVolumeRange));
    setPan (diceRangeV1 (e, GxSequencerMode::Pan, "pan", GxGlobal::defaultDicePanRange));

    setDenseSteps (clampedCount (e.getIntAttribute ("dense-steps", 1)));

    // The default goes through the clamp as well, so a missing attribute cannot bring in a value
    // outside the mode's limits.
    const auto fixedValue = [&e] (GxSequencerMode mode, const char* name, int defaultValue)
    { return clampedFixedValue (mode, e.getIntAttribute (name, defaultValue)); };

    setFixedRangeStepper (GxSequencerMode::Steps, fixedValue (GxSequencerMode::Steps, "fixedRangeStepperSteps", 3));
    setFixedRangeStepper (GxSequencerMode::Density,
                          fixedValue (GxSequencerMode::Density, "fixedRangeStepperDensity", 2));

    // As in the newer format, locked output notes outrank the document, whose two pitch attributes
    // are then not read.
    if (outputNotesLocked())
    {
        setLockedOutputRangePitchActive (manager.lockedOutputRangePitchActive[trackIndex]);
        setLockedOutputPitchNotes ((juce::uint8) manager.lockedOutputPitchNotes[trackIndex]);
    }
    else
    {
        setFixedRangeActive (GxSequencerMode::Pitch,
                             e.getBoolAttribute ("fixedRangeActivePitch", GxGlobal::defaultFixedRangeActive));
        setFixedRangeStepper (GxSequencerMode::Pitch, fixedValue (GxSequencerMode::Pitch, "fixedRangeStepperPitch",
                                                                  GxGlobal::defaultFixedRangePitch[trackIndex]));
    }

    setFixedRangeStepper (GxSequencerMode::Volume,
                          fixedValue (GxSequencerMode::Volume, "fixedRangeStepperVolume", 100));
    setFixedRangeStepper (GxSequencerMode::Pan, fixedValue (GxSequencerMode::Pan, "fixedRangeStepperPan", 0));
    setFixedRangeStepper (GxSequencerMode::Flam, fixedValue (GxSequencerMode::Flam, "fixedRangeStepperFlam", 30));

    // Pitch is missing from this table on purpose: its switch was settled above, where the output
    // lock is taken into account.
    const std::pair<GxSequencerMode, const char*> fixedActives[] = {
        { GxSequencerMode::Steps, "fixedRangeActiveSteps" },
        { GxSequencerMode::Density, "fixedRangeActiveDensity" },
        { GxSequencerMode::Volume, "fixedRangeActiveVolume" },
        { GxSequencerMode::Pan, "fixedRangeActivePan" },
        { GxSequencerMode::Flam, "fixedRangeActiveFlam" }
    };

    for (const auto& [mode, name] : fixedActives)
        setFixedRangeActive (mode, e.getBoolAttribute (name, GxGlobal::defaultFixedRangeActive));
}

//==============================================================================
void GxDice::storeRange (juce::Range<int>& field, const juce::Range<int>& range, RangeCallback callback)
{
    // An equal range ends here without taking the lock or notifying, which also stops a listener
    // that sets the same range again from looping.
    if (field == range)
        return;

    {
        // The field is a member passed by reference, so the notification below can still read it
        // after this method has returned, as long as the dice itself lives.
        const juce::ScopedLock sl (writeLock);
        field = range;
    }

    // Reads the field when delivered, so a posted notification reports the range that holds by then.
    listeners.call ([this, &field, callback] (Listener& l) { (l.*callback) (trackIndex, field); });
}

void GxDice::storeLock (bool& field, bool locked, LockCallback callback)
{
    if (field == locked)
        return;

    {
        const juce::ScopedLock sl (writeLock);
        field = locked;
    }

    listeners.call ([this, &field, callback] (Listener& l) { (l.*callback) (trackIndex, field); });
}

void GxDice::storeCount (juce::uint8& field, juce::uint8 count, CountCallback callback)
{
    // With a sequence length of 16, a count of 16 is stored and 17 is dropped without a
    // notification. The caller gets no sign of it.
    if (field == count || count > manager.sequenceLength.load())
        return;

    {
        const juce::ScopedLock sl (writeLock);
        field = count;
    }

    listeners.call ([this, &field, callback] (Listener& l) { (l.*callback) (trackIndex, field); });
}

// Returns the member itself, not a copy; callers write through the pointer only while holding
// writeLock.
int* GxDice::fixedValueOf (GxSequencerMode mode) noexcept
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return &fixedRangeStepperSteps;
        case GxSequencerMode::Density:
            return &fixedRangeStepperDensity;
        case GxSequencerMode::Pitch:
            return &fixedRangeStepperPitch;
        case GxSequencerMode::Flam:
            return &fixedRangeStepperFlam;
        case GxSequencerMode::Volume:
            return &fixedRangeStepperVolume;
        case GxSequencerMode::Pan:
            return &fixedRangeStepperPan;
    }

    // Reached only by a value outside the six modes. Without a default case, compilers can warn
    // when a new mode is not handled above.
    return nullptr;
}

bool* GxDice::fixedSwitchOf (GxSequencerMode mode) noexcept
{
    switch (mode)
    {
        case GxSequencerMode::Steps:
            return &fixedRangeActiveSteps;
        case GxSequencerMode::Density:
            return &fixedRangeActiveDensity;
        case GxSequencerMode::Pitch:
            return &fixedRangeActivePitch;
        case GxSequencerMode::Flam:
            return &fixedRangeActiveFlam;
        case GxSequencerMode::Volume:
            return &fixedRangeActiveVolume;
        case GxSequencerMode::Pan:
            return &fixedRangeActivePan;
    }

    return nullptr;
}

// One flag in the manager for all its tracks, read atomically, so no lock is needed here.
bool GxDice::outputNotesLocked() const noexcept
{
    return manager.lockMidiOutputNotes.load();
}

// Takes an int so that the limit applies before the narrowing: with a length of 16, 300 becomes
// 16, where a plain cast would give 44, and -3 becomes 0.
juce::uint8 GxDice::clampedCount (int count) const noexcept
{
    return (juce::uint8) juce::jlimit (0, (int) manager.sequenceLength.load(), count);
}

//==============================================================================
void GxDice::getStepsSequence (StepFlags& out, bool linearGroup)
{
    // The dice passes itself along, so the generator works from the settings as they stand at the
    // time of the call.
    GxPatternGenerator::getStepsSequence (*this, out, linearGroup);
}

void GxDice::getDensitySequence (StepValues& out)
{
    GxPatternGenerator::getDensitySequence (*this, out);
}

void GxDice::getFlamSequence (StepValues& out)
{
    GxPatternGenerator::getFlamSequence (*this, out);
}
