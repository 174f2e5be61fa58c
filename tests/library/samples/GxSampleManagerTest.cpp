#include "library/samples/GxSampleManager.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxDrivePresence.h"
#include "core/GxGlobal.h"
#include "core/GxListingExecutor.h"
#include "core/GxOwnedFile.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "engine/GxControlsManager.h"
#include "library/GxChangeUnderFault.h"
#include "library/GxFoldedIndex.h"
#include "library/GxHeldFolderLock.h"
#include "library/GxHeldRead.h"
#include "library/GxNoCheckpoint.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "library/store/GxJournal.h"
#include "library/store/GxStoreWorker.h"
#include "support/GxStoreWorkerGate.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
/** A short mono WAV file. */
void writeWav (const juce::File& file)
{
    ASSERT_TRUE (gxWriteSilentWav (file));
}

std::vector<juce::String> pathsOf (const GxSampleManager::FileSet& files)
{
    std::vector<juce::String> paths;
    for (const auto& file : files)
        paths.push_back (file.getFullPathName());
    return paths;
}

std::vector<juce::String> pathsOf (const std::vector<juce::File>& files)
{
    std::vector<juce::String> paths;
    for (const auto& file : files)
        paths.push_back (file.getFullPathName());
    return paths;
}

/** Every notification in the order it came. */
struct GxSampleLibraryRecorder final : GxSampleManager::Listener
{
    void samplesFolderChanged() override { events.push_back ("folder"); }
    void userSamplesUpdated() override { events.push_back ("user"); }
    void favoriteSamplesUpdated() override { events.push_back ("favorite"); }
    void sampleDirectoriesUpdated() override { events.push_back ("directories"); }

    std::vector<juce::String> events;
};
} // namespace

/** Every test starts without an index; files from "outside" live in a temporary folder, files of the music root in
    the test process's own home. */
class GxSampleManagerTest : public ::testing::Test
{
protected:
    GxSampleManagerTest()
    {
        indexFile.deleteFile();
        indexFile.getParentDirectory().createDirectory();
    }

    ~GxSampleManagerTest() override
    {
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
        GxDrivePresence::useMountsForTesting (std::nullopt);

        if (engine != nullptr)
            library().removeListener (&recorder);

        engine.reset();
        // A checkpoint still under way would put its files back after they were cleared.
        EXPECT_TRUE (gxPumpUntil ([] { return ! GxStoreWorker::isAnyStepRunning(); }));
        indexFile.deleteFile();
        for (const auto& kept : keptIndexes())
            kept.deleteFile();
        for (const auto& kept : keptChanges())
            kept.deleteFile();
        for (const auto& journal : journals())
            journal.deleteFile();
        // The floor a checkpoint leaves beside the index is the store's too: a later test's home holds none of it.
        for (const auto& floor : storeFloors())
            floor.deleteFile();
        GxStorage::getInstance().importedSamplesFolder.deleteRecursively();
    }

    /** Changes a quit could not write, kept beside the index. */
    juce::Array<juce::File> keptChanges() const
    {
        return indexFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".slibrary.kept-*");
    }

    juce::Array<juce::File> journals() const
    {
        return indexFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".slibrary.journal-*");
    }

    /** What checkpoints left of how far every copy's records were folded. */
    juce::Array<juce::File> storeFloors() const
    {
        return indexFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".slibrary.floor*");
    }

    /** Indexes set aside as unreadable. */
    juce::Array<juce::File> keptIndexes() const
    {
        return indexFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "slibrary.unreadable*");
    }

    GxSampleManager& build (int readingTimeoutMs = 5000)
    {
        engine = std::make_unique<GxTestEngine>();
        // The index is read on the pool at start; the tests look at what it held.
        EXPECT_TRUE (gxPumpUntil ([this] { return ! library().isReadingIndex(); }, readingTimeoutMs));
        library().addListener (&recorder);
        return library();
    }

    GxSampleManager& library() { return engine->manager.getSampleManager(); }

    /** The paths the index file lists under one of its three lists, once the pool has written what it holds. */
    std::vector<juce::String> indexed (const char* list) const
    {
        std::vector<juce::String> paths;

        if (const auto root = juce::XmlDocument::parse (indexFile))
            if (const auto* element = root->getChildByName (list))
                for (const auto* child : element->getChildIterator())
                    paths.push_back (child->getAllSubText());

        return paths;
    }

    bool indexHolds (const char* list, const std::vector<juce::String>& paths) const
    {
        return gxPumpUntil ([&] { return indexed (list) == paths; });
    }

    /** Writes an index of other instance's making that lists the files as user samples. */
    void writeIndexOfUserSamples (const std::vector<juce::File>& files) const { writeIndex ({ files, {}, {} }); }

    /** The three lists of an index. */
    struct Lists
    {
        std::vector<juce::File> user, favorite, directories;
    };

    /** Writes an index of another instance's making, which folded the journals of copies that are gone: they go. */
    void writeIndex (const Lists& lists) const
    {
        for (const auto& journal :
             indexFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".slibrary.journal-*"))
            if (! GxOwnedFile::isOwnedNow (journal))
                journal.deleteFile();

        juce::XmlElement root (GxGlobal::sampleLibraryXmlTag);
        for (const auto& [listTag, itemTag, files] :
             { std::tuple ("User", "U", &lists.user), std::tuple ("Favorite", "F", &lists.favorite),
               std::tuple ("Directories", "D", &lists.directories) })
        {
            auto* list = root.createNewChildElement (listTag);
            // Prepended from the end: appending walks the list each time, too slow for the large indexes.
            for (auto file = files->rbegin(); file != files->rend(); ++file)
            {
                auto item = std::make_unique<juce::XmlElement> (itemTag);
                item->addTextElement (file->getFullPathName());
                list->prependChildElement (item.release());
            }
        }
        ASSERT_TRUE (root.writeTo (indexFile));
    }

    /** The popups of a type queued by the engine. */
    int popupsOfType (GxPopupType type) const
    {
        auto& popups = engine->manager.getPopupController();
        int count = 0;
        for (int i = 0; i < popups.getNumPopups(); ++i)
            count += popups.getPopup (i)->getType() == type ? 1 : 0;
        return count;
    }

    /** Waits, without running the message loop, until the pool and the library's store have run every job: answers
        of the jobs are then posted but not yet taken. */
    bool poolIdle() const
    {
        for (int i = 0; i < 500; ++i)
        {
            if (engine->manager.threadPool->getNumJobs() == 0 && ! engine->manager.getSampleManager().isWritingIndex())
                return true;
            juce::Thread::sleep (10);
        }
        return false;
    }

    juce::File outsideFile (const juce::String& relativePath)
    {
        const auto file = outside.getFile().getChildFile (relativePath);
        writeWav (file);
        return file;
    }

    const juce::File indexFile = GxStorage::getInstance().appDataFolder.getChildFile ("slibrary.gxx");

    GxTempFolder outside;
    GxSampleLibraryRecorder recorder;
    std::unique_ptr<GxTestEngine> engine;
};

TEST_F (GxSampleManagerTest, TheIndexIsReadAwayFromTheMessageThreadAtStart)
{
    const auto kick = outsideFile ("kick.wav");
    {
        auto& samples = build();
        samples.addToUserSamples (kick);
        engine.reset();
    }

    engine = std::make_unique<GxTestEngine>();
    EXPECT_TRUE (library().isReadingIndex());
    EXPECT_TRUE (library().userSamples.empty());
    ASSERT_TRUE (gxPumpUntil ([this] { return ! library().isReadingIndex(); }));
    EXPECT_EQ (library().userSamples.count (kick), 1u);
}

TEST_F (GxSampleManagerTest, BuildingMakesTheSampleFoldersAndStartsEmpty)
{
    GxStorage::getInstance().exportedLoopsFolder.deleteRecursively();

    auto& samples = build();

    EXPECT_TRUE (GxStorage::getInstance().importedSamplesFolder.isDirectory());
    EXPECT_TRUE (GxStorage::getInstance().exportedLoopsFolder.isDirectory());
    EXPECT_EQ (samples.sampleLibraryFile, indexFile);
    EXPECT_EQ (samples.browserFolder, GxSampleManager::FolderId::all);
    EXPECT_TRUE (samples.userSamples.empty() && samples.favoriteSamples.empty() && samples.sampleDirectories.empty());
    EXPECT_TRUE (samples.audioWildcard.contains ("*.wav"));
}

TEST_F (GxSampleManagerTest, CompareFilesNaturalOrdersByNameThenFolderAndTellsEveryPathApart)
{
    // Each pair in order, first before second.
    struct Case
    {
        const char* name;
        juce::File first, second;
    };

    const Case cases[] = {
        { "names naturally, whatever the folders", juce::File ("/z/kick 2.wav"), juce::File ("/a/kick 10.wav") },
        { "one name, folders naturally", juce::File ("/s/Kit 2/kick.wav"), juce::File ("/s/Kit 10/kick.wav") },
        { "one name, folders apart only in case", juce::File ("/s/KIT/kick.wav"), juce::File ("/s/kit/kick.wav") },
        { "names apart only in case", juce::File ("/z/Kick 2.wav"), juce::File ("/z/kick 2.wav") },
        { "a name before a longer one in a nearer folder", juce::File ("/s/b/kick.wav"), juce::File ("/a/kick2.wav") },
    };

    const GxSampleManager::CompareFilesNatural before;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (before (c.first, c.second));
        EXPECT_FALSE (before (c.second, c.first));
        EXPECT_FALSE (before (c.first, c.first));
    }
}

TEST_F (GxSampleManagerTest, LoadingAnOutsideFileMakesItAUserSampleOnce)
{
    auto& samples = build();
    const auto kick = outsideFile ("Desktop/kick drum #1 (é).wav"); // survives the trip through a URL

    samples.loadSample (juce::URL (kick), 2, true);

    EXPECT_EQ (engine->manager.getTrack (2).sample.getFilePath(), kick.getFullPathName());
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { kick.getFullPathName() });
    EXPECT_EQ (recorder.events, std::vector<juce::String> { "user" });
    EXPECT_TRUE (indexHolds ("User", { kick.getFullPathName() }));

    samples.loadSample (juce::URL (kick), 3, true);
    samples.loadSample (juce::URL (outsideFile ("snare.wav")), 4, false);
    samples.loadSample (juce::URL(), 5, true);

    EXPECT_EQ (samples.userSamples.size(), 1u);
    EXPECT_EQ (recorder.events.size(), 1u);
    EXPECT_TRUE (engine->manager.getTrack (5).sample.getFilePath().isEmpty());
}

TEST_F (GxSampleManagerTest, FilesInsideKnownFoldersNeverBecomeUserSamples)
{
    const auto& storage = GxStorage::getInstance();
    auto& samples = build();
    const auto added = outside.getFile().getChildFile ("Samples");
    ASSERT_TRUE (added.createDirectory().wasOk());
    samples.addDirectory (added);

    struct Case
    {
        juce::File file;
        bool becomesUserSample;
    };

    const Case cases[] = {
        { storage.importedSamplesFolder.getChildFile ("imported.wav"), false },
        { storage.exportedLoopsFolder.getChildFile ("loop.wav"), false },
        { storage.factorySamplesFolder.getChildFile ("Kits/factory.wav"), false },
        { added.getChildFile ("deep/inside.wav"), false },
        // Whole folder names count: a sibling whose name merely begins like the added folder is outside it.
        { outside.getFile().getChildFile ("Samples2/sibling.wav"), true },
        { outside.getFile().getChildFile ("samples/lower.wav"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        writeWav (c.file);
        samples.loadSample (juce::URL (c.file), 0, true);
        EXPECT_EQ (samples.userSamples.count (c.file) > 0, c.becomesUserSample);
    }

    storage.factorySamplesFolder.deleteRecursively();
    storage.exportedLoopsFolder.getChildFile ("loop.wav").deleteFile();
}

TEST_F (GxSampleManagerTest, FilesOfOneNameInTwoFoldersAreTwoEntries)
{
    auto& samples = build();
    const auto first = outsideFile ("b/kick.wav");
    const auto second = outsideFile ("a/kick.wav");
    const auto both = pathsOf (std::vector<juce::File> { second, first }); // by name, then folder

    // Marking one does not mark the other.
    samples.setFavorite (first, true);
    EXPECT_EQ (samples.favoriteSamples.count (second), 0u);
    samples.setFavorite (second, true);
    EXPECT_EQ (pathsOf (samples.favoriteSamples), both);
    EXPECT_TRUE (indexHolds ("Favorite", both));

    samples.loadSample (juce::URL (first), 0, true);
    samples.loadSample (juce::URL (second), 1, true);
    EXPECT_EQ (pathsOf (samples.userSamples), both);
    EXPECT_TRUE (indexHolds ("User", both));

    // Unmarking or removing one keeps the other, and its mark.
    samples.setFavorite (first, false);
    EXPECT_EQ (pathsOf (samples.favoriteSamples), std::vector<juce::String> { second.getFullPathName() });
    samples.removeFromUserSamples (second);
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { first.getFullPathName() });
    EXPECT_TRUE (samples.favoriteSamples.empty());
    EXPECT_TRUE (indexHolds ("Favorite", {}) && indexHolds ("User", { first.getFullPathName() }));
}

TEST_F (GxSampleManagerTest, AnIndexHoldingOneNameInTwoFoldersReadsAndSavesBoth)
{
    const auto first = outsideFile ("Kit 10/Kick 01.wav");
    const auto second = outsideFile ("Kit 2/Kick 01.wav");
    const auto hat = outsideFile ("hat.wav");
    writeIndex ({ { first, second }, { first, second }, {} });
    const auto both = pathsOf (std::vector<juce::File> { second, first });

    auto& samples = build();
    EXPECT_EQ (pathsOf (samples.userSamples), both);
    EXPECT_EQ (pathsOf (samples.favoriteSamples), both);

    // A save of another change keeps both: neither counts as removed here. A list nothing joined keeps the file's
    // order.
    samples.setFavorite (hat, true);
    EXPECT_TRUE (indexHolds ("Favorite", pathsOf (std::vector<juce::File> { hat, second, first })));
    EXPECT_TRUE (indexHolds ("User", pathsOf (std::vector<juce::File> { first, second })));
}

TEST_F (GxSampleManagerTest, FavouritesChangeOnlyWhenTheirMembershipDoes)
{
    auto& samples = build();
    const auto hat = outsideFile ("hat.wav");

    samples.setFavorite (hat, false);
    samples.setFavorite (hat, true);
    samples.setFavorite (hat, true);

    EXPECT_EQ (recorder.events, std::vector<juce::String> { "favorite" });
    EXPECT_TRUE (indexHolds ("Favorite", { hat.getFullPathName() }));

    samples.setFavorite (hat, false);
    EXPECT_TRUE (samples.favoriteSamples.empty());
    EXPECT_TRUE (indexHolds ("Favorite", {}));
}

TEST_F (GxSampleManagerTest, AddedFoldersMoveTheBrowserAndTellInOrder)
{
    auto& samples = build();
    const auto drums = outside.getFile().getChildFile ("Drums");
    const auto upper = outside.getFile().getChildFile ("DRUMS");
    ASSERT_TRUE (drums.createDirectory().wasOk() && upper.createDirectory().wasOk());

    samples.addDirectory (drums);
    EXPECT_EQ (samples.browserFolder, GxSampleManager::FolderId::directory);
    EXPECT_EQ (samples.browserDirectory, drums);
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "directories", "folder" }));

    samples.addDirectory (drums);
    EXPECT_EQ (recorder.events.size(), 2u);

    // Paths are exact: a folder whose name differs in case is another folder.
    samples.addDirectory (upper);
    EXPECT_EQ (pathsOf (samples.sampleDirectories),
               (std::vector<juce::String> { drums.getFullPathName(), upper.getFullPathName() }));
    EXPECT_TRUE (indexHolds ("Directories", pathsOf (samples.sampleDirectories)));

    recorder.events.clear();
    samples.removeDirectory (outside.getFile().getChildFile ("Elsewhere"));
    EXPECT_TRUE (recorder.events.empty());

    samples.removeDirectory (drums);
    EXPECT_EQ (samples.browserFolder, GxSampleManager::FolderId::all);
    EXPECT_EQ (samples.browserDirectory, juce::File());
    EXPECT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { upper.getFullPathName() });
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "directories", "folder" }));

    recorder.events.clear();
    samples.setBrowserFolder (GxSampleManager::FolderId::all, {});
    EXPECT_EQ (recorder.events, std::vector<juce::String> { "folder" });
}

TEST_F (GxSampleManagerTest, TheIndexBringsTheListsBackInItsOwnFormat)
{
    const auto kick = outsideFile ("kick.wav");
    const auto snare = outsideFile ("snare 10.wav");
    const auto folder = outside.getFile().getChildFile ("Kit");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    {
        auto& samples = build();
        samples.addToUserSamples (snare);
        samples.addToUserSamples (kick);
        samples.setFavorite (snare, true);
        samples.addDirectory (folder);
        library().removeListener (&recorder);
        engine.reset(); // a change still waiting for the pool is recorded now
        recorder.events.clear();
    }
    ASSERT_TRUE (gxFoldJournalsInto (indexFile));

    const auto text = indexFile.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto root = juce::XmlDocument::parse (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Quellafonic.Trommix3_SampleLibrary");
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "User");
    EXPECT_EQ (root->getChildElement (1)->getTagName(), "Favorite");
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "Directories");
    EXPECT_EQ (root->getChildElement (0)->getChildElement (0)->getTagName(), "U");
    EXPECT_EQ (indexed ("User"), (std::vector<juce::String> { kick.getFullPathName(), snare.getFullPathName() }));

    auto& samples = build();
    EXPECT_EQ (pathsOf (samples.userSamples),
               (std::vector<juce::String> { kick.getFullPathName(), snare.getFullPathName() }));
    EXPECT_EQ (pathsOf (samples.favoriteSamples), std::vector<juce::String> { snare.getFullPathName() });
    EXPECT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { folder.getFullPathName() });
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (GxSampleManagerTest, ReadingKeepsOnlyEntriesThatStillHold)
{
    const auto kick = outsideFile ("kick.wav");
    const auto gone = outside.getFile().getChildFile ("gone.wav");
    const auto folder = outside.getFile().getChildFile ("Kit");
    const auto inFolder = outsideFile ("Kit/tom.wav");
    const auto imported = GxStorage::getInstance().importedSamplesFolder.getChildFile ("imported.wav");
    writeWav (imported);

    juce::XmlElement root ("quellafonic.trommix3_samplelibrary"); // root tags are read without regard to case
    auto* user = root.createNewChildElement ("user");
    for (const auto& path : { kick.getFullPathName(), gone.getFullPathName(), juce::String ("relative/kick.wav"),
                              folder.getFullPathName(), inFolder.getFullPathName(), imported.getFullPathName() })
        user->createNewChildElement ("anything")->addTextElement (path);

    root.createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement (imported.getFullPathName());

    auto* directories = root.createNewChildElement ("DIRECTORIES");
    for (const auto& path : { folder.getFullPathName(), folder.getFullPathName(),
                              outside.getFile().getChildFile ("Missing").getFullPathName() })
        directories->createNewChildElement ("D")->addTextElement (path);

    ASSERT_TRUE (root.writeTo (indexFile));

    auto& samples = build();

    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { kick.getFullPathName() });
    EXPECT_EQ (pathsOf (samples.favoriteSamples), std::vector<juce::String> { imported.getFullPathName() });
    EXPECT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { folder.getFullPathName() });

    // A user sample deleted since drops out at the next read.
    ASSERT_TRUE (kick.deleteFile());
    samples.updateContent();
    ASSERT_TRUE (gxPumpUntil ([&samples] { return ! samples.isReadingIndex(); }));
    EXPECT_TRUE (samples.userSamples.empty());
}

TEST_F (GxSampleManagerTest, AnIndexThatCannotBeReadLeavesTheListsAlone)
{
    auto& samples = build();
    const auto kick = outsideFile ("kick.wav");
    samples.addToUserSamples (kick);
    samples.setFavorite (kick, true);
    ASSERT_TRUE (indexHolds ("User", { kick.getFullPathName() }));

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
    };

    const Case cases[] = {
        { "missing", [this] { indexFile.deleteFile(); } },
        { "unparsable", [this] { indexFile.replaceWithText ("<Quellafonic.Trommix3_SampleLibrary><User>"); } },
        { "foreign root", [this] { indexFile.replaceWithText ("<Other><User><U>/nowhere.wav</U></User></Other>"); } },
        { "empty", [this] { indexFile.replaceWithText ({}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        samples.updateContent();
        EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { kick.getFullPathName() });
        EXPECT_EQ (samples.favoriteSamples.size(), 1u);
    }
}

TEST_F (GxSampleManagerTest, BackgroundReadIsTakenOnTheMessageThreadAndOnlyTheLatestCounts)
{
    auto& samples = build();
    const auto kick = outsideFile ("kick.wav");
    writeIndexOfUserSamples ({ kick, outside.getFile().getChildFile ("gone.wav") });

    juce::StringArray done;
    samples.updateContentInBackground ([&] { done.add ("first"); });
    samples.updateContentInBackground ([&] { done.add ("second"); });
    ASSERT_TRUE (poolIdle());
    // Nothing changes before the message thread takes what was read.
    EXPECT_TRUE (samples.userSamples.empty());

    ASSERT_TRUE (gxPumpUntil ([&] { return ! done.isEmpty(); }));
    gxPumpPosted();
    EXPECT_EQ (done, juce::StringArray { "second" });
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { kick.getFullPathName() });
    EXPECT_TRUE (recorder.events.empty());

    // An index that cannot be read leaves the lists alone, and the caller still hears that the read is over.
    ASSERT_TRUE (indexFile.replaceWithText ("<Quellafonic.Trommix3_SampleLibrary><User>"));
    samples.updateContentInBackground ([&] { done.add ("unreadable"); });
    ASSERT_TRUE (gxPumpUntil ([&] { return done.size() == 2; }));
    EXPECT_EQ (done[1], "unreadable");
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { kick.getFullPathName() });

    // A library gone before its answer is taken takes nothing and calls nothing. The engine holds the last share
    // of the pool, which waits for the read before it goes, so the answer is posted by now.
    writeIndexOfUserSamples ({ kick });
    samples.updateContentInBackground ([&] { done.add ("after"); });
    library().removeListener (&recorder);
    engine.reset();
    gxPumpPosted();
    EXPECT_EQ (done.size(), 2);
}

TEST_F (GxSampleManagerTest, ListsChangedWhileTheIndexIsReadAreNotUndoneByTheOlderRead)
{
    const auto kick = outsideFile ("kick.wav");
    const auto hat = outsideFile ("hat.wav");

    struct Case
    {
        const char* name;
        std::function<void (GxSampleManager&)> change;
        std::vector<juce::String> user, favorite;
    };

    const Case cases[] = {
        { "a favourite marked",
          [&] (GxSampleManager& samples) { samples.setFavorite (hat, true); },
          { kick.getFullPathName() },
          { hat.getFullPathName() } },
        { "a newer index read at once",
          [&] (GxSampleManager& samples)
          {
              writeIndexOfUserSamples ({ hat, kick });
              samples.updateContent();
          },
          { hat.getFullPathName(), kick.getFullPathName() },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& samples = build();
        writeIndexOfUserSamples ({ kick });

        juce::StringArray done;
        samples.updateContentInBackground ([&] { done.add ("done"); });
        // The read is over and its answer waits on the message thread when the lists change here.
        ASSERT_TRUE (poolIdle());
        c.change (samples);

        ASSERT_TRUE (gxPumpUntil ([&] { return ! done.isEmpty(); }));
        gxPumpPosted();
        EXPECT_EQ (done, juce::StringArray { "done" });
        // What changed here stays, with what the file held, in the lists and the file.
        EXPECT_EQ (pathsOf (samples.userSamples), c.user);
        EXPECT_EQ (pathsOf (samples.favoriteSamples), c.favorite);
        EXPECT_TRUE (indexHolds ("User", c.user) && indexHolds ("Favorite", c.favorite));

        library().removeListener (&recorder);
        engine.reset();
        indexFile.deleteFile();
    }
}

TEST_F (GxSampleManagerTest, ChangesMadeBeforeAReadIsTakenKeepTheIndexsEntriesInTheListsAndOnDisk)
{
    const auto kick = outsideFile ("kick.wav");
    const auto hat = outsideFile ("hat.wav");
    const auto snare = outsideFile ("snare.wav");
    const auto kit = outside.getFile().getChildFile ("Kit");
    const auto loops = outside.getFile().getChildFile ("Loops");
    ASSERT_TRUE (kit.createDirectory().wasOk() && loops.createDirectory().wasOk());

    // Where the change falls: before the read at start-up is taken (the lists still empty), before a re-read is
    // taken (the library shown, the window active again) after another copy added a folder, or before the library
    // goes while the read at start-up is not taken yet.
    enum class Window
    {
        startUp,
        reread,
        startUpThenGone
    };

    struct Case
    {
        const char* name;
        Window window;
        std::function<void (GxSampleManager&)> change;
        Lists expected;
    };

    const Case cases[] = {
        { "a favourite marked",
          Window::startUp,
          [&] (GxSampleManager& samples) { samples.setFavorite (hat, true); },
          { { kick }, { hat, kick }, { kit } } },
        { "a user sample added",
          Window::startUp,
          [&] (GxSampleManager& samples) { samples.loadSample (juce::URL (snare), 0, true); },
          { { kick, snare }, { kick }, { kit } } },
        { "a folder added",
          Window::startUp,
          [&] (GxSampleManager& samples) { samples.addDirectory (loops); },
          { { kick }, { kick }, { kit, loops } } },
        // Removals of entries the read brings back.
        { "a folder the index holds added, then removed",
          Window::startUp,
          [&] (GxSampleManager& samples)
          {
              samples.addDirectory (kit);
              samples.removeDirectory (kit);
          },
          { { kick }, { kick }, {} } },
        { "a favourite the index holds marked, then unmarked",
          Window::startUp,
          [&] (GxSampleManager& samples)
          {
              samples.setFavorite (kick, true);
              samples.setFavorite (kick, false);
          },
          { { kick }, {}, { kit } } },
        { "a folder removed",
          Window::reread,
          [&] (GxSampleManager& samples) { samples.removeDirectory (kit); },
          { { kick }, { kick }, { loops } } },
        { "a user sample removed",
          Window::reread,
          [&] (GxSampleManager& samples) { samples.removeFromUserSamples (kick); },
          { {}, {}, { kit, loops } } },
        { "a favourite marked",
          Window::reread,
          [&] (GxSampleManager& samples) { samples.setFavorite (hat, true); },
          { { kick }, { hat, kick }, { kit, loops } } },
        { "a favourite marked",
          Window::startUpThenGone,
          [&] (GxSampleManager& samples) { samples.setFavorite (hat, true); },
          { { kick }, { hat, kick }, { kit } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << ", window " << (int) c.window);
        writeIndex ({ { kick }, { kick }, { kit } });

        if (c.window == Window::reread)
        {
            auto& samples = build();
            ASSERT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { kit.getFullPathName() });
            // The first read writes the file systems it saw; the other copy's write below takes no lock.
            ASSERT_TRUE (gxPumpUntil ([&] { return ! samples.isWritingIndex(); }));
            writeIndex ({ { kick }, { kick }, { kit, loops } });
            samples.updateContentInBackground ({});
        }
        else
        {
            engine = std::make_unique<GxTestEngine>();
        }

        // The read is over and its answer waits on the message thread, which runs no loop until the change is made.
        ASSERT_TRUE (poolIdle());
        ASSERT_TRUE (library().isReadingIndex());
        c.change (library());
        ASSERT_TRUE (poolIdle());
        // The change is recorded at once, not after the read: the index as every copy sees it holds it already, and
        // none of its own entries went with the lists that lacked them.
        {
            const auto seen = GxLibraryStore::peek (indexFile, GxGlobal::sampleLibraryXmlTag);
            ASSERT_NE (seen, nullptr);
            const auto lists = GxSampleIndexMerger::listsOf (*seen);
            const auto asPaths = [] (const juce::StringArray& paths)
            { return std::vector<juce::String> (paths.begin(), paths.end()); };
            EXPECT_EQ (asPaths (lists.user), pathsOf (c.expected.user)) << "before the read is taken";
            EXPECT_EQ (asPaths (lists.favorite), pathsOf (c.expected.favorite)) << "before the read is taken";
            EXPECT_EQ (asPaths (lists.directories), pathsOf (c.expected.directories)) << "before the read is taken";
        }

        if (c.window == Window::startUpThenGone)
        {
            library().removeListener (&recorder);
            engine.reset();
            ASSERT_TRUE (gxFoldJournalsInto (indexFile));
        }
        else
        {
            ASSERT_TRUE (gxPumpUntil ([this] { return ! library().isReadingIndex(); }));
            auto& samples = library();
            EXPECT_EQ (pathsOf (samples.userSamples), pathsOf (c.expected.user));
            EXPECT_EQ (pathsOf (samples.favoriteSamples), pathsOf (c.expected.favorite));
            EXPECT_EQ (pathsOf (samples.sampleDirectories), pathsOf (c.expected.directories));
        }

        EXPECT_TRUE (indexHolds ("User", pathsOf (c.expected.user)));
        EXPECT_TRUE (indexHolds ("Favorite", pathsOf (c.expected.favorite)));
        EXPECT_TRUE (indexHolds ("Directories", pathsOf (c.expected.directories)));

        if (engine != nullptr)
            library().removeListener (&recorder);
        engine.reset();
        indexFile.deleteFile();
    }
}

TEST_F (GxSampleManagerTest, ALoadFromAnotherThreadHandsTheBookkeepingToTheMessageThread)
{
    auto& samples = build();
    const auto kick = outsideFile ("kick.wav");

    std::thread loader ([&] { samples.loadSample (juce::URL (kick), 1, true); });
    loader.join();

    EXPECT_TRUE (gxPumpUntil ([&] { return samples.userSamples.count (kick) > 0; }));
    EXPECT_EQ (recorder.events, std::vector<juce::String> { "user" });
}

TEST_F (GxSampleManagerTest, TheRandomSampleCommandNotesItsChoiceAsAUserSample)
{
    auto& samples = build();
    const auto first = outsideFile ("Kit/a.wav");
    const auto second = outsideFile ("Kit/b.wav");
    samples.loadSample (juce::URL (first), 0, false);

    engine->manager.controlsManager.randomSamplesForTrack (1);

    // The folder is read on the pool; the choice loads once the listing is back.
    EXPECT_TRUE (gxPumpUntil (
        [&] { return engine->manager.getTrack (0).sample.getFilePath() == second.getFullPathName(); }, 30000));
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { second.getFullPathName() });
}

TEST_F (GxSampleManagerTest, TwoCopiesOnOneIndexKeepWhatTheOtherStoredAndDropWhatEitherRemoved)
{
    const auto shared = outsideFile ("shared.wav");
    const auto sharedFolder = outside / "Shared";
    const auto folderA = outside / "DirA";
    const auto folderB = outside / "DirB";
    for (const auto& folder : { sharedFolder, folderA, folderB })
        ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto a = outsideFile ("a.wav");
    const auto b = outsideFile ("b.wav");
    const auto userA = outsideFile ("A/ua.wav");
    const auto userB = outsideFile ("B/ub.wav");

    // Both copies start from the same index.
    writeIndex ({ { shared }, { shared }, { sharedFolder } });
    auto& copyA = build();
    auto otherEngine = std::make_unique<GxTestEngine>();
    auto& copyB = otherEngine->manager.getSampleManager();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyB.isReadingIndex(); }));

    struct Step
    {
        const char* name;
        std::function<void()> change;
        Lists expected;
    };

    // Each step waits for its write, so the copies take turns on the file.
    const Step steps[] = {
        { "A marks a favourite",
          [&] { copyA.setFavorite (a, true); },
          { { shared }, { a, shared }, { sharedFolder } } },
        { "B marks another", [&] { copyB.setFavorite (b, true); }, { { shared }, { a, b, shared }, { sharedFolder } } },
        { "A adds a user sample",
          [&] { copyA.addToUserSamples (userA); },
          { { shared, userA }, { a, b, shared }, { sharedFolder } } },
        { "B adds another",
          [&] { copyB.addToUserSamples (userB); },
          { { shared, userA, userB }, { a, b, shared }, { sharedFolder } } },
        { "A adds a folder",
          [&] { copyA.addDirectory (folderA); },
          { { shared, userA, userB }, { a, b, shared }, { sharedFolder, folderA } } },
        { "B adds another",
          [&] { copyB.addDirectory (folderB); },
          { { shared, userA, userB }, { a, b, shared }, { sharedFolder, folderA, folderB } } },
        { "B removes the folder both had",
          [&] { copyB.removeDirectory (sharedFolder); },
          { { shared, userA, userB }, { a, b, shared }, { folderA, folderB } } },
        { "A removes the user sample both had, and its favourite mark",
          [&] { copyA.removeFromUserSamples (shared); },
          { { userA, userB }, { a, b }, { folderA, folderB } } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        EXPECT_TRUE (indexHolds ("User", pathsOf (step.expected.user)));
        EXPECT_TRUE (indexHolds ("Favorite", pathsOf (step.expected.favorite)));
        EXPECT_TRUE (indexHolds ("Directories", pathsOf (step.expected.directories)));
    }

    // Reading again shows the other copy's work, which this copy may then remove as its own. A write of its own still
    // finishing makes the read wait for it on the pool.
    copyA.updateContent();
    ASSERT_TRUE (gxPumpUntil ([&copyA] { return ! copyA.isReadingIndex(); }));
    EXPECT_EQ (pathsOf (copyA.favoriteSamples), pathsOf (std::vector<juce::File> { a, b }));
    EXPECT_EQ (pathsOf (copyA.userSamples), pathsOf (std::vector<juce::File> { userA, userB }));
    EXPECT_EQ (pathsOf (copyA.sampleDirectories), pathsOf (std::vector<juce::File> { folderA, folderB }));
    copyA.setFavorite (b, false);
    EXPECT_TRUE (indexHolds ("Favorite", { a.getFullPathName() }));

    otherEngine.reset();
    EXPECT_TRUE (indexHolds ("Favorite", { a.getFullPathName() }));
    EXPECT_TRUE (indexHolds ("Directories", pathsOf (std::vector<juce::File> { folderA, folderB })));
}

// Another copy's favourite mark shows here taken by itself, with no read of the whole index. A whole save of this
// copy's made before it hears that copy's unmark keeps the unmark: it is told from a base that holds the mark heard.
TEST_F (GxSampleManagerTest, AnotherCopysMarkShowsAloneAndASaveBeforeItsUnmarkIsHeardKeepsTheUnmark)
{
    // Neither copy replaces the file by a checkpoint meanwhile: each holds the one it read.
    const GxNoCheckpoint noCheckpoint;

    struct Heard final : GxSampleManager::Listener
    {
        void samplesFolderChanged() override {}
        void favoriteSamplesUpdated() override { ++marks; }
        void indexReread() override { ++reads; }
        int marks = 0, reads = 0;
    } heard;

    const auto marked = outsideFile ("marked.wav");
    const auto added = outsideFile ("added.wav");
    writeIndex ({ {}, {}, {} });
    auto& copyA = build();
    auto otherEngine = std::make_unique<GxTestEngine>();
    auto& copyB = otherEngine->manager.getSampleManager();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyA.isReadingIndex() && ! copyB.isReadingIndex(); }));
    copyA.addListener (&heard);

    copyB.setFavorite (marked, true);
    ASSERT_TRUE (gxPumpUntil ([&] { return copyA.favoriteSamples.count (marked) > 0; }));
    // The file system learnt for the place may follow the mark as a record of its own, heard alone as well.
    EXPECT_GE (heard.marks, 1);
    EXPECT_EQ (heard.reads, 0) << "the whole index was read for a mark";

    // The unmark is recorded on the store's thread while this thread takes no notice of it.
    const auto journals = [&]
    {
        juce::int64 bytes = 0;
        for (const auto& file : copyA.sampleLibraryFile.getParentDirectory().findChildFiles (
                 juce::File::findFiles, false, ".slibrary.journal-*"))
            bytes += file.getSize();
        return bytes;
    };
    // The record copyA may make of the file system it learnt for the place is heard by copyB in a read of its own,
    // which holds copyB's saves until this thread takes it: both settle first.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyA.isReadingIndex() && ! copyB.isReadingIndex(); }));
    const auto before = journals();
    copyB.setFavorite (marked, false);
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (journals() == before && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_NE (journals(), before);
    ASSERT_GT (copyA.favoriteSamples.count (marked), 0u);
    copyA.addToUserSamples (added);

    // A read now waits for that save on the store's thread.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyA.isReadingIndex(); }));
    copyA.updateContent();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyA.isReadingIndex(); }));
    EXPECT_EQ (copyA.favoriteSamples.count (marked), 0u) << "the other copy's unmark was undone";
    EXPECT_EQ (copyA.userSamples.count (added), 1u);
    EXPECT_TRUE (indexHolds ("Favorite", {}));
    copyA.removeListener (&heard);
}

// Another copy's mark is heard, then undone in the index by a copy that folded the marking copy's journal and removed
// it. This copy marks the place again and quits before the store took the click: the click still reaches the index,
// though the library this copy's whole lists would be told from still counts the mark it heard.
TEST_F (GxSampleManagerTest, AClickTheStoreHasNotTakenAtTheQuitKeepsItsMarkOverAMarkHeardAndUndoneSince)
{
    // Nothing replaces the file while the other copy's mark is heard: it is heard alone.
    const GxNoCheckpoint noCheckpoint;
    const auto shared = outsideFile ("shared.wav");
    writeIndex ({ {}, {}, {} });
    auto& samples = build();
    auto otherEngine = std::make_unique<GxTestEngine>();
    auto& other = otherEngine->manager.getSampleManager();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! samples.isReadingIndex() && ! other.isReadingIndex(); }));

    other.setFavorite (shared, true);
    ASSERT_TRUE (gxPumpUntil ([&] { return samples.favoriteSamples.count (shared) > 0; }));
    otherEngine.reset();

    // The copy that unmarked it folded the gone copy's journal into the index and removed it.
    writeIndex ({ {}, {}, {} });
    samples.updateContent();
    ASSERT_TRUE (
        gxPumpUntil ([&] { return ! samples.isReadingIndex() && samples.favoriteSamples.count (shared) == 0; }));

    {
        GxStoreWorkerGate storeGate;
        ASSERT_TRUE (storeGate.waitUntilHeld());
        samples.setFavorite (shared, true);
        samples.removeListener (&recorder);
        engine.reset();
    }

    ASSERT_TRUE (gxFoldJournalsInto (indexFile));
    EXPECT_EQ (indexed ("Favorite"), std::vector<juce::String> { shared.getFullPathName() })
        << "the click the quit handed in was lost";
}

TEST_F (GxSampleManagerTest, AFailedWriteIsReportedNotUndoneByARereadAndWrittenAgain)
{
    auto& samples = build();
    const auto hat = outsideFile ("hat.wav");
    const auto kick = outsideFile ("kick.wav");
    const auto snare = outsideFile ("snare.wav");
    const auto tom = outsideFile ("tom.wav");
    samples.setFavorite (hat, true);
    ASSERT_TRUE (indexHolds ("Favorite", { hat.getFullPathName() }));

    // A full disk: two changes, neither reaches the file, and the user is told once.
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    samples.setFavorite (kick, true);
    samples.addToUserSamples (snare);
    ASSERT_TRUE (gxPumpUntil ([this] { return popupsOfType (GxPopupType::LibrarySaveFailed) > 0; }));
    samples.updateContent();
    gxPumpPosted();
    EXPECT_EQ (popupsOfType (GxPopupType::LibrarySaveFailed), 1);
    EXPECT_TRUE (
        engine->manager.getPopupController().getPopup (0)->getMessageText().contains (indexFile.getFullPathName()));

    // The older file is not read back over the lists, neither at once nor in the background.
    auto readOver = false;
    samples.updateContentInBackground ([&] { readOver = true; });
    ASSERT_TRUE (gxPumpUntil ([&] { return readOver; }));
    EXPECT_EQ (pathsOf (samples.favoriteSamples), pathsOf (std::vector<juce::File> { hat, kick }));
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { snare.getFullPathName() });
    EXPECT_EQ (indexed ("Favorite"), std::vector<juce::String> { hat.getFullPathName() });

    // Room again: the next change writes everything.
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    samples.setFavorite (snare, true);
    EXPECT_TRUE (indexHolds ("Favorite", pathsOf (std::vector<juce::File> { hat, kick, snare })));
    EXPECT_TRUE (indexHolds ("User", { snare.getFullPathName() }));

    // A change whose checkpoint failed stays in the journal when the library goes, and the next start folds it.
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    samples.setFavorite (tom, true);
    samples.updateContent();
    EXPECT_EQ (indexed ("Favorite"), pathsOf (std::vector<juce::File> { hat, kick, snare }));
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    library().removeListener (&recorder);
    engine.reset();
    ASSERT_TRUE (gxFoldJournalsInto (indexFile));
    EXPECT_EQ (indexed ("Favorite"), pathsOf (std::vector<juce::File> { hat, kick, snare, tom }));
}

// A checkpoint that cannot write the index loses no change: the favourite's record is in the journal, and the user
// is not told that it was not saved. Only a record that fails leaves a change unsaved, and that is told.
TEST_F (GxSampleManagerTest, OnlyAChangeTheJournalCouldNotRecordIsToldAsNotSaved)
{
    const auto hat = outsideFile ("hat.wav");
    const auto kick = outsideFile ("kick.wav");

    for (const auto& c : gxIndexFaults (indexFile))
    {
        SCOPED_TRACE (c.name);
        if (engine != nullptr)
            library().removeListener (&recorder);
        engine.reset();
        ASSERT_TRUE (gxPumpUntil ([] { return ! GxStoreWorker::isAnyStepRunning(); }));
        for (const auto& journal : journals())
            journal.deleteFile();
        indexFile.deleteFile();
        auto& samples = build();
        // Folders make the index large enough that a record fits where the index does not.
        for (int i = 0; i < 60; ++i)
            samples.addToUserSamples (outsideFile ("Kit/sample-with-a-longish-name-" + juce::String (i) + ".wav"));
        samples.setFavorite (hat, true);
        ASSERT_TRUE (indexHolds ("Favorite", { hat.getFullPathName() }));
        ASSERT_GT (indexFile.getSize(), 2000);
        // The places' file systems are learnt on listing threads and recorded as they come: on the pretended full
        // disk, those records would take the room the change's record is meant to find.
        const juce::SharedResourcePointer<GxListingExecutor> listings;
        ASSERT_TRUE (gxPumpUntil (
            [&]
            {
                return ! listings->isBusyWith (hat.getParentDirectory().getFullPathName())
                       && ! listings->isBusyWith (outside.getFile().getChildFile ("Kit").getFullPathName());
            }));
        gxPumpPosted();

        const GxLibraryUnderFault watched { indexFile, GxGlobal::sampleLibraryXmlTag, kick.getFullPathName(),
                                            [&samples] { return samples.isWritingIndex(); },
                                            [this] { return popupsOfType (GxPopupType::LibrarySaveFailed) > 0; } };
        const auto seen = gxMakeChangeUnder (c, watched, [&] { samples.setFavorite (kick, true); });

        EXPECT_TRUE (seen.isSettled);
        EXPECT_FALSE (seen.isInIndex);
        EXPECT_EQ (seen.wasTold, ! c.isRecorded);
        if (c.isRecorded)
        {
            EXPECT_TRUE (seen.wasJournalled);
        }
        EXPECT_EQ (samples.favoriteSamples.count (kick), 1u);
    }
}

TEST_F (GxSampleManagerTest, EntriesOnADriveThatIsAwayAreHiddenAndKeptThoseGoneFromADiskThatIsThereAreDropped)
{
    // The temporary folder stands in for a mount parent: a drive with a sample folder, one added as a folder itself,
    // and a drive that stays mounted.
    const auto drive = outside / "Drive";
    const auto mounted = outside / "Mounted";
    const auto local = outside / "Local";
    const auto deleted = local.getChildFile ("Deleted");
    GxDrivePresence::useMountsForTesting (
        GxDrivePresence::Mounts { { outside.getFile().getFullPathName() }, {}, { local.getFullPathName() }, {} });

    enum class Outcome
    {
        shown,
        hidden,
        dropped
    };

    enum class List
    {
        user,
        favorite,
        directories
    };

    struct Case
    {
        const char* name;
        juce::File entry;
        List list;
        Outcome outcome;
        juce::File linkTarget {};
    };

    const Case cases[] = {
        { "a user sample on the drive", drive.getChildFile ("Kit/kick.wav"), List::user, Outcome::hidden },
        { "a favourite on the drive", drive.getChildFile ("Kit/snare.wav"), List::favorite, Outcome::hidden },
        { "a favourite deeper down", drive.getChildFile ("Kit/Deep/hat.wav"), List::favorite, Outcome::hidden },
        { "a folder on the drive", drive.getChildFile ("Loops"), List::directories, Outcome::hidden },
        { "a drive added as a folder", mounted, List::directories, Outcome::hidden },
        { "a favourite linked to the drive", local.getChildFile ("linked.wav"), List::favorite, Outcome::hidden,
          drive.getChildFile ("Kit/kick.wav") },
        { "a user sample gone from its folder", local.getChildFile ("gone.wav"), List::user, Outcome::dropped },
        { "a favourite gone from its folder", local.getChildFile ("lost.wav"), List::favorite, Outcome::dropped },
        { "a favourite in a deleted folder", deleted.getChildFile ("tom.wav"), List::favorite, Outcome::dropped },
        { "a deleted folder", deleted.getChildFile ("Loops"), List::directories, Outcome::dropped },
        { "a favourite linked into a deleted folder", local.getChildFile ("dead.wav"), List::favorite, Outcome::dropped,
          deleted.getChildFile ("tom.wav") },
        { "a user sample still there", local.getChildFile ("here.wav"), List::user, Outcome::shown },
    };

    Lists lists;
    ASSERT_TRUE (local.createDirectory().wasOk());
    for (const auto& c : cases)
    {
        if (c.list == List::directories)
            ASSERT_TRUE (c.entry.createDirectory().wasOk());
        else if (c.linkTarget != juce::File())
            ASSERT_TRUE (c.linkTarget.createSymbolicLink (c.entry, false));
        else
            writeWav (c.entry);
        (c.list == List::user       ? lists.user
         : c.list == List::favorite ? lists.favorite
                                    : lists.directories)
            .push_back (c.entry);
    }
    writeIndex (lists);

    // The drives are unplugged; files and a folder were deleted from the drive that stays.
    const auto away = outside / "Away";
    ASSERT_TRUE (away.createDirectory().wasOk());
    ASSERT_TRUE (drive.moveFileTo (away.getChildFile ("Drive")) && mounted.moveFileTo (away.getChildFile ("Mounted")));
    ASSERT_TRUE (local.getChildFile ("gone.wav").deleteFile() && local.getChildFile ("lost.wav").deleteFile());
    ASSERT_TRUE (deleted.deleteRecursively());

    const auto shows = [this] (List list, const juce::File& entry)
    {
        const auto& samples = library();
        const auto paths = list == List::user       ? pathsOf (samples.userSamples)
                           : list == List::favorite ? pathsOf (samples.favoriteSamples)
                                                    : pathsOf (samples.sampleDirectories);
        return std::find (paths.begin(), paths.end(), entry.getFullPathName()) != paths.end();
    };
    const auto stored = [this] (List list, const juce::File& entry)
    {
        const auto paths = indexed (list == List::user ? "User" : list == List::favorite ? "Favorite" : "Directories");
        return std::find (paths.begin(), paths.end(), entry.getFullPathName()) != paths.end();
    };
    const auto favourite = outsideFile ("new.wav");

    // A start and a save, twice.
    for (const auto round : { 1, 2 })
    {
        build().setFavorite (favourite, round == 1);
        ASSERT_TRUE (gxPumpUntil ([&] { return stored (List::favorite, favourite) == (round == 1); }));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", round " << round);
            EXPECT_EQ (shows (c.list, c.entry), c.outcome == Outcome::shown);
            EXPECT_EQ (stored (c.list, c.entry), c.outcome != Outcome::dropped);
        }

        library().removeListener (&recorder);
        engine.reset();
    }

    // Plugged in again, the drives' entries are back; the deleted folder made again brings nothing back.
    ASSERT_TRUE ((away.getChildFile ("Drive")).moveFileTo (drive)
                 && (away.getChildFile ("Mounted")).moveFileTo (mounted));
    writeWav (deleted.getChildFile ("tom.wav"));
    ASSERT_TRUE (deleted.getChildFile ("Loops").createDirectory().wasOk());
    build();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << ", plugged in");
        EXPECT_EQ (shows (c.list, c.entry), c.outcome != Outcome::dropped);
    }
}

TEST_F (GxSampleManagerTest, FoldersDeletedFromADiskThatIsThereLeaveNothingHidden)
{
    // Nothing here is where drives appear.
    GxDrivePresence::useMountsForTesting (GxDrivePresence::Mounts {});
    auto& samples = build();
    const auto kitOf = [this] (int cycle) { return outside / ("Kit " + juce::String (cycle)); };

    // Add a folder, mark five of its samples, delete it, read the index again: thirty times.
    for (int cycle = 0; cycle < 30; ++cycle)
    {
        const auto kit = kitOf (cycle);
        ASSERT_TRUE (kit.createDirectory().wasOk());
        samples.addDirectory (kit);
        for (int i = 0; i < 5; ++i)
            samples.setFavorite (outsideFile (kit.getFileName() + "/kick " + juce::String (i) + ".wav"), true);
        ASSERT_TRUE (kit.deleteRecursively());
        samples.updateContent();
        ASSERT_TRUE (gxPumpUntil ([&samples] { return ! samples.isReadingIndex(); }));
    }

    EXPECT_TRUE (samples.favoriteSamples.empty() && samples.sampleDirectories.empty());
    EXPECT_TRUE (indexHolds ("Favorite", {}) && indexHolds ("Directories", {}));

    // A new file at an old path is a new file, also with no change after the read.
    library().removeListener (&recorder);
    engine.reset();
    const auto reborn = outsideFile (kitOf (29).getFileName() + "/kick 0.wav");
    EXPECT_TRUE (build().favoriteSamples.empty());
    EXPECT_EQ (library().favoriteSamples.count (reborn), 0u);
}

TEST_F (GxSampleManagerTest, AnIndexThatCannotBeReadIsSetAsideReportedAndNeverWrittenOver)
{
    struct Case
    {
        const char* name;
        juce::String content;
    };

    const Case cases[] = {
        { "damaged", "<Quellafonic.Trommix3_SampleLibrary><User><U>/kick.wav</U>" },
        { "another root", "<Other><User><U>/kick.wav</U></User></Other>" },
        { "not text", juce::String::charToString (0xfffe) + "\x01\x02" },
    };

    const auto hat = outsideFile ("hat.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (indexFile.replaceWithText (c.content));
        const auto bytes = indexFile.loadFileAsString();

        auto& samples = build();
        ASSERT_TRUE (gxPumpUntil ([this] { return popupsOfType (GxPopupType::IndexUnreadable) == 1; }));

        // Kept under a name of its own, which the user is told.
        const auto kept = keptIndexes();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].loadFileAsString(), bytes);
        EXPECT_TRUE (
            engine->manager.getPopupController().getPopup (0)->getMessageText().contains (kept[0].getFullPathName()));
        EXPECT_TRUE (samples.userSamples.empty());

        // The library starts a fresh index beside it.
        samples.setFavorite (hat, true);
        EXPECT_TRUE (indexHolds ("Favorite", { hat.getFullPathName() }));
        EXPECT_EQ (kept[0].loadFileAsString(), bytes);

        library().removeListener (&recorder);
        engine.reset();
        indexFile.deleteFile();
        kept[0].deleteFile();
    }
}

TEST_F (GxSampleManagerTest, AnIndexOfEightyFiveThousandEntriesSurvivesASaveAndARestart)
{
    // More entries than a document from outside may hold, every one a file that exists.
    const auto folder = outside.getFile().getChildFile ("Many");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    constexpr int count = 85000;
    Lists lists;
    lists.user.reserve (count);
    for (int i = 0; i < count; ++i)
    {
        lists.user.push_back (folder.getChildFile ("s" + juce::String (i) + ".wav"));
        ASSERT_TRUE (lists.user.back().create().wasOk());
    }
    writeIndex (lists);

    const auto added = outsideFile ("added.wav");
    build (60000).addToUserSamples (added);
    EXPECT_EQ (library().userSamples.size(), (size_t) count + 1);

    library().removeListener (&recorder);
    engine.reset();
    auto& samples = build (60000);

    // A slow machine may end the library before its record of a change to this many entries is made: the record
    // lands all the same, and the next library takes it in when it does.
    EXPECT_TRUE (gxPumpUntil ([&] { return samples.userSamples.size() == (size_t) count + 1; }, 60000));
    EXPECT_EQ (samples.userSamples.size(), (size_t) count + 1);
    EXPECT_EQ (samples.userSamples.count (added), 1u);
    EXPECT_EQ (samples.userSamples.count (lists.user.back()), 1u);
}

// Another copy stopped while it holds the index's lock: the message thread's entry points return at once, and once it
// lets go the changes reach the file and the lists keep them.
TEST_F (GxSampleManagerTest, TheMessageThreadNeverWaitsForAnotherCopyHoldingTheLock)
{
    const auto kick = outsideFile ("kick.wav");
    const auto snare = outsideFile ("snare.wav");
    auto& samples = build();
    {
        GxHeldFolderLock otherCopy (indexFile.getParentDirectory());
        ASSERT_TRUE (otherCopy.holds());

        samples.setFavorite (kick, true);
        samples.updateContent();
        samples.setFavorite (snare, true);
        samples.updateContentInBackground ({});
        EXPECT_FALSE (otherCopy.wasReleasedByWatchdog()) << "the message thread waited for the other copy";
        EXPECT_EQ (samples.favoriteSamples.size(), 2u);
    }

    EXPECT_TRUE (indexHolds ("Favorite", pathsOf (std::vector<juce::File> { kick, snare })));
    EXPECT_TRUE (gxPumpUntil ([&samples] { return ! samples.isReadingIndex(); }));
    EXPECT_EQ (pathsOf (samples.favoriteSamples), pathsOf (std::vector<juce::File> { kick, snare }));
}

// A quit while another copy holds the lock ends within its bound; the change is kept beside the index, and the next
// start merges it in and says so once.
TEST_F (GxSampleManagerTest, AQuitWhileAnotherCopyHoldsTheLockKeepsTheChangeForTheNextStart)
{
    const auto kick = outsideFile ("kick.wav");
    build();
    {
        GxHeldFolderLock otherCopy (indexFile.getParentDirectory());
        ASSERT_TRUE (otherCopy.holds());

        library().setFavorite (kick, true);
        library().removeListener (&recorder);
        engine.reset();
        EXPECT_FALSE (otherCopy.wasReleasedByWatchdog()) << "the quit waited for the other copy";
        EXPECT_EQ (journals().size(), 1);

        // Shown at once by the next start, although the other copy still holds the lock.
        build();
        EXPECT_TRUE (gxPumpUntil (
            [this, &kick] { return library().favoriteSamples.count (kick) > 0 && ! library().isReadingIndex(); }));
    }

    // Folded into the file once the lock is free; the journal of the copy that quit goes with it.
    EXPECT_TRUE (indexHolds ("Favorite", { kick.getFullPathName() }));
    EXPECT_EQ (popupsOfType (GxPopupType::LibrarySaveFailed), 0);
    EXPECT_TRUE (gxPumpUntil ([this] { return journals().size() <= 1; }));
}

// A favourite on a mount that stops answering: the start's check of it never ends. A quit still ends at once, and a
// favourite marked meanwhile reaches the index beside everything the index held. The kernel cannot make a mount that
// hangs, so the drives are asked through a probe that answers only once let go.
TEST_F (GxSampleManagerTest, AQuitWhileADriveNeverAnswersEndsAtOnceAndKeepsWhatWasMarkedMeanwhile)
{
    const auto kick = outsideFile ("kick.wav");
    const auto hat = outsideFile ("hat.wav");
    const auto onShare = outside.getFile().getChildFile ("Share").getChildFile ("loop.wav");
    writeIndex ({ { kick }, { kick, onShare }, {} });

    // Shared with the read's thread, which may outlive this test while the drive does not answer.
    struct Drive
    {
        juce::WaitableEvent answers { true };
        std::atomic<int> asked { 0 };
    };
    const auto drive = std::make_shared<Drive>();
    // The file systems answer when asked whether they are there; the drive hangs only once the read is under way.
    std::set<juce::String> mountPoints;
    for (const auto& fileSystem : GxDrivePresence::systemMounts().fileSystems)
        mountPoints.insert (fileSystem.point);
    GxSampleManager::useDriveProbeForTesting (
        [drive, mountPoints] (const juce::String& path, bool followLinks)
        {
            if (mountPoints.count (path) > 0)
                return GxDrivePresence::statusOnDisk (path, followLinks);
            ++drive->asked;
            drive->answers.wait (-1);
            return GxDrivePresence::statusOnDisk (path, followLinks);
        });

    engine = std::make_unique<GxTestEngine>();
    ASSERT_TRUE (gxPumpUntil ([&drive] { return drive->asked > 0; }));
    ASSERT_TRUE (library().isReadingIndex());
    library().setFavorite (hat, true);

    // Should the quit wait for the drive after all, the drive answers at last, so that the failure ends.
    juce::WaitableEvent quitEnded;
    std::atomic<bool> drivelet { false };
    std::thread watchdog (
        [&quitEnded, &drivelet, drive]
        {
            if (! quitEnded.wait (30000))
            {
                drivelet = true;
                drive->answers.signal();
            }
        });

    library().removeListener (&recorder);
    engine.reset();
    quitEnded.signal();
    watchdog.join();
    GxSampleManager::useDriveProbeForTesting ({});
    drive->answers.signal();

    EXPECT_FALSE (drivelet.load()) << "the quit waited for the drive";
    ASSERT_TRUE (gxFoldJournalsInto (indexFile));
    EXPECT_TRUE (indexHolds ("User", { kick.getFullPathName() }));
    EXPECT_TRUE (indexHolds ("Favorite", { hat.getFullPathName(), kick.getFullPathName(), onShare.getFullPathName() }));
}

namespace
{
/** Names the threads a test tells apart: thread ids are used again once a thread ends, thread-local values are not. */
thread_local const char* threadRole = nullptr;
} // namespace

// A host builds the plug-in on a thread of its own while a sample folder's mount does not answer: the instance is
// made at once, and the drives are asked only on a thread of the library's own, never the host's or the message
// thread.
TEST_F (GxSampleManagerTest, AnEngineBuiltOnAHostsThreadNeverWaitsOnADrive)
{
    const auto kick = outsideFile ("kick.wav");
    const auto folder = outside / "Kit";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    writeIndex ({ { kick }, { kick }, { folder } });

    // Shared with the read's thread, which may outlive this test while the drive does not answer.
    struct Drive
    {
        juce::WaitableEvent answers { true };
        std::mutex lock;
        std::vector<const char*> askedOn;
    };
    const auto drive = std::make_shared<Drive>();
    struct ProbeReset
    {
        ~ProbeReset() { GxSampleManager::useDriveProbeForTesting ({}); }
    } probeReset;
    GxSampleManager::useDriveProbeForTesting (
        [drive] (const juce::String& path, bool followLinks)
        {
            {
                const std::scoped_lock hold (drive->lock);
                drive->askedOn.push_back (threadRole);
            }
            drive->answers.wait (-1);
            return GxDrivePresence::statusOnDisk (path, followLinks);
        });
    const auto asked = [drive]
    {
        const std::scoped_lock hold (drive->lock);
        return drive->askedOn;
    };

    // Should the build wait for the drive after all, the drive answers at last, so that the failure ends.
    juce::WaitableEvent built;
    threadRole = "the message thread";
    std::thread host (
        [&]
        {
            threadRole = "the host's thread";
            engine = std::make_unique<GxTestEngine>();
            built.signal();
        });
    const auto wasBuiltAtOnce = built.wait (30000);
    if (! wasBuiltAtOnce)
        drive->answers.signal();
    host.join();
    ASSERT_TRUE (wasBuiltAtOnce) << "the build waited for the drive";

    // Every entry counts as there until the drives answer.
    EXPECT_EQ (pathsOf (library().favoriteSamples), std::vector<juce::String> { kick.getFullPathName() });
    EXPECT_EQ (pathsOf (library().sampleDirectories), std::vector<juce::String> { folder.getFullPathName() });

    // The check of the drives starts once the message thread runs, and runs elsewhere. It ends though the drive
    // does not answer: what lies there is away, hidden and kept, until the drive answers.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! asked().empty(); }));
    ASSERT_TRUE (gxPumpUntil ([this] { return ! library().isReadingIndex(); }, 30000));
    EXPECT_TRUE (library().favoriteSamples.empty());
    EXPECT_TRUE (library().sampleDirectories.empty());
    EXPECT_TRUE (poolIdle());
    EXPECT_EQ (indexed ("Favorite"), std::vector<juce::String> { kick.getFullPathName() });
    EXPECT_EQ (asked().size(), 1u) << "one question waits in the drive";

    drive->answers.signal();
    EXPECT_TRUE (gxPumpUntil (
        [&]
        {
            return pathsOf (library().favoriteSamples) == std::vector<juce::String> { kick.getFullPathName() }
                   && ! library().isReadingIndex();
        },
        30000));
    EXPECT_EQ (pathsOf (library().sampleDirectories), std::vector<juce::String> { folder.getFullPathName() });

    for (const auto* role : asked())
        EXPECT_EQ (role, nullptr) << "a drive asked on " << role;
    threadRole = nullptr;
}

TEST_F (GxSampleManagerTest, AShareAwayForOneStartKeepsItsFolderFavouritesAndUserSampleWhatIsDeletedGoes)
{
    // A share mounted at a folder in the home, as sshfs mounts are; nothing here is where drives appear.
    const auto share = outside / "home/share";
    const auto kit = share.getChildFile ("Kit");
    const auto favourites = std::vector<juce::File> { kit.getChildFile ("hat.wav"), kit.getChildFile ("kick.wav"),
                                                      kit.getChildFile ("snare.wav") };
    const auto userSample = share.getChildFile ("one.wav");
    const auto deleted = outsideFile ("local/deleted.wav");
    for (const auto& file : favourites)
        writeWav (file);
    writeWav (userSample);

    const auto real = [] (const juce::File& f)
    { return juce::String (std::filesystem::canonical (f.getFullPathName().toStdString()).string()); };
    const GxDrivePresence::Mounts::FileSystem disk { "/", "ext4", "/dev/disk/by-uuid/disk" };
    const GxDrivePresence::Mounts mounted { {}, {}, {}, { disk, { real (share), "fuse.sshfs", "user@host:/s" } } };
    const GxDrivePresence::Mounts unmounted { {}, {}, {}, { disk } };

    // Each place of the index with the file system it was seen on.
    const auto remembered = [this]
    {
        int count = 0;
        if (const auto root = juce::XmlDocument::parse (indexFile))
            for (const auto* list : root->getChildIterator())
                for (const auto* item : list->getChildIterator())
                    count += item->hasAttribute ("fs") ? 1 : 0;
        return count;
    };

    GxDrivePresence::useMountsForTesting (mounted);
    {
        auto& samples = build();
        samples.addDirectory (kit);
        for (const auto& file : favourites)
            samples.setFavorite (file, true);
        samples.addToUserSamples (userSample);
        samples.setFavorite (deleted, true);
        ASSERT_TRUE (gxPumpUntil ([&] { return remembered() == 6; }, 30000));
        library().removeListener (&recorder);
        engine.reset();
    }

    // Unmounted for one start: the mount folder stays, empty. A favourite on the disk is deleted meanwhile.
    const auto away = outside / "away";
    ASSERT_TRUE (away.createDirectory().wasOk());
    ASSERT_TRUE (kit.moveFileTo (away.getChildFile ("Kit")) && userSample.moveFileTo (away.getChildFile ("one.wav")));
    ASSERT_TRUE (deleted.deleteFile());
    GxDrivePresence::useMountsForTesting (unmounted);
    {
        auto& samples = build();
        EXPECT_TRUE (samples.favoriteSamples.empty());
        EXPECT_TRUE (samples.sampleDirectories.empty());
        EXPECT_TRUE (indexHolds ("Favorite", pathsOf (favourites)));
        EXPECT_EQ (indexed ("Directories"), std::vector<juce::String> { kit.getFullPathName() });
        EXPECT_EQ (indexed ("User"), std::vector<juce::String> { userSample.getFullPathName() });
        library().removeListener (&recorder);
        engine.reset();
    }

    // Mounted again: all of it is back.
    ASSERT_TRUE (away.getChildFile ("Kit").moveFileTo (kit) && away.getChildFile ("one.wav").moveFileTo (userSample));
    GxDrivePresence::useMountsForTesting (mounted);
    auto& samples = build();
    EXPECT_EQ (pathsOf (samples.favoriteSamples), pathsOf (favourites));
    EXPECT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { kit.getFullPathName() });
    EXPECT_EQ (pathsOf (samples.userSamples), std::vector<juce::String> { userSample.getFullPathName() });
}

namespace
{
/** The path as the kernel resolves it, as mount points are compared with places. */
juce::String realPathOf (const juce::File& file)
{
    return std::filesystem::canonical (file.getFullPathName().toStdString()).string();
}

/** How many places of the index have a file system remembered. */
int rememberedIn (const juce::File& index)
{
    int count = 0;
    if (const auto root = juce::XmlDocument::parse (index))
        for (const auto* list : root->getChildIterator())
            for (const auto* item : list->getChildIterator())
                count += item->hasAttribute ("fs") ? 1 : 0;
    return count;
}
} // namespace

// A stick's root added as a folder, with a favourite on it; then unplugged, its empty mount folder left on the disk
// for a start, then gone for a start: the folder and the favourite stay, hidden, and are back with the stick.
TEST_F (GxSampleManagerTest, AMountFolderLeftBehindByAStickNeverTakesThePlaceOfTheStick)
{
    const auto stick = outside / "media/Stick";
    const auto kick = stick.getChildFile ("kick.wav");
    writeWav (kick);
    const GxDrivePresence::Mounts::FileSystem disk { "/", "ext4", "/dev/disk/by-uuid/disk" };
    const GxDrivePresence::Mounts plugged { {},
                                            {},
                                            {},
                                            { disk, { realPathOf (stick), "vfat", "/dev/disk/by-uuid/A" } } };
    const GxDrivePresence::Mounts unplugged { {}, {}, {}, { disk } };

    GxDrivePresence::useMountsForTesting (plugged);
    {
        auto& samples = build();
        samples.addDirectory (stick);
        samples.setFavorite (kick, true);
        ASSERT_TRUE (gxPumpUntil ([&] { return rememberedIn (indexFile) == 2; }, 30000));
        library().removeListener (&recorder);
        engine.reset();
    }
    const auto indexWhilePlugged = indexFile.loadFileAsString();

    const auto away = outside / "away.wav";
    ASSERT_TRUE (kick.moveFileTo (away));
    GxDrivePresence::useMountsForTesting (unplugged);
    for (const auto* start : { "the empty mount folder left", "the mount folder gone" })
    {
        SCOPED_TRACE (start);
        auto& samples = build();
        EXPECT_TRUE (samples.sampleDirectories.empty());
        EXPECT_TRUE (samples.favoriteSamples.empty());
        EXPECT_TRUE (poolIdle());
        EXPECT_EQ (indexFile.loadFileAsString(), indexWhilePlugged) << "nothing dropped, nothing learnt anew";
        library().removeListener (&recorder);
        engine.reset();
        ASSERT_TRUE (stick.deleteRecursively());
    }

    ASSERT_TRUE (stick.createDirectory().wasOk());
    ASSERT_TRUE (away.moveFileTo (kick));
    GxDrivePresence::useMountsForTesting (plugged);
    auto& samples = build();
    EXPECT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { stick.getFullPathName() });
    EXPECT_EQ (pathsOf (samples.favoriteSamples), std::vector<juce::String> { kick.getFullPathName() });
}

// Another stick of the same type plugged in at the same device and mount point, without the folder a favourite lies
// in: nothing tells it from the first, so nothing of the first is dropped; with the first back, all is there.
TEST_F (GxSampleManagerTest, AnotherStickAtTheSamePlaceDropsNothingOfTheFirst)
{
    const auto stick = outside / "media/Stick";
    const auto kit = stick.getChildFile ("Kit");
    const auto kick = kit.getChildFile ("kick.wav");
    writeWav (kick);
    const GxDrivePresence::Mounts::FileSystem disk { "/", "ext4", "/dev/disk/by-uuid/disk" };
    GxDrivePresence::useMountsForTesting (
        GxDrivePresence::Mounts { {}, {}, {}, { disk, { realPathOf (stick), "vfat", "/dev/sdb1" } } });

    {
        auto& samples = build();
        samples.addDirectory (kit);
        samples.setFavorite (kick, true);
        ASSERT_TRUE (gxPumpUntil ([&] { return rememberedIn (indexFile) == 2; }, 30000));
        library().removeListener (&recorder);
        engine.reset();
    }

    // The other stick holds no Kit.
    const auto firstKit = outside / "first Kit";
    ASSERT_TRUE (kit.moveFileTo (firstKit));
    {
        auto& samples = build();
        EXPECT_TRUE (samples.sampleDirectories.empty());
        EXPECT_TRUE (samples.favoriteSamples.empty());
        EXPECT_TRUE (indexHolds ("Directories", { kit.getFullPathName() }));
        EXPECT_TRUE (indexHolds ("Favorite", { kick.getFullPathName() }));
        library().removeListener (&recorder);
        engine.reset();
    }

    ASSERT_TRUE (firstKit.moveFileTo (kit));
    auto& samples = build();
    EXPECT_EQ (pathsOf (samples.sampleDirectories), std::vector<juce::String> { kit.getFullPathName() });
    EXPECT_EQ (pathsOf (samples.favoriteSamples), std::vector<juce::String> { kick.getFullPathName() });
}

// The window comes to the front and the library is read again; the user clicks before the read is over. The click's
// record is in the journal at once, not after the read, and the read's answer (read from the file before the click)
// does not undo it, on the lists or on disk.
TEST_F (GxSampleManagerTest, AClickWhileAReadIsUnderWayIsRecordedAtOnceAndOutlivesTheRead)
{
    const auto kick = outsideFile ("kick.wav");
    const auto hat = outsideFile ("hat.wav");
    const auto snare = outsideFile ("snare.wav");
    const auto kit = outside.getFile().getChildFile ("Kit");
    const auto loops = outside.getFile().getChildFile ("Loops");
    ASSERT_TRUE (kit.createDirectory().wasOk() && loops.createDirectory().wasOk());

    struct Case
    {
        const char* name;
        std::function<void (GxSampleManager&)> click;
        juce::File recorded;
        Lists expected;
        // What the views hear of the click once the read has been taken. Lists other than the marks are rebuilt
        // after the read is told, so they need nothing more.
        juce::String toldAfterRead;
    };

    const Case cases[] = {
        { "a favourite marked",
          [&] (GxSampleManager& samples) { samples.setFavorite (hat, true); },
          hat,
          { { kick }, { hat, kick }, { kit } },
          "marks hat.wav" },
        { "a favourite unmarked",
          [&] (GxSampleManager& samples) { samples.setFavorite (kick, false); },
          kick,
          { { kick }, {}, { kit } },
          "marks kick.wav" },
        { "a user sample added",
          [&] (GxSampleManager& samples) { samples.loadSample (juce::URL (snare), 0, true); },
          snare,
          { { kick, snare }, { kick }, { kit } },
          {} },
        { "a folder added",
          [&] (GxSampleManager& samples) { samples.addDirectory (loops); },
          loops,
          { { kick }, { kick }, { kit, loops } },
          {} },
    };

    // The views take the marks a read found by place, before the clicks held during it are made again on its lists:
    // a mark clicked meanwhile is told to them again, or a row shows the read's heart rather than the click's.
    struct Views final : GxSampleManager::Listener
    {
        void samplesFolderChanged() override {}
        void indexReread() override { events.push_back ("reread"); }
        void favoriteMarksChanged (const std::vector<juce::File>& places) override
        {
            for (const auto& place : places)
                events.push_back ("marks " + place.getFileName());
        }
        void userSamplesUpdated() override { events.push_back ("user"); }
        void sampleDirectoriesUpdated() override { events.push_back ("directories"); }

        std::vector<juce::String> events;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeIndex ({ { kick }, { kick }, { kit } });
        auto& samples = build();
        ASSERT_TRUE (gxPumpUntil ([&] { return ! samples.isWritingIndex(); }));
        const auto recordedText = [this]
        {
            juce::String text;
            for (const auto& journal : journals())
                text << journal.loadFileAsString();
            return text;
        };
        const auto before = recordedText();

        GxHeldRead held;
        Views views;
        samples.addListener (&views);
        samples.updateContentInBackground ({});
        ASSERT_TRUE (gxPumpUntil ([&] { return held.isHeld(); }));
        c.click (samples);
        EXPECT_TRUE (gxPumpUntil (
            [&]
            {
                const auto recorded = recordedText();
                return recorded != before && recorded.contains (">" + c.recorded.getFullPathName() + "<");
            }))
            << "the record waited for the read";
        EXPECT_TRUE (samples.isReadingIndex());

        held.release();
        ASSERT_TRUE (gxPumpUntil ([&] { return ! samples.isReadingIndex(); }));
        EXPECT_EQ (pathsOf (samples.userSamples), pathsOf (c.expected.user));
        EXPECT_EQ (pathsOf (samples.favoriteSamples), pathsOf (c.expected.favorite));
        EXPECT_EQ (pathsOf (samples.sampleDirectories), pathsOf (c.expected.directories));
        EXPECT_TRUE (indexHolds ("User", pathsOf (c.expected.user)));
        EXPECT_TRUE (indexHolds ("Favorite", pathsOf (c.expected.favorite)));
        EXPECT_TRUE (indexHolds ("Directories", pathsOf (c.expected.directories)));
        const auto reread = std::find (views.events.begin(), views.events.end(), "reread");
        ASSERT_NE (reread, views.events.end());
        if (c.toldAfterRead.isNotEmpty())
        {
            EXPECT_NE (std::find (reread, views.events.end(), c.toldAfterRead), views.events.end())
                << "the views never heard of the click made again on the read";
        }
        samples.removeListener (&views);

        library().removeListener (&recorder);
        engine.reset();
        indexFile.deleteFile();
        for (const auto& journal : journals())
            journal.deleteFile();
    }
}
