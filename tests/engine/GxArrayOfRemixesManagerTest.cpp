/*
 * Exercises the bank of remix slots, which keeps one pattern per track in each slot: filling it
 * from the tracks, loading a slot back into them, its flags, and both XML forms. numberedPattern()
 * gives every slot and track its own values, so a pattern in the wrong place, or one wrongly
 * overwritten, shows up in a plain comparison. RemixRecorder turns the callbacks into text, which
 * lets the tests check their order as well as their number. Round trips save from the fixture's
 * bank and read into that of a second engine.
 */
#include "engine/GxArrayOfRemixesManager.h"

#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>

namespace
{
using Pattern = GxTrackBase::Pattern;

/** Records every bank callback as a short text, in the order they arrive. */
struct RemixRecorder final : GxArrayOfRemixesManager::Listener
{
    void arrayUpdated() override { calls.add ("updated"); }
    void loadSlotChanged (juce::uint8 slot) override { calls.add ("slot " + juce::String (slot)); }
    void arrayActiveChanged (bool active) override { calls.add ("active " + juce::String ((int) active)); }

    juce::StringArray calls;
};

// The tests pass 16 to count only the steps in use at that sequence length; without a length all
// steps count.
int countActive (const Pattern& pattern, int length = GxTrackBase::numSteps)
{
    return (int) std::count_if (pattern.begin(), pattern.begin() + length,
                                [] (const GxTrackBase::Step& s) { return s.active; });
}

/** A pattern that tells its slot and track apart from every other one. */
Pattern numberedPattern (int slot, int track)
{
    Pattern pattern;
    for (int i = 0; i < GxTrackBase::numSteps; ++i)
    {
        auto& step = pattern[(size_t) i];
        // Every third step is on, shifted by slot and track: slot 3 and track 1 give steps 2, 5, 8
        // and so on.
        step.active = ((i + slot + track) % 3) == 0;
        // Unique for each pair and within the pitch range: slot 3 and track 1 give 25, and slot 15
        // and track 7 give 127.
        step.pitch = (juce::uint8) (slot * 8 + track);
        step.volume = (juce::uint8) i;
        // Runs from -15 to 7 over the bank, so negative values are covered too.
        step.pan = (juce::int8) (track - slot);
    }
    return pattern;
}
} // namespace

class GxArrayOfRemixesManagerTest : public ::testing::Test
{
protected:
    GxArrayOfRemixesManagerTest() { bank.addListener (&recorder); }
    // The body runs before any member is destroyed, so the bank lets go of the recorder while both
    // still exist.
    ~GxArrayOfRemixesManagerTest() override { bank.removeListener (&recorder); }

    // Writes straight into the slots, so nobody is told and the bank stays marked as it was. Tests
    // that need a full bank call setEmpty (false) as well.
    void numberAllSlots (GxArrayOfRemixesManager& target)
    {
        for (int s = 0; s < GxArrayOfRemixesManager::numSlots; ++s)
            for (int t = 0; t < GxArrayOfRemixesManager::numTracks; ++t)
                target.slots[(size_t) s][(size_t) t] = numberedPattern (s, t);
    }

    GxTrack& track (int index) { return engine.manager.getTrack (index); }

    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxArrayOfRemixesManager& bank = manager.arrayOfRemixesManager;
    RemixRecorder recorder;
};

TEST_F (GxArrayOfRemixesManagerTest, StartsActiveEmptyOnSlotZeroWithDefaultSteps)
{
    EXPECT_TRUE (bank.active.load());
    EXPECT_TRUE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 0);

    for (const auto& slot : bank.slots)
        for (const auto& pattern : slot)
            EXPECT_EQ (pattern, Pattern {});
}

TEST_F (GxArrayOfRemixesManagerTest, FillingWithAllTracksEmptyDrawsNewPatternsExceptForLockedTracks)
{
    track (3).setLockTrack (true);
    bank.fillArray();

    EXPECT_FALSE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 0);
    // Slot 0 is loaded into the tracks before the listeners hear that the bank has changed.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "slot 0", "updated" }));

    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (testing::Message() << "track " << t);
        const auto& first = bank.slots[0][(size_t) t];

        // The tracks play slot 0 afterwards.
        EXPECT_EQ (track (t).steps, first);

        if (t == 3)
        {
            // The locked track had no steps, so its empty pattern goes into all slots instead of a
            // new one.
            for (const auto& slot : bank.slots)
                EXPECT_EQ (countActive (slot[(size_t) t]), 0);
            continue;
        }

        EXPECT_GT (countActive (first, 16), 0);

        // Each other slot is a variation of slot 0: as many active steps, and not all of them in the same places.
        bool anyDiffers = false;
        for (int s = 1; s < 16; ++s)
        {
            EXPECT_EQ (countActive (bank.slots[(size_t) s][(size_t) t], 16), countActive (first, 16));
            anyDiffers = anyDiffers || bank.slots[(size_t) s][(size_t) t] != first;
        }
        // A single variation may by chance equal slot 0, so only one of the fifteen has to differ.
        EXPECT_TRUE (anyDiffers);
    }
}

TEST_F (GxArrayOfRemixesManagerTest, FillingKeepsTheTracksPatternsAndVariesOnlyUnlockedOnes)
{
    // One active step anywhere is enough: the tracks are no longer all empty, so no new patterns
    // are drawn and tracks without steps stay empty in every slot.
    track (0).setStepActive (5, true);
    track (2).setStepActive (0, true);
    track (2).setStepActive (4, true);
    track (2).setLockTrack (true);

    const auto pattern0 = track (0).steps;
    const auto pattern2 = track (2).steps;

    bank.fillArray();

    EXPECT_EQ (track (0).steps, pattern0);
    EXPECT_EQ (track (2).steps, pattern2);

    for (int s = 0; s < 16; ++s)
    {
        SCOPED_TRACE (testing::Message() << "slot " << s);
        const auto& slot = bank.slots[(size_t) s];

        // A variation moves steps but keeps their number, so track 0 has its single step in each
        // slot. Only slot 0 has to hold it in its original place.
        EXPECT_EQ (countActive (slot[0], 16), 1);
        EXPECT_EQ (slot[2], pattern2);

        for (int t : { 1, 3, 4, 5, 6, 7 })
            EXPECT_EQ (countActive (slot[(size_t) t]), 0) << "track " << t;
    }

    EXPECT_EQ (bank.slots[0][0], pattern0);
}

TEST_F (GxArrayOfRemixesManagerTest, LoadingASlotCopiesItsPatternsWhateverTheLocksAndTheEmptyFlag)
{
    numberAllSlots (bank);
    // Neither this track lock nor the step lock below may keep the slot's pattern out.
    track (1).setLockTrack (true);
    track (2).setStepLock (7, true);

    bank.loadSlot (3);

    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (track (t).steps, numberedPattern (3, t)) << "track " << t;

    EXPECT_TRUE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 3);

    // Loading the current slot again tells the listeners again, while setCurrentSlotLoaded() is
    // silent when the number stays the same.
    bank.loadSlot (3);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "slot 3", "slot 3" }));
}

// clearArray() tells even if the bank is already empty, while the setters tell only of a change.
// Slot numbers past 15 are refused without a callback.
TEST_F (GxArrayOfRemixesManagerTest, FlagSettersTellOnlyWhatTheyShould)
{
    struct Case
    {
        std::function<void (GxArrayOfRemixesManager&)> call;
        const char* told;
    };

    // Each row runs on the bank as the rows before it left it.
    const Case cases[] = {
        { [] (auto& b) { b.clearArray(); }, "updated" },
        { [] (auto& b) { b.setEmpty (true); }, "" },
        { [] (auto& b) { b.setEmpty (false); }, "updated" },
        { [] (auto& b) { b.clearArray(); }, "updated" },
        { [] (auto& b) { b.setCurrentSlotLoaded (0); }, "" },
        { [] (auto& b) { b.setCurrentSlotLoaded (5); }, "slot 5" },
        { [] (auto& b) { b.setCurrentSlotLoaded (16); }, "" },
        { [] (auto& b) { b.loadSlot (200); }, "" },
        { [] (auto& b) { b.setActive (true); }, "" },
        { [] (auto& b) { b.setActive (false); }, "active 0" },
    };

    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << row++);
        recorder.calls.clear();
        c.call (bank);
        EXPECT_EQ (recorder.calls.joinIntoString (","), juce::String (c.told));
    }

    // Still 5, so the refused numbers 16 and 200 did not alter the slot either.
    EXPECT_EQ (bank.currentSlot.load(), 5);
}

TEST_F (GxArrayOfRemixesManagerTest, ClearingKeepsTheSlotsInMemory)
{
    numberAllSlots (bank);
    bank.setEmpty (false);
    bank.setCurrentSlotLoaded (6);

    bank.clearArray();

    EXPECT_TRUE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 6);
    // Clearing sets only the flag; both the patterns and the slot number outlive it.
    EXPECT_EQ (bank.slots[6][2], numberedPattern (6, 2));
}

//==============================================================================
TEST_F (GxArrayOfRemixesManagerTest, AnEmptyBankIsSavedAsAnEmptyElementAndReadsBackEmpty)
{
    // Fills the memory without marking the bank as filled, so the saving has something it must
    // leave out.
    numberAllSlots (bank);
    juce::XmlElement root ("ROOT");
    bank.saveToXml (root);

    const auto* element = root.getChildByName ("ArrayOfRemixes");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNumAttributes(), 0);
    EXPECT_EQ (element->getNumChildElements(), 0);

    GxTestEngine other;
    auto& otherBank = other.manager.arrayOfRemixesManager;
    // A new bank is already empty, so without this line a load that did nothing would pass.
    otherBank.setEmpty (false);
    otherBank.loadFromXml_V2 (element);
    EXPECT_TRUE (otherBank.empty.load());
}

TEST_F (GxArrayOfRemixesManagerTest, AFullBankRoundTripsWithoutTouchingTheTracks)
{
    // Only the steps in use are saved. At length 32, set on both engines, that is the whole
    // pattern, so the banks can be compared in full.
    manager.setSequenceLength (32);
    numberAllSlots (bank);
    bank.setEmpty (false);
    bank.setCurrentSlotLoaded (7);

    juce::XmlElement root ("ROOT");
    bank.saveToXml (root);
    const auto* element = root.getChildByName ("ArrayOfRemixes");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("activeSlot"), 7);
    ASSERT_EQ (element->getNumChildElements(), 16);
    EXPECT_EQ (element->getChildElement (15)->getTagName(), "Slot15");
    EXPECT_EQ (element->getChildElement (15)->getNumChildElements(), 8);

    GxTestEngine other;
    other.manager.setSequenceLength (32);
    std::array<Pattern, 8> stepsBefore;
    for (int t = 0; t < 8; ++t)
        stepsBefore[(size_t) t] = other.manager.getTrack (t).steps;
    auto& otherBank = other.manager.arrayOfRemixesManager;
    RemixRecorder otherRecorder;
    otherBank.addListener (&otherRecorder);
    otherBank.loadFromXml_V2 (element);
    otherBank.removeListener (&otherRecorder);

    EXPECT_FALSE (otherBank.empty.load());
    EXPECT_EQ (otherBank.currentSlot.load(), 7);
    EXPECT_EQ (otherBank.slots, bank.slots);
    // Reading tells of the contents first and of the slot second, the reverse of fillArray().
    EXPECT_EQ (otherRecorder.calls, juce::StringArray ({ "updated", "slot 7" }));

    // Reading sets the bank's slot number but does not load that slot into the tracks.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (other.manager.getTrack (t).steps, stepsBefore[(size_t) t]);
}

TEST_F (GxArrayOfRemixesManagerTest, PatternsAreSavedWithTheStepsInUseAndReadBackOverThem)
{
    numberAllSlots (bank);
    bank.setEmpty (false);

    juce::XmlElement root ("ROOT");
    bank.saveToXml (root);
    const auto* element = root.getChildByName ("ArrayOfRemixes");
    ASSERT_NE (element, nullptr);

    // Seven bytes a step, sixteen steps.
    EXPECT_TRUE (element->getChildElement (4)->getChildElement (2)->getAllSubText().startsWith ("112."));

    // Read at length 32, steps 16 to 31 keep what the bank held in memory.
    GxTestEngine other;
    other.manager.setSequenceLength (32);
    auto& otherBank = other.manager.arrayOfRemixesManager;
    // Differs from the saved patterns in its values, so each half of the result shows where it
    // came from.
    auto held = numberedPattern (9, 9);
    for (auto& slot : otherBank.slots)
        for (auto& pattern : slot)
            pattern = held;

    otherBank.loadFromXml_V2 (element);

    const auto& read = otherBank.slots[4][2];
    const auto expected = numberedPattern (4, 2);
    EXPECT_TRUE (std::equal (read.begin(), read.begin() + 16, expected.begin()));
    EXPECT_TRUE (std::equal (read.begin() + 16, read.end(), held.begin() + 16));
}

TEST_F (GxArrayOfRemixesManagerTest, AnElementWithoutSixteenSlotsEmptiesTheBankAndIgnoresItsSlot)
{
    numberAllSlots (bank);
    bank.setEmpty (false);
    bank.setCurrentSlotLoaded (2);

    juce::XmlElement element ("ArrayOfRemixes");
    element.setAttribute ("activeSlot", 9);
    // One slot short of sixteen. The element is then refused as a whole: its slot 9 is not taken
    // over and the patterns stay.
    for (int s = 0; s < 15; ++s)
        element.createNewChildElement ("Slot" + juce::String (s));

    bank.loadFromXml_V2 (&element);

    EXPECT_TRUE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 2);
    EXPECT_EQ (bank.slots[3][3], numberedPattern (3, 3));
}

TEST_F (GxArrayOfRemixesManagerTest, ADocumentsSlotNumberAndStepValuesAreClampedIntoRange)
{
    struct Case
    {
        const char* activeSlot;
        int expected;
    };

    // Numbers are clamped to 0 to 15, and text that is no number gives 0. 1e300 fits no integer
    // type, so the limit has to apply before the conversion. The bank is shared by all rows, so
    // the 0 expected right after a 15 must really have been written.
    const Case cases[] = { { "4", 4 },  { "15", 15 },    { "16", 15 }, { "271", 15 },
                           { "-1", 0 }, { "1e300", 15 }, { "abc", 0 }, { "nan", 0 } };

    // A step of all 0xff bytes: every field but the pan out of its range.
    juce::MemoryBlock allOnes (7, true);
    // Seven bytes make one step, so each slot below brings just step 0 of its first track.
    allOnes.fillWith (0xff);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.activeSlot);

        juce::XmlElement element ("ArrayOfRemixes");
        element.setAttribute ("activeSlot", c.activeSlot);
        // The tags carry no numbers, so slots and tracks have to be found by their position.
        for (int s = 0; s < 16; ++s)
            element.createNewChildElement ("Slot")->createNewChildElement ("T")->addTextElement (
                allOnes.toBase64Encoding());

        bank.loadFromXml_V2 (&element);

        EXPECT_EQ (bank.currentSlot.load(), c.expected);

        const auto& step = bank.slots[12][0][0];
        // Any byte other than 0 counts as on. The other fields come down from 255 to their upper
        // limits, while the pan is a signed byte, where 0xff is simply -1.
        EXPECT_TRUE (step.active);
        EXPECT_EQ (step.density, 5);
        EXPECT_EQ (step.pitch, 127);
        EXPECT_EQ (step.flam, 120);
        EXPECT_EQ (step.volume, 127);
        EXPECT_EQ (step.pan, -1);
    }
}

TEST_F (GxArrayOfRemixesManagerTest, TheOlderElementIsReadByPositionWithStepsChildren)
{
    numberAllSlots (bank);

    juce::XmlElement element ("ArrayOfRemixes");
    element.setAttribute ("arrayIsEmpty", 0);
    element.setAttribute ("activeSlot", 1);

    // Two slots only; slot 1 has a single track, whose "steps" child differs in case.
    for (int s = 0; s < 2; ++s)
    {
        auto* slot = element.createNewChildElement ("Slot");
        for (int t = 0; t < (s == 0 ? 8 : 1); ++t)
        {
            auto* steps = slot->createNewChildElement ("Track")->createNewChildElement (s == 0 ? "Steps" : "steps");
            for (int i = 0; i < 16; ++i)
            {
                auto* step = steps->createNewChildElement ("Step");
                // Track t has only step t on, with a volume of 300 that must be clamped; its other
                // steps have 50. Track 5 therefore reads 127 at step 5 and 50 at step 6.
                step->setAttribute ("active", i == t ? 1 : 0);
                step->setAttribute ("volume", i == t ? 300 : 50);
            }
        }
    }

    bank.loadFromXml_V1 (&element);

    EXPECT_FALSE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 1);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "updated", "slot 1" }));

    const auto& read = bank.slots[0][5][5];
    EXPECT_TRUE (read.active);
    EXPECT_EQ (read.volume, 127);
    EXPECT_EQ (read.pitch, numberedPattern (0, 5)[5].pitch) << "the older form has no pitch";
    EXPECT_EQ (bank.slots[0][5][6].volume, 50);
    // The element has sixteen steps, so step 20 keeps what the bank held before.
    EXPECT_EQ (bank.slots[0][5][20], numberedPattern (0, 5)[20]);

    EXPECT_EQ (bank.slots[1][0][0].volume, 127);
    EXPECT_EQ (bank.slots[1][1], numberedPattern (1, 1)) << "a missing track leaves its pattern";
    EXPECT_EQ (bank.slots[2][0], numberedPattern (2, 0)) << "a missing slot leaves its patterns";
}

TEST_F (GxArrayOfRemixesManagerTest, TheOlderElementMarkedEmptyLeavesTheSlots)
{
    numberAllSlots (bank);
    bank.setEmpty (false);

    juce::XmlElement element ("ArrayOfRemixes");
    // There is no "arrayIsEmpty" here, which counts as empty. The slot number is still taken over
    // and clamped from 40 to 15, whereas the newer form ignores it when slots are lacking.
    element.setAttribute ("activeSlot", 40);
    element.createNewChildElement ("Slot");

    bank.loadFromXml_V1 (&element);

    EXPECT_TRUE (bank.empty.load());
    EXPECT_EQ (bank.currentSlot.load(), 15);
    EXPECT_EQ (bank.slots[0][0], numberedPattern (0, 0));
}
