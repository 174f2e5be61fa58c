/*
 * Checks the three-way merge of the sample library index, and how a store applies it when it
 * writes the file. A merge takes the lists last agreed on (the base), the lists held here and the
 * lists found in the file, and applies the difference between the first two to the third. The
 * first test calls merge() on plain lists; the next two go through a GxLibraryStore, where
 * setBase() comes before writeNow() and the outcome is read back from disk. The last one follows
 * the file system noted for a path through the XML form and through merges.
 */
#include "library/GxSampleIndexMerger.h"

#include "core/GxGlobal.h"
#include "core/GxThreadPool.h"
#include "library/GxLibraryStore.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Lists = GxSampleIndexMerger::Lists;

// Text for failure messages only. It leaves out fileSystems, so lists that differ only there read
// alike.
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
        // No value means no base at all, which differs from an empty one only in how it is passed:
        // merge() then gets a null pointer.
        std::optional<Lists> base;
        Lists mine, theirs, expected;
    };

    // In the second case the base favourites are f and g and only g is held here, so f was removed
    // here. The file has f, g and h; taking f away leaves g and h. The first case shows the order
    // of folders: those of the file come first, then the ones added here.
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
    // Declared before the store, so the shared pool is released only after the store is gone.
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxLibraryStore store ({ index, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes }, {});

    // The file went missing: what this copy holds is written whole.
    store.setBase (GxSampleIndexMerger::documentOf (Lists { { "/s/u.wav" }, {}, {} }));
    // The base names u.wav and there is no file. Were the missing file read as empty lists, u.wav
    // would count as removed by another copy and be dropped; it has to be written together with
    // the new favourite.
    ASSERT_TRUE (
        store.writeNow (*GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, { "/s/f.wav" }, {} }), 5000).written);

    auto read = juce::parseXML (index);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getTagName(), GxGlobal::sampleLibraryXmlTag);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*read), (Lists { { "/s/u.wav" }, { "/s/f.wav" }, {} }));

    // Another copy adds a folder; this one, based on its own last write, removes its favourite.
    ASSERT_TRUE (
        GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, { "/s/f.wav" }, { "/d/theirs" } })->writeTo (index));
    // The base is now the previous write, which held f.wav, so its absence here is a removal,
    // while "/d/theirs" is in neither and stays as another copy's addition. With the first base,
    // which had no favourites, f.wav would look like an addition made by the other copy and come
    // back.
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
        // Also decides whether the write happens: an unreadable index that cannot be moved away is
        // not overwritten.
        bool canBeSetAside;
    };

    // A name too long to take the mark of an unreadable file cannot be set aside.
    const auto longName = juce::String::repeatedString ("n", 248) + ".gxx";
    // The long name has 248 + 4 = 252 characters, which fits the usual limit of 255 bytes for a
    // file name. With ".unreadable" added it would need 263.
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
        // The base holds a sample that is not in the lists written below. The file read back must
        // hold u.wav alone, so neither the base nor the damaged content adds anything to it.
        store.setBase (GxSampleIndexMerger::documentOf (Lists { { "/s/old.wav" }, {}, {} }));
        const auto result = store.writeNow (*GxSampleIndexMerger::documentOf ({ { "/s/u.wav" }, {}, {} }), 5000);

        EXPECT_EQ (result.written, c.canBeSetAside);
        if (c.canBeSetAside)
        {
            // The mark goes before the extension, and the bytes set aside are the ones found.
            EXPECT_EQ (result.unreadableKeptAs, folder / "slibrary.unreadable.gxx");
            EXPECT_EQ (result.unreadableKeptAs.loadFileAsString(), c.content);
            const auto read = juce::parseXML (index);
            ASSERT_NE (read, nullptr);
            EXPECT_EQ (GxSampleIndexMerger::listsOf (*read), (Lists { { "/s/u.wav" }, {}, {} }));
        }
        else
        {
            // With the file left in place, the result names the index itself as the place where
            // the unreadable content is.
            EXPECT_EQ (result.unreadableKeptAs, index);
            EXPECT_EQ (index.loadFileAsString(), c.content);
        }
    }
}

TEST (GxSampleIndexMergerTest, KeepsTheFileSystemEachPlaceWasSeenOnThroughWritesMergesAndOlderReaders)
{
    Lists written { { "/s/u.wav" }, { "/s/f.wav", "/n/f.wav" }, { "/n" } };
    // Keyed by path, for samples and folders alike. "/n/f.wav" has no entry on purpose: a place
    // may have no known file system, and that has to survive the round trip too.
    written.fileSystems = { { "/s/u.wav", "/ ext4 d" }, { "/s/f.wav", "/ ext4 d" }, { "/n", "/n fuse.sshfs h:/" } };

    // Written once per file system; read back as written.
    const auto document = GxSampleIndexMerger::documentOf (written);
    // Three places but two different file systems, because both "/s" samples share one.
    EXPECT_EQ (document->getChildByName ("FileSystems")->getNumChildElements(), 2);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*document), written);

    // A reader that knows no file systems sees the paths alone.
    EXPECT_EQ (document->getChildByName ("Favorite")->getChildElement (0)->getAllSubText(), "/s/f.wav");

    // Numbers naming nothing, as a hand-edited or damaged index may hold, name no file system.
    for (const auto* number : { "9", "-1", "x", "", "99999999999" })
    {
        SCOPED_TRACE (number);
        // A new document for each number, so that one edit cannot affect the next.
        auto edited = GxSampleIndexMerger::documentOf (written);
        // The attribute refers to a file system by number. One that is out of range, negative, not
        // a number, empty or too large for 32 bits must leave the path without an entry.
        edited->getChildByName ("User")->getChildElement (0)->setAttribute ("fs", number);
        EXPECT_EQ (GxSampleIndexMerger::listsOf (*edited).fileSystems.count ("/s/u.wav"), 0u);
    }

    struct Case
    {
        const char* name;
        // The side that differs from the base wins: with base a, b here and a in the file, the
        // merge gives b; with a here and c in the file, it gives c.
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
            // None known is a missing key, not an empty value, and the merged lists are compared
            // in that form.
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
    // The base and the file both hold every place and this copy holds none, so all of them count
    // as removed here and their entries must go with them.
    EXPECT_TRUE (GxSampleIndexMerger::merge (&written, none, written).fileSystems.empty());
}
