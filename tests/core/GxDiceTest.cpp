/*
 * Drives one GxDice, bound to track 5 of a test engine's manager, and checks what its setters,
 * reset and loaders store and announce. A recorder listens to the dice and turns callbacks into
 * text lines, which the tests drain and compare in order of arrival. The stored fields are
 * compared as one flat string, and the pitch note and switch are checked a second time in the
 * manager, where the dice mirrors them. The persistence tests save a dice to a blob, alter bytes
 * or text, and load it again, or build an old attribute-style element by hand. A test that expects
 * an exact event list has to drain the recorder after its own setup calls.
 */
#include "core/GxDice.h"

#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace
{
juce::String modeName (GxSequencerMode mode)
{
    // The enum value is the index, so this order must follow the enumerators of GxSequencerMode. A
    // mismatch would put the wrong mode name into event lines and failure messages.
    static const juce::StringArray names { "Steps", "Density", "Pitch", "Flam", "Volume", "Pan" };
    return names[(int) mode];
}

juce::String rangeText (const juce::Range<int>& r)
{
    // Signs are kept as they are, so a pan range of -50 to 0 becomes "-50..0".
    return juce::String (r.getStart()) + ".." + juce::String (r.getEnd());
}

/** Writes every callback as one line, in the order they arrive. */
struct GxDiceRecorder final : GxDice::Listener
{
    // Grows until takeEvents() empties it, so it holds what was told since the last drain.
    std::vector<juce::String> events;

    void add (const juce::String& name, juce::uint8 track, const juce::String& value)
    {
        // The track is promoted to an integer and printed as a number: stepsChanged (5, {3, 5})
        // gives "steps 5 3..5". The expected texts in the tests depend on this exact spacing.
        events.push_back (name + " " + juce::String (track) + " " + value);
    }

    static juce::String flag (bool b) { return b ? "on" : "off"; }

    // Each override only chooses the leading word and formats its value. That word is what tells
    // the callbacks apart in the expected lists, so renaming one means changing the tests that
    // quote it.
    void lockStepsChanged (juce::uint8 t, bool b) override { add ("lockSteps", t, flag (b)); }
    void lockDensityChanged (juce::uint8 t, bool b) override { add ("lockDensity", t, flag (b)); }
    void lockPitchChanged (juce::uint8 t, bool b) override { add ("lockPitch", t, flag (b)); }
    void lockVolumeChanged (juce::uint8 t, bool b) override { add ("lockVolume", t, flag (b)); }
    void lockPanChanged (juce::uint8 t, bool b) override { add ("lockPan", t, flag (b)); }
    void lockFlamChanged (juce::uint8 t, bool b) override { add ("lockFlam", t, flag (b)); }
    void stepsChanged (juce::uint8 t, const juce::Range<int>& r) override { add ("steps", t, rangeText (r)); }
    void densityChanged (juce::uint8 t, const juce::Range<int>& r) override { add ("density", t, rangeText (r)); }
    void pitchChanged (juce::uint8 t, const juce::Range<int>& r) override { add ("pitch", t, rangeText (r)); }
    void volumeChanged (juce::uint8 t, const juce::Range<int>& r) override { add ("volume", t, rangeText (r)); }
    void panChanged (juce::uint8 t, const juce::Range<int>& r) override { add ("pan", t, rangeText (r)); }
    void flamChanged (juce::uint8 t, const juce::Range<int>& r) override { add ("flam", t, rangeText (r)); }
    void denseStepsChanged (juce::uint8 t, juce::uint8 c) override { add ("denseSteps", t, juce::String (c)); }
    void flamStepsChanged (juce::uint8 t, juce::uint8 c) override { add ("flamSteps", t, juce::String (c)); }

    void fixedRangeActiveChanged (juce::uint8 t, GxSequencerMode m, bool b) override
    {
        // The mode goes in front of the value, as in "active 5 Flam off", because one callback
        // serves all six modes.
        add ("active", t, modeName (m) + " " + flag (b));
    }

    void fixedRangeStepperChanged (juce::uint8 t, GxSequencerMode m, int v) override
    {
        add ("fixed", t, modeName (m) + " " + juce::String (v));
    }
};

/** Every persisted field, for comparing two dice. */
juce::String describe (const GxDiceBase& d)
{
    // The result is one space-separated line, so a failed comparison prints both dice in full. The
    // order of the parts matters little, since both sides of a comparison come from this same
    // function.
    juce::StringArray parts;
    for (auto b : { d.lockSteps, d.lockDensity, d.lockPitch, d.lockFlam, d.lockVolume, d.lockPan })
        parts.add (GxDiceRecorder::flag (b));
    for (const auto& r : { d.stepsRange, d.densityRange, d.pitchRange, d.flamRange, d.volumeRange, d.panRange })
        parts.add (rangeText (r));
    parts.add (juce::String (d.denseSteps));
    parts.add (juce::String (d.flamSteps));
    for (auto b : { d.fixedRangeActiveSteps, d.fixedRangeActiveDensity, d.fixedRangeActivePitch,
                    d.fixedRangeActiveVolume, d.fixedRangeActiveFlam, d.fixedRangeActivePan })
        parts.add (GxDiceRecorder::flag (b));
    for (auto v : { d.fixedRangeStepperSteps, d.fixedRangeStepperDensity, d.fixedRangeStepperPitch,
                    d.fixedRangeStepperFlam, d.fixedRangeStepperVolume, d.fixedRangeStepperPan })
        parts.add (juce::String (v));
    return parts.joinIntoString (" ");
}

/** True when every range, count and fixed value lies inside its limits. */
::testing::AssertionResult isWithinLimits (const GxDiceBase& d, int sequenceLength)
{
    // The limits are looked up by mode, so one check serves the ranges and the fixed values alike.
    const auto inside = [] (GxSequencerMode mode, int value) { return GxGlobal::diceRange[mode].contains (value); };
    // Pairing each field with its mode lets the loops below name the offending mode in the failure
    // text.
    const std::pair<GxSequencerMode, juce::Range<int>> ranges[] = {
        { GxSequencerMode::Steps, d.stepsRange },   { GxSequencerMode::Density, d.densityRange },
        { GxSequencerMode::Pitch, d.pitchRange },   { GxSequencerMode::Flam, d.flamRange },
        { GxSequencerMode::Volume, d.volumeRange }, { GxSequencerMode::Pan, d.panRange },
    };
    const std::pair<GxSequencerMode, int> fixedValues[] = {
        { GxSequencerMode::Steps, d.fixedRangeStepperSteps },
        { GxSequencerMode::Density, d.fixedRangeStepperDensity },
        { GxSequencerMode::Pitch, d.fixedRangeStepperPitch },
        { GxSequencerMode::Flam, d.fixedRangeStepperFlam },
        { GxSequencerMode::Volume, d.fixedRangeStepperVolume },
        { GxSequencerMode::Pan, d.fixedRangeStepperPan },
    };

    for (const auto& [mode, range] : ranges)
        if (! inside (mode, range.getStart()) || ! inside (mode, range.getEnd()) || range.getEnd() < range.getStart())
            return ::testing::AssertionFailure() << modeName (mode) << " range " << rangeText (range);

    for (const auto& [mode, value] : fixedValues)
        if (! inside (mode, value))
            return ::testing::AssertionFailure() << modeName (mode) << " fixed value " << value;

    // Only the upper bound needs a test, as the counts are unsigned bytes. They are cast to int
    // for the message because a byte would be streamed as a character.
    if (d.denseSteps > sequenceLength || d.flamSteps > sequenceLength)
        return ::testing::AssertionFailure() << "counts " << (int) d.denseSteps << ", " << (int) d.flamSteps;

    return ::testing::AssertionSuccess();
}

/** The raw blob of a dice, for poking single bytes. */
juce::MemoryBlock blobOf (const GxDiceBase& d)
{
    // Takes the same route as a real save: the dice writes its text into an element, and that text
    // is decoded back to bytes. The dice is const here, so taking a blob leaves it untouched.
    juce::XmlElement element ("Dice");
    d.saveToXml_V2 (&element);
    juce::MemoryBlock block;
    // EXPECT is used because the ASSERT macros return void and cannot appear in a function that
    // returns a value. After a failed decode the block is still returned, so callers that index
    // into it check the size or rely on this expectation.
    EXPECT_TRUE (block.fromBase64Encoding (element.getAllSubText()));
    return block;
}

std::unique_ptr<juce::XmlElement> elementWithText (const juce::String& text)
{
    // Wraps any text, well-formed or not, in the element shape that loadFromXml_V2 reads. The
    // caller owns the element and passes the loader a plain pointer.
    auto element = std::make_unique<juce::XmlElement> ("Dice");
    element->addTextElement (text);
    return element;
}

void putInt (juce::MemoryBlock& block, int offset, int value)
{
    // Writes the lowest byte first, whatever the byte order of the host: -40 is 0xFFFFFFD8 and
    // lands as D8 FF FF FF. The offset is in bytes and is not checked, so offset + 4 must lie
    // within the block.
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;
    // Shifting the unsigned form gives the two's complement bytes of a negative value without
    // depending on how signed shifts behave.
    const auto bits = (juce::uint32) value;
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (bits >> (8 * i));
}

// Shared by the dice, the manager lookups and the "#" placeholder in expected events, so all three
// change together.
constexpr juce::uint8 trackIndex = 5;

/** Settings that differ from the defaults in every field. */
void changeEverything (GxDice& dice)
{
    // Everything goes through the public setters, so a listening recorder fills up with events and
    // the manager's slot for the track ends at note 72, switched on. Tests that check events
    // afterwards drain them first.
    dice.setLockSteps (true);
    dice.setLockDensity (true);
    dice.storeLockPitch (true);
    dice.setLockFlam (true);
    dice.setLockVolume (true);
    dice.setLockPan (true);
    // The six ranges all differ from one another, as do the two counts and the six fixed values
    // below. A loader or writer that swapped two slots would therefore show up in describe().
    dice.setSteps ({ 5, 9 });
    dice.setDensity ({ 1, 3 });
    dice.setPitch ({ 40, 90 });
    dice.setFlam ({ 10, 20 });
    dice.setVolume ({ 30, 70 });
    dice.setPan ({ -40, 25 });
    // Both counts must stay at or below the sequence length of 16, because the setters refuse
    // larger ones and the field would keep its default.
    dice.setDenseSteps (7);
    dice.setFlamSteps (11);
    dice.setFixedRangeActive (GxSequencerMode::Steps, true);
    dice.setFixedRangeActive (GxSequencerMode::Density, true);
    dice.setFixedRangeActive (GxSequencerMode::Pitch, true);
    dice.setFixedRangeActive (GxSequencerMode::Flam, true);
    dice.setFixedRangeActive (GxSequencerMode::Volume, true);
    dice.setFixedRangeActive (GxSequencerMode::Pan, true);
    dice.setFixedRangeStepper (GxSequencerMode::Steps, 12);
    dice.setFixedRangeStepper (GxSequencerMode::Density, 4);
    dice.setFixedRangeStepper (GxSequencerMode::Pitch, 72);
    dice.setFixedRangeStepper (GxSequencerMode::Flam, 55);
    dice.setFixedRangeStepper (GxSequencerMode::Volume, 33);
    dice.setFixedRangeStepper (GxSequencerMode::Pan, -17);
}
} // namespace

//==============================================================================
class GxDiceTest : public ::testing::Test
{
protected:
    // The recorder joins after the dice is built, so nothing told during construction can appear
    // in a test's events.
    GxDiceTest() { dice.listeners.add (&recorder); }
    // Members are destroyed in reverse order, the recorder before the dice, so it has to leave the
    // listener list here, while both still exist.
    ~GxDiceTest() override { dice.listeners.remove (&recorder); }

    GxManager& manager() { return engine.manager; }

    // While this flag is on, setFixedRangeStepper and setFixedRangeActive keep quiet for Pitch but
    // still store.
    void lockOutputNotes (bool locked) { manager().lockMidiOutputNotes = locked; }

    // Returns the recorded lines and leaves an empty list behind, so two calls in a row never
    // report the same event twice.
    std::vector<juce::String> takeEvents() { return std::exchange (recorder.events, {}); }

    // Fills in the track number: "steps # 3..5" becomes "steps 5 3..5".
    static juce::String ev (const char* text) { return juce::String (text).replace ("#", juce::String (trackIndex)); }

    // The editions differ in the fixed pitch and in whether the fixed ranges start switched on.
    static GxDiceBase editionDefaults()
    {
        // Starts from the in-class defaults of GxDiceBase and overrides only the fields that
        // depend on the edition, so the expected values hold in each build.
        GxDiceBase defaults;
        defaults.fixedRangeStepperPitch = GxGlobal::defaultFixedRangePitch[trackIndex];
        // Looping over pointers makes the assignment reach the fields of the local object; looping
        // over the bools themselves would only change copies.
        for (auto* active :
             { &defaults.fixedRangeActiveSteps, &defaults.fixedRangeActiveDensity, &defaults.fixedRangeActivePitch,
               &defaults.fixedRangeActiveFlam, &defaults.fixedRangeActiveVolume, &defaults.fixedRangeActivePan })
            *active = GxGlobal::defaultFixedRangeActive;
        return defaults;
    }

    static juce::String defaultSwitch() { return GxGlobal::defaultFixedRangeActive ? "on" : "off"; }

    // Builds the line for a switch set to the edition's default, for instance "active 5 Pan on"
    // where that default is on.
    static juce::String activeEvent (const char* mode) { return ev ("active # ") + mode + " " + defaultSwitch(); }

    // The order of these members matters. The dice is constructed from the manager and the lock,
    // so both must be declared before it, and they then also outlive it.
    GxTestEngine engine;
    juce::CriticalSection diceLock;
    GxDice dice { engine.manager, trackIndex, diceLock };
    GxDiceRecorder recorder;
};

TEST_F (GxDiceTest, StartsAtTheDefaults)
{
    EXPECT_EQ (describe (dice), describe (editionDefaults()));
    EXPECT_EQ (dice.trackIndex, trackIndex);
    // The pitch note and its switch live in two places, the dice and the manager's per-track
    // slots, and the two must agree from the start.
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], GxGlobal::defaultFixedRangePitch[trackIndex]);
    EXPECT_EQ (manager().lockedOutputRangePitchActive[trackIndex], GxGlobal::defaultFixedRangeActive);
}

TEST_F (GxDiceTest, RangeSettersTellOnlyChanges)
{
    using Setter = void (GxDice::*) (const juce::Range<int>&);
    // One row per setter, called through a member pointer. The unchanged range equals the default,
    // and the changed one moves a single end of it.
    struct Case
    {
        Setter setter;
        juce::Range<int> unchanged, changed;
        const char* told;
    };
    const Case cases[] = {
        { &GxDice::setSteps, { 3, 4 }, { 3, 5 }, "steps # 3..5" },
        { &GxDice::setDensity, { 2, 5 }, { 0, 5 }, "density # 0..5" },
        { &GxDice::setPitch, { 53, 67 }, { 53, 68 }, "pitch # 53..68" },
        { &GxDice::setFlam, { 0, 120 }, { 1, 120 }, "flam # 1..120" },
        { &GxDice::setVolume, { 90, 127 }, { 0, 127 }, "volume # 0..127" },
        { &GxDice::setPan, { 0, 0 }, { -50, 0 }, "pan # -50..0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.told);
        (dice.*c.setter) (c.unchanged);
        // Storing the default again is no change, so nothing is told.
        EXPECT_TRUE (takeEvents().empty());

        (dice.*c.setter) (c.changed);
        (dice.*c.setter) (c.changed);
        // The changed range was set twice, but only the first call altered the field. For steps,
        // 3..4 to 3..5 is told once and the repeat is silent.
        EXPECT_EQ (takeEvents(), std::vector<juce::String> { ev (c.told) });
    }
}

TEST_F (GxDiceTest, CountsAboveTheSequenceLengthAreRefused)
{
    using Setter = void (GxDice::*) (juce::uint8);
    struct Case
    {
        // Setter, field and name belong together, so the loop can check both the stored count and
        // the event for either counter.
        Setter setter;
        juce::uint8 GxDiceBase::*field;
        const char* name;
    };
    const Case cases[] = { { &GxDice::setDenseSteps, &GxDiceBase::denseSteps, "denseSteps" },
                           { &GxDice::setFlamSteps, &GxDiceBase::flamSteps, "flamSteps" } };

    // The literals 16 and 17 below stand for the length itself and one above it. If the engine
    // started with another length, the cases would test nothing useful, hence the hard stop.
    ASSERT_EQ (manager().sequenceLength.load(), 16);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A refused count leaves the old value in place rather than being cut down to the limit.
        // The loaders behave differently: they clamp a count of 200 to 16.
        const auto before = dice.*c.field;

        (dice.*c.setter) (17);
        EXPECT_EQ (dice.*c.field, before);
        EXPECT_TRUE (takeEvents().empty());

        (dice.*c.setter) (16);
        (dice.*c.setter) (16);
        // The limit is inclusive: 16 steps out of 16 is accepted, and the repeat tells nothing.
        EXPECT_EQ (dice.*c.field, 16);
        EXPECT_EQ (takeEvents(),
                   std::vector<juce::String> { juce::String (c.name) + " " + juce::String (trackIndex) + " 16" });
    }
}

TEST_F (GxDiceTest, LocksTellOnlyChanges)
{
    using Setter = void (GxDice::*) (bool);
    struct Case
    {
        // All six locks start off, so a single row needs only the setter and the one event
        // expected from switching on.
        Setter setter;
        const char* told;
    };
    const Case cases[] = {
        { &GxDice::setLockSteps, "lockSteps # on" },   { &GxDice::setLockDensity, "lockDensity # on" },
        { &GxDice::storeLockPitch, "lockPitch # on" }, { &GxDice::setLockFlam, "lockFlam # on" },
        { &GxDice::setLockVolume, "lockVolume # on" }, { &GxDice::setLockPan, "lockPan # on" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.told);
        (dice.*c.setter) (false);
        (dice.*c.setter) (true);
        (dice.*c.setter) (true);
        // The calls were false, true, true. The first matches the default and the third repeats
        // the second, which leaves one event.
        EXPECT_EQ (takeEvents(), std::vector<juce::String> { ev (c.told) });
    }

    // The flags are read together at the end, which also shows that setting a later lock did not
    // clear an earlier one.
    EXPECT_TRUE (dice.lockSteps && dice.lockDensity && dice.lockPitch && dice.lockFlam && dice.lockVolume
                 && dice.lockPan);
}

TEST_F (GxDiceTest, FixedValuesAndSwitchesTellEveryTime)
{
    // 100 is already the default fixed volume, so neither call changes the field, yet both are
    // told. A listener of these two setters must cope with repeats, unlike with ranges, counts and
    // locks.
    dice.setFixedRangeStepper (GxSequencerMode::Volume, 100);
    dice.setFixedRangeStepper (GxSequencerMode::Volume, 100);
    dice.setFixedRangeActive (GxSequencerMode::Flam, false);
    dice.setFixedRangeActive (GxSequencerMode::Flam, true);

    EXPECT_EQ (takeEvents(), (std::vector<juce::String> { ev ("fixed # Volume 100"), ev ("fixed # Volume 100"),
                                                          ev ("active # Flam off"), ev ("active # Flam on") }));
    EXPECT_TRUE (dice.fixedRangeActiveFlam);
}

TEST_F (GxDiceTest, PitchFixedValueMirrorsIntoTheManagerAndIsSilentWhileOutputNotesAreLocked)
{
    // First the plain case: with output notes unlocked, both calls store, mirror into the manager
    // and tell.
    dice.setFixedRangeStepper (GxSequencerMode::Pitch, 64);
    dice.setFixedRangeActive (GxSequencerMode::Pitch, true);
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], 64);
    EXPECT_TRUE (manager().lockedOutputRangePitchActive[trackIndex]);
    EXPECT_EQ (takeEvents(), (std::vector<juce::String> { ev ("fixed # Pitch 64"), ev ("active # Pitch on") }));

    // Locking mutes the callbacks only. The note 70 and the switch still reach the dice and the
    // manager, so code that relies on being told about Pitch learns nothing of these two changes.
    lockOutputNotes (true);
    dice.setFixedRangeStepper (GxSequencerMode::Pitch, 70);
    dice.setFixedRangeActive (GxSequencerMode::Pitch, false);
    EXPECT_EQ (dice.fixedRangeStepperPitch, 70);
    EXPECT_FALSE (dice.fixedRangeActivePitch);
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], 70);
    EXPECT_FALSE (manager().lockedOutputRangePitchActive[trackIndex]);
    EXPECT_TRUE (takeEvents().empty());

    // The other modes keep telling.
    dice.setFixedRangeStepper (GxSequencerMode::Pan, 5);
    EXPECT_EQ (takeEvents(), std::vector<juce::String> { ev ("fixed # Pan 5") });
}

TEST_F (GxDiceTest, LockedOutputSettersAlwaysTell)
{
    for (const bool locked : { false, true })
    {
        SCOPED_TRACE (locked ? "locked" : "unlocked");
        lockOutputNotes (locked);
        // Using 75 in the first pass and 62 in the second makes each pass a real change. The
        // switch likewise goes on while unlocked and off while locked, so stale values cannot
        // satisfy the checks.
        const juce::uint8 note = locked ? 62 : 75;

        dice.setLockedOutputPitchNotes (note);
        dice.setLockedOutputRangePitchActive (! locked);

        EXPECT_EQ (dice.fixedRangeStepperPitch, note);
        EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], note);
        EXPECT_EQ (dice.fixedRangeActivePitch, ! locked);
        EXPECT_EQ (manager().lockedOutputRangePitchActive[trackIndex], ! locked);
        // This is where these setters part from the fixed-range ones: the locked pass tells its
        // Pitch note and switch as well.
        EXPECT_EQ (takeEvents(),
                   (std::vector<juce::String> { ev ("fixed # Pitch ") + juce::String (note),
                                                ev (locked ? "active # Pitch off" : "active # Pitch on") }));
    }
}

TEST_F (GxDiceTest, ResetAtTheDefaultsTellsOnlyTheFixedValuesAndSwitches)
{
    // Read from the edition's table, since the expected pitch text cannot be a literal as the
    // other five fixed values are.
    const auto pitch = juce::String (GxGlobal::defaultFixedRangePitch[trackIndex]);
    dice.reset();

    // Twelve lines: six fixed values, then six switches, all told although nothing changed.
    // Ranges, counts and locks go silent because they already hold their defaults.
    EXPECT_EQ (takeEvents(),
               (std::vector<juce::String> {
                   ev ("fixed # Density 2"), ev ("fixed # Flam 30"), ev ("fixed # Steps 3"), ev ("fixed # Volume 100"),
                   ev ("fixed # Pan 0"), ev ("fixed # Pitch ") + pitch, activeEvent ("Density"), activeEvent ("Flam"),
                   activeEvent ("Pan"), activeEvent ("Pitch"), activeEvent ("Steps"), activeEvent ("Volume") }));
}

TEST_F (GxDiceTest, ResetRestoresEveryFieldInOrder)
{
    changeEverything (dice);
    // Drops the events of the setup, which would otherwise stand in front of those of reset().
    takeEvents();

    dice.reset();

    EXPECT_EQ (describe (dice), describe (editionDefaults()));
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], GxGlobal::defaultFixedRangePitch[trackIndex]);
    EXPECT_EQ (manager().lockedOutputRangePitchActive[trackIndex], GxGlobal::defaultFixedRangeActive);

    const auto pitch = juce::String (GxGlobal::defaultFixedRangePitch[trackIndex]);
    // Now that the ranges, counts and locks differ from their defaults, they add fourteen lines to
    // the twelve fixed values and switches. The comparison is exact, so moving a step inside
    // reset() breaks this test even when the final fields are right.
    EXPECT_EQ (
        takeEvents(),
        (std::vector<juce::String> {
            ev ("fixed # Density 2"), ev ("fixed # Flam 30"),        ev ("fixed # Steps 3"),  ev ("fixed # Volume 100"),
            ev ("fixed # Pan 0"),     ev ("fixed # Pitch ") + pitch, activeEvent ("Density"), activeEvent ("Flam"),
            activeEvent ("Pan"),      activeEvent ("Pitch"),         activeEvent ("Steps"),   activeEvent ("Volume"),
            ev ("steps # 3..4"),      ev ("density # 2..5"),         ev ("pitch # 53..67"),   ev ("volume # 90..127"),
            ev ("pan # 0..0"),        ev ("denseSteps # 1"),         ev ("flam # 0..120"),    ev ("flamSteps # 0"),
            ev ("lockSteps # off"),   ev ("lockDensity # off"),      ev ("lockPitch # off"),  ev ("lockVolume # off"),
            ev ("lockPan # off"),     ev ("lockFlam # off") }));
}

TEST_F (GxDiceTest, ResetWhileOutputNotesAreLockedKeepsTheNoteButSwitchesItOff)
{
    dice.setFixedRangeStepper (GxSequencerMode::Pitch, 71);
    // Set to the opposite of the edition's default, so that the write made by reset() can be seen
    // in either edition.
    dice.setFixedRangeActive (GxSequencerMode::Pitch, ! GxGlobal::defaultFixedRangeActive);
    lockOutputNotes (true);
    // The two Pitch calls above were made unlocked and so were told. Left in the recorder, they
    // would fail the loop at the end.
    takeEvents();

    dice.reset();

    // The note survives the reset while output notes are locked, but the switch still returns to
    // the edition's default. Both hold for the manager's copy too.
    EXPECT_EQ (dice.fixedRangeStepperPitch, 71);
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], 71);
    EXPECT_EQ (dice.fixedRangeActivePitch, GxGlobal::defaultFixedRangeActive);
    EXPECT_EQ (manager().lockedOutputRangePitchActive[trackIndex], GxGlobal::defaultFixedRangeActive);

    // The search is case-sensitive, so it catches "fixed 5 Pitch ..." and "active 5 Pitch ..." but
    // would pass over a "pitch" range line.
    for (const auto& event : takeEvents())
        EXPECT_FALSE (event.contains ("Pitch")) << event;
}

TEST_F (GxDiceTest, PostedNotificationsCarryTheRightValues)
{
    // Ranges are read when delivered; fixed values keep the value of their call.
    std::thread other (
        [this]
        {
            dice.setSteps ({ 1, 2 });
            dice.setSteps ({ 5, 6 });
            dice.setFixedRangeStepper (GxSequencerMode::Volume, 10);
            dice.setFixedRangeStepper (GxSequencerMode::Volume, 20);
        });
    // Joining first means all four calls are finished and no other thread touches the dice or
    // recorder during the checks.
    other.join();
    // Calls made away from the message thread are queued, so the recorder stays empty until the
    // queue is pumped.
    EXPECT_TRUE (recorder.events.empty());

    gxPumpPosted();
    // The two steps events both show 5..6, because the range 1..2 had been overwritten by the time
    // the first was delivered. The volume events keep 10 and 20.
    EXPECT_EQ (takeEvents(), (std::vector<juce::String> { ev ("steps # 5..6"), ev ("steps # 5..6"),
                                                          ev ("fixed # Volume 10"), ev ("fixed # Volume 20") }));
}

TEST_F (GxDiceTest, EveryStoreWaitsWhileTheTrackIsReRolledFromTheSettings)
{
    // The audio thread holds the track's lock while it draws a pattern from these fields; a store that went ahead
    // meanwhile would change them under the draw.
    struct Case
    {
        // One row for each kind of store: what performs it, and how to tell from the field that it
        // happened. The switch row writes the negated default so that its change is visible in
        // either edition.
        const char* what;
        std::function<void()> store;
        std::function<bool()> stored;
    };

    const std::vector<Case> cases {
        { "range",
          [this] {
              dice.setDensity ({ 1, 3 });
          },
          [this] { return dice.densityRange == juce::Range<int> (1, 3); } },
        { "count", [this] { dice.setDenseSteps (5); }, [this] { return dice.denseSteps == 5; } },
        { "lock", [this] { dice.setLockFlam (true); }, [this] { return dice.lockFlam; } },
        { "fixed value", [this] { dice.setFixedRangeStepper (GxSequencerMode::Flam, 44); },
          [this] { return dice.fixedRangeStepperFlam == 44; } },
        { "switch", [this] { dice.setFixedRangeActive (GxSequencerMode::Pan, ! GxGlobal::defaultFixedRangeActive); },
          [this] { return dice.fixedRangeActivePan != GxGlobal::defaultFixedRangeActive; } },
        { "output note", [this] { dice.setLockedOutputPitchNotes (77); },
          [this] { return dice.fixedRangeStepperPitch == 77; } },
    };

    for (const auto& c : cases)
    {
        // Set by the thread after its store returns, so it stays false for as long as the setter
        // is blocked. It is atomic because both threads use it.
        std::atomic<bool> done { false };
        std::thread setter;

        {
            // The test plays the part of the audio thread. The lock is taken before the setter
            // thread starts, so the store cannot slip in first. A second thread is essential
            // because juce::CriticalSection is re-entrant: a setter called from this thread would
            // go straight through.
            const juce::ScopedLock heldByTheDraw (diceLock);
            setter = std::thread (
                [&]
                {
                    c.store();
                    done = true;
                });
            // Gives the new thread time to reach the lock before the fields are looked at.
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            EXPECT_FALSE (done.load()) << c.what;
            // Checking the field as well as the flag catches a setter that writes first and takes
            // the lock afterwards.
            EXPECT_FALSE (c.stored()) << c.what;
        }

        // Must come after the inner scope has released the lock. Joining inside it would deadlock,
        // as the setter waits for that same lock.
        setter.join();
        EXPECT_TRUE (c.stored()) << c.what;
    }

    // The stores ran on other threads, so their notifications are still queued. They are delivered
    // here, while the dice and the recorder are alive.
    gxPumpPosted();
}

//==============================================================================
TEST_F (GxDiceTest, BlobRoundTripKeepsEveryField)
{
    changeEverything (dice);

    juce::XmlElement element ("Dice");
    dice.saveToXml_V2 (&element);
    const auto text = element.getAllSubText();
    // JUCE's text form of a memory block is the byte count, a dot, then the encoded bytes.
    EXPECT_TRUE (text.startsWith ("86."));

    const auto block = blobOf (dice);
    // Layout of the blob: six lock bytes from 0, six ranges of two 4-byte integers from 6, the two
    // counts at 54 and 55, six switch bytes from 56 and six 4-byte fixed values from 62, which
    // ends at 62 + 24 = 86. The size is asserted because the reads below index directly into the
    // block.
    ASSERT_EQ (block.getSize(), (size_t) 86);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (bytes[2], 1);                                                      // pitch lock
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 6), 5);            // steps start
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 6 + 5 * 8), -40);  // pan start
    EXPECT_EQ (bytes[54], 7);                                                     // dense steps
    EXPECT_EQ (bytes[55], 11);                                                    // flam steps
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 62 + 3 * 4), 55);  // fixed flam
    EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 62 + 5 * 4), -17); // fixed pan

    GxDice fresh (manager(), trackIndex, diceLock);
    ASSERT_TRUE (fresh.loadFromXml_V2 (&element));
    // describe() reads the dice's own fields, so the comparison is not affected by both dice
    // sharing one slot in the manager.
    EXPECT_EQ (describe (fresh), describe (dice));
}

TEST_F (GxDiceTest, BlobRangeEndBelowItsStartIsRaised)
{
    auto block = blobOf (dice);
    // Range 2 is pitch: its start sits at byte 22 and its end at byte 26. The blob now says 10 to
    // 4, and loading keeps the start and lifts the end to 10.
    putInt (block, 6 + 2 * 8, 10);
    putInt (block, 6 + 2 * 8 + 4, 4);

    const auto element = elementWithText (block.toBase64Encoding());
    ASSERT_TRUE (dice.loadFromXml_V2 (element.get()));
    EXPECT_EQ (dice.pitchRange, juce::Range<int> (10, 10));
    const auto events = takeEvents();
    // Loading tells about other fields too, so the event is searched for rather than compared with
    // a whole list.
    EXPECT_NE (std::find (events.begin(), events.end(), ev ("pitch # 10..10")), events.end());
}

TEST_F (GxDiceTest, DamagedBlobsChangeNothing)
{
    changeEverything (dice);
    takeEvents();
    // Taken from changed settings, so a loader that fell back to defaults on bad input would be
    // noticed as well as one that stored half a blob.
    const auto before = describe (dice);

    // A correctly encoded block of 85 zero bytes, one short of what the reader needs. Here the
    // text is fine and only the size is wrong.
    juce::MemoryBlock shortBlock (85, true);
    const auto good = blobOf (dice).toBase64Encoding();
    // The encoded bytes without their count, so that the cases can put a faulty count in front of
    // a valid payload.
    const auto payload = good.fromFirstOccurrenceOf (".", false, false);

    struct Case
    {
        const char* name;
        juce::String text;
    };
    // The cases break the count, the length of the payload or its characters. 4000000000 does not
    // fit a signed 32-bit integer. Position 10 is inside the payload, as "86." occupies positions
    // 0 to 2.
    const Case cases[] = {
        { "empty", {} },
        { "no dot", "garbage" },
        { "no count", "." + payload },
        { "negative count", "-86." + payload },
        { "huge count", "4000000000." + payload },
        { "count not a number", "8x." + payload },
        { "short blob", shortBlock.toBase64Encoding() },
        { "payload cut short", good.dropLastCharacters (3) },
        { "payload too long", good + "AAAA" },
        { "character outside the alphabet", good.replaceSection (10, 1, "*") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto element = elementWithText (c.text);
        // The blob has to be validated completely before the first store, because a refusal must
        // leave every field as it was and tell nothing.
        EXPECT_FALSE (dice.loadFromXml_V2 (element.get()));
        EXPECT_EQ (describe (dice), before);
        EXPECT_TRUE (takeEvents().empty());
    }

    EXPECT_FALSE (dice.loadFromXml_V2 (nullptr));
}

TEST_F (GxDiceTest, OutOfRangeBlobValuesAreClamped)
{
    struct Case
    {
        // Each row overwrites one value in an otherwise default blob. The offset is spelled out as
        // base plus index times size, and isByte says whether one byte or four are written.
        const char* name;
        int offset;
        int value;
        bool isByte;
        std::function<bool (const GxDice&)> holds;
    };
    // Both ends of a range are clamped. A density start of 7 falls to 5 and meets the untouched
    // end 5, giving 5..5; a pan start of -1000 rises to -50 and keeps its end 0. The last two rows
    // show that a flag byte need not be exactly 1 to count as on.
    const Case cases[] = {
        { "density range above its limit", 6 + 1 * 8, 7, false,
          [] (const GxDice& d) { return d.densityRange == juce::Range<int> (5, 5); } },
        { "pan start below its limit", 6 + 5 * 8, -1000, false,
          [] (const GxDice& d) { return d.panRange == juce::Range<int> (-50, 0); } },
        { "steps end above 32", 6 + 0 * 8 + 4, 40, false,
          [] (const GxDice& d) { return d.stepsRange == juce::Range<int> (3, 32); } },
        { "pitch start negative", 6 + 2 * 8, -3, false,
          [] (const GxDice& d) { return d.pitchRange == juce::Range<int> (0, 67); } },
        { "dense steps above the sequence length", 54, 200, true, [] (const GxDice& d) { return d.denseSteps == 16; } },
        { "flam steps above the sequence length", 55, 255, true, [] (const GxDice& d) { return d.flamSteps == 16; } },
        { "fixed density", 62 + 1 * 4, 99, false, [] (const GxDice& d) { return d.fixedRangeStepperDensity == 5; } },
        { "fixed pitch", 62 + 2 * 4, 300, false, [] (const GxDice& d) { return d.fixedRangeStepperPitch == 127; } },
        { "fixed pan", 62 + 5 * 4, std::numeric_limits<int>::min(), false,
          [] (const GxDice& d) { return d.fixedRangeStepperPan == -50; } },
        { "lock byte other than 1", 3, 0x80, true, [] (const GxDice& d) { return d.lockFlam; } },
        { "switch byte other than 1", 56 + 4, 2, true, [] (const GxDice& d) { return d.fixedRangeActiveVolume; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new dice for each row keeps the altered value of one case out of the next.
        GxDice target (manager(), trackIndex, diceLock);
        auto block = blobOf (target);

        // Counts and flags take a single byte. Writing four at offset 54 would also overwrite the
        // flam count and two switches.
        if (c.isByte)
            static_cast<juce::uint8*> (block.getData())[c.offset] = (juce::uint8) c.value;
        else
            putInt (block, c.offset, c.value);

        const auto element = elementWithText (block.toBase64Encoding());
        EXPECT_TRUE (target.loadFromXml_V2 (element.get()));
        EXPECT_TRUE (c.holds (target));
        EXPECT_TRUE (isWithinLimits (target, 16));
    }
}

TEST_F (GxDiceTest, RandomBlobsStayWithinLimits)
{
    // The fixed seed gives the same 200 blobs on every run, so a reported blob number can be
    // reproduced.
    juce::Random bytes (1234);

    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock block (86);
        bytes.fillBitsRandomly (block.getData(), block.getSize());

        const auto element = elementWithText (block.toBase64Encoding());
        // Content alone is no reason for refusal: a blob of the right size loads whatever its
        // bytes are, and its values are then brought within limits.
        ASSERT_TRUE (dice.loadFromXml_V2 (element.get()));
        ASSERT_TRUE (isWithinLimits (dice, 16)) << "blob " << i;
    }
}

TEST_F (GxDiceTest, LongerBlobsAreReadFromTheirFirst86Bytes)
{
    changeEverything (dice);
    auto block = blobOf (dice);
    // The block is now 89 bytes and its text states that count, so it is well formed. That sets it
    // apart from the refused case in which extra characters do not match the stated count.
    block.append ("xyz", 3);

    GxDice fresh (manager(), trackIndex, diceLock);
    const auto element = elementWithText (block.toBase64Encoding());
    EXPECT_TRUE (fresh.loadFromXml_V2 (element.get()));
    EXPECT_EQ (describe (fresh), describe (dice));
}

TEST_F (GxDiceTest, BlobReaderUsesTheLockedOutputNoteWhileOutputNotesAreLocked)
{
    changeEverything (dice); // Pitch fixed 72 and on, in the blob
    juce::XmlElement element ("Dice");
    dice.saveToXml_V2 (&element);

    GxDice fresh (manager(), trackIndex, diceLock);
    // The recorder now hears both dice. The events of the first are drained before the load, so
    // what follows comes from the new one.
    fresh.listeners.add (&recorder);
    lockOutputNotes (true);
    // Written straight into the manager after the new dice is built, so these are the values in
    // place at load time. 0x150 is 336, and its low byte 0x50 is 80.
    manager().lockedOutputPitchNotes[trackIndex] = 0x150; // only the low byte counts
    manager().lockedOutputRangePitchActive[trackIndex] = false;
    takeEvents();

    ASSERT_TRUE (fresh.loadFromXml_V2 (&element));
    fresh.listeners.remove (&recorder);

    // The manager wins over the blob's 72 and on. The cut-down note is also written back, so the
    // manager ends at 80 and no longer at 336, while the fixed volume still comes from the blob.
    EXPECT_EQ (fresh.fixedRangeStepperPitch, 0x50);
    EXPECT_FALSE (fresh.fixedRangeActivePitch);
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], 0x50);
    EXPECT_EQ (fresh.fixedRangeStepperVolume, 33);

    const auto events = takeEvents();
    // The load tells about ranges, counts and locks too; only the fixed values and switches are of
    // interest here.
    std::vector<juce::String> fixedEvents;
    std::copy_if (events.begin(), events.end(), std::back_inserter (fixedEvents),
                  [] (const juce::String& e) { return e.startsWith ("fixed") || e.startsWith ("active"); });
    // In this loader all switches come before all fixed values, the reverse of reset(). Pitch is
    // told even though output notes are locked, so listeners see the note taken from the manager.
    EXPECT_EQ (fixedEvents, (std::vector<juce::String> {
                                ev ("active # Steps on"), ev ("active # Density on"), ev ("active # Pitch off"),
                                ev ("active # Flam on"), ev ("active # Volume on"), ev ("active # Pan on"),
                                ev ("fixed # Steps 12"), ev ("fixed # Density 4"), ev ("fixed # Pitch 80"),
                                ev ("fixed # Flam 55"), ev ("fixed # Volume 33"), ev ("fixed # Pan -17") }));
}

//==============================================================================
TEST_F (GxDiceTest, OldDiceElementWithoutAttributesGivesTheDefaults)
{
    changeEverything (dice);

    // The temporary element lives until the end of this statement, which covers the whole call
    // that borrows its pointer.
    dice.loadFromXml_V1 (std::make_unique<juce::XmlElement> ("Dice").get());

    auto expected = editionDefaults();
    // The old form has no flam lock, flam range or flam-steps count.
    expected.lockFlam = true;
    // These match what changeEverything set, since the old loader leaves the three fields alone.
    // The fixed flam value and its switch do go back to their defaults.
    expected.flamRange = { 10, 20 };
    expected.flamSteps = 11;
    EXPECT_EQ (describe (dice), describe (expected));
}

TEST_F (GxDiceTest, OldDiceElementAttributesAreReadAndClamped)
{
    // The attributes mix valid, reversed, excessive and absent values. The start of the volume
    // range and the density and volume locks are left out on purpose, to show what fills the gaps.
    juce::XmlElement element ("Dice");
    element.setAttribute ("lock-steps", 1);
    // A flag may be written as a word or a number; both forms have to read as on.
    element.setAttribute ("lock-pitch", "true");
    element.setAttribute ("lock-pan", 1);
    element.setAttribute ("steps-start", 6);
    element.setAttribute ("steps-end", 2);
    element.setAttribute ("density-start", -4);
    element.setAttribute ("density-end", 9);
    element.setAttribute ("pitch-start", 30);
    element.setAttribute ("pitch-end", 50);
    element.setAttribute ("volume-end", 100);
    element.setAttribute ("pan-start", -20);
    element.setAttribute ("pan-end", 20);
    element.setAttribute ("dense-steps", 40);
    element.setAttribute ("fixedRangeStepperSteps", 8);
    element.setAttribute ("fixedRangeStepperDensity", 3);
    element.setAttribute ("fixedRangeStepperPitch", 500);
    element.setAttribute ("fixedRangeStepperVolume", 64);
    element.setAttribute ("fixedRangeStepperPan", -9);
    element.setAttribute ("fixedRangeStepperFlam", 45);
    element.setAttribute ("fixedRangeActiveSteps", 1);
    element.setAttribute ("fixedRangeActivePitch", 1);
    element.setAttribute ("fixedRangeActiveFlam", 1);
    // An explicit 0 must switch the mode off even where the edition's default is on, so it cannot
    // be treated like an absent attribute.
    element.setAttribute ("fixedRangeActiveVolume", 0);

    dice.loadFromXml_V1 (&element);

    EXPECT_TRUE (dice.lockSteps && dice.lockPitch && dice.lockPan);
    EXPECT_FALSE (dice.lockDensity || dice.lockVolume);
    // Start 6 with end 2 keeps the start and raises the end, as in the blob reader. Density -4..9
    // is cut to 0..5, and volume takes its missing start from the default 90.
    EXPECT_EQ (dice.stepsRange, juce::Range<int> (6, 6));
    EXPECT_EQ (dice.densityRange, juce::Range<int> (0, 5));
    EXPECT_EQ (dice.pitchRange, juce::Range<int> (30, 50));
    EXPECT_EQ (dice.volumeRange, juce::Range<int> (90, 100));
    EXPECT_EQ (dice.panRange, juce::Range<int> (-20, 20));
    EXPECT_EQ (dice.denseSteps, 16);
    EXPECT_EQ (dice.fixedRangeStepperSteps, 8);
    EXPECT_EQ (dice.fixedRangeStepperDensity, 3);
    EXPECT_EQ (dice.fixedRangeStepperPitch, 127);
    // The clamped note is mirrored, not the 500 from the attribute.
    EXPECT_EQ (manager().lockedOutputPitchNotes[trackIndex], 127);
    EXPECT_EQ (dice.fixedRangeStepperVolume, 64);
    EXPECT_EQ (dice.fixedRangeStepperPan, -9);
    EXPECT_EQ (dice.fixedRangeStepperFlam, 45);
    EXPECT_TRUE (dice.fixedRangeActiveSteps && dice.fixedRangeActivePitch && dice.fixedRangeActiveFlam);
    // Switches the element leaves out take the edition's default.
    EXPECT_EQ (dice.fixedRangeActiveDensity, GxGlobal::defaultFixedRangeActive);
    EXPECT_FALSE (dice.fixedRangeActiveVolume);
    EXPECT_EQ (dice.fixedRangeActivePan, GxGlobal::defaultFixedRangeActive);
    EXPECT_TRUE (isWithinLimits (dice, 16));
}

TEST_F (GxDiceTest, OldDiceElementUsesTheLockedOutputNoteWhileOutputNotesAreLocked)
{
    juce::XmlElement element ("Dice");
    element.setAttribute ("fixedRangeStepperPitch", 40);
    element.setAttribute ("fixedRangeActivePitch", 0);

    lockOutputNotes (true);
    // Both values contradict the element, which says 40 and off, so the checks show which source
    // was used.
    manager().lockedOutputPitchNotes[trackIndex] = 66;
    manager().lockedOutputRangePitchActive[trackIndex] = true;

    dice.loadFromXml_V1 (&element);

    EXPECT_EQ (dice.fixedRangeStepperPitch, 66);
    EXPECT_TRUE (dice.fixedRangeActivePitch);

    const auto events = takeEvents();
    const auto active = std::find (events.begin(), events.end(), ev ("active # Pitch on"));
    const auto fixed = std::find (events.begin(), events.end(), ev ("fixed # Pitch 66"));
    // Both searches must have succeeded before the positions are compared, because stepping past
    // the end iterator is undefined.
    ASSERT_NE (active, events.end());
    ASSERT_NE (fixed, events.end());
    // The old loader tells the Pitch switch and then at once the note, with no event between them.
    EXPECT_EQ (fixed, active + 1);
}
