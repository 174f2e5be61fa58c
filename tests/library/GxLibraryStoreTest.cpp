#include "library/GxLibraryStore.h"

#include "core/GxGlobal.h"
#include "core/GxThreadPool.h"
#include "library/GxHeldFolderLock.h"
#include "library/GxHiddenEntries.h"
#include "library/GxSampleIndexMerger.h"
#include "support/GxPoolGate.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Lists = GxSampleIndexMerger::Lists;

const juce::String damaged { "<Quellafonic.Trommix3_SampleLibrary><User><U>/s/a.wav" };

GxLibraryStore::Settings sampleIndexAt (const juce::File& file, int quitWaitMs = 2000)
{
    return { file, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes, 100, quitWaitMs };
}

Lists listsIn (const juce::File& file)
{
    const auto index = GxLibraryStore::peek (file, GxGlobal::sampleLibraryXmlTag);
    return index != nullptr ? GxSampleIndexMerger::listsOf (*index) : Lists {};
}

juce::Array<juce::File> filesLike (const GxTempFolder& folder, const juce::String& pattern)
{
    return folder.getFile().findChildFiles (juce::File::findFiles, false, pattern);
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
    juce::SharedResourcePointer<GxThreadPool> pool;
    const Lists theirs { { "/s/theirs.wav" }, {}, {} };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTempFolder folder;
        const auto index = folder / "slibrary.gxx";
        ASSERT_TRUE (index.replaceWithText (damaged));

        GxLibraryStore store (*pool, sampleIndexAt (index), {});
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
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    ASSERT_TRUE (index.replaceWithText (damaged));

    GxLibraryStore store (*pool, sampleIndexAt (index), {});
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
TEST (GxLibraryStoreTest, AChangeThatCouldNotBeWrittenAtAQuitIsMergedAtTheNextStart)
{
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    ASSERT_TRUE (GxSampleIndexMerger::documentOf ({ { "/s/old.wav" }, {}, {} })->writeTo (index));
    const auto foreign = folder / ".slibrary.kept-not-ours.gxx";
    ASSERT_TRUE (foreign.replaceWithText ("<Other/>"));

    juce::File kept;
    {
        GxHeldFolderLock otherCopy (folder.getFile());
        ASSERT_TRUE (otherCopy.holds());
        {
            GxLibraryStore store (*pool, sampleIndexAt (index, 100), {});
            store.setBase (GxSampleIndexMerger::documentOf ({ { "/s/old.wav" }, {}, {} }));
            store.write (GxSampleIndexMerger::documentOf ({ {}, { "/s/fav.wav" }, {} }));
            kept = store.keptChangesFile();
        }
        EXPECT_FALSE (otherCopy.wasReleasedByWatchdog()) << "the quit waited for the other copy";
        EXPECT_TRUE (kept.existsAsFile());

        // The other copy wrote meanwhile.
        ASSERT_TRUE (GxSampleIndexMerger::documentOf ({ { "/s/old.wav", "/s/theirs.wav" }, {}, {} })->writeTo (index));
    }

    std::atomic<bool> isMerged { false };
    GxLibraryStore next (*pool, sampleIndexAt (index),
                         [&isMerged] (const GxLibraryStore::Outcome& outcome)
                         {
                             if (outcome.keptChangesMerged)
                                 isMerged = true;
                         });

    ASSERT_TRUE (gxPumpUntil ([&isMerged] { return isMerged.load(); }));
    EXPECT_EQ (listsIn (index), (Lists { { "/s/theirs.wav" }, { "/s/fav.wav" }, {} }));
    EXPECT_FALSE (kept.exists());
    EXPECT_TRUE (foreign.existsAsFile());
}

// At start the library reads its index once for itself and once for the panel that opens: two reads of one damaged
// index, side by side, set it aside once and tell of it once.
TEST (GxLibraryStoreTest, TwoReadsOfADamagedIndexAtOnceTellOfItOnce)
{
    juce::SharedResourcePointer<GxThreadPool> pool;

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        GxTempFolder folder;
        const auto index = folder / "slibrary.gxx";
        ASSERT_TRUE (index.replaceWithText (damaged));
        GxLibraryStore store (*pool, sampleIndexAt (index), {});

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
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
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
        ASSERT_TRUE (GxSampleIndexMerger::documentOf (before)->writeTo (index));
        auto settings = sampleIndexAt (index);
        settings.maxBytes = fullSize + c.slackBytes;
        settings.makeRoom = &GxHiddenEntries::dropOldest;
        GxLibraryStore store (*pool, settings, {});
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

// Writes handed in faster than the pool writes them end with the last one whole in the file, and one still waiting
// when the store goes is written by its end.
TEST (GxLibraryStoreTest, TheLastDocumentWins)
{
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxTempFolder folder;
    const auto index = folder / "library.gxx";

    {
        GxLibraryStore store (*pool, valueIndexAt (index), {});
        for (int i = 0; i < 200; ++i)
            store.write (valueDocument (i));

        ASSERT_TRUE (gxPumpUntil ([&store] { return ! store.isBusy(); }, 30000));
        EXPECT_EQ (valueIn (index), 199);
        EXPECT_TRUE (store.lastWriteSucceeded());

        // Held, so that the pool cannot write it before the store goes.
        GxPoolGate gate;
        ASSERT_TRUE (gate.waitUntilHeld());
        store.write (valueDocument (1000));
        store.finish();
        EXPECT_EQ (valueIn (index), 1000);
        EXPECT_FALSE (store.keptChangesFile().exists());
    }

    EXPECT_EQ (valueIn (index), 1000);
}

TEST (GxLibraryStoreTest, WritesFromManyThreadsEndWhole)
{
    juce::SharedResourcePointer<GxThreadPool> pool;
    GxTempFolder folder;
    const auto index = folder / "slibrary.gxx";
    GxLibraryStore store (*pool, valueIndexAt (index), {});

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
        std::vector<int> values; // handed in in this order while the pool is held; a negative value fails its write
        bool written;
        bool isInFile;
        bool isKeptBeside;
        bool finishStore; // the store ends instead of the pool writing
    };

    const Case cases[] = {
        { "one document written", { 1 }, true, true, false, false },
        { "one document refused", { -1 }, false, false, false, false },
        { "a refused document replaced by a written one", { -1, 2 }, true, true, false, false },
        { "a written document replaced by a refused one", { 1, -2 }, false, false, false, false },
        { "three documents, the last written", { 1, 2, 3 }, true, true, false, false },
        { "waiting when the store ends, written", { 1, 2 }, true, true, false, true },
        { "waiting when the store ends, refused", { 1, -2 }, true, false, true, true },
    };

    juce::SharedResourcePointer<GxThreadPool> pool;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto index = folder / "library.gxx";
        GxLibraryStore store (*pool, valueIndexAt (index), {});

        // 0: not heard yet, 1: written, 2: failed. Completions run on the pool.
        std::vector<std::atomic<int>> results (c.values.size());
        {
            // Held, so that every document is handed in before the first write runs.
            GxPoolGate gate;
            ASSERT_TRUE (gate.waitUntilHeld());

            for (size_t i = 0; i < c.values.size(); ++i)
                store.write (valueDocument (c.values[i]),
                             [&results, i] (bool written) { results[i] = written ? 1 : 2; });

            if (c.finishStore)
                store.finish();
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

        EXPECT_EQ (index.existsAsFile(), c.isInFile);
        if (c.isInFile)
        {
            EXPECT_EQ (valueIn (index), c.values.back());
        }
        EXPECT_EQ (store.keptChangesFile().existsAsFile(), c.isKeptBeside);
    }
}
