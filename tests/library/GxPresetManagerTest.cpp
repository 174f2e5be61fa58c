/*
 * Checks how the preset library sets up its folders when the engine is built, which files its
 * scans list, how an identifier becomes a file and how its sets are ordered. The fixture clears
 * the presets folder around every test, so a test first lays out the files it needs and then calls
 * build(), which creates the folders and runs the first scans. Later changes on disk show only
 * after an explicit update.
 */
#include "library/GxPresetManager.h"

#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "support/GxTestEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Copies the set in its own order, so that a comparison checks the order and the exact spelling,
// which the set itself ignores.
std::vector<juce::String> toVector (const GxPresetManager::PresetSet& set)
{
    return { set.begin(), set.end() };
}
} // namespace

/** Every test starts without a presets folder and builds its engine when the folders are as it wants them. */
class GxPresetManagerTest : public ::testing::Test
{
protected:
    GxPresetManagerTest() { presetsFolder.deleteRecursively(); }
    ~GxPresetManagerTest() override
    {
        // The engine is destroyed by hand because members outlive this body: otherwise it would
        // still be alive while its folder is deleted.
        engine.reset();
        presetsFolder.deleteRecursively();
    }

    GxPresetManager& build()
    {
        engine = std::make_unique<GxTestEngine>();
        return engine->manager.getPresetManager();
    }

    // The content is no preset, which is enough here since scans go by file name. A failed
    // assertion leaves only this helper, not the test that called it.
    static void touch (const juce::File& file) { ASSERT_TRUE (file.replaceWithText ("<x/>")); }

    const juce::File presetsFolder = GxStorage::getInstance().presetsFolder;
    std::unique_ptr<GxTestEngine> engine;
};

TEST_F (GxPresetManagerTest, BuildingMakesTheThreePresetFolders)
{
    auto& presets = build();

    EXPECT_EQ (presets.factoryFolder, presetsFolder.getChildFile ("Factory"));
    EXPECT_EQ (presets.userFolder, presetsFolder.getChildFile ("User"));
    EXPECT_EQ (presets.imageCacheFolder, presetsFolder.getChildFile ("ImageCache"));
    EXPECT_EQ (presets.libraryFile, presetsFolder.getChildFile ("library.gxx"));

    EXPECT_TRUE (presets.factoryFolder.isDirectory());
    EXPECT_TRUE (presets.userFolder.isDirectory());
    EXPECT_TRUE (presets.imageCacheFolder.isDirectory());
    EXPECT_EQ (engine->manager.getPopupController().getNumPopups(), 0);
}

// The folders are made in the order Factory, User, ImageCache. The failure at User leaves
// ImageCache unmade, while the factory presets are still scanned and listed.
TEST_F (GxPresetManagerTest, AFolderThatCannotBeMadeQueuesOnePopupAndStopsTheSequence)
{
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    touch (presetsFolder.getChildFile ("User")); // a file where the folder belongs
    ASSERT_TRUE (presetsFolder.getChildFile ("Factory").createDirectory().wasOk());
    touch (presetsFolder.getChildFile ("Factory").getChildFile ("Beat.gxp"));

    auto& presets = build();

    EXPECT_TRUE (presets.factoryFolder.isDirectory());
    EXPECT_FALSE (presets.imageCacheFolder.exists());
    EXPECT_EQ (toVector (presets.factoryPresets), std::vector<juce::String> { "FBeat" });
    EXPECT_TRUE (presets.userPresets.empty());

    auto& popups = engine->manager.getPopupController();
    // The test must stop here if the count is wrong, since the next line reads the first popup.
    ASSERT_EQ (popups.getNumPopups(), 1);
    EXPECT_EQ (popups.getPopup (0)->getType(), GxPopupType::PresetSystemFailed);
}

TEST_F (GxPresetManagerTest, ScansListThePresetFilesOfEachFolder)
{
    const auto factory = presetsFolder.getChildFile ("Factory");
    const auto user = presetsFolder.getChildFile ("User");
    ASSERT_TRUE (factory.createDirectory().wasOk());
    ASSERT_TRUE (user.createDirectory().wasOk());

    touch (factory.getChildFile ("Beat.gxp"));
    touch (factory.getChildFile ("Notes.txt"));
    touch (factory.getChildFile (".hidden.gxp"));
    // A folder with the preset extension is not a preset, and the file inside it must not be found
    // either, since scans do not descend.
    ASSERT_TRUE (factory.getChildFile ("Folder.gxp").createDirectory().wasOk());
    touch (factory.getChildFile ("Folder.gxp").getChildFile ("Inner.gxp"));
    touch (user.getChildFile ("beat.gxp"));
    touch (user.getChildFile ("Beat 2.1.gxp"));

    auto& presets = build();

    EXPECT_EQ (toVector (presets.factoryPresets), std::vector<juce::String> { "FBeat" });
    // Only the extension is cut off, so the dot in "Beat 2.1" survives. The user's "beat" and the
    // factory's "Beat" do not collide, because the prefix is part of the identifier.
    EXPECT_EQ (toVector (presets.userPresets), (std::vector<juce::String> { "Ubeat", "UBeat 2.1" }));

    touch (user.getChildFile ("Groove.gxp"));
    user.getChildFile ("beat.gxp").deleteFile();
    presets.updateUserPresets();

    EXPECT_EQ (toVector (presets.userPresets), (std::vector<juce::String> { "UBeat 2.1", "UGroove" }));
}

TEST_F (GxPresetManagerTest, IdentifiersNameFilesInsideTheirFolder)
{
    auto& presets = build();

    struct Case
    {
        juce::String identifier;
        const juce::File* folder; // null: no file
        const char* fileName;
    };

    // The first character picks the folder: only a capital F means the factory, anything else the
    // user folder. The accented letter is two bytes but one character, so it must be removed
    // whole; its literal is split because the F of "Funk" would otherwise be read as part of the
    // hex escape. Names that are empty, start with a dot or a tilde, or contain separators or
    // control characters give no file.
    const Case cases[] = {
        { "UFunk", &presets.userFolder, "Funk.gxp" },
        { "FFunk", &presets.factoryFolder, "Funk.gxp" },
        { "fFunk", &presets.userFolder, "Funk.gxp" },
        { "XFunk", &presets.userFolder, "Funk.gxp" },
        { juce::String::fromUTF8 ("\xc3\xa9"
                                  "Funk"),
          &presets.userFolder, "Funk.gxp" },
        { "UBeat 2.1", &presets.userFolder, "Beat 2.1.gxp" },
        { "U~Funk", nullptr, nullptr },
        { "", nullptr, nullptr },
        { "U", nullptr, nullptr },
        { "U..", nullptr, nullptr },
        { "U.hidden", nullptr, nullptr },
        { "U../Funk", nullptr, nullptr },
        { "Ua\\b", nullptr, nullptr },
        { "UTab\tName", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        const auto file = presets.getPresetFile (c.identifier);

        if (c.folder == nullptr)
            EXPECT_EQ (file, juce::File());
        else
            EXPECT_EQ (file, c.folder->getChildFile (c.fileName));
    }
}

TEST_F (GxPresetManagerTest, SetsFollowNaturalOrderIgnoringCase)
{
    auto& presets = build();

    // Six identifiers go in and five come out: "UBeat 2" equals "Ubeat 2" when case is ignored, so
    // the spelling inserted first stays. Numbers compare by value, which puts 2 before 10.
    for (const auto* identifier : { "U10 Beat", "Ubeat 2", "U2 Beat", "UBeat 2", "FZero State", "UBeat 10" })
        presets.smartPresets.insert (identifier);

    EXPECT_EQ (toVector (presets.smartPresets),
               (std::vector<juce::String> { "FZero State", "U2 Beat", "U10 Beat", "Ubeat 2", "UBeat 10" }));
}
