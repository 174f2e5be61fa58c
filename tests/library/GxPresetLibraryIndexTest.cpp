#include "library/presets/GxPresetManager.h"

#include "library/GxChangeUnderFault.h"
#include "library/GxHeldFolderLock.h"
#include "library/GxHeldRead.h"
#include "library/GxNoCheckpoint.h"
#include "library/GxFoldedIndex.h"
#include "library/store/GxJournal.h"
#include "library/GxPresetTestSupport.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxFileIdentity.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/store/GxKeptChanges.h"
#include "library/store/GxStoreWorker.h"
#include "support/GxStoreWorkerGate.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

using FolderId = GxPresetManager::FolderId;

namespace
{
std::vector<juce::String> indexToVector (const GxPresetManager::PresetSet& set)
{
    return { set.begin(), set.end() };
}

juce::StringArray childTags (const juce::XmlElement& parent)
{
    juce::StringArray tags;
    for (const auto* child : parent.getChildIterator())
        tags.add (child->getTagName());
    return tags;
}
} // namespace

/** The library with two user presets, "UA" and "UB", whose files exist. */
class GxPresetLibraryIndexTest : public GxPresetTest
{
protected:
    GxPresetManager& buildWithPresets()
    {
        auto& presets = build();
        EXPECT_TRUE (presets.savePreset ("UA", {}));
        EXPECT_TRUE (presets.savePreset ("UB", {}));
        recorder.events.clear();
        return presets;
    }

    static std::unique_ptr<GxPresetManager::Pack> makePack (const juce::String& name,
                                                            std::initializer_list<const char*> members)
    {
        auto pack = std::make_unique<GxPresetManager::Pack>();
        pack->name = name;
        pack->author = name + " author";
        pack->description = name + " description";
        for (const auto* member : members)
            pack->presets.insert (member);
        return pack;
    }

    /** The index on disk once every change handed to the writer has reached it. */
    std::unique_ptr<juce::XmlElement> writtenIndex()
    {
        gxUpdateOnceWritten (presets());
        return readFile (presets().libraryFile);
    }

    void writeIndex (const juce::String& text) { ASSERT_TRUE (presets().libraryFile.replaceWithText (text)); }
};

TEST_F (GxPresetLibraryIndexTest, TheIndexIsWrittenInItsFormatAndReadBack)
{
    auto& presets = buildWithPresets();
    presets.fastPresets[0] = "UA";
    presets.fastPresets[15] = "FZero State";
    presets.setFavorite ("UB", true);
    presets.setFavorite ("UA", true);
    presets.setSmart ("UA", true);
    presets.packs.push_back (makePack ("Drums", { "UB", "UA" }));
    presets.packs.push_back (makePack ("Empty", {}));
    presets.saveContent();

    const auto index = writtenIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getTagName(), GxGlobal::presetLibraryXmlTag);
    // The slots, then how far the journals are folded into it, which earlier versions pass over.
    EXPECT_EQ (index->getNumAttributes(), 18);
    EXPECT_TRUE (index->hasAttribute (GxJournal::foldedAttribute));
    EXPECT_TRUE (index->hasAttribute (GxJournal::clockAttribute));
    EXPECT_EQ (index->getStringAttribute ("fp-0"), "UA");
    EXPECT_TRUE (index->hasAttribute ("fp-7"));
    EXPECT_EQ (index->getStringAttribute ("fp-15"), "FZero State");
    EXPECT_EQ (childTags (*index), (juce::StringArray { "Favorite", "Smart", "Packs" }));
    EXPECT_EQ (childTags (*index->getChildByName ("Favorite")), (juce::StringArray { "F", "F" }));
    EXPECT_EQ (index->getChildByName ("Favorite")->getChildElement (0)->getAllSubText(), "UA");

    const auto* pack = index->getChildByName ("Packs")->getChildElement (0);
    EXPECT_EQ (pack->getTagName(), "Pack");
    EXPECT_EQ (pack->getStringAttribute ("author"), "Drums author");
    EXPECT_EQ (pack->getStringAttribute ("image"), "");
    EXPECT_EQ (childTags (*pack), (juce::StringArray { "P", "P" }));

    engine.reset();
    auto& reread = build();
    EXPECT_EQ (reread.fastPresets[0], "UA");
    EXPECT_EQ (reread.fastPresets[1], "");
    EXPECT_EQ (reread.fastPresets[15], "FZero State");
    EXPECT_EQ (indexToVector (reread.favoritePresets), (std::vector<juce::String> { "UA", "UB" }));
    EXPECT_EQ (indexToVector (reread.smartPresets), std::vector<juce::String> { "UA" });
    ASSERT_EQ (reread.packs.size(), 2u);
    EXPECT_EQ (reread.packs[0]->name, "Drums");
    EXPECT_EQ (reread.packs[0]->description, "Drums description");
    EXPECT_EQ (indexToVector (reread.packs[0]->presets), (std::vector<juce::String> { "UA", "UB" }));
    EXPECT_EQ (reread.packs[1]->name, "Empty");
}

TEST_F (GxPresetLibraryIndexTest, AnIndexThatCannotBeReadLeavesTheLibraryAsItWas)
{
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";

    // No text: no file at all.
    const std::optional<juce::String> cases[] = {
        std::nullopt,
        "",
        "<<<",
        "<Quellafonic.Trommix3_State fp-0=\"UB\"/>",
        "<Quellafonic.Trommix3_PresetLibrary fp-0=\"UB\">" + deep,
        "<Quellafonic.Trommix3_PresetLibrary fp-0=\"UB\"><Favorite>" + deep
            + "</Favorite></Quellafonic.Trommix3_PresetLibrary>",
    };

    auto& presets = buildWithPresets();

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.value_or ("no file").substring (0, 80));
        presets.fastPresets[0] = "UA";
        presets.favoritePresets = { "UA" };
        presets.packs.clear();
        presets.packs.push_back (makePack ("Kept", { "UA" }));

        presets.libraryFile.deleteFile();
        if (text.has_value())
            writeIndex (*text);

        gxUpdateOnceWritten (presets);

        EXPECT_EQ (presets.fastPresets[0], "UA");
        EXPECT_EQ (indexToVector (presets.favoritePresets), std::vector<juce::String> { "UA" });
        ASSERT_EQ (presets.packs.size(), 1u);
        EXPECT_EQ (presets.packs[0]->name, "Kept");
    }
}

TEST_F (GxPresetLibraryIndexTest, ReadingTakesEveryValueAsPlainData)
{
    auto& presets = buildWithPresets();

    juce::Image cover (juce::Image::RGB, 4, 4, true);
    juce::PNGImageFormat png;
    {
        juce::FileOutputStream out (presets.imageCacheFolder.getChildFile ("Cover.png"));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (png.writeImageToStream (cover, out));
    }
    ASSERT_TRUE (presetsFolder.getChildFile ("Outside.png").replaceWithData ("x", 1));
    presets.browserPackIndex = 3;

    writeIndex (R"(<quellafonic.trommix3_presetlibrary fp-2="UA" fp-9="U../../escape" fp-16="UB">
                     <FAVORITE><X>UB</X><F></F><F>UGone</F></FAVORITE>
                     <Favorite><F>UA</F></Favorite>
                     <smart><S>  UA</S></smart>
                     <packs>
                       <Pack name="Cover" author="me" image="Cover"><P>UA</P><P>UGone</P><Q>UB</Q><P>U../User/A</P></Pack>
                       <Anything image="../Outside"/>
                       <Pack name="NoImage" image="Missing"/>
                     </packs>
                   </quellafonic.trommix3_presetlibrary>)");

    gxUpdateOnceWritten (presets);

    EXPECT_EQ (presets.fastPresets[2], "UA");
    EXPECT_EQ (presets.fastPresets[0], "");
    EXPECT_EQ (presets.fastPresets[9], "U../../escape"); // kept as text; it names no file
    EXPECT_EQ (presets.getPresetFile (presets.fastPresets[9]), juce::File());
    EXPECT_EQ (indexToVector (presets.favoritePresets), (std::vector<juce::String> { "UB", "UGone" }));
    EXPECT_EQ (indexToVector (presets.smartPresets), std::vector<juce::String> { "  UA" });

    ASSERT_EQ (presets.packs.size(), 3u);
    EXPECT_EQ (presets.packs[0]->name, "Cover");
    EXPECT_EQ (presets.packs[0]->description, "");
    EXPECT_EQ (presets.packs[0]->image.first, "Cover");
    EXPECT_EQ (presets.packs[0]->image.second.getWidth(), 4);
    EXPECT_EQ (indexToVector (presets.packs[0]->presets), (std::vector<juce::String> { "UA", "UB" }));
    EXPECT_EQ (presets.packs[1]->name, "");
    EXPECT_EQ (presets.packs[1]->image.first, "");
    EXPECT_FALSE (presets.packs[1]->image.second.isValid());
    EXPECT_EQ (presets.packs[2]->image.first, "");
    EXPECT_EQ (presets.browserPackIndex, -1);
    EXPECT_TRUE (recorder.events.isEmpty());
}

//==============================================================================
TEST_F (GxPresetLibraryIndexTest, FavoritesAndSmartPresetsAreToldAndWrittenOnlyOnAChange)
{
    auto& presets = buildWithPresets();

    presets.setFavorite ("UA", true);
    presets.setFavorite ("UA", true);
    presets.setSmart ("UB", false);
    presets.setSmart ("UB", true);
    EXPECT_EQ (recorder.events, (juce::StringArray { "favorites", "smart" }));
    ASSERT_NE (writtenIndex(), nullptr);

    ASSERT_TRUE (presets.libraryFile.deleteFile());
    presets.setFavorite ("UA", true);
    presets.setSmart ("UB", true);
    presets.setFavorite ("UB", false);
    gxUpdateOnceWritten (presets);
    EXPECT_FALSE (presets.libraryFile.exists());

    presets.setFavorite ("UA", false);
    const auto index = writtenIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getChildByName ("Favorite")->getNumChildElements(), 0);
    EXPECT_EQ (index->getChildByName ("Smart")->getChildElement (0)->getAllSubText(), "UB");
    EXPECT_EQ (recorder.events, (juce::StringArray { "favorites", "smart", "favorites" }));
}

TEST_F (GxPresetLibraryIndexTest, AChangeStillBeingWrittenIsNeitherLostNorReadBackStale)
{
    auto& presets = buildWithPresets();

    // Rereading right after a change must find it: the pending write lands before the read.
    for (int round = 0; round < 20; ++round)
    {
        const auto identifier = "U" + juce::String (round);
        presets.setFavorite (identifier, true);
        presets.setSmart (identifier, true);
        gxUpdateOnceWritten (presets);
        ASSERT_EQ (presets.favoritePresets.count (identifier), 1u) << round;
        ASSERT_EQ (presets.smartPresets.count (identifier), 1u) << round;
    }

    // A change still waiting when the library goes is recorded, and the next start folds it into the file.
    presets.setFavorite ("ULast", true);
    engine.reset();
    ASSERT_TRUE (gxFoldJournalsInto (presetsFolder.getChildFile ("library.gxx")));
    const auto index = readFile (presetsFolder.getChildFile ("library.gxx"));
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getChildByName ("Favorite")->getNumChildElements(), 21);
}

TEST_F (GxPresetLibraryIndexTest, AnIndexTheDiskCannotTakeIsReportedAndItsChangesWaitForTheNextWrite)
{
    buildWithPresets();
    const auto packNames = [this]
    {
        juce::StringArray names;
        for (const auto& pack : presets().packs)
            names.add (pack->name);
        return names;
    };
    const auto packsOnDisk = [this]
    {
        juce::StringArray names;
        if (const auto index = readFile (presetsFolder.getChildFile ("library.gxx")))
            if (const auto* packs = index->getChildByName ("Packs"))
                for (const auto* pack : packs->getChildIterator())
                    names.add (pack->getStringAttribute ("name"));
        return names;
    };

    // A full disk: the new pack, then a favourite, neither reaches the file.
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    auto pack = makePack ("New", { "UA" });
    ASSERT_TRUE (presets().addNewPack (pack));
    presets().setFavorite ("UB", true);
    gxUpdateOnceWritten (presets());
    gxPumpPosted();

    // Told once for both, and the library still holds both after rereading.
    EXPECT_EQ (popupTypes(), (std::vector<GxPopupType> { GxPopupType::LibrarySaveFailed }));
    EXPECT_EQ (manager().getPopupController().getPopup (0)->getMessageText().contains (
                   presets().libraryFile.getFullPathName()),
               true);
    EXPECT_EQ (packNames(), juce::StringArray ("New"));
    EXPECT_EQ (presets().favoritePresets.count ("UB"), 1u);
    EXPECT_EQ (packsOnDisk(), juce::StringArray());

    // Once there is room again, the next change saves them all.
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    presets().setSmart ("UA", true);
    gxUpdateOnceWritten (presets());
    EXPECT_EQ (packsOnDisk(), juce::StringArray ("New"));

    // A failed write with no change after it is tried once more when the library goes, so a restart keeps it.
    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    auto second = makePack ("Second", {});
    ASSERT_TRUE (presets().addNewPack (second));
    gxUpdateOnceWritten (presets());
    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    engine.reset();
    build();
    EXPECT_EQ (packNames(), juce::StringArray ("New", "Second"));
    EXPECT_EQ (presets().favoritePresets.count ("UB"), 1u);
}

// A checkpoint that cannot write the index loses no change: the favourite's record is in the journal, and the user
// is not told that it was not saved. Only a record that fails leaves a change unsaved, and that is told.
TEST_F (GxPresetLibraryIndexTest, OnlyAChangeTheJournalCouldNotRecordIsToldAsNotSaved)
{
    const auto index = presetsFolder.getChildFile ("library.gxx");
    const GxLibraryUnderFault library {
        index, GxGlobal::presetLibraryXmlTag, "UMarked", [this] { return presets().isWritingIndex(); },
        [this]
        {
            const auto types = popupTypes();
            return std::find (types.begin(), types.end(), GxPopupType::LibrarySaveFailed) != types.end();
        }
    };

    for (const auto& c : gxIndexFaults (index))
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        ASSERT_TRUE (clearPresetsFolder());
        buildWithPresets();
        // Marks make the index large enough that a record fits where the index does not.
        for (int i = 0; i < 60; ++i)
            presets().setSmart ("UA preset with a longish name " + juce::String (i), true);
        gxUpdateOnceWritten (presets());
        ASSERT_TRUE (gxPumpUntil ([&] { return index.loadFileAsString().contains ("longish name 59"); }, 60000));
        ASSERT_GT (index.getSize(), 2000);

        const auto seen = gxMakeChangeUnder (c, library, [this] { presets().setFavorite ("UMarked", true); });

        EXPECT_TRUE (seen.isSettled);
        EXPECT_FALSE (seen.isInIndex);
        EXPECT_EQ (seen.wasTold, ! c.isRecorded);
        if (c.isRecorded)
        {
            EXPECT_TRUE (seen.wasJournalled);
        }
        EXPECT_EQ (presets().favoritePresets.count ("UMarked"), 1u);
    }
}

TEST_F (GxPresetLibraryIndexTest, MakingAFirstFormatPresetSmartConvertsItsFile)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition does not convert first-format files";

    auto& presets = buildWithPresets();
    const auto file = presets.userFolder.getChildFile ("Old.gxp");
    juce::StringPairArray attributes;
    attributes.set ("v", "1");
    writePresetFile (file, attributes);

    presets.setSmart ("UOld", true);

    EXPECT_EQ (presets.smartPresets.count ("UOld"), 1u);
    EXPECT_TRUE (gxPumpUntil ([&] { return readFile (file)->getStringAttribute ("v") == "2"; }));
}

TEST_F (GxPresetLibraryIndexTest, TheBrowserFolderKeepsOnlyAPackIndexThatNamesAPack)
{
    auto& presets = buildWithPresets();
    for (const auto* name : { "One", "Two", "Three" })
        presets.packs.push_back (makePack (name, {}));

    struct Case
    {
        FolderId folder;
        juce::int16 index;
        juce::int16 stored;
    };

    const Case cases[] = {
        { FolderId::pack, 2, 2 },     { FolderId::pack, 3, -1 }, { FolderId::pack, -1, -1 },
        { FolderId::pack, -300, -1 }, { FolderId::user, 0, 0 },  { FolderId::browsePacks, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.index);
        recorder.events.clear();

        presets.setBrowserFolder (c.folder, c.index);

        EXPECT_EQ (presets.browserFolder, c.folder);
        EXPECT_EQ (presets.browserPackIndex, c.stored);
        EXPECT_EQ (recorder.events, juce::StringArray { "folder" });
    }
}

//==============================================================================
/** A first start: the factory folder holds presets, and no library index exists yet. */
class GxFirstStartSmartSetTest : public GxPresetLibraryIndexTest
{
protected:
    void writeFactoryPresets (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            writePresetFile (factoryFolder.getChildFile (juce::String (name) + ".gxp"), {});
    }

    std::vector<juce::String> smartInWrittenIndex()
    {
        std::vector<juce::String> identifiers;
        if (const auto index = writtenIndex())
            if (const auto* smart = index->getChildByName ("Smart"))
                for (const auto* item : smart->getChildIterator())
                    identifiers.push_back (item->getAllSubText());
        return identifiers;
    }

    void restart()
    {
        engine.reset();
        build();
    }

    const juce::File factoryFolder = presetsFolder.getChildFile ("Factory");
};

TEST_F (GxFirstStartSmartSetTest, TheFactoryGroovesStartInTheSmartSetAndTheUsersMarksAreKept)
{
    writeFactoryPresets ({ "Zero State", "House", "Techno" });

    build();
    const std::vector<juce::String> grooves { "FHouse", "FTechno" };
    EXPECT_EQ (indexToVector (presets().smartPresets), grooves) << "the empty kit stays out";
    EXPECT_EQ (smartInWrittenIndex(), grooves);

    presets().setSmart ("FHouse", false);
    ASSERT_TRUE (presets().savePreset ("UMine", {}));
    presets().setSmart ("UMine", true);
    // Content that arrives later is no first start's.
    writeFactoryPresets ({ "Dub" });

    restart();
    const std::vector<juce::String> marked { "FTechno", "UMine" };
    EXPECT_EQ (indexToVector (presets().smartPresets), marked);

    presets().setSmart ("FTechno", false);
    restart();
    EXPECT_EQ (indexToVector (presets().smartPresets), std::vector<juce::String> { "UMine" });
    EXPECT_EQ (smartInWrittenIndex(), std::vector<juce::String> { "UMine" });
}

// A quit before the first checkpoint leaves the library in the journal alone: the next start is no first start, and
// a groove the user took out of the smart set stays out.
TEST_F (GxFirstStartSmartSetTest, AJournalWithoutAnIndexIsNoFirstStart)
{
    const GxNoCheckpoint noCheckpoint;
    writeFactoryPresets ({ "Zero State", "House", "Techno" });

    build();
    presets().setSmart ("FHouse", false);
    engine.reset();
    ASSERT_FALSE (presetsFolder.getChildFile ("library.gxx").exists());

    build();
    EXPECT_EQ (indexToVector (presets().smartPresets), std::vector<juce::String> { "FTechno" });
}

TEST_F (GxFirstStartSmartSetTest, AnIndexThereAlreadyIsNoFirstStart)
{
    const char* const cases[] = {
        "<Quellafonic.Trommix3_PresetLibrary><Smart/></Quellafonic.Trommix3_PresetLibrary>",
        "<<< damaged",
    };

    for (const auto* text : cases)
    {
        SCOPED_TRACE (text);
        engine.reset();
        presetsFolder.deleteRecursively();
        writeFactoryPresets ({ "Zero State", "House" });
        ASSERT_TRUE (presetsFolder.getChildFile ("library.gxx").replaceWithText (text));

        EXPECT_TRUE (build().smartPresets.empty());
    }
}

TEST_F (GxFirstStartSmartSetTest, FactoryContentThatComesAfterTheLibraryJoinsTheSmartSetOnce)
{
    // The plug-in's first use: the library is built before the factory content is in place.
    auto& presets = build();
    EXPECT_TRUE (presets.smartPresets.empty());
    EXPECT_FALSE (presets.libraryFile.exists());

    writeFactoryPresets ({ "House", "Techno" });
    presets.updateFactoryPresetsInBackground();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! presets.smartPresets.empty(); }, 30000));
    EXPECT_EQ (indexToVector (presets.smartPresets), (std::vector<juce::String> { "FHouse", "FTechno" }));
    EXPECT_TRUE (recorder.events.contains ("smart"));
    EXPECT_EQ (smartInWrittenIndex(), (std::vector<juce::String> { "FHouse", "FTechno" }));

    presets.setSmart ("FHouse", false);
    writeFactoryPresets ({ "Dub" });
    presets.updateFactoryPresetsInBackground();
    ASSERT_TRUE (gxPumpUntil ([&] { return presets.factoryPresets.count ("FDub") > 0; }, 30000));
    EXPECT_EQ (indexToVector (presets.smartPresets), std::vector<juce::String> { "FTechno" });
}

TEST_F (GxFirstStartSmartSetTest, TheSmartDiceChangesCellsOnAFirstStart)
{
    // Two grooves written as factory presets by an earlier engine, which leaves no index behind.
    {
        build();
        for (const auto* name : { "FGroove One", "FGroove Two" })
        {
            for (int t = 0; t < GxGlobal::numTracks; ++t)
                for (int s = 0; s < 16; ++s)
                    manager().getTrack (t).setStepActive ((juce::uint8) s, (s + t) % 3 == 0);
            ASSERT_TRUE (presets().savePreset (name, {}));
        }
        engine.reset();
        presetsFolder.getChildFile ("library.gxx").deleteFile();
    }

    build();
    ASSERT_EQ (presets().smartPresets.size(), 2u);
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        manager().getTrack (t).reset();
    manager().setDiceMode (GxDiceMode::Smart);

    manager().controlsManager.randomAll (true);

    int cellsOn = 0;
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        for (int s = 0; s < 16; ++s)
            cellsOn += manager().getTrack (t).steps[(size_t) s].active ? 1 : 0;
    EXPECT_GT (cellsOn, 0);
}

//==============================================================================
namespace
{
/** A library index holding count favourites, "UFavourite 0" on, as the library writes one. */
std::unique_ptr<juce::XmlElement> indexWithFavorites (int count)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    std::vector<std::unique_ptr<juce::XmlElement>> favorites;
    for (int i = 0; i < count; ++i)
    {
        favorites.push_back (std::make_unique<juce::XmlElement> ("F"));
        favorites.back()->addTextElement ("UFavourite " + juce::String (i));
    }

    GxXmlValues::appendChildren (*root->createNewChildElement ("Favorite"), std::move (favorites));
    root->createNewChildElement ("Smart");
    root->createNewChildElement ("Packs");
    return root;
}

juce::StringArray favoritesOnDisk (const juce::File& index)
{
    juce::StringArray favorites;
    if (const auto root = GxXmlValues::parseIndexFile (index))
        if (const auto* list = root->getChildByName ("Favorite"))
            for (const auto* item : list->getChildIterator())
                favorites.add (item->getAllSubText());
    return favorites;
}
} // namespace

// However many entries the library writes, the next start reads them all, and the next change keeps them.
TEST_F (GxPresetLibraryIndexTest, LargeIndexesReadBackWhole)
{
    for (const auto count : { 85000, 100000 })
    {
        SCOPED_TRACE (count);
        engine.reset();
        presetsFolder.deleteRecursively();
        ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
        ASSERT_TRUE (
            GxSafeFile::writeIndexXml (*indexWithFavorites (count), presetsFolder.getChildFile ("library.gxx")));

        build();
        ASSERT_EQ (presets().favoritePresets.size(), (size_t) count);
        EXPECT_EQ (presets().favoritePresets.count ("UFavourite " + juce::String (count - 1)), 1u);

        presets().setFavorite ("UFavourite 0", false);
        gxUpdateOnceWritten (presets());
        EXPECT_EQ (presets().favoritePresets.size(), (size_t) count - 1);
        EXPECT_EQ (favoritesOnDisk (presetsFolder.getChildFile ("library.gxx")).size(), count - 1);
        EXPECT_TRUE (popupTypes().empty());
    }
}

// An index that cannot be read, met at the start or found at a write, is moved aside under a name of its own and
// reported; the library goes on from what it holds and writes a fresh index beside the kept one.
TEST_F (GxPresetLibraryIndexTest, UnreadableIndexesAreKeptAsideReportedAndNeverWrittenOver)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool whileRunning;
    };

    const auto text = [] (const char* content)
    { return [content] (const juce::File& f) { return f.replaceWithText (content); }; };
    const auto tooLarge = [] (const juce::File& f)
    {
        return GxSafeFile::writeIndexXml (*indexWithFavorites (3), f)
               && ::truncate (f.getFullPathName().toRawUTF8(), (off_t) GxXmlValues::maxIndexBytes + 1) == 0;
    };

    const Case cases[] = {
        { "damaged", text ("<Quellafonic.Trommix3_PresetLibrary fp-0=\"UB"), false },
        { "another program's", text ("<Quellafonic.Trommix3_State fp-0=\"UB\"/>"), false },
        { "larger than any index written", tooLarge, false },
        { "damaged while running", text ("<<<"), true },
        { "another program's while running", text ("<Other/>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.reset();
        presetsFolder.deleteRecursively();
        ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
        const auto index = presetsFolder.getChildFile ("library.gxx");
        const auto kept = presetsFolder.getChildFile ("library.unreadable.gxx");

        // What the unreadable file was, to find it again where it is kept; the large one by its size alone.
        juce::int64 unreadableSize = 0;
        juce::String unreadableText;
        const auto makeUnreadable = [&]
        {
            ASSERT_TRUE (c.make (index));
            unreadableSize = index.getSize();
            if (unreadableSize < 1000)
                unreadableText = index.loadFileAsString();
        };

        if (! c.whileRunning)
            makeUnreadable();

        buildWithPresets();
        if (c.whileRunning)
        {
            presets().setFavorite ("UA", true);
            gxUpdateOnceWritten (presets());
            makeUnreadable();
        }

        presets().setFavorite ("UB", true);
        gxUpdateOnceWritten (presets());
        gxPumpPosted();

        EXPECT_EQ (popupTypes(), std::vector<GxPopupType> { GxPopupType::IndexUnreadable });
        if (! popupTypes().empty())
        {
            EXPECT_TRUE (
                manager().getPopupController().getPopup (0)->getMessageText().contains (kept.getFullPathName()));
        }

        ASSERT_TRUE (kept.existsAsFile());
        EXPECT_EQ (kept.getSize(), unreadableSize);
        if (unreadableText.isNotEmpty())
        {
            EXPECT_EQ (kept.loadFileAsString(), unreadableText);
        }

        const auto expected = c.whileRunning ? juce::StringArray { "UA", "UB" } : juce::StringArray { "UB" };
        EXPECT_EQ (favoritesOnDisk (index), expected);
    }
}

// Where the unreadable index cannot be moved aside, it stays as it is: the user hears of it once, the library keeps
// its changes in memory and nothing is written over the file.
TEST_F (GxPresetLibraryIndexTest, AnUnreadableIndexThatCannotBeMovedIsLeftAlone)
{
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    const auto index = presetsFolder.getChildFile ("library.gxx");
    ASSERT_TRUE (index.replaceWithText ("<<< damaged"));

    // As a place that will not let the file go, which stops root as much as anyone.
    GxSafeFile::failMovesForTesting (EPERM);
    const juce::ScopeGuard movesAgain { [] { GxSafeFile::failMovesForTesting (0); } };
    buildWithPresets();
    presets().setFavorite ("UA", true);
    gxUpdateOnceWritten (presets());
    presets().setSmart ("UB", true);
    gxUpdateOnceWritten (presets());
    gxPumpPosted();

    EXPECT_EQ (popupTypes(), std::vector<GxPopupType> { GxPopupType::IndexUnreadable });
    EXPECT_EQ (index.loadFileAsString(), "<<< damaged");
    EXPECT_EQ (presets().favoritePresets.count ("UA"), 1u);
    EXPECT_EQ (presets().smartPresets.count ("UB"), 1u);

    engine.reset();
    EXPECT_EQ (index.loadFileAsString(), "<<< damaged");
    EXPECT_FALSE (presetsFolder.getChildFile ("library.unreadable.gxx").exists());
}

namespace
{
/** An index naming packs, each "name:image", and nothing else. */
juce::String indexOfPacks (std::initializer_list<const char*> packs)
{
    juce::XmlElement root (GxGlobal::presetLibraryXmlTag);
    auto* list = root.createNewChildElement ("Packs");
    for (const juce::String pack : packs)
    {
        auto* element = list->createNewChildElement ("Pack");
        element->setAttribute ("name", pack.upToFirstOccurrenceOf (":", false, false));
        element->setAttribute ("image", pack.fromFirstOccurrenceOf (":", false, false));
    }
    return root.toString();
}
} // namespace

/** The library after a start with packs "X" and "Z", showing the cached pictures "shared" and "own". */
class GxPackPictureTest : public GxPresetLibraryIndexTest
{
protected:
    GxPresetManager& buildWithPacks()
    {
        for (const auto& picture : { shared, own })
            EXPECT_TRUE (picture.create().wasOk() && picture.replaceWithText ("a picture"));
        EXPECT_TRUE (library.replaceWithText (indexOfPacks ({ "X:shared", "Z:own" })));
        auto& presets = buildWithPresets();
        EXPECT_EQ (presets.packs.size(), 2u);
        return presets;
    }

    const juce::File cache = presetsFolder.getChildFile ("ImageCache");
    const juce::File shared = cache.getChildFile ("shared.png");
    const juce::File own = cache.getChildFile ("own.png");
    const juce::File library = presetsFolder.getChildFile ("library.gxx");
};

// Imports reuse a cached picture with the same bytes: another copy's pack may show the picture of a pack removed here.
TEST_F (GxPackPictureTest, APictureAnotherCopysPackShowsIsKept)
{
    auto& presets = buildWithPacks();
    ASSERT_TRUE (library.replaceWithText (indexOfPacks ({ "X:shared", "Z:own", "Y:shared" })));

    presets.removePack (0, false);
    presets.removePack (0, false);

    // The checks run in order: once the second picture is gone, the first has been decided on.
    EXPECT_TRUE (gxPumpUntil ([this] { return ! own.exists(); }));
    EXPECT_TRUE (shared.existsAsFile());
    gxUpdateOnceWritten (presets);
    ASSERT_EQ (presets.packs.size(), 1u);
    EXPECT_EQ (presets.packs[0]->name, "Y");
}

// Another copy stopped while it holds the index's lock: the message thread's entry points return at once, and the
// changes reach the file once it lets go.
TEST_F (GxPackPictureTest, TheMessageThreadNeverWaitsForAnotherCopyHoldingTheLock)
{
    auto& presets = buildWithPacks();
    {
        GxHeldFolderLock otherCopy (presetsFolder);
        ASSERT_TRUE (otherCopy.holds());

        presets.setFavorite ("UA", true);
        presets.updateContent();
        presets.removePack (1, false);
        EXPECT_FALSE (otherCopy.wasReleasedByWatchdog()) << "the message thread waited for the other copy";
        EXPECT_TRUE (own.existsAsFile());
    }

    EXPECT_TRUE (gxPumpUntil ([this] { return ! own.exists(); }));
    const auto index = writtenIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getChildByName ("Favorite")->getAllSubText(), "UA");
    ASSERT_EQ (presets.packs.size(), 1u);
    EXPECT_EQ (presets.packs[0]->name, "X");
    EXPECT_TRUE (presets.favoritePresets.count ("UA") > 0);
}

// A reread changes the sets in place: whatever they held before, they end up holding exactly the index's entries,
// in whatever order and spelling the index gives them.
TEST_F (GxPresetLibraryIndexTest, ARereadLeavesTheSetsHoldingExactlyTheIndexsEntries)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> held, index, expected;
    };

    const std::vector<Case> cases {
        { "unchanged", { "UA", "UB" }, { "UA", "UB" }, { "UA", "UB" } },
        { "added between and after", { "UA", "UC" }, { "UA", "UB", "UC", "UD" }, { "UA", "UB", "UC", "UD" } },
        { "removed first, between and last", { "UA", "UB", "UC", "UD" }, { "UB" }, { "UB" } },
        { "all replaced", { "UA", "UB" }, { "UC", "UD" }, { "UC", "UD" } },
        { "emptied", { "UA" }, {}, {} },
        { "out of order", { "UA", "UB", "UC" }, { "UC", "UA", "UD" }, { "UA", "UC", "UD" } },
        { "twice", { "UA" }, { "UA", "UB", "UB", "UA" }, { "UA", "UB" } },
        { "spelled otherwise", { "UBeat", "UC" }, { "Ubeat", "UC" }, { "Ubeat", "UC" } },
        { "in natural order", { "UBeat 2" }, { "UBeat 2", "UBeat 10" }, { "UBeat 2", "UBeat 10" } },
    };

    auto& presets = build();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        presets.favoritePresets = GxPresetManager::PresetSet (c.held.begin(), c.held.end());

        juce::String items;
        for (const auto& identifier : c.index)
            items << "<F>" << identifier << "</F>";
        writeIndex ("<quellafonic.trommix3_presetlibrary><Favorite>" + items
                    + "</Favorite></quellafonic.trommix3_presetlibrary>");
        presets.updateContent();

        EXPECT_EQ (indexToVector (presets.favoritePresets), c.expected);
    }
}

//==============================================================================
namespace
{
std::unique_ptr<juce::XmlElement> indexWithSlot3 (const juce::String& identifier)
{
    auto index = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    index->setAttribute ("fp-3", identifier);
    for (const auto* list : { "Favorite", "Smart", "Packs" })
        index->createNewChildElement (list);
    return index;
}
} // namespace

// A host removes an instance while the store's thread merges a change another copy kept, slowed past the wait of
// the library's end: the step ends after the library is gone, and what it then reports reaches nothing of it.
TEST_F (GxPresetTest, AStoreStepThatOutlastsTheLibraryReportsToNothingOfIt)
{
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    const auto index = presetsFolder.getChildFile ("library.gxx");
    ASSERT_TRUE (indexWithSlot3 ("Uold")->writeTo (index));
    // A change as an earlier version kept it beside the index at its quit.
    juce::XmlElement kept ("GxKeptChanges");
    kept.setAttribute ("made", "1");
    kept.createNewChildElement ("Base")->addChildElement (indexWithSlot3 ("Uold").release());
    kept.createNewChildElement ("Mine")->addChildElement (indexWithSlot3 ("Ukept").release());
    ASSERT_TRUE (kept.writeTo (
        presetsFolder.getChildFile (".library.kept-" + juce::String::repeatedString ("ab", 16) + ".gxx")));

    // The merge reads the kept file's identity on the store's thread first: held there, as a slow drive holds it.
    juce::SharedResourcePointer<GxStoreWorker> worker;
    juce::WaitableEvent held { true }, letGo { true };
    std::atomic<bool> isHeldOnce { false };
    GxFileIdentity::setBeforeHashForTesting (
        [&]
        {
            if (worker->isWorkerThread() && ! isHeldOnce.exchange (true))
            {
                held.signal();
                letGo.wait (30000);
            }
        });

    build();
    ASSERT_TRUE (held.wait (30000));
    engine.reset();
    letGo.signal();

    {
        // Once the thread runs this, the step has ended, its report with it.
        GxStoreWorkerGate after;
        EXPECT_TRUE (after.waitUntilHeld());
    }
    GxFileIdentity::setBeforeHashForTesting ({});
    gxPumpPosted();

    // Nothing is lost for it: the other copy's change reached the index.
    const auto written = GxLibraryStore::peek (index, GxGlobal::presetLibraryXmlTag);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("fp-3"), "Ukept");
}

// The program's window paints before a large library is read: the first read runs in the background and the lists
// fill when it lands. What is clicked meanwhile (a favourite, a quick slot, which is written as a whole document
// built from lists that do not hold the library yet) is kept, in the lists and in the file, and takes nothing of
// what the file held.
TEST_F (GxPresetLibraryIndexTest, AFirstReadInTheBackgroundKeepsWhatIsClickedMeanwhile)
{
    auto& first = buildWithPresets();
    first.setFavorite ("UA", true);
    first.setSmart ("UB", true);
    first.setAssignedFastPresetForPreset ("UA", 2);
    gxUpdateOnceWritten (first);
    engine.reset();

    struct InBackground
    {
        InBackground() { GxPresetManager::setFirstReadInBackground (true); }
        ~InBackground() { GxPresetManager::setFirstReadInBackground (false); }
    } inBackground;
    std::optional<GxStoreWorkerGate> held;
    held.emplace();
    ASSERT_TRUE (held->waitUntilHeld());

    // Built as build() does, without waiting for the start's clean-up, which follows the first read.
    engine = std::make_unique<GxTestEngine>();
    auto& presets = this->presets();
    EXPECT_TRUE (presets.isFirstReadPending());
    EXPECT_TRUE (presets.favoritePresets.empty()) << "the library was read before the window could paint";
    presets.setFavorite ("UB", true);
    presets.setAssignedFastPresetForPreset ("UB", 5);
    held.reset();

    ASSERT_TRUE (gxPumpUntil (
        [&]
        {
            return ! presets.isFirstReadPending() && ! presets.isWritingIndex()
                   && ! presets.isCleaningUpAfterStoppedImports();
        }));
    EXPECT_EQ (indexToVector (presets.favoritePresets), (std::vector<juce::String> { "UA", "UB" }));
    EXPECT_EQ (indexToVector (presets.smartPresets), std::vector<juce::String> { "UB" });
    EXPECT_EQ (presets.fastPresets[2], "UA");
    EXPECT_EQ (presets.fastPresets[5], "UB");

    const auto index = writtenIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getStringAttribute ("fp-2"), "UA");
    EXPECT_EQ (index->getStringAttribute ("fp-5"), "UB");
    EXPECT_EQ (index->getChildByName ("Favorite")->getNumChildElements(), 2);
    EXPECT_EQ (index->getChildByName ("Smart")->getNumChildElements(), 1);
}

namespace
{
/** What this library's journals hold, as text. */
juce::String journalText (const GxPresetManager& presets)
{
    juce::String text;
    for (const auto& journal :
         presets.libraryFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".library.journal-*"))
        text << journal.loadFileAsString();
    return text;
}
} // namespace

// The window comes to the front and the library is read again; the user clicks before the read is over. The click's
// record is in the journal at once, not after the read, and the read's answer (read from the file before the click)
// does not undo it, on the lists or on disk.
TEST_F (GxPresetLibraryIndexTest, AClickWhileAReadIsUnderWayIsRecordedAtOnceAndOutlivesTheRead)
{
    struct Case
    {
        const char* name;
        std::function<void (GxPresetManager&)> click;
        /** The click as the lists show it. */
        std::function<bool (const GxPresetManager&)> shows;
        /** Text its record holds, once it was made. */
        std::function<juce::String (const GxPresetManager&)> recorded;
    };

    const Case cases[] = {
        { "a quick slot stored", [] (GxPresetManager& presets) { ASSERT_TRUE (presets.saveFastPreset (3)); },
          [] (const GxPresetManager& presets)
          { return presets.fastPresets[3].isNotEmpty() && presets.fastPresets[3] != "UB"; },
          [] (const GxPresetManager& presets) { return "fp-3=\"" + presets.fastPresets[3] + "\""; } },
        { "a preset put into a quick slot",
          [] (GxPresetManager& presets) { presets.setAssignedFastPresetForPreset ("UA", 7); },
          [] (const GxPresetManager& presets) { return presets.fastPresets[7] == "UA"; },
          [] (const GxPresetManager&) { return juce::String ("fp-7=\"UA\""); } },
        { "a quick slot cleared", [] (GxPresetManager& presets) { presets.setAssignedFastPresetForPreset ("UB", -1); },
          [] (const GxPresetManager& presets) { return presets.fastPresets[2].isEmpty(); },
          [] (const GxPresetManager&) { return juce::String ("fp-2=\"\""); } },
        { "a favourite marked", [] (GxPresetManager& presets) { presets.setFavorite ("UB", true); },
          [] (const GxPresetManager& presets) { return presets.favoritePresets.count ("UB") > 0; },
          [] (const GxPresetManager&) { return juce::String (">UB<"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& presets = buildWithPresets();
        presets.setAssignedFastPresetForPreset ("UB", 2);
        ASSERT_NE (writtenIndex(), nullptr);
        const auto recordedBefore = journalText (presets);

        GxHeldRead held;
        presets.updateContentInBackground ({});
        ASSERT_TRUE (gxPumpUntil ([&] { return held.isHeld(); }));
        c.click (presets);
        ASSERT_TRUE (c.shows (presets));
        EXPECT_TRUE (gxPumpUntil (
            [&]
            {
                const auto recorded = journalText (presets);
                return recorded != recordedBefore && recorded.contains (c.recorded (presets));
            }))
            << "the record waited for the read";

        held.release();
        ASSERT_TRUE (gxPumpUntil ([&] { return ! presets.isWritingIndex(); }));
        EXPECT_TRUE (c.shows (presets)) << "the read's answer undid the click";
        gxUpdateOnceWritten (presets);
        EXPECT_TRUE (c.shows (presets)) << "the click did not reach the index";
        EXPECT_EQ (presets.fastPresets[2].isEmpty(), juce::String (c.name) == "a quick slot cleared");

        presets.removeListener (&recorder);
        engine.reset();
        clearPresetsFolder();
    }
}
