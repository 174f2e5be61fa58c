/*
 * Exercises storing the current sound into numbered quick slots and moving presets between slots,
 * checking both the state left behind and the events reported on the way. The tests build an
 * engine, save presets, fill slots and then make the call under test. Where events are compared,
 * the recorder is cleared just before that call, because the preparation reports events too. Tests
 * that loop over cases drop the engine, empty the presets folder and build again for each one, so
 * no preset, slot or lit state carries over. The last test also holds a background listing at a
 * chosen point, to make a store or a removal fall in the middle of it.
 */
#include "library/GxPresetTestSupport.h"

namespace
{
class GxQuickPresetSlotsTest : public GxPresetTest
{
protected:
    // Writes the slot entry directly, so nothing is reported and loadedFastPreset stays as it was.
    // A test that needs a lit slot sets that field itself.
    void putInSlot (size_t slot, const juce::String& identifier) { presets().fastPresets[slot] = identifier; }
};
} // namespace

TEST_F (GxQuickPresetSlotsTest, StoringIntoAnEmptySlotCreatesTheFirstFreeNumberedPreset)
{
    struct Case
    {
        const char* name;
        juce::StringArray userFiles;
        juce::StringArray factoryNames;
        // A full identifier with its leading letter, "U" for a user preset. The two name lists
        // above hold bare names: the file "Preset 1.gxp" is known as "UPreset 1", and the factory
        // names get their "F" when they are inserted.
        juce::String expected;
    };

    const Case cases[] = {
        { "empty user folder", {}, {}, "UPreset 1" },
        { "two taken", { "Preset 1", "Preset 2" }, {}, "UPreset 3" },
        { "gap is filled", { "Preset 1", "Preset 3" }, {}, "UPreset 2" },
        // A factory preset of that name would make the save fail: the number is skipped instead.
        { "factory name taken", { "Preset 1" }, { "Preset 2" }, "UPreset 3" },
        // Another spelling of a user preset would be refused as well.
        { "case spelling taken", { "preset 1" }, {}, "UPreset 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        presetsFolder.deleteRecursively();
        build();
        for (const auto& name : c.userFiles)
            writePresetFile (presets().userFolder.getChildFile (name + ".gxp"), {});
        // The files were written after build(), so the manager has to list the folder again before
        // it can know which numbers are taken.
        presets().updateUserPresets();
        // Factory names go only into the manager's set, after the listing and with no file written
        // for them. Skipping "Preset 2" must therefore come from the known names: 1 is a user
        // file, 2 is in this set, so 3 is the first free number.
        for (const auto& name : c.factoryNames)
            presets().factoryPresets.insert ("F" + name);
        recorder.events.clear();

        EXPECT_TRUE (presets().saveFastPreset (0));
        EXPECT_EQ (presets().fastPresets[0], c.expected);
        EXPECT_TRUE (presets().getPresetFile (c.expected).existsAsFile());
        EXPECT_EQ (presets().loadedPreset, c.expected);
        EXPECT_EQ (presets().loadedFastPreset, 0);
        EXPECT_TRUE (recorder.events.contains ("assigned:" + c.expected + ":0"));
    }
}

TEST_F (GxQuickPresetSlotsTest, StoringIntoAFilledSlotOverwritesItsPresetAndKeepsTheSlot)
{
    build();
    savePresetWithVolume ("UMine", 0.3f);
    putInSlot (4, "UMine");
    // Three volumes tell the sources apart: 0.3 is what the preset held first, 0.7 is what storing
    // must write over it, and 0.1 is set before loading so that a load that did nothing would
    // show.
    manager().setMasterVolume (0.7f);
    recorder.events.clear();

    EXPECT_TRUE (presets().saveFastPreset (4));

    EXPECT_EQ (presets().fastPresets[4], "UMine");
    EXPECT_FALSE (recorder.events.joinIntoString (",").contains ("assigned:"));
    manager().setMasterVolume (0.1f);
    presets().loadPreset ("UMine", GxPresetManager::LoadingMode::keepSamples);
    EXPECT_NEAR (volume(), 0.7f, 1.0e-4f);
}

TEST_F (GxQuickPresetSlotsTest, TheSlotStoredIntoIsLitInsteadOfTheOneLitBefore)
{
    // Storing makes the stored preset the loaded one: the bar must light its slot, not the one lit before.
    struct Case
    {
        const char* name;
        const char* inSlot5;
        // The slot lit before the store, or -1 for none.
        juce::int8 litBefore;
        juce::StringArray events;
    };
    const Case cases[] = {
        { "empty slot, another lit", "", 2, { "assigned:UPreset 1:5", "fast:5" } },
        { "empty slot, none lit", "", -1, { "assigned:UPreset 1:5", "fast:5" } },
        { "filled slot, another lit", "UOther", 2, { "fast:5" } },
        { "filled slot, already lit", "UOther", 5, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        presetsFolder.deleteRecursively();
        build();
        savePresetWithVolume ("UOther", 0.2f);
        // Saved last, so this is the loaded preset when the store begins. In the filled cases slot
        // 5 holds the other preset, and storing has to make that one the loaded preset.
        savePresetWithVolume ("UMine", 0.4f);
        putInSlot (2, "UMine");
        putInSlot (5, c.inSlot5);
        // Set after the saves and slot entries, so that nothing done in preparation can change the
        // starting point of the case.
        presets().loadedFastPreset = c.litBefore;
        recorder.events.clear();

        ASSERT_TRUE (presets().saveFastPreset (5));

        EXPECT_EQ (presets().loadedPreset, presets().fastPresets[5]);
        EXPECT_EQ (presets().loadedFastPreset, 5);
        // Only slot events are compared, in their order. With slot 5 filled and already lit,
        // neither the assignment nor the lit slot changes, so the list stays empty.
        juce::StringArray slotEvents;
        for (const auto& e : recorder.events)
            if (e.startsWith ("fast:") || e.startsWith ("assigned:"))
                slotEvents.add (e);
        EXPECT_EQ (slotEvents, c.events);
    }
}

TEST_F (GxQuickPresetSlotsTest, AFailedSaveLeavesTheSlotEmptyAndShowsThePopup)
{
    build();
    // A plain file where the user folder should be: nothing can be written into it.
    ASSERT_TRUE (presets().userFolder.deleteRecursively());
    ASSERT_TRUE (presets().userFolder.replaceWithText ("not a folder"));
    recorder.events.clear();

    EXPECT_FALSE (presets().saveFastPreset (2));

    // The slot is filled only once the preset has been saved; otherwise it would name a preset
    // that has no file.
    EXPECT_TRUE (presets().fastPresets[2].isEmpty());
    EXPECT_FALSE (recorder.events.joinIntoString (",").contains ("assigned:"));
    EXPECT_EQ (popupTypes(), std::vector<GxPopupType> { GxPopupType::PresetSaveFailed });
    EXPECT_FALSE (presets().saveFastPreset (16));
}

TEST_F (GxQuickPresetSlotsTest, MovingTheLoadedPresetToAnOccupiedSlotReportsEveryStep)
{
    build();
    savePresetWithVolume ("UOther", 0.2f);
    savePresetWithVolume ("UMoved", 0.4f);
    putInSlot (2, "UMoved");
    putInSlot (7, "UOther");
    presets().loadedFastPreset = 2;
    recorder.events.clear();

    presets().setAssignedFastPresetForPreset ("UMoved", 7);

    EXPECT_TRUE (presets().fastPresets[2].isEmpty());
    EXPECT_EQ (presets().fastPresets[7], "UMoved");
    EXPECT_EQ (presets().loadedFastPreset, 7);
    // The order is part of the expectation: the preset pushed out of slot 7 is reported first with
    // slot -1, then the lit slot, twice, and the moved preset last.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "assigned:UOther:-1", "fast:7", "fast:7", "assigned:UMoved:7" }));
}

TEST_F (GxQuickPresetSlotsTest, TakingOutAndUnchangedAssignments)
{
    build();
    savePresetWithVolume ("UMine", 0.4f);
    recorder.events.clear();

    // The preset is in no slot yet, so taking it out changes nothing, and 16 is not accepted as a
    // slot. Neither call may report anything.
    presets().setAssignedFastPresetForPreset ("UMine", -1);
    presets().setAssignedFastPresetForPreset ("UMine", 16);
    EXPECT_TRUE (recorder.events.isEmpty());

    presets().setAssignedFastPresetForPreset ("UMine", 3);
    // Repeating the same assignment is silent, which is why a single pair of events is expected
    // for both calls.
    presets().setAssignedFastPresetForPreset ("UMine", 3);
    EXPECT_EQ (presets().fastPresets[3], "UMine");
    // The saved preset is the loaded one, so its slot becomes the loaded slot.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "fast:3", "assigned:UMine:3" }));

    recorder.events.clear();
    presets().setAssignedFastPresetForPreset ("UMine", -1);
    EXPECT_TRUE (presets().fastPresets[3].isEmpty());
    EXPECT_EQ (presets().loadedFastPreset, -1);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "fast:-1", "assigned:UMine:-1" }));
}

// Another copy's change starts a listing of the user folder; a quick slot stored while it runs must not read as
// deleted when that listing, which began before the preset was written, lands after it. A preset removed while a
// listing runs stays gone, and one whose file went before a listing began is found gone by it.
TEST_F (GxQuickPresetSlotsTest, AListingBegunBeforeAStoreNeverMarksTheStoredPresetDeleted)
{
    // A failing assertion in here returns from the lambda alone, so the case goes on to its own
    // checks.
    const auto store = [this] { ASSERT_TRUE (presets().saveFastPreset (0)); };
    struct Case
    {
        const char* name;
        std::function<void()> beforeListing, whileListing;
        bool isDeleted;
    };
    const Case cases[] = {
        { "stored while listing", {}, store, false },
        { "stored, then removed while listing", store, [this] { presets().removePreset ("UPreset 1", false); }, true },
        { "stored, then its file gone before listing",
          [&]
          {
              // The file is deleted without telling the manager, so only the listing can find out
              // that it is gone.
              store();
              ASSERT_TRUE (presets().getPresetFile ("UPreset 1").deleteFile());
          },
          {},
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        ASSERT_TRUE (clearPresetsFolder());
        build();
        if (c.beforeListing)
            c.beforeListing();

        // Shared with the listing's thread, which may still be leaving the hook when this case ends.
        const auto listed = std::make_shared<juce::WaitableEvent> (true);
        // Both events are manual-reset: once signalled they stay so, and a listing that reaches
        // the hook late passes straight through.
        const auto release = std::make_shared<juce::WaitableEvent> (true);
        // The hook holds the listing after it has read the folder and before its result is taken,
        // so whileListing runs between the two.
        GxPresetManager::setAfterUserListingForTesting (
            [listed, release]
            {
                listed->signal();
                release->wait (60000);
            });
        auto isTaken = false;
        presets().updateContentInBackground ([&isTaken] { isTaken = true; });
        const auto isHeld = listed->wait (60000);
        if (isHeld && c.whileListing)
            c.whileListing();
        // Released and unhooked before the assertions below, since a failed one leaves the test
        // and would otherwise keep the listing's thread waiting.
        release->signal();
        GxPresetManager::setAfterUserListingForTesting (nullptr);

        ASSERT_TRUE (isHeld);
        ASSERT_TRUE (gxPumpUntil ([&isTaken] { return isTaken; }, 60000));
        // The name stays even when the preset is gone; the deletion shows in the flag and in the
        // set of user presets.
        EXPECT_EQ (presets().loadedPreset, "UPreset 1");
        EXPECT_EQ (presets().isLoadedPresetDeleted(), c.isDeleted);
        EXPECT_EQ (presets().userPresets.count ("UPreset 1") == 0, c.isDeleted);
    }
}
