#include "library/presets/GxLibraryIndexMerger.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "core/GxStorage.h"
#include "library/store/GxLibraryStore.h"
#include "core/GxXmlValues.h"
#include "library/store/GxKeptChanges.h"
#include "library/GxPresetTestSupport.h"
#include "support/GxSpawnedProcess.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <tuple>

namespace
{
struct Index
{
    std::map<int, juce::String> slots;
    juce::StringArray favorites, smart;
    // Name, then the presets it holds.
    std::map<juce::String, juce::StringArray> packs;
};

std::unique_ptr<juce::XmlElement> makeIndex (const Index& index)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    for (int slot = 0; slot < 16; ++slot)
        root->setAttribute ("fp-" + juce::String (slot), index.slots.count (slot) > 0 ? index.slots.at (slot) : "");

    for (const auto& [tag, item, texts] :
         { std::tuple { "Favorite", "F", index.favorites }, std::tuple { "Smart", "S", index.smart } })
    {
        auto* list = root->createNewChildElement (tag);
        for (const auto& text : texts)
            list->createNewChildElement (item)->addTextElement (text);
    }

    auto* packs = root->createNewChildElement ("Packs");
    for (const auto& [name, presets] : index.packs)
    {
        auto* pack = packs->createNewChildElement ("Pack");
        pack->setAttribute ("name", name);
        for (const auto& preset : presets)
            pack->createNewChildElement ("P")->addTextElement (preset);
    }
    return root;
}

juce::StringArray itemTexts (const juce::XmlElement& list)
{
    juce::StringArray result;
    for (const auto* item : list.getChildIterator())
        result.add (item->getAllSubText());
    return result;
}

juce::StringArray texts (const juce::XmlElement& root, const char* tag)
{
    const auto* list = root.getChildByName (tag);
    return list != nullptr ? itemTexts (*list) : juce::StringArray();
}

juce::String packSummary (const juce::XmlElement& root)
{
    juce::StringArray packs;
    for (const auto* pack : root.getChildByName ("Packs")->getChildIterator())
        packs.add (pack->getStringAttribute ("name") + "=" + itemTexts (*pack).joinIntoString ("+"));
    return packs.joinIntoString (" ");
}
} // namespace

TEST (GxLibraryIndexMergerTest, AppliesOnlyThisCopysChangesToWhatTheOtherCopyWrote)
{
    const auto base = makeIndex ({ { { 3, "UThree" }, { 4, "UFour" } },
                                   { "UFav" },
                                   { "USmart" },
                                   { { "Gone", { "UA" } }, { "Theirs", { "UA" } }, { "Mine", { "UA" } } } });
    // This copy fills slot 2, empties slot 3, adds a favourite, drops the smart preset, makes a pack, changes one
    // and removes another.
    const auto mine = makeIndex ({ { { 2, "UTwo" }, { 4, "UFour" } },
                                   { "UFav", "UMine" },
                                   {},
                                   { { "Theirs", { "UA" } }, { "Mine", { "UA", "UB" } }, { "New", { "UC" } } } });
    // Meanwhile the other copy filled slot 5, moved slot 4, added a favourite and a smart preset, changed a pack.
    const auto theirs = makeIndex ({ { { 3, "UThree" }, { 4, "UOther" }, { 5, "UFive" } },
                                     { "UFav", "UOthers" },
                                     { "USmart", "UTheirSmart" },
                                     { { "Gone", { "UA" } }, { "Theirs", { "UA", "UD" } }, { "Mine", { "UA" } } } });

    const auto merged = GxLibraryIndexMerger::merge (base.get(), *mine, *theirs);

    EXPECT_EQ (merged->getTagName(), GxGlobal::presetLibraryXmlTag);
    const std::map<int, juce::String> expectedSlots { { 2, "UTwo" }, { 3, "" }, { 4, "UOther" }, { 5, "UFive" } };
    for (int slot = 0; slot < 16; ++slot)
    {
        SCOPED_TRACE (slot);
        // Every slot is written, in order, as a copy writes its own index.
        EXPECT_EQ (merged->getAttributeName (slot), "fp-" + juce::String (slot));
        EXPECT_EQ (merged->getStringAttribute ("fp-" + juce::String (slot)),
                   expectedSlots.count (slot) > 0 ? expectedSlots.at (slot) : "");
    }

    // Favourites are a set: the file holds them in name order, as the library does in memory.
    EXPECT_EQ (texts (*merged, "Favorite"), juce::StringArray ({ "UFav", "UMine", "UOthers" }));
    EXPECT_EQ (texts (*merged, "Smart"), juce::StringArray ({ "UTheirSmart" }));
    // In the other copy's order (by name here), the new one last.
    EXPECT_EQ (packSummary (*merged), juce::String ("Mine=UA+UB Theirs=UA+UD New=UC"));
}

TEST (GxLibraryIndexMergerTest, WithoutABaseEverythingThisCopyHoldsCountsAsItsOwn)
{
    const auto mine = makeIndex ({ { { 1, "UOne" } }, { "UFav" }, {}, { { "Pack", { "UA" } } } });
    const auto theirs = makeIndex ({ { { 1, "UOld" }, { 7, "USeven" } }, { "UOthers" }, {}, { { "Other", {} } } });

    const auto merged = GxLibraryIndexMerger::merge (nullptr, *mine, *theirs);

    EXPECT_EQ (merged->getStringAttribute ("fp-1"), "UOne");
    EXPECT_EQ (merged->getStringAttribute ("fp-7"), "USeven");
    EXPECT_EQ (texts (*merged, "Favorite"), juce::StringArray ({ "UFav", "UOthers" }));
    EXPECT_EQ (packSummary (*merged), juce::String ("Other= Pack=UA"));
}

// A copy stores into a slot it saw empty, and another copy filled it meanwhile: the slot keeps theirs, and the change
// takes the next free slot, so that neither preset leaves its slot without a word.
TEST (GxLibraryIndexMergerTest, AChangeMadeOnAnOldViewNeverTakesASlotAnotherCopyFilled)
{
    struct Case
    {
        const char* what;
        std::map<int, juce::String> base, mine, theirs, expected;
    };

    const Case cases[] = {
        { "filled meanwhile: the next free slot",
          {},
          { { 5, "UMine" } },
          { { 5, "UTheirs" } },
          { { 5, "UTheirs" }, { 6, "UMine" } } },
        { "the next ones taken too",
          {},
          { { 14, "UMine" } },
          { { 14, "UA" }, { 15, "UB" }, { 0, "UC" } },
          { { 14, "UA" }, { 15, "UB" }, { 0, "UC" }, { 1, "UMine" } } },
        { "filled with the same preset", {}, { { 5, "UMine" } }, { { 5, "UMine" } }, { { 5, "UMine" } } },
        { "a slot this copy saw filled is replaced",
          { { 5, "UOld" } },
          { { 5, "UMine" } },
          { { 5, "UTheirs" } },
          { { 5, "UMine" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto merged =
            GxLibraryIndexMerger::merge (makeIndex ({ c.base, {}, {}, {} }).get(), *makeIndex ({ c.mine, {}, {}, {} }),
                                         *makeIndex ({ c.theirs, {}, {}, {} }));
        for (int slot = 0; slot < 16; ++slot)
            EXPECT_EQ (merged->getStringAttribute ("fp-" + juce::String (slot)),
                       c.expected.count (slot) > 0 ? c.expected.at (slot) : "")
                << "slot " << slot;
    }
}

//==============================================================================
// Run only as the other copy started by the tests below: GX_STORE_SLOTS lists the quick slots it stores into,
// GX_MARK_FAVORITES the presets it marks as favourites (those after a "-" it unmarks).
TEST (GxLibraryIndexOtherCopy, DISABLED_StoresIntoTheSlotsItIsGiven)
{
    const auto listed = [] (const char* name)
    { return juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable (name, {}), ",", {}); };
    const auto slots = listed ("GX_STORE_SLOTS");
    const auto marks = listed ("GX_MARK_FAVORITES");
    if (slots.isEmpty() && marks.isEmpty())
        GTEST_SKIP() << "only run by another test";

    // A checkpoint of its own, on a slow machine, would replace the file the first copy read before it hears the
    // marks: the first copy folds them.
    if (! marks.isEmpty())
        GxLibraryStore::setDefaultCheckpointQuietMs (600000);

    const auto journals = [] {
        return GxStorage::getInstance().presetsFolder.findChildFiles (juce::File::findFiles, false,
                                                                      ".library.journal-*");
    };
    const auto others = journals();

    GxTestEngine engine;
    auto& presets = engine.manager.getPresetManager();
    for (const auto& slot : slots)
        ASSERT_TRUE (presets.saveFastPreset ((juce::uint8) slot.getIntValue()));
    for (const auto& mark : marks)
        presets.setFavorite (mark.trimCharactersAtStart ("-"), ! mark.startsWith ("-"));

    // A running copy records a click long before it quits; this one waits for its records, so that its quit has
    // nothing left to write whole.
    EXPECT_TRUE (gxPumpUntil (
        [&]
        {
            juce::String recorded;
            for (const auto& journal : journals())
                if (! others.contains (journal))
                    recorded << journal.loadFileAsString();
            for (const auto& mark : marks)
                if (! recorded.contains (">" + mark.trimCharactersAtStart ("-") + "<"))
                    return false;
            return true;
        }));
}

namespace
{
class GxLibraryIndexTwoCopiesTest : public GxPresetTest
{
protected:
    /** Starts this test program again as a second copy sharing this home, storing into the given slots. */
    static std::unique_ptr<GxSpawnedProcess> startOtherCopy (const juce::String& slots, const juce::String& marks = {})
    {
        setenv ("GX_TEST_SHARED_HOME", juce::SystemStats::getEnvironmentVariable ("HOME", {}).toRawUTF8(), 1);
        setenv ("GX_STORE_SLOTS", slots.toRawUTF8(), 1);
        setenv ("GX_MARK_FAVORITES", marks.toRawUTF8(), 1);
        auto process = std::make_unique<GxSpawnedProcess>();
        const auto started = process->start (
            juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                "--gtest_also_run_disabled_tests", "--gtest_filter=GxLibraryIndexOtherCopy.*" });
        unsetenv ("GX_TEST_SHARED_HOME");
        unsetenv ("GX_STORE_SLOTS");
        unsetenv ("GX_MARK_FAVORITES");
        return started ? std::move (process) : nullptr;
    }

    static void expectFinished (GxSpawnedProcess& process)
    {
        const auto output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (60000));
        EXPECT_EQ (process.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }

    /** The slots as the index on disk holds them. */
    std::vector<bool> filledSlotsOnDisk()
    {
        gxUpdateOnceWritten (presets());
        std::vector<bool> filled;
        for (const auto& identifier : presets().fastPresets)
            filled.push_back (identifier.isNotEmpty());
        return filled;
    }
};
} // namespace

TEST_F (GxLibraryIndexTwoCopiesTest, AStoreKeepsTheSlotsAnotherCopyFilledSinceThisOneRead)
{
    build();
    ASSERT_TRUE (presets().saveFastPreset (0));

    auto other = startOtherCopy ("2");
    ASSERT_NE (other, nullptr);
    expectFinished (*other);

    // This copy has not reread the index: it still believes slot 2 empty.
    ASSERT_TRUE (presets().fastPresets[2].isEmpty());
    ASSERT_TRUE (presets().saveFastPreset (5));

    const auto filled = filledSlotsOnDisk();
    EXPECT_TRUE (filled[0]);
    EXPECT_TRUE (filled[2]) << "the other copy's slot was lost";
    EXPECT_TRUE (filled[5]);
}

// The standalone stored slot 5; a plug-in whose bar still showed slot 5 empty stores its pattern there. Slot 5 keeps
// what was stored first, the second store goes to the next free slot, and the copy that stored it says so and lights
// that slot.
TEST_F (GxLibraryIndexTwoCopiesTest, AStoreIntoASlotAnotherCopyFilledTakesTheNextFreeSlotAndSaysSo)
{
    build();

    auto other = startOtherCopy ("4");
    ASSERT_NE (other, nullptr);
    expectFinished (*other);
    // Not read yet: this copy's bar still shows slot 5 empty.
    ASSERT_TRUE (presets().fastPresets[4].isEmpty());
    ASSERT_TRUE (presets().saveFastPreset (4));
    const auto mine = presets().fastPresets[4];

    gxUpdateOnceWritten (presets());
    ASSERT_TRUE (gxPumpUntil ([this] { return ! presets().isWritingIndex(); }));
    EXPECT_NE (presets().fastPresets[4], mine) << "the other copy's slot was taken";
    EXPECT_TRUE (presets().fastPresets[4].isNotEmpty());
    EXPECT_EQ (presets().fastPresets[5], mine);
    EXPECT_EQ (presets().loadedFastPreset, 5);
    const auto types = popupTypes();
    EXPECT_NE (std::find (types.begin(), types.end(), GxPopupType::QuickSlotTaken), types.end());
}

// Another running copy's change shows here with no action of the user: no reread asked for, no window brought to
// the front.
TEST_F (GxLibraryIndexTwoCopiesTest, AnotherCopysChangeShowsWithoutAnyAction)
{
    build();
    recorder.events.clear();

    auto other = startOtherCopy ("3");
    ASSERT_NE (other, nullptr);
    expectFinished (*other);

    EXPECT_TRUE (gxPumpUntil ([this] { return presets().fastPresets[3].isNotEmpty(); }, 60000));
    EXPECT_TRUE (presets().userPresets.count (presets().fastPresets[3]) > 0) << "its preset is listed too";
}

// Another copy's favourite mark shows taken by itself, not with a read of the whole index. A save of this copy's made
// before it hears that copy's unmark keeps the unmark: the save is told from a base that holds the mark it heard.
TEST_F (GxLibraryIndexTwoCopiesTest, AnotherCopysMarkShowsAloneAndASaveBeforeItsUnmarkIsHeardKeepsTheUnmark)
{
    build();
    // A mark of this copy's, folded into the file, and the file read: the one this copy holds is the one the other
    // copy finds.
    presets().setFavorite ("UMine", true);
    gxUpdateOnceWritten (presets());
    ASSERT_TRUE (gxPumpUntil ([this] { return ! presets().isWritingIndex(); }));
    ASSERT_TRUE (presets().libraryFile.existsAsFile());
    recorder.events.clear();

    auto marking = startOtherCopy ({}, "UHeard");
    ASSERT_NE (marking, nullptr);
    expectFinished (*marking);
    ASSERT_TRUE (gxPumpUntil ([this] { return presets().favoritePresets.count ("UHeard") > 0; }, 60000));
    EXPECT_TRUE (recorder.events.contains ("favorites"))
        << "the whole index was read for a mark: " << recorder.events.joinIntoString (", ");

    auto unmarking = startOtherCopy ({}, "-UHeard");
    ASSERT_NE (unmarking, nullptr);
    expectFinished (*unmarking);
    // Stored before this copy has heard the unmark, whose notice waits behind this call on the message thread.
    ASSERT_TRUE (presets().favoritePresets.count ("UHeard") > 0);
    ASSERT_TRUE (presets().saveFastPreset (6));

    gxUpdateOnceWritten (presets());
    EXPECT_EQ (presets().favoritePresets.count ("UHeard"), 0u) << "the other copy's unmark was undone";
    EXPECT_TRUE (presets().fastPresets[6].isNotEmpty());
}

TEST_F (GxLibraryIndexTwoCopiesTest, TwoCopiesStoringAtOnceKeepEverySlot)
{
    build();

    auto first = startOtherCopy ("0,1,2,3,4,5");
    auto second = startOtherCopy ("8,9,10,11,12,13");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    expectFinished (*first);
    expectFinished (*second);

    const auto filled = filledSlotsOnDisk();
    for (const auto slot : { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13 })
        EXPECT_TRUE (filled[(size_t) slot]) << "slot " << slot;
    for (const auto slot : { 6, 7, 14, 15 })
        EXPECT_FALSE (filled[(size_t) slot]) << "slot " << slot;
}

// Theirs is in natural order when a copy wrote it, and may be in any order when someone else did: either way the
// merged list comes out in natural order, holding each text once.
TEST (GxLibraryIndexMergerTest, MergedListsAreInNaturalOrderWhateverOrderTheirsWasIn)
{
    struct Case
    {
        const char* name;
        juce::StringArray theirs;
        juce::StringArray mine;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { "in order",
          { "UA", "UBeat 2", "UBeat 10" },
          { "UBeat 3", "UZ" },
          { "UA", "UBeat 2", "UBeat 3", "UBeat 10", "UZ" } },
        { "out of order", { "UBeat 10", "UA", "UBeat 2" }, { "UBeat 3" }, { "UA", "UBeat 2", "UBeat 3", "UBeat 10" } },
        { "added by both", { "UA", "UB" }, { "UB", "UC" }, { "UA", "UB", "UC" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto merged = GxLibraryIndexMerger::merge (nullptr, *makeIndex ({ {}, c.mine, {}, {} }),
                                                         *makeIndex ({ {}, c.theirs, {}, {} }));
        EXPECT_EQ (texts (*merged, "Favorite"), c.expected);
    }
}

// A file that is no index is never merged into: it is kept under a name of its own and this copy's index is written
// whole beside it; where it cannot be moved, nothing is written.
TEST (GxLibraryIndexMergerTest, AFileThatIsNoIndexIsKeptAsideBeforeAnyWrite)
{
    struct Case
    {
        const char* name;
        const char* content;
        bool cannotMove;
        bool written;
    };

    const Case cases[] = {
        { "no file", nullptr, false, true },
        { "an index",
          "<Quellafonic.Trommix3_PresetLibrary><Favorite><F>UTheirs</F></Favorite>"
          "</Quellafonic.Trommix3_PresetLibrary>",
          false, true },
        { "damaged", "<Quellafonic.Trommix3_PresetLibrary fp-0=\"U", false, true },
        { "another document", "<Quellafonic.Trommix3_Preset/>", false, true },
        { "damaged, and it cannot be moved", "<<<", true, false },
    };

    const auto base = makeIndex ({ {}, { "UOld" }, {}, {} });
    const auto mine = makeIndex ({ {}, { "UNew", "UOld" }, {}, {} });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        const auto file = folder / "library.gxx";
        ASSERT_TRUE (c.content == nullptr || file.replaceWithText (c.content));

        juce::SharedResourcePointer<GxThreadPool> pool;
        GxLibraryStore store ({ file, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes }, {});
        store.setBase (std::make_unique<juce::XmlElement> (*base));
        GxSafeFile::failMovesForTesting (c.cannotMove ? EPERM : 0);
        const auto outcome = store.writeNow (*mine, 5000);
        GxSafeFile::failMovesForTesting (0);
        const auto kept = outcome.unreadableKeptAs;
        EXPECT_EQ (outcome.written, c.written);

        const auto isIndex = c.content != nullptr && juce::String (c.content).contains ("UTheirs");
        const auto expectedKept = c.content == nullptr || isIndex ? juce::File()
                                  : c.cannotMove                  ? file
                                                                  : folder / "library.unreadable.gxx";
        EXPECT_EQ (kept, expectedKept);
        EXPECT_EQ (kept.loadFileAsString(), kept != juce::File() ? juce::String (c.content) : juce::String());

        if (c.written)
        {
            const auto written = GxXmlValues::parseIndexFile (file);
            ASSERT_NE (written, nullptr);
            const auto expected =
                isIndex ? juce::StringArray { "UNew", "UTheirs" } : juce::StringArray { "UNew", "UOld" };
            EXPECT_EQ (texts (*written, "Favorite"), expected);
        }
    }
}

// Most saves find that only one side changed a list since the base; whichever side it was, the result is what the
// general rule gives: in natural order, each text once, never an empty one.
TEST (GxLibraryIndexMergerTest, AListOnlyOneSideChangedMergesAsAnyOther)
{
    struct Case
    {
        const char* name;
        juce::StringArray base, mine, theirs, expected;
    };

    const Case cases[] = {
        { "only mine added", { "UA", "UB" }, { "UA", "UB", "UC" }, { "UA", "UB" }, { "UA", "UB", "UC" } },
        { "only mine removed", { "UA", "UB" }, { "UB" }, { "UA", "UB" }, { "UB" } },
        { "only theirs added", { "UA", "UB" }, { "UA", "UB" }, { "UA", "UB", "UD" }, { "UA", "UB", "UD" } },
        { "only theirs removed", { "UA", "UB" }, { "UA", "UB" }, { "UA" }, { "UA" } },
        { "both changed", { "UA", "UB" }, { "UB", "UC" }, { "UA", "UB", "UD" }, { "UB", "UC", "UD" } },
        { "theirs changed, as long as before",
          { "UA", "UB" },
          { "UA", "UB", "UC" },
          { "UA", "UX" },
          { "UA", "UC", "UX" } },
        { "mine out of order", { "UA" }, { "UBeat 10", "UA", "UBeat 2" }, { "UA" }, { "UA", "UBeat 2", "UBeat 10" } },
        { "mine twice", { "UA" }, { "UA", "UB", "UB" }, { "UA" }, { "UA", "UB" } },
        { "mine with an empty one", { "UA" }, { "UA", "", "UB" }, { "UA" }, { "UA", "UB" } },
        { "theirs out of order and twice", { "UA" }, { "UA" }, { "UD", "UA", "UD" }, { "UA", "UD" } },
        { "nobody changed", { "UA", "UB" }, { "UA", "UB" }, { "UA", "UB" }, { "UA", "UB" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto base = makeIndex ({ {}, c.base, { "US1" }, {} });
        const auto merged = GxLibraryIndexMerger::merge (base.get(), *makeIndex ({ {}, c.mine, { "US1", "US2" }, {} }),
                                                         *makeIndex ({ {}, c.theirs, { "US1", "US3" }, {} }));
        EXPECT_EQ (texts (*merged, "Favorite"), c.expected);
        EXPECT_EQ (texts (*merged, "Smart"), juce::StringArray ({ "US1", "US2", "US3" }));
        EXPECT_EQ (merged->getNumChildElements(), 3) << "one list each, and the packs";
    }
}

//==============================================================================
namespace
{
using PresetChange = GxLibraryIndexMerger::Change;

/** Changes as a journal keeps them (each reduced to what it changed), with the documents they point into. */
struct PresetRecords
{
    std::vector<std::unique_ptr<juce::XmlElement>> documents;
    std::vector<PresetChange> changes;

    void add (const Index& before, const Index& after, bool isWithoutTakenOut = false)
    {
        auto reduced = GxKeptChanges::reduced (*makeIndex (before), *makeIndex (after));
        changes.emplace_back (isWithoutTakenOut ? nullptr : reduced.base.get(), reduced.mine.get());
        documents.push_back (std::move (reduced.base));
        documents.push_back (std::move (reduced.mine));
    }
};

std::unique_ptr<juce::XmlElement> presetFoldOneByOne (const juce::XmlElement& index,
                                                      const std::vector<PresetChange>& changes)
{
    auto folded = std::make_unique<juce::XmlElement> (index);
    for (const auto& [takenOut, putIn] : changes)
        folded = GxLibraryIndexMerger::mergeIndexes (takenOut, *putIn, folded.get());
    return folded;
}

// As a reader folds a journal: runs where they go, a whole merge for a change that stops one.
std::unique_ptr<juce::XmlElement> presetFoldInRuns (const juce::XmlElement& index, std::vector<PresetChange> changes,
                                                    size_t& takenByRuns)
{
    auto folded = std::make_unique<juce::XmlElement> (index);
    while (! changes.empty())
    {
        auto taken = GxLibraryIndexMerger::applyRun (folded, changes);
        takenByRuns += taken;
        if (taken == 0)
        {
            folded = GxLibraryIndexMerger::mergeIndexes (changes.front().first, *changes.front().second, folded.get());
            taken = 1;
        }
        changes.erase (changes.begin(), changes.begin() + (std::ptrdiff_t) taken);
    }
    return folded;
}

// An index as its readers take it: the root's tag and attributes by name, and every list whole, wherever it stands
// among the root's children.
juce::String presetIndexSummary (const juce::XmlElement& index)
{
    std::map<juce::String, juce::String> attributes;
    for (int i = 0; i < index.getNumAttributes(); ++i)
        attributes[index.getAttributeName (i)] = index.getAttributeValue (i);
    std::multimap<juce::String, juce::String> lists;
    for (const auto* child : index.getChildIterator())
        lists.emplace (child->getTagName(),
                       child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    auto summary = index.getTagName();
    for (const auto& [name, value] : attributes)
        summary << " " << name << "=" << value;
    for (const auto& [tag, list] : lists)
        summary << "\n" << list;
    return summary;
}

// Names in natural order and out of it, and two pairs the natural order cannot tell apart (case, spaces).
const juce::StringArray presetNames { "UKick",   "UKick 2", "UKick 10", "USnare",   "USnare 1",  "UHat 01", "UHat 1",
                                      "UBeat",   "Ubeat",   "UA  B",    "UA B",     "UGroove",   "UFill 3", "UFill 30",
                                      "UFill 4", "URide",   "UCrash",   "UTom 1",   "UTom 2",    "UTom 12", "UPerc",
                                      "UClap",   "URim",    "UBell 9",  "UBell 99", "UBell 100", "UCowbell" };

struct PresetRandom
{
    std::mt19937 engine;

    int below (int count) { return std::uniform_int_distribution<int> (0, count - 1) (engine); }
    bool chance (double p) { return std::bernoulli_distribution (p) (engine); }

    juce::StringArray someNames (double share)
    {
        juce::StringArray names;
        for (const auto& name : presetNames)
            if (chance (share))
                names.add (name);
        names.sortNatural();
        return names;
    }

    Index library()
    {
        Index index { {}, someNames (0.3), someNames (0.2), {} };
        for (int slot = 0; slot < 16; ++slot)
            if (chance (0.3))
                index.slots[slot] = presetNames[below (presetNames.size())];
        if (chance (0.5))
            index.packs["Pack"] = { "UKick", "USnare" };
        return index;
    }

    /** A record's document as a hand or another program might have left it. */
    void roughen (juce::XmlElement& document)
    {
        auto* list = document.getChildByName (chance (0.5) ? "Favorite" : "Smart");
        if (list == nullptr)
            list = document.createNewChildElement ("Favorite");
        const auto& name = presetNames[below (presetNames.size())];
        switch (below (4))
        {
            case 0:
                list->createNewChildElement ("X")->addTextElement (name);
                break;
            case 1:
                list->createNewChildElement ("F");
                break;
            case 2:
                for (int twice = 0; twice < 2; ++twice)
                    list->createNewChildElement ("F")->addTextElement (name);
                break;
            default:
                document.createNewChildElement ("favorite")->createNewChildElement ("F")->addTextElement (name);
                break;
        }
    }

    /** What one click (or, now and then, something else) changes: mostly favourites and smart presets. */
    Index changed (Index index)
    {
        const auto toggle = [this] (juce::StringArray& list)
        {
            const auto& name = presetNames[below (presetNames.size())];
            if (list.contains (name))
                list.removeString (name);
            else
                list.add (name);
            list.sortNatural();
        };

        const auto what = below (10);
        if (what < 7)
            for (int clicks = 1 + below (3); clicks > 0; --clicks)
                toggle (chance (0.6) ? index.favorites : index.smart);
        else if (what == 7)
            index.slots[below (16)] = chance (0.7) ? presetNames[below (presetNames.size())] : juce::String();
        else if (what == 8)
            index.packs.count ("Other") > 0
                ? (void) index.packs.erase ("Other")
                : (void) (index.packs["Other"] = { presetNames[below (presetNames.size())] });
        else
        {
            toggle (index.favorites);
            index.slots[below (16)] = presetNames[below (presetNames.size())];
        }
        return index;
    }
};
} // namespace

// Folding a journal a run at a time, with a whole merge wherever a run stops, leaves the index exactly as merging
// every record in turn: the same lists in the same order, the same attributes. The records come from this copy's
// clicks and from other copies' (which take out what the index no longer holds, or add what it holds already), now and
// then with a quick slot or a pack among them, without a base, or with odd items (unknown tags, empty, twice).
TEST (GxLibraryIndexMergerTest, FoldingRecordsInRunsLeavesWhatMergingThemOneByOneLeaves)
{
    size_t records = 0, takenByRuns = 0;
    for (unsigned seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        PresetRandom random { std::mt19937 (seed) };
        const auto start = random.library();
        auto copyState = random.chance (0.5) ? start : random.library();

        PresetRecords journal;
        for (int count = 1 + random.below (12); count > 0; --count)
        {
            auto next = random.changed (copyState);
            journal.add (copyState, next, random.chance (0.05));
            if (random.chance (0.1))
                random.roughen (*journal.documents[journal.documents.size() - 1 - (size_t) random.below (2)]);
            copyState = std::move (next);
        }
        records += journal.changes.size();

        const auto index = makeIndex (start);
        const auto expected = presetFoldOneByOne (*index, journal.changes);
        EXPECT_EQ (presetIndexSummary (*presetFoldInRuns (*index, journal.changes, takenByRuns)),
                   presetIndexSummary (*expected));
    }

    // A good part of it went through runs: a test of whole merges alone would prove nothing.
    EXPECT_GT (takenByRuns, records / 3);
}

// What a run takes, and where it stops: one change too many would leave the index otherwise than merging does.
TEST (GxLibraryIndexMergerTest, ARunTakesListChangesAndStopsWhereOnlyAWholeMergeWillDo)
{
    struct Case
    {
        const char* name;
        Index index;
        std::vector<Index> states; // each change goes from one to the next
        size_t taken;
        juce::StringArray favorites; // after the run
        std::function<void (juce::XmlElement&)> alter = nullptr;
    };

    const Index ac { {}, { "UA", "UC" }, {}, {} };
    const Case cases[] = {
        { "favourites and smart presets",
          ac,
          { ac,
            { {}, { "UA", "UB", "UC" }, {}, {} },
            { {}, { "UA", "UB", "UC" }, { "US" }, {} },
            { {}, { "UB", "UC" }, { "US" }, {} } },
          3,
          { "UB", "UC" } },
        { "quick slots among the marks",
          ac,
          { ac,
            { {}, { "UA", "UB", "UC" }, {}, {} },
            { { { 3, "UB" } }, { "UA", "UB", "UC" }, {}, {} },
            { { { 3, "UB" } }, { "UA", "UB", "UC", "UD" }, {}, {} },
            { { { 3, "UC" } }, { "UA", "UB", "UC", "UD" }, {}, {} },
            { {}, { "UA", "UB", "UC", "UD" }, {}, {} } },
          5,
          { "UA", "UB", "UC", "UD" } },
        { "a slot another copy filled since this one saw it empty",
          { { { 3, "UOther" } }, { "UA", "UC" }, {}, {} },
          { ac, { { { 3, "UB" } }, { "UA", "UC" }, {}, {} } },
          1,
          { "UA", "UC" } },
        { "stops at a pack",
          ac,
          { ac, { {}, { "UA", "UB", "UC" }, {}, {} }, { {}, { "UA", "UB", "UC" }, {}, { { "New", { "UB" } } } } },
          1,
          { "UA", "UB", "UC" } },
        { "added and taken out again", ac, { ac, { {}, { "UA", "UB", "UC" }, {}, {} }, ac }, 2, { "UA", "UC" } },
        { "added where natural order puts it",
          { {}, { "UKick 2", "UKick 10" }, {}, {} },
          { { {}, { "UKick 2", "UKick 10" }, {}, {} },
            { {}, { "UKick 2", "UKick 3", "UKick 10", "UKick 20" }, {}, {} } },
          1,
          { "UKick 2", "UKick 3", "UKick 10", "UKick 20" } },
        { "a list missing in the index",
          ac,
          { ac, { {}, { "UA", "UB", "UC" }, {}, {} } },
          1,
          { "UB" },
          [] (juce::XmlElement& index) { index.removeChildElement (index.getChildByName ("Favorite"), true); } },
        { "an index list not in written form",
          { {}, { "UC", "UA" }, {}, {} },
          { ac, { {}, { "UA", "UB", "UC" }, {}, {} } },
          0,
          { "UC", "UA" } },
        { "a text the natural order cannot tell from a listed one",
          { {}, { "UBeat" }, {}, {} },
          { { {}, { "UBeat" }, {}, {} },
            { {}, { "UA", "UBeat" }, {}, {} },
            { {}, { "UA", "UBeat", "Ubeat" }, {}, {} } },
          1,
          { "UA", "UBeat" } },
        { "such a text once the listed one left",
          { {}, { "UBeat" }, {}, {} },
          { { {}, { "UBeat" }, {}, {} }, { {}, {}, {}, {} }, { {}, { "Ubeat" }, {}, {} } },
          2,
          { "Ubeat" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto index = makeIndex (c.index);
        if (c.alter != nullptr)
            c.alter (*index);
        PresetRecords journal;
        for (size_t i = 1; i < c.states.size(); ++i)
            journal.add (c.states[i - 1], c.states[i]);

        auto applied = std::make_unique<juce::XmlElement> (*index);
        ASSERT_EQ (GxLibraryIndexMerger::applyRun (applied, journal.changes), c.taken);
        EXPECT_EQ (texts (*applied, "Favorite"), c.favorites);
        const std::vector<PresetChange> taken (journal.changes.begin(),
                                               journal.changes.begin() + (std::ptrdiff_t) c.taken);
        EXPECT_EQ (presetIndexSummary (*applied), presetIndexSummary (*presetFoldOneByOne (*index, taken)));
    }
}

// Two copies store quick slots at once, each from the index as it read it, recorded as the library records a slot:
// the slot as it saw it and as it left it, nothing else. Different slots keep both stores; a slot both saw filled
// keeps the later store; a slot both saw empty keeps the first, and the later store takes the next free slot.
TEST (GxLibraryIndexMergerTest, TwoCopiesSlotRecordsMadeAtOnceKeepBothStores)
{
    struct Case
    {
        const char* name;
        juce::String seen;
        int first, second;
        std::map<int, juce::String> expected;
    };

    const Case cases[] = {
        { "different slots", {}, 2, 5, { { 2, "UFirst" }, { 5, "USecond" } } },
        { "one slot both saw filled", "UOld", 4, 4, { { 4, "USecond" } } },
        { "one slot both saw empty", {}, 4, 4, { { 4, "UFirst" }, { 5, "USecond" } } },
    };

    const auto slotRecord = [] (int slot, const juce::String& value)
    {
        auto document = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
        document->setAttribute ("fp-" + juce::String (slot), value);
        return document;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        const auto index = folder.getFile().getChildFile ("library.gxx");
        auto read = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
        for (int slot = 0; slot < GxPresetManager::numFastPresets; ++slot)
            read->setAttribute ("fp-" + juce::String (slot), slot == 4 ? c.seen : juce::String());
        ASSERT_TRUE (read->writeTo (index));

        const GxLibraryStore::Settings settings { index, GxGlobal::presetLibraryXmlTag,
                                                  &GxLibraryIndexMerger::mergeIndexes };
        GxLibraryStore first (settings, {}), second (settings, {});
        // Neither store reads the other's record before making its own; the first is on disk, and the wall clock
        // past it, before the second is made, so that which came first is the same on any machine under any load.
        for (auto [store, slot, value] :
             { std::tuple (&first, c.first, "UFirst"), std::tuple (&second, c.second, "USecond") })
        {
            juce::WaitableEvent recorded;
            store->afterWrites (
                [store, slot, value, &c, &slotRecord, &recorded]
                {
                    store->recordChange (slotRecord (slot, slot == 4 ? c.seen : juce::String()),
                                         slotRecord (slot, value));
                    recorded.signal();
                    return true;
                });
            ASSERT_TRUE (recorded.wait (30000));
            ASSERT_TRUE (gxPumpUntil ([store] { return ! store->isWriting(); }));
            const auto madeAt = juce::Time::currentTimeMillis();
            ASSERT_TRUE (gxPumpUntil ([madeAt] { return juce::Time::currentTimeMillis() > madeAt; }));
        }

        const auto merged = GxLibraryStore (settings, {}).read (1000).index;
        ASSERT_NE (merged, nullptr);
        for (int slot = 0; slot < GxPresetManager::numFastPresets; ++slot)
            EXPECT_EQ (merged->getStringAttribute ("fp-" + juce::String (slot)),
                       c.expected.count (slot) > 0 ? c.expected.at (slot) : juce::String())
                << "slot " << slot;
    }
}
