/*
 * Checks how the preset manager's pack list changes as packs are added and removed, and what else
 * goes with a removed pack. Each test calls build(), fills the list with addPack, where the order
 * of the calls fixes the indices, and then reads the manager's state back. Much turns on
 * browserPackIndex, an index into packs that has to follow its pack when an earlier one goes, with
 * -1 for none.
 */
#include "library/presets/GxPresetManager.h"

#include "library/GxPackTestSupport.h"

#include <gtest/gtest.h>

/** Adding and removing packs. */
using GxPackListTest = GxPackTest;

TEST_F (GxPackListTest, PackNamesAreComparedExactly)
{
    build();
    addPack ("Drums", {});

    auto same = std::make_unique<GxPresetManager::Pack>();
    same->name = "Drums";
    EXPECT_FALSE (presets().addNewPack (same));
    // A refused pack stays with the caller, so the pointer must still be set.
    EXPECT_NE (same, nullptr);

    auto otherCase = std::make_unique<GxPresetManager::Pack>();
    otherCase->name = "drums";
    EXPECT_TRUE (presets().addNewPack (otherCase));
    EXPECT_EQ (presets().browserPackIndex, 1);
}

TEST_F (GxPackListTest, RemovingAPackKeepsTheShownPackAndLeavesTheRemovedOne)
{
    struct Case
    {
        int selected, removed, selectedAfter;
    };

    // Removing a pack before the selected one moves the index down by one, removing a later one
    // leaves it, and removing the selected pack gives -1.
    for (const auto& c :
         std::vector<Case> { { 2, 0, 1 }, { 1, 0, 0 }, { 0, 2, 0 }, { -1, 1, -1 }, { 1, 1, -1 }, { 2, 2, -1 } })
    {
        SCOPED_TRACE (juce::String (c.selected) + " " + juce::String (c.removed));
        engine.reset();
        presetsFolder.deleteRecursively();
        build();
        addPack ("A", {});
        addPack ("B", {});
        addPack ("C", {});
        // Set after the adds, since adding a pack moves this index too.
        presets().browserPackIndex = (juce::int16) c.selected;
        recorder.events.clear();

        presets().removePack ((juce::int16) c.removed, false);

        EXPECT_EQ (presets().browserPackIndex, c.selectedAfter);
        if (c.selected >= 0 && c.selected != c.removed)
        {
            // With 2 selected and 0 removed, 'A' + 2 is "C", which must now be found at index 1.
            EXPECT_EQ (presets().packs[(size_t) c.selectedAfter]->name,
                       juce::String::charToString ((juce::juce_wchar) ('A' + c.selected)));
        }
        EXPECT_EQ (presets().packs.size(), 2u);
        EXPECT_EQ (recorder.events, juce::StringArray { "folder" });
    }
}

TEST_F (GxPackListTest, RemovingAPackWithItsPresetsTakesTheirReferencesAlong)
{
    build();
    ASSERT_TRUE (presets().savePreset ("UA", {}));
    ASSERT_TRUE (presets().savePreset ("UB", {}));
    presets().setFavorite ("UA", true);
    presets().setSmart ("UB", true);
    presets().fastPresets[5] = "UA";
    addPack ("Drums", { "UA", "UB", "FZero State" });
    // UB is in both packs, so its deletion must also reach the pack that stays.
    addPack ("Kept", { "UB" });

    presets().removePack (0, true);

    EXPECT_FALSE (presets().getPresetFile ("UA").exists());
    EXPECT_FALSE (presets().getPresetFile ("UB").exists());
    EXPECT_TRUE (presets().getPresetFile ("FZero State").existsAsFile());
    EXPECT_TRUE (presets().favoritePresets.empty());
    EXPECT_TRUE (presets().smartPresets.empty());
    EXPECT_EQ (presets().fastPresets[5], "");

    // The index on disk is the one written after the pack went.
    gxUpdateOnceWritten (presets());
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->name, "Kept");
    EXPECT_TRUE (presets().packs[0]->presets.empty());
    EXPECT_EQ (presets().fastPresets[5], "");
}
