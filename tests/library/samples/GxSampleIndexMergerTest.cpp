#include "library/samples/GxSampleIndexMerger.h"

#include "core/GxGlobal.h"
#include "core/GxThreadPool.h"
#include "library/store/GxJournal.h"
#include "library/store/GxKeptChanges.h"
#include "library/store/GxLibraryStore.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

namespace
{
using Lists = GxSampleIndexMerger::Lists;

juce::String describe (const Lists& lists)
{
    return "user [" + lists.user.joinIntoString (", ") + "] favorite [" + lists.favorite.joinIntoString (", ")
           + "] directories [" + lists.directories.joinIntoString (", ") + "]";
}
} // namespace

TEST (GxSampleIndexMergerTest, AppliesOnlyThisCopysChangesToWhatTheFileHolds)
{
    struct Case
    {
        const char* name;
        std::optional<Lists> base;
        Lists mine, theirs, expected;
    };

    const Case cases[] = {
        { "each copy's additions in every list",
          Lists { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/one" } },
          { { "/s/u.wav", "/s/mine.wav" }, { "/s/f.wav", "/s/a.wav" }, { "/d/one", "/d/mine" } },
          { { "/s/u.wav", "/s/theirs.wav" }, { "/s/f.wav", "/s/b.wav" }, { "/d/one", "/d/theirs" } },
          { { "/s/mine.wav", "/s/theirs.wav", "/s/u.wav" },
            { "/s/a.wav", "/s/b.wav", "/s/f.wav" },
            { "/d/one", "/d/theirs", "/d/mine" } } },
        { "removals made here leave, even what the other copy kept",
          Lists { { "/s/u.wav" }, { "/s/f.wav", "/s/g.wav" }, { "/d/one", "/d/two" } },
          { {}, { "/s/g.wav" }, { "/d/two" } },
          { { "/s/u.wav" }, { "/s/f.wav", "/s/g.wav", "/s/h.wav" }, { "/d/one", "/d/two" } },
          { {}, { "/s/g.wav", "/s/h.wav" }, { "/d/two" } } },
        { "a removal made by the other copy is not undone",
          Lists { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/one" } },
          { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/one" } },
          { {}, {}, {} },
          { {}, {}, {} } },
        { "without a base everything held here is this copy's own",
          std::nullopt,
          { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/one" } },
          { { "/s/t.wav" }, {}, { "/d/zero" } },
          { { "/s/t.wav", "/s/u.wav" }, { "/s/f.wav" }, { "/d/zero", "/d/one" } } },
        // The library orders samples by file name, then folder, naturally; folders stay in the order added.
        { "samples by file name then folder, folders as added",
          Lists {},
          { { "/z/kick 2.wav", "/y/snare.wav", "/k/Kit 2/kick.wav" }, {}, { "/d/b", "/d/a" } },
          { { "/a/kick 10.wav", "/b/snare.wav", "/k/Kit 10/kick.wav" }, {}, { "/d/c" } },
          { { "/z/kick 2.wav", "/a/kick 10.wav", "/k/Kit 2/kick.wav", "/k/Kit 10/kick.wav", "/b/snare.wav",
              "/y/snare.wav" },
            {},
            { "/d/c", "/d/b", "/d/a" } } },
        { "one name in two folders: both stay, and one removed here leaves alone",
          Lists { { "/a/kick.wav", "/b/kick.wav" }, { "/a/kick.wav", "/b/kick.wav" }, {} },
          { { "/a/kick.wav", "/b/kick.wav" }, { "/b/kick.wav" }, {} },
          { { "/a/kick.wav", "/b/kick.wav" }, { "/a/kick.wav", "/b/kick.wav" }, {} },
          { { "/a/kick.wav", "/b/kick.wav" }, { "/b/kick.wav" }, {} } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto merged = GxSampleIndexMerger::merge (c.base ? &*c.base : nullptr, c.mine, c.theirs);
        EXPECT_EQ (merged, c.expected) << describe (merged);
    }
}

TEST (GxSampleIndexMergerTest, TheStoreWritesTheMergeAndTakesMineAsItsNextBase)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxLibraryStore store ({ index, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes }, {});

    // The file went missing: what this copy holds is written whole.
    store.setBase (GxSampleIndexMerger::documentOf (Lists { { "/s/u.wav" }, {}, {} }));
    ASSERT_TRUE (
        store.writeNow (*GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, { "/s/f.wav" }, {} }), 5000).written);

    auto read = juce::parseXML (index);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getTagName(), GxGlobal::sampleLibraryXmlTag);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*read), (Lists { { "/s/u.wav" }, { "/s/f.wav" }, {} }));

    // Another copy adds a folder; this one, based on its own last write, removes its favourite.
    ASSERT_TRUE (
        GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, { "/s/f.wav" }, { "/d/theirs" } })->writeTo (index));
    ASSERT_TRUE (store.writeNow (*GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, {}, {} }), 5000).written);

    read = juce::parseXML (index);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*read), (Lists { { "/s/u.wav" }, {}, { "/d/theirs" } }));
}

TEST (GxSampleIndexMergerTest, AnUnreadableIndexIsSetAsideBeforeTheWriteOrLeftUnwritten)
{
    struct Case
    {
        const char* name;
        juce::String fileName;
        juce::String content;
        bool canBeSetAside;
    };

    // A name too long to take the mark of an unreadable file cannot be set aside.
    const auto longName = juce::String::repeatedString ("n", 248) + ".gxx";
    const Case cases[] = {
        { "damaged", "slibrary.gxx", "<Quellafonic.Trommix3_SampleLibrary><User>", true },
        { "another root", "slibrary.gxx", "<Other/>", true },
        { "damaged, kept where it is", longName, "<Quellafonic.Trommix3_SampleLibrary><User>", false },
    };

    juce::SharedResourcePointer<GxThreadPool> pool;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        const auto index = folder / c.fileName;
        ASSERT_TRUE (index.appendText (c.content));

        GxLibraryStore store ({ index, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes }, {});
        store.setBase (GxSampleIndexMerger::documentOf (Lists { { "/s/old.wav" }, {}, {} }));
        const auto result = store.writeNow (*GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, {}, {} }), 5000);

        EXPECT_EQ (result.written, c.canBeSetAside);
        if (c.canBeSetAside)
        {
            EXPECT_EQ (result.unreadableKeptAs, folder / "slibrary.unreadable.gxx");
            EXPECT_EQ (result.unreadableKeptAs.loadFileAsString(), c.content);
            const auto read = juce::parseXML (index);
            ASSERT_NE (read, nullptr);
            EXPECT_EQ (GxSampleIndexMerger::listsOf (*read), (Lists { { "/s/u.wav" }, {}, {} }));
        }
        else
        {
            EXPECT_EQ (result.unreadableKeptAs, index);
            EXPECT_EQ (index.loadFileAsString(), c.content);
        }
    }
}

TEST (GxSampleIndexMergerTest, KeepsTheFileSystemEachPlaceWasSeenOnThroughWritesMergesAndOlderReaders)
{
    Lists written { { "/s/u.wav" }, { "/s/f.wav", "/n/f.wav" }, { "/n" } };
    written.fileSystems = { { "/s/u.wav", "/ ext4 d" }, { "/s/f.wav", "/ ext4 d" }, { "/n", "/n fuse.sshfs h:/" } };

    // Written once per file system; read back as written.
    const auto document = GxSampleIndexMerger::documentOf (written);
    EXPECT_EQ (document->getChildByName ("FileSystems")->getNumChildElements(), 2);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*document), written);

    // A reader that knows no file systems sees the paths alone.
    EXPECT_EQ (document->getChildByName ("Favorite")->getChildElement (0)->getAllSubText(), "/s/f.wav");

    // Numbers naming nothing, as a hand-edited or damaged index may hold, name no file system.
    for (const auto* number : { "9", "-1", "x", "", "99999999999" })
    {
        SCOPED_TRACE (number);
        auto edited = GxSampleIndexMerger::documentOf (written);
        edited->getChildByName ("User")->getChildElement (0)->setAttribute ("fs", number);
        EXPECT_EQ (GxSampleIndexMerger::listsOf (*edited).fileSystems.count ("/s/u.wav"), 0u);
    }

    struct Case
    {
        const char* name;
        const char *base, *mine, *theirs, *merged;
    };

    // "" stands for none known.
    const Case cases[] = {
        { "seen anew here", "/ ext4 a", "/ ext4 b", "/ ext4 a", "/ ext4 b" },
        { "seen anew by another copy", "/ ext4 a", "/ ext4 a", "/ ext4 c", "/ ext4 c" },
        { "first seen here", "", "/ ext4 b", "", "/ ext4 b" },
        { "first seen by another copy", "", "", "/ ext4 c", "/ ext4 c" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto listOf = [] (const char* fileSystem)
        {
            Lists lists { { "/s/u.wav" }, {}, {} };
            if (*fileSystem != 0)
                lists.fileSystems["/s/u.wav"] = fileSystem;
            return lists;
        };
        const auto base = listOf (c.base);
        const auto merged = GxSampleIndexMerger::merge (&base, listOf (c.mine), listOf (c.theirs));
        EXPECT_EQ (merged, listOf (c.merged));
    }

    // A place that leaves the lists leaves no file system behind.
    const Lists none { {}, {}, {} };
    EXPECT_TRUE (GxSampleIndexMerger::merge (&written, none, written).fileSystems.empty());
}

//==============================================================================
namespace
{
using SampleChange = GxSampleIndexMerger::Change;

/** Changes as a journal keeps them (each reduced to what it changed, with its own file system table), with the
    documents they point into. */
struct SampleRecords
{
    std::vector<std::unique_ptr<juce::XmlElement>> documents;
    std::vector<SampleChange> changes;

    void add (const Lists& before, const Lists& after, bool isWithoutTakenOut = false)
    {
        auto reduced = GxKeptChanges::reduced (*GxSampleIndexMerger::documentOf (before),
                                               *GxSampleIndexMerger::documentOf (after));
        changes.emplace_back (isWithoutTakenOut ? nullptr : reduced.base.get(), reduced.mine.get());
        documents.push_back (std::move (reduced.base));
        documents.push_back (std::move (reduced.mine));
    }
};

std::unique_ptr<juce::XmlElement> sampleFoldOneByOne (const juce::XmlElement& index,
                                                      const std::vector<SampleChange>& changes)
{
    auto folded = std::make_unique<juce::XmlElement> (index);
    for (const auto& [takenOut, putIn] : changes)
        folded = GxSampleIndexMerger::mergeIndexes (takenOut, *putIn, folded.get());
    return folded;
}

// As a reader folds a journal: runs where they go, a whole merge for a change that stops one.
std::unique_ptr<juce::XmlElement> sampleFoldInRuns (const juce::XmlElement& index, std::vector<SampleChange> changes,
                                                    size_t& takenByRuns)
{
    auto folded = std::make_unique<juce::XmlElement> (index);
    while (! changes.empty())
    {
        auto taken = GxSampleIndexMerger::applyRun (folded, changes);
        takenByRuns += taken;
        if (taken == 0)
        {
            folded = GxSampleIndexMerger::mergeIndexes (changes.front().first, *changes.front().second, folded.get());
            taken = 1;
        }
        changes.erase (changes.begin(), changes.begin() + (std::ptrdiff_t) taken);
    }
    return folded;
}

// An index as its readers take it: the root's tag and attributes by name, and every list item by item with the file
// system its number names (the numbering itself is the writer's), wherever the list stands among the root's
// children.
juce::String sampleIndexSummary (const juce::XmlElement& index)
{
    juce::StringArray table;
    if (const auto* fileSystems = index.getChildByName ("FileSystems"))
        for (const auto* item : fileSystems->getChildIterator())
            table.add (item->getAllSubText());

    std::map<juce::String, juce::String> attributes;
    for (int i = 0; i < index.getNumAttributes(); ++i)
        attributes[index.getAttributeName (i)] = index.getAttributeValue (i);
    std::multimap<juce::String, juce::String> lists;
    for (const auto* child : index.getChildIterator())
    {
        if (child->hasTagName ("FileSystems"))
            continue;
        juce::String items;
        for (const auto* item : child->getChildIterator())
        {
            items << " " << item->getTagName() << "[" << item->getAllSubText();
            if (item->hasAttribute ("fs"))
                items << " on " << table[item->getIntAttribute ("fs")];
            items << "]";
        }
        lists.emplace (child->getTagName(), items);
    }

    auto summary = index.getTagName();
    for (const auto& [name, value] : attributes)
        summary << " " << name << "=" << value;
    for (const auto& [tag, items] : lists)
        summary << "\n" << tag << ":" << items;
    return summary;
}

// One file name in several folders, names in and out of natural order, names natural order alone cannot tell
// apart; some places listed as samples and as folders alike.
const juce::StringArray samplePaths { "/s/kick.wav",  "/t/kick.wav",  "/s/Kick 2.wav",     "/s/kick 10.wav",
                                      "/s/snare.wav", "/s/Snare.wav", "/k/Kit 2/kick.wav", "/k/Kit/kick.wav",
                                      "/s/a b.wav",   "/s/a  b.wav",  "/s/hat 01.wav",     "/s/hat 1.wav",
                                      "/d/one",       "/d/two",       "/d/Three",          "/s" };
const juce::StringArray sampleFileSystems { "/ ext4 a", "/ ext4 b", "/n fuse.sshfs h:/" };

struct SampleRandom
{
    std::mt19937 engine;

    int below (int count) { return std::uniform_int_distribution<int> (0, count - 1) (engine); }
    bool chance (double p) { return std::bernoulli_distribution (p) (engine); }
    const juce::String& anyPath() { return samplePaths[below (samplePaths.size())]; }

    /** Lists as the library holds them: samples in its order (a merge into nothing puts them so). */
    Lists library()
    {
        Lists lists;
        for (auto* list : { &lists.user, &lists.favorite, &lists.directories })
            for (const auto& path : samplePaths)
                if (chance (0.25))
                    list->add (path);
        for (const auto& path : samplePaths)
            if (chance (0.6))
                lists.fileSystems[path] = sampleFileSystems[below (sampleFileSystems.size())];
        return inLibraryOrder (lists);
    }

    static Lists inLibraryOrder (const Lists& lists) { return GxSampleIndexMerger::merge (nullptr, lists, {}); }

    /** A record's document as a hand or another program might have left it. */
    void roughen (juce::XmlElement& document)
    {
        const auto* tag = std::array { "User", "Favorite", "Directories" }[(size_t) below (3)];
        auto* list = document.getChildByName (tag);
        if (list == nullptr)
            list = document.createNewChildElement (tag);
        const auto& path = anyPath();
        switch (below (4))
        {
            case 0:
                list->createNewChildElement ("X")->addTextElement (path);
                break;
            case 1:
                list->createNewChildElement ("U");
                break;
            case 2:
                for (int twice = 0; twice < 2; ++twice)
                    list->createNewChildElement ("U")->addTextElement (path);
                break;
            default:
            {
                auto* item = list->createNewChildElement ("U");
                item->setAttribute ("fs", 99);
                item->addTextElement (path);
                break;
            }
        }
    }

    /** What one click changes: a sample or folder in or out, now and then a place seen on another file system. */
    Lists changed (Lists lists)
    {
        for (int clicks = 1 + below (3); clicks > 0; --clicks)
        {
            auto& list = *std::array { &lists.user, &lists.favorite, &lists.directories }[(size_t) below (3)];
            const auto& path = anyPath();
            if (list.contains (path))
                list.removeString (path);
            else
                list.add (path);
        }
        // A place leaving one list for another: the change names it among what it took out and what it put in.
        if (const auto& path = anyPath(); chance (0.3) && lists.user.contains (path))
        {
            lists.user.removeString (path);
            lists.favorite.addIfNotAlreadyThere (path);
        }
        if (chance (0.3))
            lists.fileSystems[anyPath()] = sampleFileSystems[below (sampleFileSystems.size())];
        if (chance (0.1))
            lists.fileSystems.erase (anyPath());
        return inLibraryOrder (lists);
    }
};
} // namespace

// Folding a journal a run at a time leaves the index exactly as merging every record in turn: the same lists in the
// same order, each place on the same file system. The records come from this copy's clicks and from other copies'
// (which take out what the index no longer holds, or add what it holds already), now and then without a base or with
// odd items (unknown tags, empty, twice, a file system number that names none).
TEST (GxSampleIndexMergerTest, FoldingRecordsInRunsLeavesWhatMergingThemOneByOneLeaves)
{
    size_t records = 0, takenByRuns = 0;
    for (unsigned seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        SampleRandom random { std::mt19937 (seed) };
        const auto start = random.library();
        auto copyState = random.chance (0.5) ? start : random.library();

        SampleRecords journal;
        for (int count = 1 + random.below (12); count > 0; --count)
        {
            auto next = random.changed (copyState);
            journal.add (copyState, next, random.chance (0.05));
            if (random.chance (0.1))
                random.roughen (*journal.documents[journal.documents.size() - 1 - (size_t) random.below (2)]);
            copyState = std::move (next);
        }
        records += journal.changes.size();

        const auto index = GxSampleIndexMerger::documentOf (start);
        const auto expected = sampleFoldOneByOne (*index, journal.changes);
        EXPECT_EQ (sampleIndexSummary (*sampleFoldInRuns (*index, journal.changes, takenByRuns)),
                   sampleIndexSummary (*expected));
    }

    // Every record can go through a run here.
    EXPECT_EQ (takenByRuns, records);
}

// What a run takes, and where it stops: a list in a form a merge keeps as it found it would come out otherwise.
TEST (GxSampleIndexMergerTest, ARunTakesListChangesAndStopsWhereOnlyAWholeMergeWillDo)
{
    struct Case
    {
        const char* name;
        const char* index;
        std::vector<Lists> states; // each change goes from one to the next
        size_t taken;
        Lists lists; // after the run
        std::optional<Lists> indexLists = std::nullopt;
    };

    // This copy saw its samples on one file system, the index knows them on another.
    const auto seenOn = [] (Lists lists, const char* fileSystem)
    {
        for (const auto* list : { &lists.user, &lists.favorite, &lists.directories })
            for (const auto& path : *list)
                lists.fileSystems[path] = fileSystem;
        return lists;
    };

    const Lists one { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/one", "/d/two" } };
    const Case cases[] = {
        { "each list, each way",
          nullptr,
          { one,
            { { "/s/a.wav", "/s/u.wav" }, { "/s/f.wav" }, { "/d/one", "/d/two" } },
            { { "/s/a.wav", "/s/u.wav" }, {}, { "/d/one", "/d/two", "/d/three" } } },
          2,
          { { "/s/a.wav", "/s/u.wav" }, {}, { "/d/one", "/d/two", "/d/three" } } },
        { "a folder taken out and added again goes to the end",
          nullptr,
          { one, { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/two" } }, one },
          2,
          { { "/s/u.wav" }, { "/s/f.wav" }, { "/d/two", "/d/one" } } },
        { "lists missing in the index",
          "<Quellafonic.Trommix3_SampleLibrary/>",
          { one, { { "/s/u.wav", "/s/v.wav" }, { "/s/f.wav" }, { "/d/one", "/d/two" } } },
          1,
          { { "/s/v.wav" }, {}, {} } },
        { "samples out of the library's order",
          "<Quellafonic.Trommix3_SampleLibrary><User><U>/s/z.wav</U><U>/s/a.wav</U></User>"
          "</Quellafonic.Trommix3_SampleLibrary>",
          { one, { { "/s/u.wav", "/s/v.wav" }, { "/s/f.wav" }, { "/d/one", "/d/two" } } },
          0,
          { { "/s/z.wav", "/s/a.wav" }, {}, {} } },
        { "a folder listed twice",
          "<Quellafonic.Trommix3_SampleLibrary><Directories><D>/d/one</D><D>/d/one</D></Directories>"
          "</Quellafonic.Trommix3_SampleLibrary>",
          { one, { { "/s/u.wav", "/s/v.wav" }, { "/s/f.wav" }, { "/d/one", "/d/two" } } },
          0,
          { {}, {}, { "/d/one", "/d/one" } } },
        { "a sample made a favourite keeps the file system the index knows",
          nullptr,
          { seenOn (one, "/ ext4 mine"),
            seenOn ({ {}, { "/s/f.wav", "/s/u.wav" }, { "/d/one", "/d/two" } }, "/ ext4 mine") },
          1,
          seenOn ({ {}, { "/s/f.wav", "/s/u.wav" }, { "/d/one", "/d/two" } }, "/ ext4 index"),
          seenOn (one, "/ ext4 index") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto index = c.index != nullptr ? juce::parseXML (juce::String (c.index))
                                              : GxSampleIndexMerger::documentOf (c.indexLists.value_or (one));
        ASSERT_NE (index, nullptr);
        SampleRecords journal;
        for (size_t i = 1; i < c.states.size(); ++i)
            journal.add (c.states[i - 1], c.states[i]);

        auto applied = std::make_unique<juce::XmlElement> (*index);
        ASSERT_EQ (GxSampleIndexMerger::applyRun (applied, journal.changes), c.taken);
        EXPECT_EQ (GxSampleIndexMerger::listsOf (*applied), c.lists)
            << describe (GxSampleIndexMerger::listsOf (*applied));
        const std::vector<SampleChange> taken (journal.changes.begin(),
                                               journal.changes.begin() + (std::ptrdiff_t) c.taken);
        EXPECT_EQ (sampleIndexSummary (*applied), sampleIndexSummary (*sampleFoldOneByOne (*index, taken)));
    }
}

// A reader notes in the index how far it folded the journals; a run leaves that note where it was.
TEST (GxSampleIndexMergerTest, ARunKeepsTheIndexsOwnAttributes)
{
    auto index = GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, {}, {} });
    index->setAttribute (GxJournal::foldedAttribute, "abc:120");
    index->setAttribute (GxJournal::clockAttribute, "7");

    SampleRecords journal;
    journal.add ({ { "/s/u.wav" }, {}, {} }, { { "/s/u.wav" }, { "/s/u.wav" }, {} });
    ASSERT_EQ (GxSampleIndexMerger::applyRun (index, journal.changes), 1u);

    EXPECT_EQ (index->getStringAttribute (GxJournal::foldedAttribute), "abc:120");
    EXPECT_EQ (index->getStringAttribute (GxJournal::clockAttribute), "7");
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*index), (Lists { { "/s/u.wav" }, { "/s/u.wav" }, {} }));
}
