#include "library/store/GxLibraryStore.h"

#include "core/GxGlobal.h"
#include "core/GxXmlValues.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
using Lists = GxSampleIndexMerger::Lists;

/** Holds the first step that calls it until open(): a checkpoint or a read stopped half way, as a large index
    holds it for seconds. */
struct Hold
{
    void operator()()
    {
        if (! isArmed.exchange (false))
            return;
        isHeld.signal();
        gate.wait (60000);
        hasEnded = true;
    }

    void open() { gate.signal(); }

    std::atomic<bool> isArmed { true }, hasEnded { false };
    juce::WaitableEvent isHeld { true }, gate { true };
};

class GxLibraryStoreLaneTest : public ::testing::Test
{
protected:
    ~GxLibraryStoreLaneTest() override
    {
        // The held thread leaves its wait on the hold's own event: the hold goes only once it has.
        hold.open();
        if (hold.isHeld.wait (0))
            while (! hold.hasEnded)
                juce::Thread::yield();
    }

    GxLibraryStore::Settings sampleIndexAt (const juce::File& file)
    {
        GxLibraryStore::Settings settings { file, GxGlobal::sampleLibraryXmlTag, &GxSampleIndexMerger::mergeIndexes };
        settings.checkpointQuietMs = 0;
        return settings;
    }

    // A click as the library hands it in: from a task of the store's, told by itself. Returns at once.
    static void markByRecord (GxLibraryStore& store, const juce::String& path)
    {
        store.afterWrites (
            [&store, path]
            {
                store.recordChange (GxSampleIndexMerger::documentOf ({}),
                                    GxSampleIndexMerger::documentOf ({ {}, { path }, {} }));
                return true;
            });
    }

    // The same as a whole document, told from the base.
    static void markByDocument (GxLibraryStore& store, const juce::StringArray& favourites)
    {
        Lists lists;
        lists.favorite = favourites;
        store.write (GxSampleIndexMerger::documentOf (lists));
    }

    static juce::StringArray favouritesOf (const juce::File& index)
    {
        const auto read = GxLibraryStore::peek (index, GxGlobal::sampleLibraryXmlTag);
        return read != nullptr ? GxSampleIndexMerger::listsOf (*read).favorite : juce::StringArray {};
    }

    static juce::StringArray favouritesInFile (const juce::File& index)
    {
        const auto inFile = GxXmlValues::parseIndexFile (index);
        return inFile != nullptr ? GxSampleIndexMerger::listsOf (*inFile).favorite : juce::StringArray {};
    }

    GxTempFolder folder, otherFolder;
    const juce::File index = folder / "slibrary.gxx", otherIndex = otherFolder / "slibrary.gxx";
    Hold hold;
};
} // namespace

// A checkpoint of this index or of the other one, or a read, held half way as a large index holds it: a click's
// record, and a whole document's, land in the journal while it is held, and a later checkpoint folds them once.
TEST_F (GxLibraryStoreLaneTest, ARecordLandsWhileACheckpointOrAReadIsUnderWay)
{
    enum class Held
    {
        thisCheckpoint,
        otherCheckpoint,
        read
    };
    struct Case
    {
        const char* what;
        Held held;
    };
    const Case cases[] = { { "this index's checkpoint held", Held::thisCheckpoint },
                           { "the other index's checkpoint held", Held::otherCheckpoint },
                           { "a read of this index held", Held::read } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto* f : { &index, &otherIndex })
            for (const auto& file : f->getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
                ASSERT_TRUE (file.deleteFile());
        hold.isArmed = true;
        hold.hasEnded = false;
        hold.isHeld.reset();
        hold.gate.reset();

        auto settings = sampleIndexAt (index);
        auto otherSettings = sampleIndexAt (otherIndex);
        if (c.held == Held::thisCheckpoint)
            settings.afterFoldRead = std::ref (hold);
        if (c.held == Held::otherCheckpoint)
            otherSettings.afterFoldRead = std::ref (hold);
        if (c.held == Held::read)
            settings.duringRead = std::ref (hold);

        GxLibraryStore store (settings, {}), other (otherSettings, {});
        if (c.held == Held::read)
            store.afterWrites (
                [reader = store.reader()]
                {
                    (void) reader.read (GxLibraryStore::poolLockWaitMs);
                    return true;
                });
        else
            markByRecord (c.held == Held::thisCheckpoint ? store : other, "/s/first.wav");
        ASSERT_TRUE (hold.isHeld.wait (30000)) << "nothing was held";

        markByRecord (store, "/s/clicked.wav");
        EXPECT_TRUE (gxPumpUntil ([this] { return favouritesOf (index).contains ("/s/clicked.wav"); }));
        markByDocument (store, { "/s/clicked.wav", "/s/whole.wav" });
        EXPECT_TRUE (gxPumpUntil ([this] { return favouritesOf (index).contains ("/s/whole.wav"); }));
        EXPECT_FALSE (hold.hasEnded.load()) << "the records waited for the held step";

        hold.open();
        ASSERT_TRUE (gxPumpUntil ([&] { return ! store.isBusy() && ! other.isBusy(); }));
        const auto inFile = favouritesInFile (index);
        auto unique = inFile;
        unique.removeDuplicates (false);
        EXPECT_EQ (unique.size(), inFile.size()) << "a record was folded twice";
        EXPECT_TRUE (inFile.contains ("/s/clicked.wav") && inFile.contains ("/s/whole.wav"))
            << "a later checkpoint did not fold what was recorded meanwhile: " << inFile.joinIntoString (",");
    }
}

// Checkpoints are spaced by their own processor time, but a burst of records past the bound is folded without
// waiting for the library to go quiet.
TEST_F (GxLibraryStoreLaneTest, ManyRecordsAreFoldedWithoutWaitingForQuiet)
{
    auto settings = sampleIndexAt (index);
    settings.checkpointQuietMs = 600000;
    GxLibraryStore store (settings, {});
    for (int i = 0; i < 40; ++i)
        markByRecord (store, "/s/" + juce::String (i) + ".wav");

    EXPECT_TRUE (gxPumpUntil ([this] { return favouritesOf (index).size() == 40; }));
    EXPECT_TRUE (gxPumpUntil ([this] { return favouritesInFile (index).size() >= 32; }))
        << "the journals grew past the bound and nothing folded them";
}
