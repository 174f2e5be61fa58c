#include "gui/browser/GxSampleList.h"

#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "library/GxNoCheckpoint.h"
#include "support/GxTestEngine.h"
#include "support/GxHeldPoolJob.h"
#include "support/GxSyntheticMouse.h"

namespace
{
class GxSampleListTest : public GxPresetTest
{
protected:
    GxSampleListTest()
    {
        for (auto* folder :
             { &storage.factorySamplesFolder, &storage.importedSamplesFolder, &storage.exportedLoopsFolder })
            folder->deleteRecursively();
    }

    ~GxSampleListTest() override
    {
        list.reset();
        for (auto* folder :
             { &storage.factorySamplesFolder, &storage.importedSamplesFolder, &storage.exportedLoopsFolder })
            folder->deleteRecursively();
    }

    GxSampleManager& samples() const { return manager().getSampleManager(); }

    void makeList()
    {
        build();
        list = std::make_unique<GxSampleList> (manager());
        // Every view is built on the pool here, however small: the library panel's tests see the small ones
        // built at once.
        list->inlineBuildLimit = 0;
        list->setVisible (true);
        list->setSize (300, 600);
    }

    /** Waits until the rows asked for last are shown. */
    void waitForRows() const
    {
        ASSERT_TRUE (gxPumpUntil ([this] { return ! list->isBuilding(); }));
    }

    /** Lists, then waits for the folder listings on the pool and lists again. */
    juce::StringArray listed()
    {
        list->updateContent (false);
        EXPECT_TRUE (gxPumpUntil ([this] { return ! list->listing.isListing() && ! list->isBuilding(); }));
        list->updateContent (false);
        waitForRows();
        juce::StringArray names;
        for (const auto& file : list->getFiles())
            names.add (file.getFileName());
        return names;
    }

    const GxStorage& storage = GxStorage::getInstance();
    GxTempFolder outside;
    std::unique_ptr<GxSampleList> list;
};
} // namespace

TEST_F (GxSampleListTest, ListsEachFolderAsItsRowSaysAndSearchesNamesOnly)
{
    for (auto* path : { "Kit 10/Kick 01.wav", "Kit 2/Snare 01.wav" })
        ASSERT_TRUE (gxWriteSilentWav (storage.factorySamplesFolder.getChildFile (path)));
    ASSERT_TRUE (gxWriteSilentWav (storage.importedSamplesFolder.getChildFile ("Pack/808KICK.wav")));
    ASSERT_TRUE (gxWriteSilentWav (storage.exportedLoopsFolder.getChildFile ("loop.wav")));
    ASSERT_TRUE (gxWriteSilentWav (outside / "Kick/user.wav"));
    ASSERT_TRUE (gxWriteSilentWav (outside / "Kick/Deeper/deep.wav"));
    makeList();
    samples().addToUserSamples (outside / "Kick/user.wav");
    samples().setFavorite (storage.exportedLoopsFolder.getChildFile ("loop.wav"), true);

    using F = GxSampleManager::FolderId;
    samples().setBrowserFolder (F::all, {});
    EXPECT_EQ (listed(), juce::StringArray ({ "Snare 01.wav", "Kick 01.wav", "user.wav", "808KICK.wav", "loop.wav" }));
    samples().setBrowserFolder (F::user, {});
    EXPECT_EQ (listed(), juce::StringArray ({ "user.wav" }));
    samples().setBrowserFolder (F::favorites, {});
    EXPECT_EQ (listed(), juce::StringArray ({ "loop.wav" }));
    samples().setBrowserFolder (F::directory, (outside / "Kick"));
    EXPECT_EQ (listed(), juce::StringArray ({ "user.wav" }));

    // The folder "Kick" is not searched, nor the extension.
    samples().setBrowserFolder (F::all, {});
    list->searchText = "kick";
    EXPECT_EQ (listed(), juce::StringArray ({ "Kick 01.wav", "808KICK.wav" }));
    list->searchText = "wav";
    EXPECT_TRUE (listed().isEmpty());
}

TEST_F (GxSampleListTest, ARebuildKeepsTheSelectedFileWhenAsked)
{
    ASSERT_TRUE (gxWriteSilentWav (storage.factorySamplesFolder.getChildFile ("a.wav")));
    ASSERT_TRUE (gxWriteSilentWav (storage.factorySamplesFolder.getChildFile ("b.wav")));
    makeList();
    listed();
    list->selectRow (1, true);

    list->updateContent (true);
    waitForRows();
    EXPECT_EQ (list->getSelectedFile().getFileName(), "b.wav");
    list->updateContent (false);
    waitForRows();
    EXPECT_EQ (list->getSelectedFile(), juce::File());
}

TEST_F (GxSampleListTest, RemovingAUserSampleAsksFirstAndTheKeyActsOnTheSelectedRow)
{
    ASSERT_TRUE (gxWriteSilentWav (outside / "a.wav"));
    ASSERT_TRUE (gxWriteSilentWav (outside / "b.wav"));
    makeList();
    samples().addToUserSamples (outside / "a.wav");
    samples().addToUserSamples (outside / "b.wav");
    samples().setBrowserFolder (GxSampleManager::FolderId::user, {});
    waitForRows();
    list->selectRow (1, true);

    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (manager().getPopupController().getNumPopups(), 1);
    EXPECT_EQ (samples().userSamples.size(), 2u);

    gxAnswerPopup (manager(), 0);
    EXPECT_EQ (samples().userSamples.size(), 2u);

    list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    gxAnswerPopup (manager(), 1);
    EXPECT_EQ (samples().userSamples.size(), 1u);
    EXPECT_EQ (samples().userSamples.begin()->getFileName(), "a.wav");
    EXPECT_EQ (listed(), juce::StringArray ({ "a.wav" }));
}

TEST_F (GxSampleListTest, LocateOpensTheContainingFolderThroughTheLauncher)
{
    ASSERT_TRUE (gxWriteSilentWav (storage.factorySamplesFolder.getChildFile ("Kit/a.wav")));
    makeList();
    listed();

    juce::StringArray launched;
    GxDesktopLauncher::ScopedLauncher launcher (
        [&launched] (const juce::StringArray& arguments)
        {
            launched = arguments;
            return true;
        });
    auto& component = dynamic_cast<GxSampleList::SampleComponent&> (*list->getComponentForRow (0));
    component.locateButton.triggerClick();
    gxPumpPosted();

    EXPECT_EQ (launched,
               GxDesktopLauncher::argumentsFor (storage.factorySamplesFolder.getChildFile ("Kit").getFullPathName()));
}

// A heart clicked on a row not selected yet: the click selects the row, and the mark must survive the row being
// dressed again for its selection.
TEST_F (GxSampleListTest, AHeartClickedOnARowMarksAndUnmarksItsSample)
{
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        ASSERT_TRUE (gxWriteSilentWav (storage.factorySamplesFolder.getChildFile (name)));
    makeList();
    listed();
    const auto& favorites = samples().favoriteSamples;

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on ? "marked" : "unmarked");
        list->selectRow (0, true);
        auto& component = dynamic_cast<GxSampleList::SampleComponent&> (*list->getComponentForRow (2));
        const auto file = list->getRow (2).file;
        component.favoriteButton.triggerClick();
        gxPumpPosted();

        EXPECT_TRUE (list->isRowSelected (2));
        EXPECT_EQ (favorites.count (file) > 0, on);
        EXPECT_EQ (list->getRow (2).isFavorite, on);
        EXPECT_EQ (component.favoriteButton.getToggleState(), on);
    }
}

TEST_F (GxSampleListTest, AQuickReleaseStopsTheAuditionStillBeingRead)
{
    ASSERT_TRUE (gxWriteSilentWav (storage.factorySamplesFolder.getChildFile ("long.wav"), 441000));
    makeList();
    listed();
    auto& component = dynamic_cast<GxSampleList::SampleComponent&> (*list->getComponentForRow (0));

    // The file's load is held at its step until the release asks it to stop: the release comes there on any machine,
    // however quickly the file would be read.
    using Step = GxSamplePlayer::LoadStep;
    for (const auto step : { Step::starting, Step::decoded })
    {
        SCOPED_TRACE (step == Step::starting ? "before the read" : "once read");
        GxHeldPoolJob held (step);
        GxSamplePlayer::holdLoadsForTesting (held.hook());
        component.playButton.onMouseDown();
        EXPECT_TRUE (list->isRowSelected (0));
        const auto isHeld = held.waitUntilHeld();
        component.playButton.onMouseUp();
        GxSamplePlayer::holdLoadsForTesting (nullptr);

        ASSERT_TRUE (isHeld);
        EXPECT_TRUE (held.wasLetGoByAStop());
        // The release waited for the stopped load: nothing of it starts later.
        EXPECT_FALSE (manager().samplePlayer.isPlaying());
    }

    // Held long enough, it plays until released.
    component.playButton.onMouseDown();
    ASSERT_TRUE (gxPumpUntil ([this] { return manager().samplePlayer.isPlaying(); }));
    component.playButton.onMouseUp();

    // The release leaves the end to the audio thread's next block rather than waiting for it.
    auto& player = manager().samplePlayer;
    juce::AudioBuffer<float> block (2, 512);
    player.prepareToPlay (512, 44100.0);
    player.renderNextBlock (block, 0, 512);
    EXPECT_FALSE (player.isPlaying());
    player.releaseResources();
}

// Another running copy's mark shows in the rows of every view, with no checkpoint forcing a whole reread meanwhile.
TEST_F (GxSampleListTest, AnotherCopysMarkShowsOnTheRowsOfEveryView)
{
    const GxNoCheckpoint noCheckpoint;
    const auto factory = storage.factorySamplesFolder.getChildFile ("Kit/kick.wav");
    const auto user = outside / "Kit/user.wav";
    for (const auto& file : { factory, user })
        ASSERT_TRUE (gxWriteSilentWav (file));
    makeList();
    samples().addToUserSamples (user);
    GxTestEngine other;
    auto& otherSamples = other.manager.getSampleManager();
    // The copies' starts are heard and read first: a mark made then is heard by itself, never within a whole read
    // (which the library panel answers by rebuilding the list).
    for (const auto on : { true, false })
    {
        otherSamples.setFavorite (user, on);
        ASSERT_TRUE (gxPumpUntil ([&] { return (samples().favoriteSamples.count (user) > 0) == on; }));
    }
    ASSERT_TRUE (gxPumpUntil ([&] { return ! samples().isReadingIndex() && ! otherSamples.isReadingIndex(); }));

    using F = GxSampleManager::FolderId;
    struct Case
    {
        const char* name;
        F folder;
        juce::File directory, marked;
    };
    const Case cases[] = { { "all, a factory sample", F::all, {}, factory },
                           { "all, a user sample", F::all, {}, user },
                           { "user samples", F::user, {}, user },
                           { "a folder", F::directory, outside / "Kit", user } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        samples().setBrowserFolder (c.folder, c.directory);
        const auto row = listed().indexOf (c.marked.getFileName());
        ASSERT_GE (row, 0);
        const auto* shown = dynamic_cast<GxSampleList::SampleComponent*> (list->getComponentForRow (row));
        ASSERT_NE (shown, nullptr);

        for (const auto on : { true, false })
        {
            otherSamples.setFavorite (c.marked, on);
            EXPECT_TRUE (gxPumpUntil (
                [&] { return list->getRow (row).isFavorite == on && shown->favoriteButton.getToggleState() == on; }));
        }
    }
}
