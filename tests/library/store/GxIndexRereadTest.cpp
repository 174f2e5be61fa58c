#include "library/store/GxIndexReread.h"

#include "core/GxGlobal.h"
#include "core/GxOwnedFile.h"
#include "core/GxStorage.h"
#include "library/store/GxJournal.h"
#include "library/samples/GxSampleIndexMerger.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace
{
// An index of one value that each write takes as this copy's document stands.
GxLibraryStore::Settings oneValueIndexAt (const juce::File& file)
{
    return { file, "Doc", [] (const juce::XmlElement*, const juce::XmlElement& mine, const juce::XmlElement*) {
                return std::make_unique<juce::XmlElement> (mine);
            } };
}

std::unique_ptr<juce::XmlElement> oneValueDocument (int value)
{
    auto document = std::make_unique<juce::XmlElement> ("Doc");
    document->setAttribute ("value", value);
    return document;
}

/** A library of one value, its index, its store and its reread. */
class GxIndexRereadTest : public ::testing::Test
{
protected:
    GxIndexRereadTest() { EXPECT_TRUE (oneValueDocument (1)->writeTo (index)); }

    /** What each read found, as the library takes it: "<value>" when it counts, "(<value>)" when dropped. */
    GxIndexReread::Interpret recordingInterpretation()
    {
        return [this] (GxLibraryStore::ReadResult&& read)
        {
            ++interpreted;
            if (gate != nullptr)
                gate->wait (-1);
            const auto value = read.index != nullptr ? read.index->getIntAttribute ("value") : -1;
            ++answered;
            return GxIndexReread::Take (
                [this, value] (bool isCurrent)
                { events.add (isCurrent ? juce::String (value) : "(" + juce::String (value) + ")"); });
        };
    }

    GxTempFolder folder;
    const juce::File index = folder.getFile().getChildFile ("index.gxx");
    std::unique_ptr<GxLibraryStore> store = std::make_unique<GxLibraryStore> (oneValueIndexAt (index), nullptr);
    juce::StringArray events;
    std::atomic<int> interpreted { 0 }, answered { 0 };
    // When set, every interpretation waits for it, as a check of a drive that stops answering does.
    std::unique_ptr<juce::WaitableEvent> gate;
};
} // namespace

TEST_F (GxIndexRereadTest, OnlyTheLatestReadIsTakenAndItsCallerHearsOfIt)
{
    GxIndexReread reread (*store, false);
    juce::StringArray done;

    reread.start (recordingInterpretation(), [&] { done.add ("first"); });
    reread.start (recordingInterpretation(), [&] { done.add ("second"); });
    EXPECT_TRUE (reread.isReading());
    // Nothing is taken before the message thread runs.
    EXPECT_TRUE (events.isEmpty());

    ASSERT_TRUE (gxPumpUntil ([&] { return ! done.isEmpty() && events.size() == 2; }));
    gxPumpPosted();
    EXPECT_EQ (done, juce::StringArray { "second" });
    EXPECT_TRUE (events.contains ("(1)") && events.contains ("1"));
    EXPECT_FALSE (reread.isReading());
}

TEST_F (GxIndexRereadTest, ChangesMadeWhileReadingAreMadeAgainOnWhatWasFoundOrTheReadIsRepeated)
{
    struct Case
    {
        const char* name;
        bool holdSaves, canBeMadeAgain;
        bool mayBeSaved;
        juce::StringArray events;
    };

    const Case cases[] = {
        { "held and made again", true, true, false, { "2", "again", "saved" } },
        { "saved and made again", false, true, true, { "2", "again", "saved" } },
        { "saved, then the file read after it", false, false, true, { "(2)", "3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        events.clear();
        // Each case starts from its own file, with no change of an earlier case left to fold into it.
        store.reset();
        ASSERT_TRUE (folder.getFile().deleteRecursively() && folder.getFile().createDirectory().wasOk());
        store = std::make_unique<GxLibraryStore> (oneValueIndexAt (index), nullptr);
        ASSERT_TRUE (oneValueDocument (2)->writeTo (index));

        GxIndexReread reread (*store, c.holdSaves);
        reread.afterHeldChanges = [this] { events.add ("saved"); };
        auto isDone = false;
        gate = std::make_unique<juce::WaitableEvent> (true);
        const auto readsBefore = interpreted.load();
        reread.start (recordingInterpretation(), [&] { isDone = true; });

        // The change comes once the file is read, before what was found is handed back.
        ASSERT_TRUE (gxPumpUntil ([&] { return interpreted > readsBefore; }, 10000));
        EXPECT_EQ (reread.changed (c.canBeMadeAgain ? std::function<void()> ([this] { events.add ("again"); })
                                                    : std::function<void()>()),
                   c.mayBeSaved);
        if (c.mayBeSaved)
            store->write (oneValueDocument (3));
        gate->signal();

        ASSERT_TRUE (gxPumpUntil ([&] { return isDone; }, 10000));
        gxPumpPosted();
        EXPECT_EQ (events.joinIntoString (","), c.events.joinIntoString (","));
        // Each case starts from its own file.
        ASSERT_TRUE (gxPumpUntil ([&] { return answered == interpreted && ! store->isBusy(); }));
    }
}

TEST_F (GxIndexRereadTest, AnInterpretationThatNeverEndsHoldsUpNeitherTheStoreNorAQuit)
{
    // A check of the entries waits on a drive that does not answer: the store's writes still run, and both the
    // reread and the store go away at once, their last change written.
    gate = std::make_unique<juce::WaitableEvent> (true);
    auto reread = std::make_unique<GxIndexReread> (*store, false);
    reread->start (recordingInterpretation(), {});
    ASSERT_TRUE (gxPumpUntil ([this] { return interpreted > 0; }, 10000));

    std::atomic<bool> written { false };
    store->write (oneValueDocument (5), [&written] (bool ok) { written = ok; });
    EXPECT_TRUE (gxPumpUntil ([&] { return written.load(); }, 10000));
    // Where the store would wait for the drive, it is let go here, so that the failure does not hang the run.
    if (! written)
        gate->signal();

    store->write (oneValueDocument (6));
    reread.reset();
    store.reset();
    EXPECT_EQ (GxLibraryStore::peek (index, "Doc")->getIntAttribute ("value"), 6);
    // Its documents use what the end of the program tears down: the program's end must know of it.
    EXPECT_TRUE (GxIndexReread::isAnyReadUnderWay());

    // Answered at last, the read finds nobody to take it.
    gate->signal();
    ASSERT_TRUE (gxPumpUntil ([this] { return answered == 1; }));
    gxPumpPosted();
    EXPECT_TRUE (events.isEmpty());
    EXPECT_TRUE (gxPumpUntil ([] { return ! GxIndexReread::isAnyReadUnderWay(); }));
}

// Handed to the store, a click is not yet being recorded as the store counts it: the reread counts it as a save until
// its record is on disk, or a read made at once (a library updated right after a click) would take the file without
// it, and the next whole save would take the click out again.
TEST_F (GxIndexRereadTest, AClickCountsAsASaveUntilItsRecordIsOnDisk)
{
    juce::WaitableEvent entered { true }, letGo { true };
    auto settings = oneValueIndexAt (index);
    settings.checkpointQuietMs = 60000;
    settings.beforeRecord = [&]
    {
        entered.signal();
        letGo.wait (20000);
    };
    store = std::make_unique<GxLibraryStore> (settings, nullptr);
    GxIndexReread reread (*store, false);

    reread.record ({}, nullptr, oneValueDocument (7));
    ASSERT_TRUE (entered.wait (20000));
    EXPECT_TRUE (reread.isSaving()) << "a read made now would miss the click";
    letGo.signal();

    ASSERT_TRUE (gxPumpUntil ([&] { return ! reread.isSaving(); }));
    const auto read = GxLibraryStore::peek (index, "Doc");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getIntAttribute ("value"), 7);
}

//==============================================================================
namespace
{
/** A drive whose syncs hang: every journal record's sync waits until let go (or until a generous guard runs out, which
    shows that something waited for it). */
struct GxHeldSyncs
{
    GxHeldSyncs()
    {
        GxJournal::useSyncForTesting (
            [this] (int descriptor)
            {
                ++held;
                if (! letGo.wait (20000))
                    wasWaitedFor = true;
                return ::fdatasync (descriptor);
            });
    }

    ~GxHeldSyncs()
    {
        letGo.signal();
        GxJournal::useSyncForTesting (nullptr);
    }

    juce::WaitableEvent letGo { true };
    std::atomic<int> held { 0 };
    std::atomic<bool> wasWaitedFor { false };
};
} // namespace

// A plug-in removed, or the program quitting, right after a click while the drive holds the click's sync: the library
// goes within its bound, and the click still lands in the journal once the drive answers.
TEST (GxIndexRereadGoingAway, ALibraryGoesWhileAClicksSyncIsHeldAndTheClickStillLands)
{
    const auto index = GxStorage::getInstance().appDataFolder.getChildFile ("slibrary.gxx");
    const auto journals = [&index]
    { return index.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".slibrary.journal-*"); };
    const juce::ScopeGuard cleanUp { [&]
                                     {
                                         index.deleteFile();
                                         for (const auto& journal : journals())
                                             journal.deleteFile();
                                         // A checkpoint's floor is the store's as well: no later test finds it.
                                         for (const auto& floor : index.getParentDirectory().findChildFiles (
                                                  juce::File::findFiles, false, ".slibrary.floor*"))
                                             floor.deleteFile();
                                     } };
    GxTempFolder outside;
    const auto hat = outside / "hat.wav";
    ASSERT_TRUE (gxWriteSilentWav (hat));

    auto engine = std::make_unique<GxTestEngine>();
    auto& samples = engine->manager.getSampleManager();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! samples.isReadingIndex() && ! samples.isWritingIndex(); }));

    {
        GxHeldSyncs syncs;
        samples.setFavorite (hat, true);
        ASSERT_TRUE (gxPumpUntil ([&] { return syncs.held.load() > 0; }));

        engine.reset();
        EXPECT_FALSE (syncs.wasWaitedFor.load()) << "the library waited for the click's sync";
        syncs.letGo.signal();

        ASSERT_TRUE (gxPumpUntil (
            [&]
            {
                const auto found = journals();
                return ! found.isEmpty() && ! GxOwnedFile::isOwnedNow (found[0]);
            }))
            << "the journal was never given up";
    }

    const auto read = GxLibraryStore::peek (index, GxGlobal::sampleLibraryXmlTag);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (GxSampleIndexMerger::listsOf (*read).favorite.contains (hat.getFullPathName()));
}
