/*
 * Checks which folders the storage singleton names below the HOME directory and how it turns a
 * stored sample path into a file. The tests compare paths only, and the first also checks that
 * asking for the singleton creates no folder.
 */
#include "core/GxStorage.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

TEST (GxStorageTest, RootsLieUnderTheTestHomeAndNothingIsCreated)
{
    // Tests run earlier in the same process write below the home, and may have made the storage already.
    if (! gxRunsInProcessOfItsOwn())
        return;

    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    ASSERT_TRUE (home.isDirectory());
    // A fatal check, so the test ends here when HOME does not point at a test folder.
    ASSERT_TRUE (home.getFullPathName().contains ("gxhome-")) << "tests must never run in the real home";

    const auto& storage = GxStorage::getInstance();

    EXPECT_EQ (storage.appDataFolder, home.getChildFile (".config/Quellafonic/Trommix 3"));
    EXPECT_EQ (storage.musicFolder, home.getChildFile ("Music/Quellafonic/Trommix 3"));
    EXPECT_EQ (storage.factorySamplesFolder, storage.musicFolder.getChildFile ("Factory Samples"));
    EXPECT_EQ (storage.importedSamplesFolder, storage.musicFolder.getChildFile ("Imported Samples"));
    EXPECT_EQ (storage.exportedLoopsFolder, storage.musicFolder.getChildFile ("Exported Loops"));
    EXPECT_EQ (storage.presetsFolder, storage.appDataFolder.getChildFile ("Presets"));

    EXPECT_FALSE (home.getChildFile (".config").exists());
    EXPECT_FALSE (home.getChildFile ("Music").exists());
    EXPECT_EQ (&storage, &GxStorage::getInstance());
}

TEST (GxStorageTest, StoredSamplePathsResolveBelowTheMusicRoot)
{
    const auto& storage = GxStorage::getInstance();

    // Both separators must give the same file, while an absolute path skips the music root
    // altogether.
    EXPECT_EQ (storage.resolveSamplePath ("Drums\\kick.wav"), storage.musicFolder.getChildFile ("Drums/kick.wav"));
    EXPECT_EQ (storage.resolveSamplePath ("Drums/kick.wav"), storage.musicFolder.getChildFile ("Drums/kick.wav"));
    EXPECT_EQ (storage.resolveSamplePath ("/elsewhere/snare.wav"), juce::File ("/elsewhere/snare.wav"));
}
