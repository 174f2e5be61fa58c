#include "gui/browser/GxPresetList.h"

#include "engine/GxManager.h"
#include "library/GxPresetTestSupport.h"

namespace
{
/** A preset list over a fresh library holding "FZero State" and the user presets "UA", "UB" and "UC". */
class GxPresetListTest : public GxPresetTest
{
protected:
    GxPresetList& makeList()
    {
        build();
        list = std::make_unique<GxPresetList> (manager());
        for (auto* identifier : { "UC", "UA", "UB" })
            EXPECT_TRUE (presets().savePreset (identifier, {}));
        return *list;
    }

    ~GxPresetListTest() override { list.reset(); }

    juce::String step (int direction)
    {
        list->loadNextPreset ((juce::int8) direction);
        return presets().loadedPreset;
    }

    std::unique_ptr<GxPresetList> list;
};
} // namespace

TEST_F (GxPresetListTest, ListsFactoryThenUserPresetsInTheLibrarysOrderAndFollowsItsChanges)
{
    makeList();
    EXPECT_EQ (list->getItems(), juce::StringArray ({ "FZero State", "UA", "UB", "UC" }));

    ASSERT_TRUE (presets().savePreset ("UAB", {}));
    presets().removePreset ("UB", false);
    EXPECT_EQ (list->getItems(), juce::StringArray ({ "FZero State", "UA", "UAB", "UC" }));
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
    ASSERT_EQ (list->getItems().size(), 4);

    // Renaming a preset that is not loaded tells nobody.
    presets().renamePreset ("UB", "UBee");
    ASSERT_TRUE (presets().userPresets.count ("UBee") > 0);

    EXPECT_EQ (step (1), "UBee");
    EXPECT_TRUE (popupTypes().empty());
}
