#include "gui/browser/GxPresetList.h"

#include "engine/GxManager.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxPresetComponent.h"

namespace
{
/** A preset list over a fresh library holding "FZero State" and the user presets "UA", "UB" and "UC". */
class GxPresetListTest : public GxPackTest
{
protected:
    GxPresetList& makeList()
    {
        build();
        list = std::make_unique<GxPresetList> (manager());
        list->setVisible (true);
        for (auto* identifier : { "UC", "UA", "UB" })
            EXPECT_TRUE (presets().savePreset (identifier, {}));
        list->updateContent (false);
        return *list;
    }

    ~GxPresetListTest() override { list.reset(); }

    juce::String step (int direction)
    {
        list->loadNextPreset ((juce::int8) direction);
        return presets().loadedPreset;
    }

    void addPackWith (const juce::String& name, std::initializer_list<const char*> members) { addPack (name, members); }

    std::unique_ptr<GxPresetList> list;
};
} // namespace

TEST_F (GxPresetListTest, ListsFactoryThenUserPresetsInTheLibrarysOrderAndFollowsItsChanges)
{
    makeList();
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State", "UA", "UB", "UC" }));

    ASSERT_TRUE (presets().savePreset ("UAB", {}));
    presets().removePreset ("UB", false);
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State", "UA", "UAB", "UC" }));
}

TEST_F (GxPresetListTest, StepsInListOrderAndWrapsBothWays)
{
    makeList();
    presets().loadPreset ("UA", GxPresetManager::LoadingMode::full);

    struct Case
    {
        int direction;
        const char* loaded;
    };
    const Case cases[] = { { 1, "UB" }, { 1, "UC" }, { 1, "FZero State" }, { -1, "UC" }, { -1, "UB" } };
    for (const auto& c : cases)
        EXPECT_EQ (step (c.direction), c.loaded);
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPresetListTest, LoadsTheNeighbourWithItsSettings)
{
    makeList();
    savePresetWithVolume ("UA", 0.25f);
    presets().loadPreset ("UC", GxPresetManager::LoadingMode::full);
    manager().setMasterVolume (0.7f);

    EXPECT_EQ (step (-1), "UB");
    EXPECT_EQ (step (-1), "UA");
    EXPECT_NEAR (volume(), 0.25f, 1.0e-4f);
    EXPECT_TRUE (presets().previewedPreset.isEmpty());
}

TEST_F (GxPresetListTest, ALoadedPresetThatIsNotListedStepsToTheFirstItem)
{
    makeList();
    for (const auto direction : { 1, -1 })
    {
        // As a state restored from elsewhere may name it.
        presets().loadedPreset = "UNot Here";
        EXPECT_EQ (step (direction), "FZero State") << direction;
    }
}

TEST_F (GxPresetListTest, AnEmptyListLoadsNothing)
{
    makeList();
    presets().factoryPresets.clear();
    presets().userPresets.clear();
    recorder.events.clear();

    EXPECT_EQ (step (1), "UB");
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (",");
    EXPECT_TRUE (popupTypes().empty());
}

TEST_F (GxPresetListTest, APresetRenamedUnseenIsLoadedByItsNewName)
{
    makeList();
    presets().loadPreset ("UA", GxPresetManager::LoadingMode::full);
    ASSERT_EQ (list->getIdentifiers().size(), 4);

    // Renaming a preset that is not loaded tells nobody.
    presets().renamePreset ("UB", "UBee");
    ASSERT_TRUE (presets().userPresets.count ("UBee") > 0);

    EXPECT_EQ (step (1), "UBee");
    EXPECT_TRUE (popupTypes().empty());
}

//==============================================================================
TEST_F (GxPresetListTest, ListsTheShownFolderInNaturalOrder)
{
    makeList();
    for (auto* identifier : { "UBeat 10", "UBeat 2", "Ubeat 1" })
        ASSERT_TRUE (presets().savePreset (identifier, {}));
    presets().setFavorite ("UBeat 10", true);
    presets().setSmart ("UA", true);
    addPackWith ("Kit", { "UC", "UBeat 2" });

    struct Case
    {
        GxPresetManager::FolderId folder;
        juce::int16 pack;
        juce::StringArray expected;
    };
    using F = GxPresetManager::FolderId;
    const Case cases[] = {
        { F::all, -1, { "FZero State", "UA", "UB", "Ubeat 1", "UBeat 2", "UBeat 10", "UC" } },
        { F::factory, -1, { "FZero State" } },
        { F::user, -1, { "UA", "UB", "Ubeat 1", "UBeat 2", "UBeat 10", "UC" } },
        { F::favorites, -1, { "UBeat 10" } },
        { F::smart, -1, { "UA" } },
        { F::pack, 0, { "UBeat 2", "UC" } },
        { F::pack, -1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.folder);
        presets().setBrowserFolder (c.folder, c.pack);
        EXPECT_EQ (list->getIdentifiers(), c.expected);
    }
}

TEST_F (GxPresetListTest, SearchAndTagNarrowTheListAndTheStepsFollowThem)
{
    makeList();
    ASSERT_TRUE (presets().savePreset ("UDeep KICK", { 0, 5, 0 }));
    ASSERT_TRUE (presets().savePreset ("UKick Room", { 3, 0, 0 }));
    list->updateContent (false);

    list->filter = { "kick", 0 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UDeep KICK", "UKick Room" }));

    list->filter = { "f", 0 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "FZero State" }));

    list->filter = { {}, 5 };
    list->updateContent (false);
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UDeep KICK" }));

    // The header's arrows step through what the list shows, wrapping.
    list->filter = { "kick", 0 };
    presets().loadPreset ("UKick Room", GxPresetManager::LoadingMode::full);
    EXPECT_EQ (step (1), "UDeep KICK");
    EXPECT_EQ (step (-1), "UKick Room");
    EXPECT_EQ (step (-1), "UDeep KICK");
}

TEST_F (GxPresetListTest, ARebuildKeepsTheFirstSelectedRowAndItsOpenness)
{
    makeList();
    list->setSize (400, 600);
    list->rowReferenceHeight = 600;
    list->findItem ("UB")->setSelected (true, true);
    list->findItem ("UC")->setSelected (true, false);
    list->findItem ("UB")->openWithoutAnimation();

    list->updateContent (true);
    EXPECT_EQ (list->getSelectedIdentifiers(), juce::StringArray ({ "UB" }));
    auto* kept = list->findItem ("UB");
    EXPECT_TRUE (kept->isOpen());
    EXPECT_EQ (kept->getItemHeight(), 600 * 52 / 100);

    list->updateContent (false);
    EXPECT_TRUE (list->getSelectedIdentifiers().isEmpty());
}

TEST_F (GxPresetListTest, OpeningARowClosesTheOtherAndAnimatesBothToTheirHeights)
{
    makeList();
    list->rowReferenceHeight = 1000;
    auto* a = list->findItem ("UA");
    auto* b = list->findItem ("UB");
    a->openWithoutAnimation();

    b->setOpen (true);
    EXPECT_FALSE (a->isOpen());
    EXPECT_EQ (presets().preloadedPreset, "UB");
    ASSERT_TRUE (gxPumpUntil ([&] { return a->heightPercent == 7 && b->heightPercent == 52; }, 5000));
}

TEST_F (GxPresetListTest, EveryLoadOfTheBrowserIsOneUndoStep)
{
    makeList();
    gxSaveMarkedPreset (manager(), "UMarked");
    list->updateContent (false);

    for (auto mode : { GxPresetManager::LoadingMode::full, GxPresetManager::LoadingMode::keepSamples })
    {
        ASSERT_FALSE (gxFirstStepOn (manager()));
        list->loadPresetAsOneStep ("UMarked", mode);
        EXPECT_TRUE (gxFirstStepOn (manager()));
        manager().actionManager.undo();
        EXPECT_FALSE (gxFirstStepOn (manager())) << (int) mode;
    }
}

TEST_F (GxPresetListTest, ADeleteAnsweredAfterARebuildDeletesThePresetAskedAbout)
{
    makeList();
    list->findItem ("UB")->setSelected (true, true);
    list->findItem ("UC")->setSelected (true, false);
    list->findItem ("FZero State")->setSelected (true, false);

    // The key asks about every selected user preset, never a factory one.
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (manager().getPopupController().getNumPopups(), 2);

    presets().setBrowserFolder (GxPresetManager::FolderId::user, -1); // rebuilds: the rows asked from are gone
    gxAnswerPopup (manager(), 1);
    gxAnswerPopup (manager(), 0);

    EXPECT_FALSE (presets().getPresetFile ("UB").exists());
    EXPECT_TRUE (presets().getPresetFile ("UC").existsAsFile());
    EXPECT_EQ (list->getIdentifiers(), juce::StringArray ({ "UA", "UC" }));
}

TEST_F (GxPresetListTest, ADeleteAnsweredAfterTheListWentChangesNothing)
{
    makeList();
    list->askToDeletePreset ("UA");
    list.reset();
    gxAnswerPopup (manager(), 1);
    EXPECT_TRUE (presets().getPresetFile ("UA").existsAsFile());
}
