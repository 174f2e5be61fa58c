#include "library/store/GxLibraryStore.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxFolderLock.h"
#include "core/GxGlobal.h"
#include "core/GxOwnedFile.h"
#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "core/GxXmlValues.h"
#include "library/GxHeldFolderLock.h"
#include "library/samples/GxHiddenEntries.h"
#include "library/store/GxJournal.h"
#include "library/store/GxKeptChanges.h"
#include "library/presets/GxLibraryIndexMerger.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "support/GxPoolGate.h"
#include "support/GxStoreWorkerGate.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Lists = GxSampleIndexMerger::Lists;

const juce::String damaged { "<Quellafonic.Trommix3_SampleLibrary><User><U>/s/a.wav" };

GxLibraryStore::Settings sampleIndexAt (const juce::File& file, int quitWaitMs = 2000)
{
    return { file, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes, quitWaitMs };
}

Lists listsIn (const juce::File& file)
{
    const auto index = GxLibraryStore::peek (file, GxGlobal::sampleLibraryXmlTag);
    return index != nullptr ? GxSampleIndexMerger::listsOf (*index) : Lists {};
}

// A click, as a library hands it in: from a task of the store's, told by itself; true once it is recorded.
bool recordClick (GxLibraryStore& store, const Lists& takenOut, const Lists& putIn)
{
    auto recorded = std::make_shared<std::atomic<bool>> (false);
    store.afterWrites (
        [&store, recorded, takenOut, putIn]
        {
            store.recordChange (GxSampleIndexMerger::documentOf (takenOut), GxSampleIndexMerger::documentOf (putIn));
            *recorded = true;
            return true;
        });
    return gxPumpUntil ([&recorded] { return recorded->load(); });
}

juce::Array<juce::File> filesLike (const GxTempFolder& folder, const juce::String& pattern)
{
    return folder.getFile().findChildFiles (juce::File::findFiles, false, pattern);
}

// A change as an earlier version kept it beside the index at its quit.
bool writeKeptChange (const juce::File& kept, const juce::XmlElement& base, const juce::XmlElement& mine)
{
    juce::XmlElement document ("GxKeptChanges");
    document.setAttribute ("made", "1");
    document.createNewChildElement ("Base")->addChildElement (new juce::XmlElement (base));
    document.createNewChildElement ("Mine")->addChildElement (new juce::XmlElement (mine));
    return document.writeTo (kept);
}
// An index of one value, each write taking this copy's document as it stands; a negative value is refused by the
// merge, so its write fails.
GxLibraryStore::Settings valueIndexAt (const juce::File& file)
{
    return { file, "Doc", [] (const juce::XmlElement*, const juce::XmlElement& mine, const juce::XmlElement*) {
                return mine.getIntAttribute ("value") >= 0 ? std::make_unique<juce::XmlElement> (mine) : nullptr;
            } };
}

std::unique_ptr<juce::XmlElement> valueDocument (int value)
{
    auto document = std::make_unique<juce::XmlElement> ("Doc");
    document->setAttribute ("value", value);
    return document;
}

int valueIn (const juce::File& file)
{
    const auto document = GxLibraryStore::peek (file, "Doc");
    return document != nullptr ? document->getIntAttribute ("value", -1) : -1;
}
} // namespace

// Another copy sets a damaged index aside and writes its fresh one while this copy reads: what this copy parsed
// without the lock may be the damaged file, but only the file under the lock decides what is set aside.
TEST (GxLibraryStoreTest, AFailedReadIsRepeatedUnderTheLockBeforeAnythingIsSetAside)
{
    struct Case
    {
        const char* name;
        bool isReplacedMeanwhile;
    };

    const Case cases[] = { { "another copy wrote a valid index meanwhile", true }, { "still damaged", false } };
    const Lists theirs { { "/s/theirs.wav" }, {}, {} };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        const auto index = folder / "slibrary.gxx";
        ASSERT_TRUE (index.replaceWithText (damaged));

        GxLibraryStore store (sampleIndexAt (index), {});
        store.afterUnlockedReadFailed = [&]
        {
            if (c.isReplacedMeanwhile)
            {
                ASSERT_TRUE (GxSampleIndexMerger::documentOf (theirs)->writeTo (index));
            }
        };

        const auto read = store.read (5000);

        EXPECT_FALSE (read.isDeferred);
        ASSERT_EQ (read.index != nullptr, c.isReplacedMeanwhile);
        if (c.isReplacedMeanwhile)
        {
            EXPECT_EQ (GxSampleIndexMerger::listsOf (*read.index), theirs);
            EXPECT_EQ (read.unreadableKeptAs, juce::File());
            EXPECT_TRUE (filesLike (folder, "*unreadable*").isEmpty());
            EXPECT_EQ (listsIn (index), theirs);
        }
        else
        {
            EXPECT_EQ (read.unreadableKeptAs, folder / "slibrary.unreadable.gxx");
            EXPECT_EQ (read.unreadableKeptAs.loadFileAsString(), damaged);
            EXPECT_FALSE (index.exists());
        }
    }
}

// A read that cannot take the lock in time sets nothing aside: the damaged file stays for a later read or write.
TEST (GxLibraryStoreTest, AReadThatCannotTakeTheLockLeavesTheFileWhereItIs)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    ASSERT_TRUE (index.replaceWithText (damaged));

    GxLibraryStore store (sampleIndexAt (index), {});
    GxHeldFolderLock otherCopy (folder.getFile());
    ASSERT_TRUE (otherCopy.holds());

    const auto read = store.read (0);

    EXPECT_TRUE (read.isDeferred);
    EXPECT_EQ (read.index, nullptr);
    EXPECT_EQ (read.unreadableKeptAs, juce::File());
    EXPECT_EQ (index.loadFileAsString(), damaged);
}

// A copy that quits while another holds the lock ends within its bound and keeps its change beside the index; the
// next store merges it in under the lock, tells of it and removes that very file, and nothing else.
TEST (GxLibraryStoreTest, AChangeWhileAnotherCopyHoldsTheLockIsRecordedAtOnceAndFoldedByTheNextStart)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    ASSERT_TRUE (GxSampleIndexMerger::documentOf ({ { "/s/old.wav" }, {}, {} })->writeTo (index));
    // Named like a journal, but not as this program names them: the user's, and left alone.
    const auto foreign = folder / ".slibrary.journal-not-ours.gxx";
    ASSERT_TRUE (foreign.replaceWithText ("<Other/>"));

    {
        GxHeldFolderLock otherCopy (folder.getFile());
        ASSERT_TRUE (otherCopy.holds());
        {
            GxLibraryStore store (sampleIndexAt (index, 100), {});
            store.setBase (GxSampleIndexMerger::documentOf ({ { "/s/old.wav" }, {}, {} }));
            store.write (GxSampleIndexMerger::documentOf ({ { "/s/old.wav" }, { "/s/fav.wav" }, {} }));
            ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isWriting(); }));
            // Read at once by any copy, although the file does not hold it yet.
            EXPECT_EQ (listsIn (index), (Lists { { "/s/old.wav" }, { "/s/fav.wav" }, {} }));
        }
        EXPECT_FALSE (otherCopy.wasReleasedByWatchdog()) << "the change waited for the other copy";
        ASSERT_EQ (filesLike (folder, ".slibrary.journal-*").size(), 2) << "the journal beside the user's file";

        // The other copy wrote meanwhile.
        ASSERT_TRUE (GxSampleIndexMerger::documentOf ({ { "/s/old.wav", "/s/theirs.wav" }, {}, {} })->writeTo (index));
    }

    GxLibraryStore next (sampleIndexAt (index), {});
    ASSERT_TRUE (gxPumpUntil ([&next] { return ! next.isBusy(); }));
    const auto inFile = GxXmlValues::parseIndexFile (index);
    ASSERT_NE (inFile, nullptr);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*inFile),
               (Lists { { "/s/old.wav", "/s/theirs.wav" }, { "/s/fav.wav" }, {} }));
    EXPECT_EQ (filesLike (folder, ".slibrary.journal-*"), juce::Array<juce::File> { foreign })
        << "the journal of a copy that is gone stays once folded";
}

// At start the library reads its index once for itself and once for the panel that opens: two reads of one damaged
// index, side by side, set it aside once and tell of it once.
TEST (GxLibraryStoreTest, TwoReadsOfADamagedIndexAtOnceTellOfItOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        GxTempFolder folder;
        const auto index = folder / "slibrary.gxx";
        ASSERT_TRUE (index.replaceWithText (damaged));
        GxLibraryStore store (sampleIndexAt (index), {});

        // Both reads have failed their parse before either goes on.
        std::atomic<int> waiting { 0 };
        store.afterUnlockedReadFailed = [&waiting]
        {
            ++waiting;
            for (int i = 0; i < 5000 && waiting.load() < 2; ++i)
                juce::Thread::sleep (1);
        };

        GxLibraryStore::ReadResult first, second;
        std::thread other ([&] { second = store.read (5000); });
        first = store.read (5000);
        other.join();

        const auto reports =
            (first.unreadableKeptAs != juce::File() ? 1 : 0) + (second.unreadableKeptAs != juce::File() ? 1 : 0);
        EXPECT_EQ (reports, 1);
        EXPECT_EQ (filesLike (folder, "*unreadable*").size(), 1);
        EXPECT_FALSE (index.exists());
    }
}

// An index at its bound, most of it kept for absent drives: the user's change is written, and the entries of the
// absent folder added first go, then those of the next, until it fits.
TEST (GxLibraryStoreTest, AtTheBoundTheNewestChangeIsWrittenAndTheOldestHiddenEntriesGo)
{
    GxTempFolder folder;
    const auto there = folder / "there";
    ASSERT_TRUE (there.createDirectory().wasOk());

    const auto absentPaths = [&folder] (const juce::String& drive, int count)
    {
        juce::StringArray paths;
        for (int i = 0; i < count; ++i)
            paths.add ((folder / drive).getChildFile ("sample " + juce::String (i) + ".wav").getFullPathName());
        return paths;
    };
    const auto older = absentPaths ("older", 40);
    const auto newer = absentPaths ("newer", 40);
    const auto visible = there.getChildFile ("visible.wav").getFullPathName();
    const auto added = there.getChildFile ("added.wav").getFullPathName();

    Lists before { {}, older, { (folder / "older").getFullPathName(), (folder / "newer").getFullPathName() } };
    before.favorite.addArray (newer);
    before.favorite.add (visible);
    auto mine = before;
    mine.favorite.add (added);

    struct Case
    {
        const char* name;
        size_t slackBytes; // the bound above the size of the index before the change
        bool isOlderKept, isNewerKept;
    };

    const auto fullSize = GxSampleIndexMerger::documentOf (before)->toString().getNumBytesAsUTF8();
    const Case cases[] = {
        { "room enough", 4096, true, true },
        { "a little too small", 0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An index of its own: the journal the last case's store left would be folded by this one's store's thread,
        // beside the fold this case looks at.
        const auto index = (folder / c.name).getChildFile ("slibrary.gxx");
        ASSERT_TRUE (index.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (GxSampleIndexMerger::documentOf (before)->writeTo (index));
        auto settings = sampleIndexAt (index);
        settings.maxBytes = fullSize + c.slackBytes;
        settings.makeRoom = &GxHiddenEntries::dropOldest;
        GxLibraryStore store (settings, {});
        store.setBase (GxSampleIndexMerger::documentOf (before));

        const auto outcome = store.writeNow (*GxSampleIndexMerger::documentOf (mine), 5000);

        ASSERT_TRUE (outcome.written);
        EXPECT_EQ (outcome.entriesDropped, ! c.isOlderKept);
        EXPECT_LE ((size_t) index.getSize(), settings.maxBytes);
        const auto written = listsIn (index);
        EXPECT_TRUE (written.favorite.contains (added));
        EXPECT_TRUE (written.favorite.contains (visible));
        EXPECT_EQ (written.favorite.contains (older[0]), c.isOlderKept);
        EXPECT_EQ (written.favorite.contains (newer[39]), c.isNewerKept);
    }
}

// Writes handed in faster than the store writes them end with the last one whole in the file, and one still waiting
// when the store goes is written by its end.
TEST (GxLibraryStoreTest, TheLastDocumentWins)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";

    {
        GxLibraryStore store (valueIndexAt (index), {});
        for (int i = 0; i < 200; ++i)
            store.write (valueDocument (i));

        ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }, 30000));
        EXPECT_EQ (valueIn (index), 199);
        EXPECT_TRUE (store.lastWriteSucceeded());

        // Held, so that the store's thread cannot write it before the store goes.
        GxStoreWorkerGate gate;
        ASSERT_TRUE (gate.waitUntilHeld());
        store.write (valueDocument (1000));
        store.writeWaitingNow();
        EXPECT_EQ (valueIn (index), 1000);
    }

    EXPECT_EQ (valueIn (index), 1000);
}

TEST (GxLibraryStoreTest, WritesFromManyThreadsEndWhole)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    GxLibraryStore store (valueIndexAt (index), {});

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&store, t]
            {
                for (int i = 0; i < 100; ++i)
                    store.write (valueDocument (t * 1000 + i));
            });

    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }, 30000));

    // Whichever thread came last, the file is one whole document holding one of the final values.
    const auto value = valueIn (index);
    EXPECT_TRUE (value == 99 || value == 1099 || value == 2099 || value == 3099) << value;
    EXPECT_TRUE (store.lastWriteSucceeded());
}

// Each document handed in with a completion hears the result of the write that carried it: its own, or that of a
// later document that replaced it while it waited. At the end of the store, a change that cannot be written is kept
// beside the index for the next start, which counts as carried.
TEST (GxLibraryStoreTest, EachDocumentHearsTheResultOfTheWriteThatCarriedIt)
{
    struct Case
    {
        const char* what;
        std::vector<int>
            values; // handed in in this order while the store's thread is held; a negative value fails its write
        bool written;
        bool isInFile;
        bool isKeptBeside;
        bool finishStore; // the store writes at once instead of its thread
    };

    const Case cases[] = {
        { "one document written", { 1 }, true, true, false, false },
        { "a refused document replaced by a written one", { -1, 2 }, true, true, false, false },
        { "three documents, the last written", { 1, 2, 3 }, true, true, false, false },
        { "waiting when the store ends, written", { 1, 2 }, true, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto index = folder / "library.gxx";
        GxLibraryStore store (valueIndexAt (index), {});

        // 0: not heard yet, 1: written, 2: failed. Completions run on the store's thread.
        std::vector<std::atomic<int>> results (c.values.size());
        {
            // Held, so that every document is handed in before the first write runs.
            GxStoreWorkerGate gate;
            ASSERT_TRUE (gate.waitUntilHeld());

            for (size_t i = 0; i < c.values.size(); ++i)
                store.write (valueDocument (c.values[i]),
                             [&results, i] (bool written) { results[i] = written ? 1 : 2; });

            if (c.finishStore)
                store.writeWaitingNow();
        }

        ASSERT_TRUE (gxPumpUntil (
            [&results]
            {
                for (const auto& result : results)
                    if (result.load() == 0)
                        return false;
                return true;
            },
            30000));

        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ (results[i].load(), c.written ? 1 : 2) << "document " << i;

        // A record the merge refuses is passed over, by checkpoints and reads alike.
        ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }, 30000));
        EXPECT_EQ (index.existsAsFile(), c.isInFile);
        if (c.isInFile)
        {
            EXPECT_EQ (valueIn (index), c.values.back());
        }
        EXPECT_EQ (store.journalFile().existsAsFile(), true);
    }
}

namespace
{
std::unique_ptr<juce::XmlElement> presetIndexOf (const juce::String& slot3, const juce::StringArray& favorites)
{
    auto index = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    if (slot3.isNotEmpty())
        index->setAttribute ("fp-3", slot3);
    auto* list = index->createNewChildElement ("Favorite");
    for (const auto& favorite : favorites)
        list->createNewChildElement ("F")->addTextElement (favorite);
    index->createNewChildElement ("Smart");
    index->createNewChildElement ("Packs");
    return index;
}

/** As presetIndexOf, with an attribute that names no quick slot: no run folds it, so its fold goes through the
    merge. */
std::unique_ptr<juce::XmlElement> mergedIndexOf (const juce::String& slot3)
{
    auto index = presetIndexOf (slot3, {});
    index->setAttribute ("merged", slot3);
    return index;
}

GxLibraryStore::Settings presetIndexAt (const juce::File& file, int quitWaitMs = 2000)
{
    return { file, GxGlobal::presetLibraryXmlTag, &GxLibraryIndexMerger::mergeIndexes, quitWaitMs };
}

juce::StringArray favoritesIn (const juce::File& file)
{
    juce::StringArray found;
    if (const auto index = GxLibraryStore::peek (file, GxGlobal::presetLibraryXmlTag))
        if (const auto* list = index->getChildByName ("Favorite"))
            for (const auto* item : list->getChildIterator())
                found.add (item->getAllSubText());
    return found;
}

juce::String slot3In (const juce::File& file)
{
    const auto index = GxLibraryStore::peek (file, GxGlobal::presetLibraryXmlTag);
    return index != nullptr ? index->getStringAttribute ("fp-3") : "(no index)";
}

juce::Array<juce::File> keptFilesIn (const GxTempFolder& folder, const juce::String& index)
{
    return filesLike (folder, "." + index + ".kept-*");
}

juce::Array<juce::File> journalsIn (const GxTempFolder& folder, const juce::String& index)
{
    return filesLike (folder, "." + index + ".journal-*");
}

/** A merge that holds the store's step until let go (or until a generous guard runs out), as a merge of a very large
    index does. */
struct GxHeldMerge
{
    juce::WaitableEvent entered { true }, letGo { true };
    std::atomic<bool> isInside { false };

    GxLibraryStore::Merge merge()
    {
        return [this] (const juce::XmlElement*, const juce::XmlElement& mine, const juce::XmlElement*)
        {
            isInside = true;
            entered.signal();
            letGo.wait (20000);
            isInside = false;
            return std::make_unique<juce::XmlElement> (mine);
        };
    }
};
} // namespace

// Folder listings hung on a drive that stopped answering can hold every thread of the pool: the index is written
// all the same.
TEST (GxLibraryStoreTest, AHeldPoolNeverHoldsUpAWrite)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    GxLibraryStore store (valueIndexAt (index), {});

    GxPoolGate gate;
    ASSERT_TRUE (gate.waitUntilHeld());
    store.write (valueDocument (7));

    EXPECT_TRUE (gxPumpUntil ([&index] { return valueIn (index) == 7; }, 20000));
}

// Another copy holds the lock, and a change some copy kept at its quit waits beside the index: a read this copy asks
// for runs at once, not after the lock comes.
TEST (GxLibraryStoreTest, AReadIsNotHeldUpByKeptChangesWhileAnotherCopyHoldsTheLock)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    ASSERT_TRUE (presetIndexOf ("old", {})->writeTo (index));
    ASSERT_TRUE (writeKeptChange (folder / (".library.kept-" + juce::String::repeatedString ("ab", 16) + ".gxx"),
                                  *presetIndexOf ("old", {}), *presetIndexOf ("kept", {})));

    GxHeldFolderLock otherCopy (folder.getFile());
    ASSERT_TRUE (otherCopy.holds());
    GxLibraryStore store (presetIndexAt (index), {});

    std::atomic<bool> hasRead { false };
    juce::String readSlot3;
    store.afterWrites (
        [&]
        {
            const auto read = store.read (0);
            readSlot3 = read.index != nullptr ? read.index->getStringAttribute ("fp-3") : juce::String();
            hasRead = read.index != nullptr;
            return true;
        });

    EXPECT_TRUE (gxPumpUntil ([&hasRead] { return hasRead.load(); }, 15000));
    EXPECT_FALSE (otherCopy.wasReleasedByWatchdog());
    EXPECT_EQ (readSlot3, "kept") << "a read shows what was kept beside the index";

    // Once the other copy lets go, the kept change arrives.
    otherCopy.release();
    EXPECT_TRUE (gxPumpUntil ([&index] { return slot3In (index) == "kept"; }, 20000));
}

// Copy A keeps its change at a quit while a third copy holds the lock; copy B, running all along, changes the same
// entries later. B's write merges A's change first, so B's newer change stands, and nothing brings A's back later.
TEST (GxLibraryStoreTest, AKeptChangeIsMergedBeforeALaterChangeOfAnyRunningCopy)
{
    struct Index
    {
        juce::String slot3;
        juce::StringArray favorites;
        std::unique_ptr<juce::XmlElement> document() const { return presetIndexOf (slot3, favorites); }
    };

    struct Case
    {
        const char* what;
        Index file;     // as B last wrote it, and B's base
        Index baseOfA;  // as A read it
        Index keptByA;  // A's change, kept at its quit
        Index laterByB; // B's later change
        Index expected;
    };

    const Case cases[] = {
        { "quick slot 3 set by both", { "old", {} }, { "old", {} }, { "A", {} }, { "B", {} }, { "B", {} } },
        { "a favourite marked by both, unmarked later by B",
          { "", { "F" } },
          { "", {} },
          { "", { "F" } },
          { "", {} },
          { "", {} } },
        { "different favourites", { "", {} }, { "", {} }, { "", { "UA" } }, { "", { "UB" } }, { "", { "UA", "UB" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto index = folder / "library.gxx";
        ASSERT_TRUE (c.file.document()->writeTo (index));

        GxLibraryStore copyB (presetIndexAt (index), {});
        copyB.setBase (c.file.document());
        // B has looked beside the index at its start before A runs: a look after A's quit would find A's journal
        // ownerless and fold it at once, before the change of B that this case is about.
        ASSERT_TRUE (gxPumpUntil ([&copyB] { return ! copyB.isBusy(); }, 20000));
        {
            GxHeldFolderLock thirdCopy (folder.getFile());
            ASSERT_TRUE (thirdCopy.holds());
            GxLibraryStore copyA (presetIndexAt (index, 100), {});
            copyA.setBase (c.baseOfA.document());
            copyA.write (c.keptByA.document());
        }
        ASSERT_EQ (journalsIn (folder, "library").size(), 1);

        // B shows A's change (a read), and then the user changes the same entries in B.
        ASSERT_NE (copyB.read (0).index, nullptr);
        ASSERT_TRUE (copyB.writeNow (*c.laterByB.document(), 5000).written);
        const auto inFile = GxXmlValues::parseIndexFile (index);
        ASSERT_NE (inFile, nullptr);
        EXPECT_EQ (inFile->getStringAttribute ("fp-3"), c.expected.slot3);
        EXPECT_EQ (favoritesIn (index), c.expected.favorites);
        // Nothing is left that a later start could apply over B's change: only B's own journal stays.
        EXPECT_EQ (journalsIn (folder, "library"), juce::Array<juce::File> { copyB.journalFile() });
    }
}

// What a kept change holds is what changed: of an index of many entries, a change of one is a small file, and merged
// into an index another copy changed meanwhile it does what the whole change would have done.
TEST (GxLibraryStoreTest, AKeptChangeHoldsOnlyWhatChanged)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    Lists before;
    for (int i = 0; i < 20000; ++i)
        before.favorite.add ("/drive/kit/sample " + juce::String (i) + ".wav");
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (before)->writeTo (index));
    auto mine = before;
    mine.favorite.removeString ("/drive/kit/sample 7.wav");
    mine.favorite.add ("/drive/kit/added.wav");

    {
        GxHeldFolderLock otherCopy (folder.getFile());
        GxLibraryStore store (sampleIndexAt (index, 100), {});
        store.setBase (GxSampleIndexMerger::documentOf (before));
        store.write (GxSampleIndexMerger::documentOf (mine));
    }
    const auto journals = journalsIn (folder, "slibrary");
    ASSERT_EQ (journals.size(), 1);
    EXPECT_LT (journals[0].getSize(), 2000) << "the whole index was recorded";

    // Another copy added one meanwhile.
    auto theirs = before;
    theirs.favorite.add ("/drive/kit/theirs.wav");
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (theirs)->writeTo (index));

    GxLibraryStore next (sampleIndexAt (index), {});
    ASSERT_TRUE (gxPumpUntil ([&] { return ! next.isBusy() && journalsIn (folder, "slibrary").isEmpty(); }, 20000));

    const auto written = listsIn (index).favorite;
    EXPECT_EQ (written.size(), 20001);
    EXPECT_TRUE (written.contains ("/drive/kit/added.wav"));
    EXPECT_TRUE (written.contains ("/drive/kit/theirs.wav"));
    EXPECT_FALSE (written.contains ("/drive/kit/sample 7.wav"));
    EXPECT_TRUE (written.contains ("/drive/kit/sample 8.wav"));
}

// Merging a change reduced to what differs does what merging the whole change does, for both indexes.
TEST (GxLibraryStoreTest, AReducedChangeMergesAsTheWholeOne)
{
    struct Case
    {
        const char* what;
        GxLibraryStore::Merge merge;
        std::unique_ptr<juce::XmlElement> base, mine, theirs;
    };

    const auto samples = [] (juce::StringArray user, juce::StringArray favorite, juce::StringArray folders) {
        return GxSampleIndexMerger::documentOf ({ std::move (user), std::move (favorite), std::move (folders) });
    };
    // File systems are numbered in each document's own table, in the order their first place is written.
    const auto samplesOn = [] (juce::StringArray folders, GxStringMap<juce::String> fileSystems) {
        return GxSampleIndexMerger::documentOf ({ {}, {}, std::move (folders), std::move (fileSystems) });
    };
    const auto pack = [] (const char* name, const char* author)
    {
        auto element = std::make_unique<juce::XmlElement> ("Pack");
        element->setAttribute ("name", name);
        element->setAttribute ("author", author);
        return element;
    };
    const auto presets = [&pack] (const char* slot, juce::StringArray favorites,
                                  std::initializer_list<std::pair<const char*, const char*>> packs)
    {
        auto index = presetIndexOf (slot, favorites);
        for (const auto& [name, author] : packs)
            index->getChildByName ("Packs")->addChildElement (pack (name, author).release());
        return index;
    };

    Case cases[] = {
        { "samples: added, removed, kept", &GxSampleIndexMerger::mergeIndexes,
          samples ({ "/a", "/b" }, { "/f" }, { "/d1", "/d2" }),
          samples ({ "/a", "/c" }, { "/f", "/g" }, { "/d2", "/d3" }),
          samples ({ "/a", "/b", "/t" }, {}, { "/d0", "/d1", "/d2" }) },
        { "samples: theirs equal to the base", &GxSampleIndexMerger::mergeIndexes, samples ({ "/a" }, {}, {}),
          samples ({ "/a", "/b" }, {}, {}), samples ({ "/a" }, {}, {}) },
        { "samples: file systems numbered apart", &GxSampleIndexMerger::mergeIndexes,
          samplesOn ({ "/usb/a" }, { { "/usb/a", "usb" } }),
          samplesOn ({ "/home/x", "/usb/a", "/usb/c" },
                     { { "/home/x", "root" }, { "/usb/a", "usb" }, { "/usb/c", "usb" } }),
          samplesOn ({ "/usb/a", "/t" }, { { "/usb/a", "usb" }, { "/t", "root" } }) },
        { "samples: a file system learnt anew under the same number", &GxSampleIndexMerger::mergeIndexes,
          samplesOn ({ "/a" }, { { "/a", "old" } }), samplesOn ({ "/a" }, { { "/a", "new" } }),
          samplesOn ({ "/a", "/t" }, { { "/a", "old" } }) },
        { "presets: slots, favourites and packs", &GxLibraryIndexMerger::mergeIndexes,
          presets ("x", { "P1", "P2" }, { { "Kit", "me" }, { "Old", "me" }, { "Same", "me" } }),
          presets ("y", { "P2", "P3" }, { { "Kit", "you" }, { "New", "me" }, { "Same", "me" } }),
          presets ("z", { "P1", "P2", "P9" },
                   { { "Kit", "me" }, { "Old", "me" }, { "Same", "me" }, { "Theirs", "t" } }) },
        { "presets: a slot emptied, theirs as the base", &GxLibraryIndexMerger::mergeIndexes,
          presets ("x", { "P1" }, {}), presets ("", { "P1" }, {}), presets ("x", { "P1" }, {}) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto whole = c.merge (c.base.get(), *c.mine, c.theirs.get());
        const auto reduced = GxKeptChanges::reduced (*c.base, *c.mine);
        const auto fromReduced = c.merge (reduced.base.get(), *reduced.mine, c.theirs.get());
        ASSERT_NE (whole, nullptr);
        ASSERT_NE (fromReduced, nullptr);
        EXPECT_TRUE (whole->isEquivalentTo (fromReduced.get(), true)) << whole->toString() << "\n"
                                                                      << fromReduced->toString();
    }
}

// A kept file that cannot be read or merged is moved out of the way (never into the kept pattern again) and told
// once; however many there were, only the newest few set-aside copies stay.
TEST (GxLibraryStoreTest, AKeptChangeThatCannotBeMergedIsSetAsideAndToldOnce)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& kept)> make;
        bool isIndexAFolder;
    };

    const auto validKept = [] (const juce::File& kept)
    { return writeKeptChange (kept, *presetIndexOf ("", {}), *presetIndexOf ("kept", {})); };

    const Case cases[] = {
        { "empty", [] (const juce::File& kept) { return kept.create().wasOk(); }, false },
        { "cut", [] (const juce::File& kept) { return kept.replaceWithText ("<GxKeptChanges made=\"1\"><Mine><Quel"); },
          false },
        { "too large to read",
          [] (const juce::File& kept)
          {
              juce::FileOutputStream out (kept);
              return out.openedOk() && out.setPosition ((juce::int64) GxXmlValues::maxIndexBytes + 1)
                     && out.writeByte ('x');
          },
          false },
        { "a folder in the index's place", validKept, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto index = folder / "library.gxx";
        if (c.isIndexAFolder)
            ASSERT_TRUE (index.createDirectory().wasOk());
        else
            ASSERT_TRUE (presetIndexOf ("old", {})->writeTo (index));

        // More than are kept when set aside.
        for (int i = 0; i < GxSafeFile::maxSetAsideCopies + 2; ++i)
            ASSERT_TRUE (c.make (folder
                                 / (".library.kept-" + juce::String::repeatedString ("0", 31)
                                    + juce::String::toHexString (i) + ".gxx")));

        std::mutex toldMutex;
        juce::Array<juce::File> told;
        {
            GxLibraryStore store (presetIndexAt (index),
                                  [&] (const GxLibraryStore::Outcome& outcome)
                                  {
                                      const std::lock_guard<std::mutex> lock (toldMutex);
                                      if (outcome.unreadableKeptAs != juce::File())
                                          told.add (outcome.unreadableKeptAs);
                                  });
            ASSERT_TRUE (gxPumpUntil ([&folder] { return keptFilesIn (folder, "library").isEmpty(); }, 20000));
            ASSERT_TRUE (gxPumpUntil (
                [&]
                {
                    const std::lock_guard<std::mutex> lock (toldMutex);
                    return told.size() == GxSafeFile::maxSetAsideCopies + 2;
                },
                20000));
        }

        EXPECT_EQ (filesLike (folder, "*unreadable*").size(), GxSafeFile::maxSetAsideCopies);
        for (const auto& file : told)
            EXPECT_FALSE (file.getFileName().contains (".kept-")) << file.getFileName();

        // A later start finds nothing more to tell.
        std::atomic<int> toldLater { 0 };
        GxLibraryStore next (presetIndexAt (index),
                             [&toldLater] (const GxLibraryStore::Outcome& outcome)
                             {
                                 if (outcome.unreadableKeptAs != juce::File())
                                     ++toldLater;
                             });
        next.write (presetIndexOf ("later", {}));
        ASSERT_TRUE (gxPumpUntil ([&next] { return ! next.isBusy(); }, 20000));
        EXPECT_EQ (toldLater.load(), 0);
    }
}

// With every checkpoint failing (a folder in the index's place), the change is still recorded, and every read shows
// it.
TEST (GxLibraryStoreTest, AChangeWhoseCheckpointFailsStaysInTheJournal)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    ASSERT_TRUE (index.createDirectory().wasOk());

    std::atomic<bool> isFailureTold { false };
    {
        GxLibraryStore store (presetIndexAt (index), [&isFailureTold] (const GxLibraryStore::Outcome& outcome)
                              { isFailureTold = isFailureTold || ! outcome.written; });
        store.write (presetIndexOf ("last", { "F" }));
        ASSERT_TRUE (gxPumpUntil ([&isFailureTold] { return isFailureTold.load(); }, 20000));
        EXPECT_TRUE (store.lastWriteSucceeded());
    }

    EXPECT_EQ (journalsIn (folder, "library").size(), 1);
    EXPECT_EQ (slot3In (index), "last");
}

// The store's thread is in a long step of this store (the merge of a very large index) when the store goes: the end
// comes within its bound all the same, and what was handed in is kept beside the index.
TEST (GxLibraryStoreTest, TheEndComesWithinItsBoundWhileTheStoresThreadIsBusy)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    GxHeldMerge held;
    auto settings = presetIndexAt (index, 200);
    settings.merge = held.merge();

    {
        GxLibraryStore store (settings, {});
        store.write (mergedIndexOf ("first"));
        ASSERT_TRUE (held.entered.wait (20000));
        store.write (presetIndexOf ("second", {}));
    }
    EXPECT_TRUE (held.isInside.load()) << "the end waited for the merge";
    held.letGo.signal();

    // The step goes on to write what it folded; the newer change is in the journal for the next checkpoint.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! held.isInside.load(); }, 20000));
    EXPECT_EQ (slot3In (index), "second");
}

// A record of a large library on a slow drive outlasts the end's wait: the end comes within its bound, and the change
// being recorded, with one handed in after it, still lands; the journal is given up once they have.
TEST (GxLibraryStoreTest, ARecordThatOutlastsTheEndsWaitStillLands)
{
    // What follows the slow record: a whole document, or a click handed in by itself (as a quit hands in those the
    // store has not taken yet).
    for (const auto isClick : { false, true })
    {
        SCOPED_TRACE (isClick ? "a click" : "a whole document");
        GxTempFolder folder;
        const auto index = folder / "library.gxx";
        juce::WaitableEvent entered { true }, letGo { true };
        std::atomic<bool> isInside { false };
        auto settings = presetIndexAt (index, 200);
        settings.checkpointQuietMs = 60000;
        settings.beforeRecord = [&, isFirst = true]() mutable
        {
            if (! std::exchange (isFirst, false))
                return;
            isInside = true;
            entered.signal();
            letGo.wait (20000);
            isInside = false;
        };

        {
            GxLibraryStore store (settings, {});
            store.write (presetIndexOf ("first", {}));
            ASSERT_TRUE (entered.wait (20000));
            if (isClick)
            {
                auto change = GxKeptChanges::reduced (*presetIndexOf ("first", {}), *presetIndexOf ("second", {}));
                store.reader().handInChange (std::move (change.base), std::move (change.mine));
            }
            else
            {
                store.write (presetIndexOf ("second", {}));
            }
        }
        EXPECT_TRUE (isInside.load()) << "the end waited for the record";
        EXPECT_EQ (slot3In (index), "(no index)");
        letGo.signal();

        ASSERT_TRUE (gxPumpUntil ([&] { return slot3In (index) == "second"; }, 20000));
        const auto journals = journalsIn (folder, "library");
        ASSERT_EQ (journals.size(), 1);
        EXPECT_TRUE (gxPumpUntil ([&] { return ! GxOwnedFile::isOwnedNow (journals[0]); }, 20000))
            << "the journal's lock outlived its owner";
    }
}

// While the store's thread merges, whatever a caller's thread (the message thread) asks of the store returns at once.
TEST (GxLibraryStoreTest, ACallersThreadNeverWaitsOnAMerge)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    GxHeldMerge held;
    auto settings = presetIndexAt (index);
    settings.merge = held.merge();
    GxLibraryStore store (settings, {});

    store.write (mergedIndexOf ("first"));
    ASSERT_TRUE (held.entered.wait (20000));

    store.setBase (presetIndexOf ("read", {}));
    store.write (presetIndexOf ("second", {}));
    store.afterWrites ([] { return true; });
    EXPECT_TRUE (store.isBusy());
    EXPECT_TRUE (store.isWriting());
    (void) store.lastWriteSucceeded();
    EXPECT_TRUE (held.isInside.load()) << "a call waited for the merge";

    held.letGo.signal();
    ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }, 20000));
    EXPECT_EQ (slot3In (index), "second");
}

// What a task or a write's completion holds may be a whole library's lists, which take a while to free: the store's
// thread frees them with its lock free, so that a click handed in meanwhile (which takes that lock) does not wait.
TEST (GxLibraryStoreTest, WhatTheStoresThreadLetsGoIsFreedWithItsLockFree)
{
    GxTempFolder folder;
    GxLibraryStore store (sampleIndexAt (folder / "samples.gxx"), {});
    std::vector<std::thread> askers;
    std::atomic<int> freed { 0 }, answeredWhileFreed { 0 };

    // Asks the store, from another thread, whether it is busy while it is freed.
    struct FreedSlowly
    {
        GxLibraryStore& store;
        std::vector<std::thread>& askers;
        std::atomic<int>& freed;
        std::atomic<int>& answered;

        ~FreedSlowly()
        {
            auto answer = std::make_shared<juce::WaitableEvent>();
            askers.emplace_back (
                [&store = store, answer]
                {
                    (void) store.isBusy();
                    answer->signal();
                });
            if (answer->wait (20000))
                ++answered;
            ++freed;
        }
    };
    const auto held = [&] { return std::make_shared<FreedSlowly> (store, askers, freed, answeredWhileFreed); };

    store.afterWrites ([held = held()] { return true; });
    store.write (GxSampleIndexMerger::documentOf ({}), [held = held()] (bool) {});
    ASSERT_TRUE (gxPumpUntil ([&] { return freed.load() == 2; }, 60000));
    EXPECT_EQ (answeredWhileFreed.load(), 2);
    for (auto& asker : askers)
        asker.join();
}

// A read that could not settle leaves the lists as they were, and with them the base: a favourite unmarked since is
// taken out of the file, not brought back from it.
TEST (GxLibraryStoreTest, AReadThatCannotSettleKeepsTheBase)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    ASSERT_TRUE (presetIndexOf ("", { "F", "G" })->writeTo (index));

    GxLibraryStore store (presetIndexAt (index), {});
    store.setBase (presetIndexOf ("", { "F", "G" }));

    // Damaged while another copy holds the lock: the read defers, and the library keeps its lists.
    const auto intact = index.loadFileAsString();
    ASSERT_TRUE (index.replaceWithText ("<Quellafonic"));
    {
        GxHeldFolderLock otherCopy (folder.getFile());
        auto read = store.read (0);
        ASSERT_TRUE (read.isDeferred);
        store.setBase (std::move (read.index));
    }

    // Another copy puts the index back, and this copy unmarks F.
    ASSERT_TRUE (index.replaceWithText (intact));
    ASSERT_TRUE (store.writeNow (*presetIndexOf ("", { "G" }), 5000).written);
    EXPECT_EQ (favoritesIn (index), juce::StringArray { "G" });
}

// An index one byte over its bound gives up about what the write needs, not thousands of entries.
TEST (GxLibraryStoreTest, AtTheBoundOnlyWhatTheWriteNeedsGoes)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    const auto away = (folder / "away").getFullPathName();

    Lists before { {}, {}, { away } };
    for (int i = 0; i < 20000; ++i)
        before.favorite.add (away + "/kit/sample " + juce::String (i) + ".wav");
    auto mine = before;
    mine.favorite.add ((folder / "there.wav").getFullPathName());
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (before)->writeTo (index));

    auto settings = sampleIndexAt (index);
    // One byte less than the change needs.
    juce::MemoryOutputStream measured;
    GxSampleIndexMerger::documentOf (GxSampleIndexMerger::merge (&before, mine, before))
        ->writeTo (measured, juce::XmlElement::TextFormat());
    settings.maxBytes = measured.getDataSize() - 1;
    settings.makeRoom = &GxHiddenEntries::dropOldest;
    GxLibraryStore store (settings, {});
    store.setBase (GxSampleIndexMerger::documentOf (before));

    const auto outcome = store.writeNow (*GxSampleIndexMerger::documentOf (mine), 5000);

    ASSERT_TRUE (outcome.written);
    EXPECT_TRUE (outcome.entriesDropped);
    const auto written = listsIn (index).favorite;
    EXPECT_TRUE (written.contains ((folder / "there.wav").getFullPathName()));
    EXPECT_GE (written.size(), 20000 - 3) << "more went than the write needed";
}

// Copy A marks a favourite while another copy holds the lock, and quits. Copy B starts, shows the mark, unmarks it
// and quits. Once the lock is free, every later start shows it unmarked: the user's last action stands.
TEST (GxLibraryStoreTest, AnUnmarkAfterAnotherCopysMarkStands)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    const Lists none { {}, {}, {} }, marked { {}, { "/s/fav.wav" }, {} };
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (none)->writeTo (index));

    {
        GxHeldFolderLock otherCopy (folder.getFile());
        ASSERT_TRUE (otherCopy.holds());
        {
            GxLibraryStore copyA (sampleIndexAt (index), {});
            copyA.setBase (GxSampleIndexMerger::documentOf (none));
            copyA.write (GxSampleIndexMerger::documentOf (marked));
        }
        {
            GxLibraryStore copyB (sampleIndexAt (index), {});
            auto read = copyB.read (0);
            ASSERT_NE (read.index, nullptr);
            EXPECT_EQ (GxSampleIndexMerger::listsOf (*read.index), marked) << "B shows A's mark";
            copyB.setBase (std::move (read.index));
            copyB.write (GxSampleIndexMerger::documentOf (none));
        }
        EXPECT_FALSE (otherCopy.wasReleasedByWatchdog());
    }

    GxLibraryStore next (sampleIndexAt (index), {});
    ASSERT_TRUE (gxPumpUntil ([&] { return ! next.isBusy() && journalsIn (folder, "slibrary").isEmpty(); }, 20000));
    EXPECT_EQ (listsIn (index), none);
    const auto inFile = GxXmlValues::parseIndexFile (index);
    ASSERT_NE (inFile, nullptr);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*inFile), none);
}

// A checkpoint waits for the library to go quiet: a click is on disk at once in its journal, and the index is
// rewritten once after a burst of clicks, not once per click, and without anything asking for it.
TEST (GxLibraryStoreTest, ACheckpointFoldsABurstOfChangesOnceTheLibraryIsQuiet)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    ASSERT_TRUE (GxSampleIndexMerger::documentOf ({})->writeTo (index));
    // What the file itself holds, without the journals a read lays over it.
    const auto favouritesInFile = [&index]
    {
        const auto document = GxXmlValues::parseIndexFile (index);
        return document != nullptr ? GxSampleIndexMerger::listsOf (*document).favorite.size() : -1;
    };

    auto settings = sampleIndexAt (index);
    // Far longer than the burst takes to hand in, short enough for a test.
    settings.checkpointQuietMs = 1500;
    std::atomic<int> checkpoints { 0 };
    GxLibraryStore store (settings, [&checkpoints] (const GxLibraryStore::Outcome&) { ++checkpoints; });
    store.setBase (GxSampleIndexMerger::documentOf ({}));

    Lists lists;
    for (int i = 0; i < 10; ++i)
    {
        lists.favorite.add ("/s/" + juce::String (i) + ".wav");
        store.write (GxSampleIndexMerger::documentOf (lists));
    }
    ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isWriting(); }));
    EXPECT_EQ (listsIn (index).favorite.size(), 10) << "every click is read at once";

    ASSERT_TRUE (gxPumpUntil ([&] { return favouritesInFile() == 10; }, 30000)) << "no checkpoint came";
    ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }));
    EXPECT_EQ (checkpoints.load(), 1) << "the index was rewritten before the library went quiet";
}

namespace
{
// A preset index holding one pack of the given name per member list.
std::unique_ptr<juce::XmlElement> packIndexOf (const std::vector<std::pair<juce::String, juce::String>>& packs)
{
    auto index = presetIndexOf ("", {});
    auto* list = index->getChildByName ("Packs");
    for (const auto& [name, member] : packs)
    {
        auto* pack = list->createNewChildElement ("Pack");
        pack->setAttribute ("name", name);
        pack->createNewChildElement ("P")->addTextElement (member);
    }
    return index;
}

juce::String packsOf (const juce::XmlElement& index)
{
    juce::StringArray found;
    if (const auto* list = index.getChildByName ("Packs"))
        for (const auto* pack : list->getChildIterator())
            found.add (pack->getStringAttribute ("name") + ":" + pack->getChildElementAllSubText ("P", {}));
    return found.joinIntoString (" ");
}
} // namespace

// Before any checkpoint has made the index, a read lays the journals over the library as this copy last read it,
// which holds their records already: made a second time, a pack removed and made again under its name came back
// beside its successor.
TEST (GxLibraryStoreTest, WithoutAnIndexYetEachRecordIsMadeOnce)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    auto settings = presetIndexAt (index);
    settings.checkpointQuietMs = 600000;
    GxLibraryStore store (settings, {});

    const auto recordAndRead = [&store] (std::unique_ptr<juce::XmlElement> mine)
    {
        store.write (std::move (mine));
        EXPECT_TRUE (gxPumpUntil ([&store] { return ! store.isWriting(); }));
        auto read = store.read (0);
        EXPECT_NE (read.index, nullptr);
        const auto packs = read.index != nullptr ? packsOf (*read.index) : juce::String ("(none)");
        store.setBase (std::move (read.index), read.covers);
        return packs;
    };

    EXPECT_EQ (recordAndRead (packIndexOf ({ { "Grooves", "UOne" } })), "Grooves:UOne");
    EXPECT_EQ (recordAndRead (packIndexOf ({})), "");
    EXPECT_EQ (recordAndRead (packIndexOf ({ { "Grooves", "UTwo" } })), "Grooves:UTwo");
    EXPECT_FALSE (index.exists());
}

// With no index file yet, a checkpoint writes the library as this copy knows it. A change recorded while it read the
// journals is in neither what it read nor, then, in what it writes: the index must say so, or every reader makes that
// change a second time. Each record here adds its difference to what the index holds, so a second making shows.
TEST (GxLibraryStoreTest, ACheckpointWritingTheLibraryThisCopyKnowsHoldsEachRecordOnce)
{
    GxTempFolder folder;
    const auto index = folder / "library.gxx";
    GxLibraryStore::Settings settings {
        index, "Doc",
        [] (const juce::XmlElement* base, const juce::XmlElement& mine, const juce::XmlElement* theirs)
        {
            auto next = std::make_unique<juce::XmlElement> (*theirs);
            const auto added = mine.getIntAttribute ("value") - (base != nullptr ? base->getIntAttribute ("value") : 0);
            next->setAttribute ("value", theirs->getIntAttribute ("value") + added);
            return next;
        }
    };
    settings.checkpointQuietMs = 600000;
    GxLibraryStore* writer = nullptr;
    auto isSeamArmed = true;
    settings.afterFoldRead = [&]
    {
        if (! std::exchange (isSeamArmed, false))
            return;
        writer->write (valueDocument (3));
        // The records lane records it; the checkpoint holds this thread meanwhile.
        for (auto waited = 0; writer->isWriting() && waited < 20000; ++waited)
            juce::Thread::sleep (1);
        EXPECT_FALSE (writer->isWriting());
    };
    GxLibraryStore store (settings, {});
    writer = &store;
    store.setBase (valueDocument (0));
    store.write (valueDocument (1));
    ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isWriting(); }));

    ASSERT_TRUE (store.checkpointNow (5000).written);
    EXPECT_FALSE (isSeamArmed);
    EXPECT_EQ (valueIn (index), 3) << "the file with the journals laid over it";
    ASSERT_TRUE (store.checkpointNow (5000).written);
    EXPECT_EQ (valueIn (index), 3) << "after the next checkpoint";
}

// A click is recorded as the change it made, whatever the library holds; a whole document handed in later is told
// from the base with those changes made, so it carries only what changed after them: told from the base alone, it
// would carry the click again and undo another copy's change made since.
TEST (GxLibraryStoreTest, AWholeDocumentAfterToldChangesCarriesOnlyWhatFollowedThem)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    Lists library;
    for (int i = 0; i < 5000; ++i)
        library.user.add ("/s/kit/" + juce::String (i) + ".wav");
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (library)->writeTo (index));

    GxLibraryStore copyA (sampleIndexAt (index), {});
    copyA.setBase (GxSampleIndexMerger::documentOf (library));
    auto marked = library;
    marked.favorite.add ("/s/y.wav");
    copyA.afterWrites (
        [&]
        {
            copyA.recordChange (GxSampleIndexMerger::documentOf ({}),
                                GxSampleIndexMerger::documentOf ({ {}, { "/s/y.wav" }, {} }));
            return true;
        });
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyA.isWriting() && copyA.journalFile().existsAsFile(); }));
    EXPECT_LT (copyA.journalFile().getSize(), 1024) << "the record holds the click alone";
    EXPECT_EQ (listsIn (index), marked);

    {
        GxLibraryStore copyB (sampleIndexAt (index), {});
        auto read = copyB.read (0);
        ASSERT_NE (read.index, nullptr);
        copyB.setBase (std::move (read.index), std::move (read.covers));
        copyB.write (GxSampleIndexMerger::documentOf (library));
    }
    ASSERT_EQ (listsIn (index), library) << "B unmarked it";

    // A still shows it marked, and adds a sample.
    auto added = marked;
    added.user.add ("/s/kit/new.wav");
    copyA.write (GxSampleIndexMerger::documentOf (added));
    ASSERT_TRUE (gxPumpUntil ([&] { return ! copyA.isWriting(); }));

    auto expected = library;
    expected.user.add ("/s/kit/new.wav");
    EXPECT_EQ (listsIn (index).favorite, expected.favorite);
    EXPECT_EQ (listsIn (index).user.size(), expected.user.size());
}

// Another copy's favourite mark is handed over alone, at the cost of the mark, only where making it on this copy's
// lists cannot differ from reading the whole index: the file is the one this copy read (or replaced itself), every
// new record is a mark, and none comes before what this copy holds. A whole document after a heard mark is told
// from a base that holds it, so the other copy's later unmark stands.
TEST (GxLibraryStoreTest, AnotherCopysMarkIsHeardAloneOnlyWhereTheWholeIndexWouldSayTheSame)
{
    const auto marksOnly = [] (const juce::XmlElement* takenOut, const juce::XmlElement& putIn)
    {
        const auto isMarks = [] (const juce::XmlElement& side)
        {
            const auto lists = GxSampleIndexMerger::listsOf (side);
            return lists.user.isEmpty() && lists.directories.isEmpty();
        };
        return isMarks (putIn) && (takenOut == nullptr || isMarks (*takenOut));
    };
    const auto mark = [] (GxLibraryStore& copy, const juce::String& path, bool on)
    {
        auto none = GxSampleIndexMerger::documentOf ({});
        auto marked = GxSampleIndexMerger::documentOf ({ {}, { path }, {} });
        if (! on)
            std::swap (none, marked);
        auto recorded = std::make_shared<std::atomic<bool>> (false);
        copy.afterWrites (
            [&copy, recorded, none = std::shared_ptr<juce::XmlElement> (std::move (none)),
             marked = std::shared_ptr<juce::XmlElement> (std::move (marked))]
            {
                copy.recordChange (std::make_unique<juce::XmlElement> (*none),
                                   std::make_unique<juce::XmlElement> (*marked));
                *recorded = true;
                return true;
            });
        ASSERT_TRUE (gxPumpUntil ([&recorded] { return recorded->load(); }));
    };
    Lists library;
    library.user.add ("/s/kit/a.wav");

    struct Case
    {
        const char* what;
        std::function<void (GxLibraryStore& mine, GxLibraryStore& other)> meanwhile;
        bool isHeard;
        // Before the other copy starts, whose start would fold this copy's records itself.
        std::function<void (GxLibraryStore& mine)> first {};
    };
    const Case cases[] = {
        { "a mark", [&] (GxLibraryStore&, GxLibraryStore& other) { mark (other, "/s/y.wav", true); }, true },
        { "a sample added",
          [&] (GxLibraryStore&, GxLibraryStore& other)
          {
              auto added = library;
              added.user.add ("/s/kit/b.wav");
              other.write (GxSampleIndexMerger::documentOf (added));
          },
          false },
        { "a mark, then a change of this copy's",
          [&] (GxLibraryStore& mine, GxLibraryStore& other)
          {
              mark (other, "/s/y.wav", true);
              mark (mine, "/s/z.wav", true);
          },
          false },
        { "a mark the other copy folded into the file",
          [&] (GxLibraryStore&, GxLibraryStore& other)
          {
              mark (other, "/s/y.wav", true);
              ASSERT_TRUE (other.checkpointNow (2000).written);
          },
          false },
        { "a mark after this copy folded its own",
          [&] (GxLibraryStore&, GxLibraryStore& other)
          {
              // Its mark comes after this copy's, as it would a moment later.
              (void) other.read (0);
              mark (other, "/s/y.wav", true);
          },
          true,
          [&] (GxLibraryStore& mine)
          {
              mark (mine, "/s/z.wav", true);
              ASSERT_TRUE (mine.checkpointNow (2000).written);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto index = folder / "slibrary.gxx";
        ASSERT_TRUE (GxSampleIndexMerger::documentOf (library)->writeTo (index));
        auto settings = sampleIndexAt (index);
        settings.isHeardAlone = marksOnly;
        settings.checkpointQuietMs = 600000;
        GxLibraryStore mine (settings, {});
        auto read = mine.read (0);
        ASSERT_NE (read.index, nullptr);
        mine.setBase (std::move (read.index), read.covers, read.indexStamp, read.clock);
        if (c.first)
            c.first (mine);

        GxLibraryStore other (settings, {});
        c.meanwhile (mine, other);
        ASSERT_TRUE (gxPumpUntil ([&] { return ! mine.isWriting() && ! other.isWriting(); }));
        auto heard = mine.readHeard (0);
        EXPECT_EQ (heard.heard != nullptr, c.isHeard);
        EXPECT_EQ (heard.index == nullptr, c.isHeard) << "what is not heard alone is read whole";
        if (heard.heard != nullptr)
        {
            ASSERT_EQ (heard.heard->records.size(), 1u);
            EXPECT_EQ (GxSampleIndexMerger::listsOf (*heard.heard->records[0].putIn).favorite,
                       juce::StringArray { "/s/y.wav" });
            // Nothing new since: the next read hands over nothing once this one is made.
            mine.hear (heard.heard);
            const auto again = mine.readHeard (0);
            ASSERT_NE (again.heard, nullptr);
            EXPECT_TRUE (again.heard->records.empty());
        }
    }
}

// A mark heard from a copy that then took it back and went: a checkpoint folds both and removes its journal, and this
// copy reads the whole index. A third copy marks the sample again, unheard here, and this copy saves its lists whole:
// told from a base that still made the heard mark, the save would record an unmark and undo the third copy's mark.
TEST (GxLibraryStoreTest, AMarkHeardFromAJournalFoldedAndGoneIsNotMadeAgainOnTheNextRead)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    Lists library;
    library.user.add ("/s/kit/a.wav");
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (library)->writeTo (index));
    auto settings = sampleIndexAt (index);
    settings.isHeardAlone = [] (const juce::XmlElement*, const juce::XmlElement& putIn)
    { return GxSampleIndexMerger::listsOf (putIn).user.isEmpty(); };
    settings.checkpointQuietMs = 600000;
    GxLibraryStore mine (settings, {}), third (settings, {});
    auto other = std::make_unique<GxLibraryStore> (settings, GxLibraryStore::Report {});
    const auto readWhole = [&mine]
    {
        auto read = mine.read (0);
        ASSERT_NE (read.index, nullptr);
        mine.setBase (std::move (read.index), read.covers, read.indexStamp, read.clock);
    };
    readWhole();

    const auto record = recordClick;
    const Lists y { {}, { "/s/y.wav" }, {} };
    ASSERT_TRUE (record (*other, {}, y));
    const auto heard = mine.readHeard (0);
    ASSERT_NE (heard.heard, nullptr);
    mine.hear (heard.heard);
    ASSERT_TRUE (record (*other, y, {}));
    const auto otherJournal = other->journalFile();
    other.reset();
    ASSERT_TRUE (third.checkpointNow (5000).written);
    ASSERT_FALSE (otherJournal.exists()) << "the gone copy's journal was folded and removed";
    readWhole();

    ASSERT_TRUE (record (third, {}, y));
    mine.write (GxSampleIndexMerger::documentOf (library));
    ASSERT_TRUE (gxPumpUntil ([&] { return ! mine.isWriting(); }));
    EXPECT_TRUE (listsIn (index).favorite.contains ("/s/y.wav")) << "the third copy's mark was undone";
}

TEST (GxLibraryStoreTest, AWholeDocumentAfterAHeardMarkKeepsTheOtherCopysLaterUnmark)
{
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    Lists library;
    library.user.add ("/s/kit/a.wav");
    ASSERT_TRUE (GxSampleIndexMerger::documentOf (library)->writeTo (index));
    auto settings = sampleIndexAt (index);
    settings.isHeardAlone = [] (const juce::XmlElement*, const juce::XmlElement& putIn)
    { return GxSampleIndexMerger::listsOf (putIn).user.isEmpty(); };
    settings.checkpointQuietMs = 600000;
    GxLibraryStore mine (settings, {});
    GxLibraryStore other (settings, {});
    auto read = mine.read (0);
    mine.setBase (std::move (read.index), read.covers, read.indexStamp, read.clock);

    const auto record = [&other] (const Lists& takenOut, const Lists& putIn)
    { return recordClick (other, takenOut, putIn); };
    const Lists y { {}, { "/s/y.wav" }, {} };
    ASSERT_TRUE (record ({}, y));
    const auto heard = mine.readHeard (0);
    ASSERT_NE (heard.heard, nullptr);
    mine.hear (heard.heard);

    // This copy's lists hold the mark it heard; the other copy takes it back before this copy hears of that, and
    // this copy then saves its lists whole with a sample added.
    ASSERT_TRUE (record (y, {}));
    auto mineNow = library;
    mineNow.favorite.add ("/s/y.wav");
    mineNow.user.add ("/s/kit/b.wav");
    mine.write (GxSampleIndexMerger::documentOf (mineNow));
    ASSERT_TRUE (gxPumpUntil ([&] { return ! mine.isWriting(); }));

    const auto lists = listsIn (index);
    EXPECT_TRUE (lists.favorite.isEmpty()) << "the other copy's unmark was undone";
    EXPECT_TRUE (lists.user.contains ("/s/kit/b.wav"));
}

//==============================================================================
// The record path: what a click records stays whole and in one order for every reader, whatever the drive, a
// hostile journal or another copy's checkpoint does meanwhile.
namespace
{
class GxLibraryStoreJournalTest : public testing::Test
{
protected:
    std::unique_ptr<GxTempFolder> folder;
    juce::File index;
    GxLibraryStore::Settings settings;

    void SetUp() override { startInAFreshFolder(); }

    // A library of one sample, with no journal yet.
    void startInAFreshFolder()
    {
        folder = std::make_unique<GxTempFolder>();
        index = *folder / "slibrary.gxx";
        settings = quietSampleIndex (index);
        ASSERT_TRUE (GxSampleIndexMerger::documentOf ({ { "/s/a.wav" }, {}, {} })->writeTo (index));
    }

    void TearDown() override
    {
        GxJournal::useSyncForTesting (nullptr);
        GxJournal::useWallClockForTesting (nullptr);
        GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    }

    // Only the checkpoints a test asks for run.
    static GxLibraryStore::Settings quietSampleIndex (const juce::File& file)
    {
        auto quiet = sampleIndexAt (file);
        quiet.checkpointQuietMs = 600000;
        return quiet;
    }

    // A click, as the library hands it in: from a task of the store's, told by itself.
    static bool record (GxLibraryStore& store, const Lists& takenOut, const Lists& putIn)
    {
        return recordClick (store, takenOut, putIn);
    }

    static bool mark (GxLibraryStore& store, const juce::String& path)
    {
        return record (store, {}, { {}, { path }, {} });
    }
    static bool unmark (GxLibraryStore& store, const juce::String& path)
    {
        return record (store, { {}, { path }, {} }, {});
    }

    // Each store has looked at the journals at its start, and none folds.
    static bool settled (std::initializer_list<const GxLibraryStore*> stores)
    {
        return gxPumpUntil (
            [stores] { return std::none_of (stores.begin(), stores.end(), [] (auto* s) { return s->isBusy(); }); });
    }

    juce::StringArray favoritesInFile() const
    {
        const auto inFile = GxXmlValues::parseIndexFile (index);
        return inFile != nullptr ? GxSampleIndexMerger::listsOf (*inFile).favorite : juce::StringArray { "(none)" };
    }

    // A journal whose owner is gone, holding one record in the first frame format, whose check leaves the clock out.
    void writeJournalOfAGoneCopy (const juce::String& clock, const Lists& putIn, const juce::String& tail = {}) const
    {
        juce::XmlElement record ("GxJournalRecord");
        record.createNewChildElement ("Mine")->addChildElement (GxSampleIndexMerger::documentOf (putIn).release());
        const auto payload = record.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        auto hash = (juce::uint64) 0xcbf29ce484222325ull;
        for (const auto* byte = payload.toRawUTF8(); *byte != 0; ++byte)
            hash = (hash ^ (juce::uint8) *byte) * 0x100000001b3ull;
        const auto frame = "GXJ1 " + clock + " " + juce::String (payload.getNumBytesAsUTF8()) + " "
                           + juce::String::toHexString ((juce::int64) hash) + "\n" + payload + "\n";
        ASSERT_TRUE ((*folder / (".slibrary.journal-" + GxOwnedFile::uniqueTag() + ".gxx"))
                         .replaceWithText (frame + tail, false, false, "\n"));
    }

    int journalsBeside() const
    {
        return folder->getFile().getNumberOfChildFiles (juce::File::findFiles, ".slibrary.journal-*");
    }
};
} // namespace

// A copy killed in the middle of a record leaves a frame cut short after its whole ones: the next checkpoint folds
// what is whole and removes the journal, as it does one that ends cleanly, so such journals never pile up.
TEST_F (GxLibraryStoreJournalTest, AJournalCutShortByAKillIsFoldedAndRemoved)
{
    const auto now = juce::String (juce::Time::currentTimeMillis());
    struct Case
    {
        const char* name;
        juce::String tail;
    };
    const Case cases[] = { { "ends cleanly", {} },
                           { "cut in the header", "GXJ2 " + now + " 4" },
                           { "cut in the payload", "GXJ2 " + now + " 400 00ff\n<GxJournalRecord><Mi" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startInAFreshFolder();
        writeJournalOfAGoneCopy (now, { {}, { "/s/kept.wav" }, {} }, c.tail);
        GxLibraryStore store (settings, {});
        ASSERT_TRUE (store.checkpointNow (5000).written);
        EXPECT_TRUE (favoritesInFile().contains ("/s/kept.wav"));
        EXPECT_EQ (journalsBeside(), 0);
    }
}

// A journal holding a clock at the top of the range (damage, or a hostile file) is damage from there on: taken in, it
// tied every later record of every copy, which then applied by journal name, and a checkpoint carried that clock
// into the index for good. Two copies in turn mark and, after seeing the mark, unmark a favourite: every unmark holds
// in what a fresh reader shows, and in the index.
TEST_F (GxLibraryStoreJournalTest, AClockAtTheTopOfTheRangeNeverReordersChanges)
{
    writeJournalOfAGoneCopy ("18446744073709551615", { {}, { "/s/hostile.wav" }, {} });
    GxLibraryStore one (settings, {}), two (settings, {});
    ASSERT_TRUE (settled ({ &one, &two }));

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        auto& marker = round % 2 == 0 ? one : two;
        auto& unmarker = round % 2 == 0 ? two : one;
        const auto path = "/s/fav" + juce::String (round) + ".wav";
        ASSERT_TRUE (mark (marker, path));
        ASSERT_NE (unmarker.read (0).index, nullptr);
        ASSERT_TRUE (unmark (unmarker, path));
        EXPECT_FALSE (listsIn (index).favorite.contains (path));
    }

    ASSERT_TRUE (one.checkpointNow (5000).written);
    EXPECT_TRUE (listsIn (index).favorite.isEmpty());
    EXPECT_TRUE (favoritesInFile().isEmpty());
    const auto inFile = GxXmlValues::parseIndexFile (index);
    ASSERT_NE (inFile, nullptr);
    EXPECT_TRUE (GxJournal::isPossibleClock (
        (juce::uint64) inFile->getStringAttribute (GxJournal::clockAttribute).getLargeIntValue()));
}

// A record's sync fails once, and another copy's checkpoint folds the record in the moment between: the file is
// given up and the change made again in a new journal, so the changes after it are never written where that
// checkpoint noted the journal folded. The owner and a fresh reader both see every change, before and after the
// next checkpoint.
TEST_F (GxLibraryStoreJournalTest, AFailedSyncLosesNoLaterChange)
{
    GxLibraryStore mine (settings, {}), other (settings, {});
    ASSERT_TRUE (settled ({ &mine, &other }));
    auto read = mine.read (0);
    ASSERT_NE (read.index, nullptr);
    mine.setBase (std::move (read.index), read.covers, read.indexStamp, read.clock);
    ASSERT_TRUE (mark (mine, "/s/one.wav"));

    std::atomic<bool> isArmed { true };
    GxJournal::useSyncForTesting (
        [&isArmed, &other] (int descriptor)
        {
            if (! isArmed.exchange (false))
                return ::fdatasync (descriptor);
            EXPECT_TRUE (other.checkpointNow (5000).written);
            errno = EIO;
            return -1;
        });
    ASSERT_TRUE (mark (mine, "/s/two.wav"));
    GxJournal::useSyncForTesting (nullptr);
    EXPECT_FALSE (isArmed.load());

    // A whole document (its record larger than the one that failed), then another click.
    const Lists expected { { "/s/a.wav", "/s/b.wav" }, { "/s/one.wav", "/s/three.wav", "/s/two.wav" }, {} };
    mine.write (GxSampleIndexMerger::documentOf ({ { "/s/a.wav", "/s/b.wav" }, { "/s/one.wav", "/s/two.wav" }, {} }));
    ASSERT_TRUE (gxPumpUntil ([&mine] { return ! mine.isWriting(); }));
    ASSERT_TRUE (mark (mine, "/s/three.wav"));

    const auto owners = mine.read (0);
    ASSERT_NE (owners.index, nullptr);
    EXPECT_EQ (GxSampleIndexMerger::listsOf (*owners.index), expected);
    EXPECT_EQ (listsIn (index), expected);
    ASSERT_TRUE (other.checkpointNow (5000).written);
    EXPECT_EQ (listsIn (index), expected);
}

// A click on a full disk is told; with no further change, it lands in the background once space comes back, where a
// fresh reader (a restarted copy) finds it.
TEST_F (GxLibraryStoreJournalTest, AChangeOnAFullDiskLandsOnceSpaceComesBack)
{
    std::atomic<bool> isFailureTold { false };
    GxLibraryStore store (settings, [&isFailureTold] (const GxLibraryStore::Outcome& outcome)
                          { isFailureTold = isFailureTold || outcome.isChangeUnrecorded; });
    ASSERT_TRUE (settled ({ &store }));

    GxCheckedFileStream::limitFreeSpaceForTesting (0);
    ASSERT_TRUE (mark (store, "/s/kept.wav"));
    ASSERT_TRUE (gxPumpUntil ([&isFailureTold] { return isFailureTold.load(); }));
    EXPECT_FALSE (listsIn (index).favorite.contains ("/s/kept.wav"));

    GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt);
    EXPECT_TRUE (gxPumpUntil ([this] { return listsIn (index).favorite.contains ("/s/kept.wav"); }, 20000));
}

// A copy on a machine whose clock lags unmarks a favourite that another copy marked. Made after a checkpoint
// published its floor, the unmark comes after the folded mark in every reader: while the checkpoint runs, after it,
// and after the next one. Whenever the checkpoint runs, every reader sees one order.
TEST_F (GxLibraryStoreJournalTest, AChangeMadeAsACheckpointFoldsComesAfterWhatItFolds)
{
    struct Case
    {
        const char* what;
        bool isMadeWhileFolding;
    };
    // Made before the checkpoint, the lagging unmark is ordered by its clock: the mark stands, before the checkpoint
    // and after it alike.
    const Case cases[] = { { "made between the checkpoint's read of the journals and its write", true },
                           { "made before the checkpoint", false } };
    const juce::String path { "/s/x.wav" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startInAFreshFolder();
        const auto lag = [] { return juce::Time::currentTimeMillis() - 3600 * 1000; };
        std::atomic<bool> isSeamArmed { c.isMadeWhileFolding };
        GxLibraryStore fast (settings, {}), lagging (settings, {});
        auto foldingSettings = settings;
        foldingSettings.afterFoldRead = [&]
        {
            if (! isSeamArmed.exchange (false))
                return;
            GxJournal::useWallClockForTesting (lag);
            EXPECT_TRUE (unmark (lagging, path));
            GxJournal::useWallClockForTesting (nullptr);
            EXPECT_FALSE (listsIn (index).favorite.contains (path)) << "a reader while the checkpoint runs";
        };
        GxLibraryStore folding (foldingSettings, {});
        ASSERT_TRUE (settled ({ &fast, &lagging, &folding }));
        ASSERT_TRUE (mark (fast, path));

        auto isMarked = false;
        if (! c.isMadeWhileFolding)
        {
            GxJournal::useWallClockForTesting (lag);
            ASSERT_TRUE (unmark (lagging, path));
            GxJournal::useWallClockForTesting (nullptr);
            isMarked = listsIn (index).favorite.contains (path);
            EXPECT_TRUE (isMarked) << "the unmark's clock lies before the mark's";
        }

        ASSERT_TRUE (folding.checkpointNow (5000).written);
        EXPECT_FALSE (isSeamArmed.load());
        EXPECT_EQ (listsIn (index).favorite.contains (path), isMarked) << "after the checkpoint";
        ASSERT_TRUE (folding.checkpointNow (5000).written);
        EXPECT_EQ (listsIn (index).favorite.contains (path), isMarked) << "after the next one";
        EXPECT_EQ (favoritesInFile().contains (path), isMarked);
    }
}

//==============================================================================
namespace
{
/** A file system whose lock service does not answer: every lock on a file or a folder fails with ENOLCK while this
    lives. Stores made inside fold the journals quickly. */
class GxRefusedLocksTest : public ::testing::Test
{
protected:
    GxRefusedLocksTest()
    {
        GxOwnedFile::refuseLocksForTesting (ENOLCK);
        GxFolderLock::refuseLocksForTesting (ENOLCK);
    }

    ~GxRefusedLocksTest() override
    {
        GxOwnedFile::refuseLocksForTesting (0);
        GxFolderLock::refuseLocksForTesting (0);
    }

    GxLibraryStore::Settings quickSettings (int quietMs = 50) const
    {
        auto settings = sampleIndexAt (index);
        settings.checkpointQuietMs = quietMs;
        return settings;
    }

    /** The report of every checkpoint that could not write the index: none is due where only locks are refused. */
    GxLibraryStore::Report countingFailures()
    {
        return [this] (const GxLibraryStore::Outcome& outcome) { failures += outcome.written ? 0 : 1; };
    }

    /** What the index file itself holds, without the journals a read lays over it. */
    juce::StringArray favouritesInFile() const
    {
        const auto document = GxXmlValues::parseIndexFile (index);
        return document != nullptr ? GxSampleIndexMerger::listsOf (*document).favorite : juce::StringArray { "-" };
    }

    juce::int64 journalBytes() const
    {
        juce::int64 bytes = 0;
        for (const auto& journal : filesLike (folder, ".slibrary.journal-*"))
            bytes += journal.getSize();
        return bytes;
    }

    GxTempFolder folder;
    const juce::File index = folder / "slibrary.gxx";
    std::atomic<int> failures { 0 };
};

std::unique_ptr<juce::XmlElement> favouritesDocument (const juce::StringArray& paths)
{
    Lists lists;
    lists.favorite = paths;
    return GxSampleIndexMerger::documentOf (lists);
}
} // namespace

// No copy can ever hold the folder's lock: a checkpoint still brings the change into the index once the library is
// quiet, tells the user of no failure, and the store's thread then sleeps until the next change.
TEST_F (GxRefusedLocksTest, TheIndexTakesTheChangeAndAQuietStoreRunsNoStep)
{
    GxLibraryStore store (quickSettings(), countingFailures());
    store.write (favouritesDocument ({ "/s/a.wav" }));

    ASSERT_TRUE (gxPumpUntil ([this] { return favouritesInFile() == juce::StringArray { "/s/a.wav" }; }))
        << "no checkpoint came";
    ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }));
    const auto stepsWhenQuiet = store.stepsRunForTesting();

    // As long as another store takes to see its library quiet and fold it: a store retrying would step meanwhile.
    GxTempFolder elsewhere;
    auto settings = quickSettings (1000);
    settings.file = elsewhere / "slibrary.gxx";
    GxLibraryStore other (settings, {});
    other.write (favouritesDocument ({ "/s/b.wav" }));
    ASSERT_TRUE (gxPumpUntil ([&other] { return other.stepsRunForTesting() > 1 && ! other.isBusy(); }));

    EXPECT_EQ (store.stepsRunForTesting(), stepsWhenQuiet) << "an idle store woke";
    EXPECT_EQ (failures.load(), 0);
}

// Copies come and go, each making changes: where no copy can prove another gone, each removes its own journal once
// the index holds it whole, so neither the journals nor their bytes grow with the changes.
TEST_F (GxRefusedLocksTest, OverManyChangesTheJournalsStayBounded)
{
    juce::StringArray marked;
    juce::int64 mostBytes = 0;
    int mostJournals = 0;
    for (int copy = 0; copy < 4; ++copy)
    {
        GxLibraryStore store (quickSettings(), countingFailures());
        for (int change = 0; change < 5; ++change)
        {
            marked.add ("/s/" + juce::String (copy) + "-" + juce::String (change) + ".wav");
            store.write (favouritesDocument (marked));
            ASSERT_TRUE (gxPumpUntil ([&] { return favouritesInFile() == marked; }));
            mostBytes = juce::jmax (mostBytes, journalBytes());
            mostJournals = juce::jmax (mostJournals, filesLike (folder, ".slibrary.journal-*").size());
        }
        ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }));
    }

    EXPECT_LE (mostJournals, 2);
    EXPECT_TRUE (filesLike (folder, ".slibrary.journal-*").isEmpty()) << "a quiet copy kept its folded journal";
    // A record holds what its change put in, about a hundred bytes here. A checkpoint held back by a loaded machine
    // may leave two copies' journals with all five records each, about a thousand bytes; the journals of every copy,
    // twenty records, would be twice that.
    EXPECT_LT (mostBytes, 1500);
    EXPECT_EQ (listsIn (index).favorite, marked);
    EXPECT_EQ (failures.load(), 0);
}

// Another copy's checkpoint replaces the index while this one merges, with no lock to keep either out: this one never
// writes over it, and folds into it at its next try.
TEST_F (GxRefusedLocksTest, ACheckpointNeverWritesOverAnIndexReplacedSinceItsRead)
{
    const auto doc = folder / "doc.gxx";
    const auto valuesInFile = [&doc]
    {
        const auto document = GxXmlValues::parseIndexFile (doc);
        return document != nullptr ? document->getStringAttribute ("theirs") + document->getStringAttribute ("mine")
                                   : juce::String ("-");
    };
    ASSERT_TRUE (juce::XmlElement ("Doc").writeTo (doc));

    // Each change sets its attributes on the index as it stands; the first merge lands the other copy's index.
    std::atomic<bool> isReplaced { false };
    GxLibraryStore::Settings settings {
        doc, "Doc",
        [&] (const juce::XmlElement*, const juce::XmlElement& mine, const juce::XmlElement* theirs)
        {
            if (! isReplaced.exchange (true))
            {
                juce::XmlElement other ("Doc");
                other.setAttribute ("theirs", "T");
                EXPECT_TRUE (other.writeTo (doc));
            }
            auto merged = std::make_unique<juce::XmlElement> (theirs != nullptr ? *theirs : juce::XmlElement ("Doc"));
            for (int i = 0; i < mine.getNumAttributes(); ++i)
                merged->setAttribute (mine.getAttributeName (i), mine.getAttributeValue (i));
            return merged;
        }
    };
    settings.checkpointQuietMs = 50;

    GxLibraryStore store (settings, countingFailures());
    juce::XmlElement mine ("Doc");
    mine.setAttribute ("mine", "M");
    store.write (std::make_unique<juce::XmlElement> (mine));

    ASSERT_TRUE (gxPumpUntil ([&] { return valuesInFile().endsWith ("M"); }));
    EXPECT_TRUE (isReplaced.load());
    EXPECT_EQ (valuesInFile(), "TM") << "the other copy's index was written over";
    EXPECT_EQ (failures.load(), 0);
}
