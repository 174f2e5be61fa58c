/*
 * Drives a preset manager over a real folder on disk and, after an operation, compares the files,
 * the sets, slots and packs held in memory, and the events and popups sent out. Most cases build
 * the library first and then act on it; those about scanning, blocked folders or an existing
 * default preset plant files before build(), because building is what reads the folders. Changes
 * to the index are handed to a writer, so a test waits with gxUpdateOnceWritten before it trusts,
 * replaces or misses the index file. The second half starts from one preset that is referenced
 * everywhere, so a rename or removal that forgets a reference shows up.
 */
#include "library/presets/GxPresetManager.h"

#include "core/GxGlobal.h"
#include "library/GxPresetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The copy keeps the set's own iteration order, so a comparison checks order as well as spelling.
// Expected lists must therefore be written in natural order.
std::vector<juce::String> managerToVector (const GxPresetManager::PresetSet& set)
{
    return { set.begin(), set.end() };
}
} // namespace

class GxPresetManagerTest : public GxPresetTest
{
protected:
    // The content parses as XML but is no preset, which is enough for the scans because they list
    // files by name. ASSERT_TRUE only leaves this function on failure; the calling test goes on.
    static void touch (const juce::File& file) { ASSERT_TRUE (file.replaceWithText ("<x/>")); }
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
    // The counterpart of the failure tests below: a sequence that runs through leaves no popup
    // behind.
    EXPECT_EQ (engine->manager.getPopupController().getNumPopups(), 0);
}

// The folders are handled as factory, user, image cache. Blocking the middle one separates what
// was done before the failure from what must not be done after it.
TEST_F (GxPresetManagerTest, AFolderThatCannotBeMadeQueuesOnePopupAndStopsTheSequence)
{
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    touch (presetsFolder.getChildFile ("User")); // a file where the folder belongs
    // Made ahead with a preset inside, to show that factory presets are still listed although a
    // later folder fails.
    ASSERT_TRUE (presetsFolder.getChildFile ("Factory").createDirectory().wasOk());
    touch (presetsFolder.getChildFile ("Factory").getChildFile ("Beat.gxp"));

    auto& presets = build();

    EXPECT_TRUE (presets.factoryFolder.isDirectory());
    // The image cache comes after the blocked user folder, so its absence shows that the sequence
    // stopped there.
    EXPECT_FALSE (presets.imageCacheFolder.exists());
    EXPECT_EQ (managerToVector (presets.factoryPresets), (std::vector<juce::String> { "FBeat", "FZero State" }));
    EXPECT_TRUE (presets.userPresets.empty());

    auto& popups = engine->manager.getPopupController();
    // Must be fatal, since the next line reads the first popup.
    ASSERT_EQ (popups.getNumPopups(), 1);
    EXPECT_EQ (popups.getPopup (0)->getType(), GxPopupType::PresetSystemFailed);
}

TEST_F (GxPresetManagerTest, ScansListThePresetFilesOfEachFolder)
{
    const auto factory = presetsFolder.getChildFile ("Factory");
    const auto user = presetsFolder.getChildFile ("User");
    ASSERT_TRUE (factory.createDirectory().wasOk());
    ASSERT_TRUE (user.createDirectory().wasOk());

    // Of the factory entries only Beat.gxp counts: Notes.txt has the wrong extension, .hidden.gxp
    // is hidden, and Folder.gxp is a directory, which is neither listed nor searched, so Inner
    // never appears.
    touch (factory.getChildFile ("Beat.gxp"));
    touch (factory.getChildFile ("Notes.txt"));
    touch (factory.getChildFile (".hidden.gxp"));
    ASSERT_TRUE (factory.getChildFile ("Folder.gxp").createDirectory().wasOk());
    touch (factory.getChildFile ("Folder.gxp").getChildFile ("Inner.gxp"));
    // The user folder may hold a name the factory folder has too, because the leading letter keeps
    // the identifiers apart: "FBeat" and "Ubeat".
    touch (user.getChildFile ("beat.gxp"));
    // Only the last extension is cut off, so this becomes "UBeat 2.1". The next file shows that
    // the extension matches in any case, and the one after it that a bare extension names no
    // preset.
    touch (user.getChildFile ("Beat 2.1.gxp"));
    touch (user.getChildFile ("Loud.GXP"));
    touch (user.getChildFile (".gxp"));
    // A link counts as what it points at.
    ASSERT_TRUE (factory.getChildFile ("Beat.gxp").createSymbolicLink (user.getChildFile ("Linked.gxp"), true));
    ASSERT_TRUE (
        factory.getChildFile ("Folder.gxp").createSymbolicLink (user.getChildFile ("Linked folder.gxp"), true));

    auto& presets = build();

    // "FZero State" was not planted; building writes that default preset, and the listing includes
    // it.
    EXPECT_EQ (managerToVector (presets.factoryPresets), (std::vector<juce::String> { "FBeat", "FZero State" }));
    EXPECT_EQ (managerToVector (presets.userPresets),
               (std::vector<juce::String> { "Ubeat", "UBeat 2.1", "ULinked", "ULoud" }));

    // One file comes and one goes without the manager's help. The rescan has to replace the set,
    // not just add to it, or "Ubeat" would stay.
    touch (user.getChildFile ("Groove.gxp"));
    user.getChildFile ("beat.gxp").deleteFile();
    presets.updateUserPresets();

    EXPECT_EQ (managerToVector (presets.userPresets),
               (std::vector<juce::String> { "UBeat 2.1", "UGroove", "ULinked", "ULoud" }));
}

TEST_F (GxPresetManagerTest, BackgroundListingIsTakenOnTheMessageThreadAndOnlyTheLatestCounts)
{
    auto& presets = build();
    gxUpdateOnceWritten (presets); // nothing of its own left to write over the index below
    touch (presets.userFolder.getChildFile ("Groove.gxp"));
    juce::XmlElement index (GxGlobal::presetLibraryXmlTag);
    index.setAttribute ("fp-4", "UGroove");
    // Written straight to disk, so slot 4 can reach the manager only if the index is read again.
    ASSERT_TRUE (index.writeTo (presets.libraryFile));

    juce::StringArray done;
    // Two requests in a row: the later one replaces the earlier, whose callback is dropped and not
    // called late.
    presets.updateContentInBackground ([&] { done.add ("first"); });
    presets.updateContentInBackground ([&] { done.add ("second"); });
    // Nothing changes before the message thread takes the listing.
    EXPECT_EQ (presets.userPresets.count ("UGroove"), 0u);

    ASSERT_TRUE (gxPumpUntil ([&] { return ! done.isEmpty(); }));
    // Pumped once more after the first answer, so that a stray call of the "first" callback would
    // still be caught.
    gxPumpPosted();
    EXPECT_EQ (done, juce::StringArray { "second" });
    EXPECT_EQ (presets.userPresets.count ("UGroove"), 1u);
    EXPECT_EQ (presets.fastPresets[4], "UGroove"); // the index was read again

    // A library gone before its listing comes back takes nothing and calls nothing. The engine holds the last
    // share of the pool, which waits for the listing before it goes, so the answer is posted by now.
    presets.updateContentInBackground ([&] { done.add ("after"); });
    // From here on "presets" refers to a destroyed object, so only the local list may be looked
    // at.
    engine.reset();
    gxPumpPosted();
    EXPECT_EQ (done, juce::StringArray { "second" });
}

// The first character picks the folder and the rest is the file name. Names that could lead out of
// the folder must be refused before they reach getChildFile, which resolves ".." parts.
TEST_F (GxPresetManagerTest, IdentifiersNameFilesInsideTheirFolder)
{
    auto& presets = build();

    struct Case
    {
        // A juce::String and not a plain literal, because one case starts with a character outside
        // ASCII that has to be decoded from UTF-8.
        juce::String identifier;
        const juce::File* folder; // null: no file
        const char* fileName;
    };

    // Only a capital F means factory; any other first character, even "f" or a two-byte "é", means
    // user and is cut off as one character. Refused are an empty name, a leading "~" or dot, a
    // slash or backslash, and a control character. The "é" literal is split because "F" is a hex
    // digit and would otherwise be read as part of the escape before it.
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
        // A refused identifier gives the default juce::File, so callers can tell it from a preset
        // that merely does not exist yet.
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

    // Six go in and five stay: "UBeat 2" equals "Ubeat 2" when case is ignored, so the second
    // insert does nothing and the first spelling is kept. Digits compare as numbers, which puts
    // "U2 Beat" before "U10 Beat".
    for (const auto* identifier : { "U10 Beat", "Ubeat 2", "U2 Beat", "UBeat 2", "FZero State", "UBeat 10" })
        presets.smartPresets.insert (identifier);

    EXPECT_EQ (managerToVector (presets.smartPresets),
               (std::vector<juce::String> { "FZero State", "U2 Beat", "U10 Beat", "Ubeat 2", "UBeat 10" }));
}

TEST_F (GxPresetManagerTest, TheDefaultPresetIsWrittenOnlyWhenMissing)
{
    {
        auto& presets = build();
        const auto file = presets.factoryFolder.getChildFile ("Zero State.gxp");
        const auto root = readFile (file);

        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), GxGlobal::presetXmlTag);
        EXPECT_EQ (root->getStringAttribute ("v"), "2");
        EXPECT_EQ (root->getStringAttribute ("t0"), "0");
        EXPECT_EQ (presets.factoryPresets.count ("FZero State"), 1u);
        // On a fresh library the default preset is also the one loaded.
        EXPECT_EQ (presets.loadedPreset, "FZero State");
        EXPECT_TRUE (popupTypes().empty());
        // The first engine must be gone before the second build below works on the same folder.
        engine.reset();
    }

    const auto file = presetsFolder.getChildFile ("Factory").getChildFile ("Zero State.gxp");
    // The extra attribute marks the file as not written by the library. Comparing the raw text
    // afterwards would catch even a rewrite that kept the XML equivalent.
    ASSERT_TRUE (file.replaceWithText ("<Quellafonic.Trommix3_Preset mine=\"1\"/>"));
    build();
    EXPECT_EQ (file.loadFileAsString(), "<Quellafonic.Trommix3_Preset mine=\"1\"/>");
}

TEST_F (GxPresetManagerTest, ADefaultPresetThatCannotBeWrittenQueuesAPopup)
{
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    // A file in place of the factory folder blocks both the folder itself and the default preset
    // that belongs in it.
    touch (presetsFolder.getChildFile ("Factory"));

    auto& presets = build();

    EXPECT_TRUE (presets.factoryPresets.empty());
    // One popup for each of the two failures. With only the user folder blocked, as in the earlier
    // test, the default preset can be written and a single popup remains.
    EXPECT_EQ (popupTypes(),
               (std::vector<GxPopupType> { GxPopupType::PresetSystemFailed, GxPopupType::PresetSystemFailed }));
}

//==============================================================================
TEST_F (GxPresetManagerTest, SavingWritesTheStateWithTagsAndMakesItLoaded)
{
    auto& presets = build();
    // 0.25, like 0.5 below, is exact in binary, so the value survives float, text and double and
    // can be compared with EXPECT_EQ.
    manager().setMasterVolume (0.25f);

    ASSERT_TRUE (presets.savePreset ("UGroove", { 1, 2, 68 }));

    const auto file = presets.userFolder.getChildFile ("Groove.gxp");
    auto root = readFile (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), GxGlobal::presetXmlTag);
    EXPECT_EQ (root->getDoubleAttribute ("master-Volume"), 0.25);
    // The three tags joined as text: "1", "2" and "68" give "1268".
    EXPECT_EQ (root->getStringAttribute ("t0") + root->getStringAttribute ("t1") + root->getStringAttribute ("t2"),
               "1268");
    EXPECT_FALSE (root->hasAttribute ("loaded-preset")); // a preset carries no full-state settings

    EXPECT_EQ (presets.userPresets.count ("UGroove"), 1u);
    EXPECT_EQ (presets.loadedPreset, "UGroove");
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 1, 2, 68 }));
    EXPECT_EQ (recorder.events, juce::StringArray { "loaded:UGroove" });

    // Saving again replaces the file.
    manager().setMasterVolume (0.5f);
    // Saving under exactly the same identifier is allowed and overwrites; a spelling that differs
    // only in case is refused, as the next test shows.
    ASSERT_TRUE (presets.savePreset ("UGroove", { 3, 0, 0 }));
    root = readFile (file);
    EXPECT_EQ (root->getDoubleAttribute ("master-Volume"), 0.5);
    EXPECT_EQ (root->getIntAttribute ("t0"), 3);
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 3, 0, 0 }));
    EXPECT_EQ (presets.userPresets.size(), 1u);
}

TEST_F (GxPresetManagerTest, SavingRefusesNamesThatAreTakenOrLeaveTheUserFolder)
{
    auto& presets = build();
    ASSERT_TRUE (presets.savePreset ("UGroove", {}));
    // A directory occupies the path that "UFolder" would be saved to.
    ASSERT_TRUE (presets.userFolder.getChildFile ("Folder.gxp").createDirectory().wasOk());
    recorder.events.clear();

    // "UZero State" is taken by the factory preset in any case, "Ugroove" differs from the saved
    // preset only in case, and "UFolder" meets the directory. The others have no usable file name.
    for (const auto* identifier : { "", "U", "UZero State", "Uzero state", "Ugroove", "U../Escape", "U.hidden",
                                    "U~Home", "USub/Name", "UFolder" })
    {
        SCOPED_TRACE (identifier);
        EXPECT_FALSE (presets.savePreset (identifier, { 1, 1, 1 }));
    }

    // The refused saves carried tags 1, 1, 1, so a save that changed the loaded state before
    // failing would show here.
    EXPECT_EQ (presets.loadedPreset, "UGroove");
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags {}));
    EXPECT_TRUE (recorder.events.isEmpty());
    EXPECT_EQ (presets.userPresets.size(), 1u);

    juce::StringArray names;
    // The search is recursive and takes files and folders, so a leftover from a refused save, such
    // as a "Sub" folder, would be found.
    for (const auto& file : presets.userFolder.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (file.getFileName());
    // The order in which a directory is listed is not fixed, so the names are sorted before they
    // are compared.
    names.sort (false);
    EXPECT_EQ (names, (juce::StringArray { "Folder.gxp", "Groove.gxp" }));
    EXPECT_FALSE (presetsFolder.getChildFile ("Escape.gxp").exists());
}

TEST_F (GxPresetManagerTest, SavingDuringAnAuditionEndsItAndKeepsTheAuditionedState)
{
    auto& presets = build();
    savePresetWithVolume ("UA", 0.3f);
    // This is the state the audition would go back to. 0.8 against the preset's 0.3 tells
    // afterwards which of the two was kept.
    manager().setMasterVolume (0.8f);
    presets.previewPreset ("UA");
    ASSERT_TRUE (presets.isAuditionRunning());
    recorder.events.clear();

    ASSERT_TRUE (presets.savePreset ("UB", {}));

    // The new preset is reported as loaded before the audition is reported as ended.
    EXPECT_EQ (recorder.events, (juce::StringArray { "loaded:UB", "previewed:" }));
    EXPECT_FALSE (presets.isAuditionRunning());
    EXPECT_FLOAT_EQ (volume(), 0.3f);
    // 0.3 has no exact float form, so the stored value differs slightly from the double and needs
    // a tolerance.
    EXPECT_NEAR (readFile (presets.userFolder.getChildFile ("B.gxp"))->getDoubleAttribute ("master-Volume"), 0.3,
                 1.0e-6);
}

//==============================================================================
/** A user preset "UGroove" held by every reference the library keeps: favourite, smart, quick slot 3, a pack,
    loaded and preloaded. */
class GxPresetReferencesTest : public GxPresetManagerTest
{
protected:
    // Returns a library ready for a rename or removal, with the setup's own events already
    // cleared. It uses EXPECT_TRUE because the fatal ASSERT macros need a function returning void.
    GxPresetManager& buildWithReferences()
    {
        auto& presets = build();
        EXPECT_TRUE (presets.savePreset ("UGroove", { 2, 0, 0 }));
        EXPECT_TRUE (presets.savePreset ("UOther", {}));
        presets.setFavorite ("UGroove", true);
        presets.setSmart ("UGroove", true);
        // Slots and packs are filled in memory directly, so it takes the saveContent call below to
        // bring them into the index.
        presets.fastPresets[3] = "UGroove";

        // Two packs with the same content, so that tests can tell a change to the first pack
        // holding the preset from a change to both.
        for (const auto* name : { "First", "Second" })
        {
            auto pack = std::make_unique<GxPresetManager::Pack>();
            pack->name = name;
            pack->presets = { "UGroove", "UOther" };
            presets.packs.push_back (std::move (pack));
        }

        presets.saveContent();
        // Saving "UOther" made that the loaded preset, so "UGroove" has to be loaded again.
        presets.loadPreset ("UGroove", GxPresetManager::LoadingMode::full);
        presets.preloadPreset ("UGroove");
        recorder.events.clear();
        return presets;
    }

    /** The index as written, once every change handed to the writer has reached the file. */
    std::unique_ptr<juce::XmlElement> writtenIndex()
    {
        gxUpdateOnceWritten (presets());
        return readFile (presets().libraryFile);
    }

    // Joins the children's texts with commas, as in "UFunk,UOther". A null parent gives an empty
    // string, so a list left out of the index and a list without items read the same.
    static juce::String texts (const juce::XmlElement* parent)
    {
        juce::StringArray result;
        if (parent != nullptr)
            for (const auto* child : parent->getChildIterator())
                result.add (child->getAllSubText());
        return result.joinIntoString (",");
    }
};

TEST_F (GxPresetReferencesTest, RenamingMovesTheFileAndCarriesEveryReferenceOver)
{
    auto& presets = buildWithReferences();

    presets.renamePreset ("UGroove", "UFunk");

    EXPECT_FALSE (presets.userFolder.getChildFile ("Groove.gxp").exists());
    // Tag 2 was saved with "UGroove", so finding it under the new name shows that the content
    // moved along.
    EXPECT_EQ (readFile (presets.userFolder.getChildFile ("Funk.gxp"))->getIntAttribute ("t0"), 2);
    EXPECT_EQ (managerToVector (presets.userPresets), (std::vector<juce::String> { "UFunk", "UOther" }));
    EXPECT_EQ (presets.loadedPreset, "UFunk");
    EXPECT_EQ (presets.preloadedPreset, "UFunk");
    // The preloaded preset changes its name too, but only the loaded one is reported.
    EXPECT_EQ (recorder.events, juce::StringArray { "loaded:UFunk" });
    EXPECT_TRUE (popupTypes().empty());

    // Only the first pack holding the preset is changed.
    EXPECT_EQ (managerToVector (presets.packs[0]->presets), (std::vector<juce::String> { "UFunk", "UOther" }));
    EXPECT_EQ (managerToVector (presets.packs[1]->presets), (std::vector<juce::String> { "UGroove", "UOther" }));

    const auto index = writtenIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getStringAttribute ("fp-3"), "UFunk");
    EXPECT_EQ (texts (index->getChildByName ("Favorite")), "UFunk");
    EXPECT_EQ (texts (index->getChildByName ("Smart")), "UFunk");
    EXPECT_EQ (texts (index->getChildByName ("Packs")->getChildElement (0)), "UFunk,UOther");
}

TEST_F (GxPresetReferencesTest, RenamingTheAuditionedPresetKeepsTheAudition)
{
    auto& presets = buildWithReferences();
    presets.previewPreset ("UOther");
    recorder.events.clear();

    presets.renamePreset ("UOther", "UElse");

    EXPECT_EQ (presets.previewedPreset, "UElse");
    EXPECT_TRUE (presets.isAuditionRunning());
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetReferencesTest, RenamingIsRefusedWhenTheNameIsTakenOrUnusable)
{
    auto& presets = buildWithReferences();
    // Written after the build, so the user set does not know it. The rename has to look at the
    // disk to avoid overwriting it.
    const auto stray = presets.userFolder.getChildFile ("Stray.gxp");
    ASSERT_TRUE (stray.replaceWithText ("not listed yet"));

    struct Case
    {
        const char* from;
        const char* to;
        GxPopupType popup;
    };

    // A name already in use gives PresetNameExists. An unusable target, a missing source or a
    // source outside the user presets gives PresetSaveFailed.
    const Case cases[] = {
        { "UGroove", "Ugroove", GxPopupType::PresetNameExists },     // only the case differs
        { "UGroove", "UOther", GxPopupType::PresetNameExists },      // a user preset
        { "UGroove", "Uzero state", GxPopupType::PresetNameExists }, // a factory preset
        { "UGroove", "UStray", GxPopupType::PresetNameExists },      // a file the last scan did not see
        { "UGroove", "U../Escape", GxPopupType::PresetSaveFailed },
        { "UGroove", "U", GxPopupType::PresetSaveFailed },
        { "UMissing", "UFound", GxPopupType::PresetSaveFailed },
        { "FZero State", "UZero", GxPopupType::PresetSaveFailed }, // factory presets are not renamed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + c.to);
        // Popups pile up over the loop, so each case is measured against the count just before it.
        const auto before = popupTypes().size();

        presets.renamePreset (c.from, c.to);

        const auto types = popupTypes();
        // Fatal, because back() on an empty list would be undefined.
        ASSERT_EQ (types.size(), before + 1);
        EXPECT_EQ (types.back(), c.popup);
    }

    EXPECT_TRUE (presets.userFolder.getChildFile ("Groove.gxp").existsAsFile());
    EXPECT_EQ (stray.loadFileAsString(), "not listed yet");
    EXPECT_TRUE (presets.factoryFolder.getChildFile ("Zero State.gxp").existsAsFile());
    EXPECT_EQ (managerToVector (presets.userPresets), (std::vector<juce::String> { "UGroove", "UOther" }));
    EXPECT_EQ (presets.fastPresets[3], "UGroove");
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetReferencesTest, RemovingDeletesTheFileAndEveryReference)
{
    auto& presets = buildWithReferences();

    presets.removePreset ("UGroove", false);

    EXPECT_FALSE (presets.userFolder.getChildFile ("Groove.gxp").exists());
    EXPECT_EQ (managerToVector (presets.userPresets), std::vector<juce::String> { "UOther" });
    EXPECT_TRUE (presets.favoritePresets.empty());
    EXPECT_TRUE (presets.smartPresets.empty());
    EXPECT_EQ (presets.fastPresets[3], "");
    EXPECT_EQ (managerToVector (presets.packs[0]->presets), std::vector<juce::String> { "UOther" });
    // As with renaming, only the first pack holding the preset loses it.
    EXPECT_EQ (presets.packs[1]->presets.size(), 2u);
    EXPECT_EQ (presets.loadedPreset, "UGroove"); // what was loaded stays so, told as no longer in the library
    EXPECT_EQ (recorder.events, (juce::StringArray { "assigned::0", "loaded:UGroove" }));

    const auto index = writtenIndex();
    EXPECT_EQ (index->getStringAttribute ("fp-3"), "");
    EXPECT_EQ (texts (index->getChildByName ("Favorite")), "");
    EXPECT_EQ (texts (index->getChildByName ("Packs")->getChildElement (0)), "UOther");
}

TEST_F (GxPresetReferencesTest, RemovingForAPackLeavesPacksAndIndexToTheCaller)
{
    auto& presets = buildWithReferences();
    // Called here to let the pending writes finish. Otherwise one of them could bring the file
    // back after it is deleted.
    const auto indexBefore = writtenIndex();
    ASSERT_TRUE (presets.libraryFile.deleteFile());

    presets.removePreset ("UGroove", true);

    EXPECT_FALSE (presets.userFolder.getChildFile ("Groove.gxp").exists());
    EXPECT_TRUE (presets.favoritePresets.empty());
    EXPECT_EQ (presets.fastPresets[3], "");
    EXPECT_EQ (presets.packs[0]->presets.size(), 2u);
    // Waits for the writer first, so that a late write would be noticed. The missing file then
    // shows that the removal left the index to the caller.
    gxUpdateOnceWritten (presets);
    EXPECT_FALSE (presets.libraryFile.exists());
}

TEST_F (GxPresetReferencesTest, MarksRemovedForAPackReachTheIndexWithTheCallersSave)
{
    auto& presets = buildWithReferences();
    // A second favourite, so that the list holds one mark that is removed and one that is renamed.
    presets.setFavorite ("UOther", true);

    presets.removePreset ("UGroove", true);
    presets.renamePreset ("UOther", "UElse");
    presets.packs.clear();
    // The save the caller owes after removing with true: it has to carry the dropped marks and
    // slot as well as the cleared packs.
    presets.saveContent();

    // Each change of the marks reaches the index in its turn: the removal, then the rename of another mark.
    const auto index = writtenIndex();
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (texts (index->getChildByName ("Favorite")), "UElse");
    EXPECT_EQ (texts (index->getChildByName ("Smart")), "");
    EXPECT_EQ (index->getStringAttribute ("fp-3"), "");
}

TEST_F (GxPresetReferencesTest, RemovingAnUnreferencedPresetWritesNoIndexButStillReports)
{
    auto& presets = buildWithReferences();
    // Both packs hold "UOther"; without them nothing in the index refers to it any more.
    presets.packs.clear();
    presets.saveContent();
    writtenIndex();
    ASSERT_TRUE (presets.libraryFile.deleteFile());

    presets.removePreset ("UOther", false);

    EXPECT_FALSE (presets.userFolder.getChildFile ("Other.gxp").exists());
    // No "loaded" event this time, because the loaded preset is "UGroove" and not the one removed.
    EXPECT_EQ (recorder.events, juce::StringArray { "assigned::0" });
    gxUpdateOnceWritten (presets);
    EXPECT_FALSE (presets.libraryFile.exists());
}

TEST_F (GxPresetReferencesTest, RemovingAFactoryOrUnusableIdentifierDeletesNoFile)
{
    auto& presets = buildWithReferences();
    // A user file with the same bare name as the factory preset. It would be deleted if the
    // leading "F" were ignored.
    const auto userTwin = presets.userFolder.getChildFile ("Zero State.gxp");
    ASSERT_TRUE (userTwin.replaceWithText ("user file"));
    presets.fastPresets[5] = "FZero State";

    // The second identifier would reach the factory file if its path were resolved, and the last
    // has no name at all.
    for (const auto* identifier : { "FZero State", "U../Factory/Zero State", "U" })
    {
        SCOPED_TRACE (identifier);
        presets.removePreset (identifier, true);
    }

    EXPECT_TRUE (userTwin.existsAsFile());
    EXPECT_TRUE (presets.factoryFolder.getChildFile ("Zero State.gxp").existsAsFile());
    EXPECT_EQ (presets.fastPresets[5], "FZero State");
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetReferencesTest, RemovingTheAuditionedPresetFirstGoesBack)
{
    auto& presets = buildWithReferences();
    manager().setMasterVolume (0.6f);
    savePresetWithVolume ("UHeard", 0.1f);
    // Set right before the audition, so that 0.6 is the state to go back to.
    manager().setMasterVolume (0.6f);
    presets.previewPreset ("UHeard");
    ASSERT_FLOAT_EQ (volume(), 0.1f);
    recorder.events.clear();

    presets.removePreset ("UHeard", false);

    EXPECT_FLOAT_EQ (volume(), 0.6f);
    EXPECT_FALSE (presets.isAuditionRunning());
    // The audition ends before the removal is reported. "UHeard" gets a "loaded" event because
    // saving it made it the loaded preset.
    EXPECT_EQ (recorder.events, (juce::StringArray { "previewed:", "assigned::0", "loaded:UHeard" }));
}

//==============================================================================
TEST_F (GxPresetReferencesTest, TaggingRewritesTheFileAndTellsOnlyThePreloadedPreset)
{
    auto& presets = buildWithReferences();

    presets.setTagsForPreset ("UGroove", { 7, 8, 9 });

    const auto root = readFile (presets.userFolder.getChildFile ("Groove.gxp"));
    // Packs the three tags into one number: 7 * 10000 + 8 * 100 + 9 = 70809.
    EXPECT_EQ (root->getIntAttribute ("t0") * 10000 + root->getIntAttribute ("t1") * 100 + root->getIntAttribute ("t2"),
               70809);
    EXPECT_NE (root->getChildByName ("Tracks"), nullptr); // the rest of the preset stays
    EXPECT_EQ (presets.preloadedTags, (GxPresetManager::Tags { 7, 8, 9 }));
    // "UGroove" is both loaded and preloaded, so both copies of its tags follow, yet only the
    // preloaded one is reported.
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 7, 8, 9 }));
    EXPECT_EQ (recorder.events, juce::StringArray { "preloaded:UGroove" });

    recorder.events.clear();
    // "UOther" is neither loaded nor preloaded: its file changes, while the tags in memory stay
    // and no event is sent.
    presets.setTagsForPreset ("UOther", { 1, 1, 1 });
    EXPECT_EQ (readFile (presets.userFolder.getChildFile ("Other.gxp"))->getIntAttribute ("t1"), 1);
    EXPECT_EQ (presets.loadedTags, (GxPresetManager::Tags { 7, 8, 9 }));
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (GxPresetReferencesTest, TaggingAFileThatIsNoPresetChangesNothing)
{
    auto& presets = buildWithReferences();
    const auto foreign = presets.userFolder.getChildFile ("Foreign.gxp");
    const auto broken = presets.userFolder.getChildFile ("Broken.gxp");
    // Three ways of not being a preset: well-formed XML with another root tag, the right tag in
    // XML that does not parse, and, with "UMissing", no file at all.
    ASSERT_TRUE (foreign.replaceWithText ("<Other t0=\"1\"/>"));
    ASSERT_TRUE (broken.replaceWithText ("<Quellafonic.Trommix3_Preset"));

    presets.setTagsForPreset ("UForeign", { 5, 5, 5 });
    presets.setTagsForPreset ("UBroken", { 5, 5, 5 });
    presets.setTagsForPreset ("UMissing", { 5, 5, 5 });

    EXPECT_EQ (foreign.loadFileAsString(), "<Other t0=\"1\"/>");
    EXPECT_EQ (broken.loadFileAsString(), "<Quellafonic.Trommix3_Preset");
    // Tagging rewrites a preset that exists and must not create one.
    EXPECT_FALSE (presets.userFolder.getChildFile ("Missing.gxp").exists());
    EXPECT_TRUE (recorder.events.isEmpty());
}
