#include "library/presets/GxQuickSlots.h"

#include "core/GxGlobal.h"
#include "library/presets/GxLibraryIndexMerger.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::unique_ptr<juce::XmlElement> indexOfSlots (const GxQuickSlots::Slots& slots)
{
    auto index = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    for (size_t slot = 0; slot < slots.size(); ++slot)
        index->setAttribute ("fp-" + juce::String (slot), slots[slot]);
    return index;
}

GxQuickSlots::Slots slotsOfIndex (const juce::XmlElement& index)
{
    GxQuickSlots::Slots slots;
    for (size_t slot = 0; slot < slots.size(); ++slot)
        slots[slot] = index.getStringAttribute ("fp-" + juce::String (slot));
    return slots;
}

/** What another copy may have left in the slots meanwhile, around the slot clicked. */
std::vector<GxQuickSlots::Slots> slotsReadMeanwhile (size_t clicked)
{
    const auto around = [clicked] (size_t step) { return (clicked + step) % (size_t) GxQuickSlots::numSlots; };

    GxQuickSlots::Slots empty, theirs, theirsAndNextTwo, mineAlready, allTaken;
    theirs[clicked] = "UTheirs";
    for (size_t step = 0; step < 3; ++step)
        theirsAndNextTwo[around (step)] = "UTheirs" + juce::String (step);
    mineAlready[clicked] = "UMine";
    for (size_t slot = 0; slot < allTaken.size(); ++slot)
        allTaken[slot] = "UOther" + juce::String (slot);
    return { empty, theirs, theirsAndNextTwo, mineAlready, allTaken };
}
} // namespace

// A click made again on slots read since must land where the index's merge of the click's record puts it: a slot
// another copy filled while this copy saw it empty keeps theirs, and the click takes the next free slot going round;
// a slot this copy saw filled takes the click. Otherwise the lists would show one slot and the index hold another.
TEST (GxQuickSlotsTest, AClickMadeAgainLandsWhereTheIndexMergeOfItsRecordPutsIt)
{
    for (const size_t clicked : { (size_t) 0, (size_t) 5, (size_t) GxQuickSlots::numSlots - 1 })
        for (const auto* seenThere : { "", "UOld" })
            for (const auto* putThere : { "UMine", "" })
                for (const auto& read : slotsReadMeanwhile (clicked))
                {
                    GxQuickSlots::Slots seen, now;
                    seen[clicked] = seenThere;
                    now[clicked] = putThere;
                    SCOPED_TRACE (
                        "slot " + juce::String (clicked) + " from \"" + seenThere + "\" to \"" + putThere + "\" over "
                        + indexOfSlots (read)->toString (juce::XmlElement::TextFormat {}.singleLine().withoutHeader()));

                    auto slots = read;
                    GxQuickSlots::apply (slots, GxQuickSlots::changesBetween (seen, now));
                    const auto merged = GxLibraryIndexMerger::merge (indexOfSlots (seen).get(), *indexOfSlots (now),
                                                                     *indexOfSlots (read));
                    EXPECT_EQ (slots, slotsOfIndex (*merged));
                }
}

TEST (GxQuickSlotsTest, OnlyTheSlotsThatDifferAreChanges)
{
    GxQuickSlots::Slots before, now;
    before[1] = "UA";
    now[1] = "UA";
    before[3] = "UB";
    now[7] = "UC";

    const auto changes = GxQuickSlots::changesBetween (before, now);
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0].slot, 3u);
    EXPECT_EQ (changes[0].before, "UB");
    EXPECT_TRUE (changes[0].now.isEmpty());
    EXPECT_EQ (changes[1].slot, 7u);
    EXPECT_TRUE (changes[1].before.isEmpty());
    EXPECT_EQ (changes[1].now, "UC");
}

TEST (GxQuickSlotsTest, FindsTheFirstSlotHoldingExactlyTheIdentifier)
{
    GxQuickSlots::Slots slots;
    slots[0] = "UA";
    slots[2] = "UB";
    slots[3] = "UA";

    EXPECT_EQ (GxQuickSlots::find (slots, "UA"), 0);
    EXPECT_EQ (GxQuickSlots::find (slots, "UB"), 2);
    EXPECT_EQ (GxQuickSlots::find (slots, "Ub"), -1);
    EXPECT_EQ (GxQuickSlots::find (slots, "UC"), -1);
    // The empty identifier finds the first empty slot.
    EXPECT_EQ (GxQuickSlots::find (slots, {}), 1);
    EXPECT_EQ (GxQuickSlots::find (GxQuickSlots::Slots {}, {}), 0);
}
