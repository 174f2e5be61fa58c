/*
 * Exercises a popup queue from both sides: what goes in through add() or addPopupMessage(), and
 * what comes out through popup texts, listener calls and result callbacks. The fixture ties one
 * queue to a QueueLog, so tests can compare the exact order of additions, removals and list
 * changes, while an AnswerLog collects the results handed to callbacks. Direct add() calls show in
 * the queue at once, whereas requests from a worker thread need the message loop to be pumped
 * first. Several tests build a second queue of their own, to destroy it early or to hold a popup
 * foreign to the first.
 */
#include "core/GxPopupController.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
/** Records what the queue tells its listeners, as "+type", "-type" and "~type" entries. */
struct QueueLog final : GxPopupController::Listener
{
    // Kept in call order, as the tests compare the whole array: a missing, extra or swapped
    // notification fails them.
    juce::StringArray events;

    void popupAdded (GxPopupController::Popup& p) override { events.add ("+" + juce::String ((int) p.getType())); }
    // Reads the type from the popup itself, so the popup must still be alive when listeners hear
    // of its removal.
    void popupRemoved (GxPopupController::Popup& p) override { events.add ("-" + juce::String ((int) p.getType())); }
    void popupListChanged (GxPopupController::Popup& p) override
    {
        events.add ("~" + juce::String ((int) p.getType()));
    }
};

/** Counts the answers a popup gives and checks that each arrives on the message thread. */
struct AnswerLog
{
    std::vector<int> results;
    // Stays true when no callback ran at all, so it proves something only beside a check that
    // results is not empty.
    bool allOnMessageThread = true;

    // The returned function holds a pointer to this log, so the log must outlive each queue or
    // posted request that may still call it.
    GxPopupController::ResultCallback callback()
    {
        return [this] (int result)
        {
            // Once false, this stays false: a later answer on the right thread cannot hide an
            // earlier one on the wrong thread.
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            results.push_back (result);
        };
    }
};
} // namespace

//==============================================================================
class GxPopupControllerTest : public testing::Test
{
protected:
    GxPopupControllerTest() { controller.addListener (&log); }
    // The log is declared after the controller and so is destroyed before it. As a dying queue
    // still reports the popups it holds, the log has to be unhooked here, while both exist.
    ~GxPopupControllerTest() override { controller.removeListener (&log); }

    // Needs at least one popup: with an empty queue the index would be -1 and the result is
    // dereferenced unchecked. Tests that depend on a popup having arrived assert the count first.
    GxPopupController::Popup& newest() { return *controller.getPopup (controller.getNumPopups() - 1); }

    GxPopupController controller;
    QueueLog log;
};

//==============================================================================
TEST_F (GxPopupControllerTest, EachTypeFixesItsTitleAndMessage)
{
    struct Case
    {
        GxPopupType type;
        const char* title;
        juce::String message;
        // Empty except for MissingSamples, which shows the added text as a separate list and keeps
        // its message fixed.
        juce::String list;
    };

    // Each case is fed the same text, "Drums", so the table also shows where a type puts it:
    // inside the message, in the list, or nowhere, as for PresetSystemFailed.
    const Case cases[] = {
        { GxPopupType::PresetSystemFailed,
          "Error",
          "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem persists.",
          {} },
        { GxPopupType::PackNameExists, "Error", "Pack with the following name already exists:\r\n\r\nDrums", {} },
        { GxPopupType::NewerVersionState,
          "Error",
          "The preset or plugin state was saved with newer version of Trommix",
          {} },
        { GxPopupType::MissingSamples, "Error", "The following audio samples are missing or invalid:", "Drums" },
        { GxPopupType::UnspecifiedError, "Error", "", {} },
        { GxPopupType::DeletePack,
          "Warning",
          "Are you sure you want to delete Drums pack.\r\n\r\nRemove presets along with the pack?",
          {} },
        { GxPopupType::RemoveFolder,
          "Warning",
          "Are you sure you want to remove this folder from the list:\r\n\r\nDrums",
          {} },
        { GxPopupType::IndexUnreadable,
          "Error",
          "A library index could not be read. It was kept as:\r\n\r\nDrums\r\n\r\nThe library starts from what "
          "could be found.",
          {} },
        { GxPopupType::PackImportRenamed,
          "Pack Imported",
          "The pack was imported. These of its parts took other names, as the names were in use:\r\n\r\nDrums",
          {} },
        { GxPopupType::PackImportNoPermission,
          "Error",
          "Failed to import pack. You have no permission to change this folder.\r\n\r\nIts files could not be "
          "written to:\r\n\r\nDrums",
          {} },
        { GxPopupType::PresetNameIsFactory,
          "Error",
          "Failed to save preset with name:\r\n\r\nDrums\r\n\r\nA factory preset has this name. Please choose "
          "another name.",
          {} },
        { GxPopupType::PackImportIncomplete,
          "Pack Imported",
          "The pack was imported without these parts, which its file holds damaged, too large or not at all:\r\n\r\n"
          "Drums",
          {} },
        { GxPopupType::PackImportFailed, "Error", "Failed to import pack.\r\n\r\nThe file may be damaged.", {} },
        { GxPopupType::PackExportNotWritten,
          "Error",
          "Failed to export pack.\r\nThe drive may be full.\r\n\r\nThe pack could not be written to:\r\n\r\nDrums",
          {} },
        { GxPopupType::PackExportReadOnly,
          "Error",
          "Failed to export pack.\r\nThe drive is read-only.\r\n\r\nThe pack could not be written to:\r\n\r\nDrums",
          {} },
        { GxPopupType::PackExportBadName,
          "Error",
          "Failed to export pack.\r\nThe drive cannot hold the name of this file (names with : ? * \" < > | or \\, or "
          "ending in a dot or a space, cannot be on exFAT, FAT or NTFS, nor names too long for the drive):\r\n\r\n"
          "Drums",
          {} },
        { GxPopupType::LibraryChangesKept,
          "Library Saved",
          "Changes to your library that could not be saved when Trommix last closed were saved now to:\r\n\r\nDrums",
          {} },
        { GxPopupType::LibraryEntriesDropped,
          "Library Saved",
          "Your library was saved to:\r\n\r\nDrums\r\n\r\nTo make room for your latest change, the oldest entries "
          "kept for places that are not there now (as on a drive not plugged in) were left out.",
          {} },
        { GxPopupType::PackImportNameClash,
          "Error",
          "Failed to import pack. Other files kept taking the names its files needed.\r\n\r\nIts files could not be "
          "placed in:\r\n\r\nDrums",
          {} },
        { GxPopupType::ReplaceExportFile,
          "Warning",
          "A file with this name already exists. Replace it?\r\n\r\nDrums",
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type);
        controller.add (c.type, "Drums");

        EXPECT_EQ (newest().getType(), c.type);
        EXPECT_EQ (newest().getTitleText(), c.title);
        EXPECT_EQ (newest().getMessageText(), c.message);
        EXPECT_EQ (newest().getListText(), c.list);
        // The title doubles as the expected kind: the cases titled "Warning" are the ones that ask
        // a question, and those titled "Error" or otherwise only inform.
        EXPECT_EQ (newest().isConfirmation(), juce::String (c.title) == "Warning");

        // Empties the queue before the next case, so newest() is the popup just added and the
        // count can be checked against zero each time.
        controller.answer (newest(), 0);
        EXPECT_EQ (controller.getNumPopups(), 0);
    }
}

// The messages are found family by family: a type that no family answers for would show an empty popup.
TEST_F (GxPopupControllerTest, EveryTypeButTheUnspecifiedErrorSaysSomething)
{
    // Walks the enum by number, which relies on its values running from 0 without gaps. A type
    // added after PackImportBadNames is not covered until this bound moves with it.
    for (auto value = 0; value <= (int) GxPopupType::PackImportBadNames; ++value)
    {
        const auto type = (GxPopupType) value;
        SCOPED_TRACE (testing::Message() << "type " << value);
        EXPECT_EQ (GxPopupController::Popup (type, "Drums", {}).getMessageText().isEmpty(),
                   type == GxPopupType::UnspecifiedError);
    }
}

// A confirmation passes its result on while its popup is still queued; other types are removed
// without calling the callback they were given.
TEST_F (GxPopupControllerTest, OnlyConfirmationsHearTheirAnswerBeforeThePopupLeaves)
{
    struct Case
    {
        GxPopupType type;
        int result;
        // No value means the callback must stay silent, which differs from hearing 0: DeletePreset
        // answered with 0 expects {0}, PresetLoadFailed answered with 0 expects an empty list.
        std::optional<int> heard;
    };

    const Case cases[] = {
        { GxPopupType::DeletePack, -1, -1 },      { GxPopupType::DeletePack, 1, 1 },
        { GxPopupType::DeletePreset, 0, 0 },      { GxPopupType::RemoveFolder, 1, 1 },
        { GxPopupType::PresetLoadFailed, 0, {} }, { GxPopupType::MissingSamples, 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type << ", answer " << c.result);
        AnswerLog answers;
        bool queuedDuringCallback = false;
        controller.add (c.type, "x",
                        [&] (int result)
                        {
                            // Sampled inside the callback, since after answer() returns the popup
                            // is gone in either case. It stays false when the callback never runs.
                            queuedDuringCallback = controller.getNumPopups() == 1;
                            answers.callback() (result);
                        });
        // Drops the "+type" entry made by add(), so the check below sees only what answer()
        // caused, such as "-13" for DeletePack.
        log.events.clear();

        controller.answer (newest(), c.result);

        EXPECT_EQ (answers.results, c.heard ? std::vector<int> { *c.heard } : std::vector<int> {});
        EXPECT_EQ (queuedDuringCallback, c.heard.has_value());
        EXPECT_EQ (controller.getNumPopups(), 0);
        EXPECT_EQ (log.events, juce::StringArray ("-" + juce::String ((int) c.type)));
    }
}

// Both queues hold a popup of the same type and text, so only its identity tells the foreign one
// apart. Answering it through the wrong queue must change neither queue and call neither callback.
TEST_F (GxPopupControllerTest, APopupOfAnotherQueueIsNotAnswered)
{
    AnswerLog answers;
    controller.add (GxPopupType::DeletePreset, "Kit", answers.callback());
    GxPopupController other;
    other.add (GxPopupType::DeletePreset, "Kit", answers.callback());

    controller.answer (*other.getPopup (0), 1);

    EXPECT_TRUE (answers.results.empty());
    EXPECT_EQ (controller.getNumPopups(), 1);
    EXPECT_EQ (other.getNumPopups(), 1);
}

// Type 10 is MissingSamples and 14 is DeletePreset. Of the five missing-sample requests the first
// adds a popup, b.wav and a.wa each extend its list, and the repeated a.wav and the empty path
// change nothing and notify nobody. The path a.wa counts as new although it is the start of a.wav,
// because whole lines are compared. The preset popup queued in between does not stop the merging.
TEST_F (GxPopupControllerTest, MissingSamplesMergeWholeLinesIntoTheFirstList)
{
    controller.add (GxPopupType::MissingSamples, "/samples/a.wav");
    controller.add (GxPopupType::DeletePreset, "Kit");
    controller.add (GxPopupType::MissingSamples, "/samples/b.wav");
    controller.add (GxPopupType::MissingSamples, "/samples/a.wav");
    controller.add (GxPopupType::MissingSamples, "/samples/a.wa");
    controller.add (GxPopupType::MissingSamples, {});

    ASSERT_EQ (controller.getNumPopups(), 2);
    EXPECT_EQ (controller.getPopup (0)->getListText(), "/samples/a.wav\r\n/samples/b.wav\r\n/samples/a.wa");
    EXPECT_EQ (log.events, juce::StringArray ("+10", "+14", "~10", "~10"));

    // Once the list is answered, the next missing sample opens a list of its own.
    controller.answer (*controller.getPopup (0), 0);
    controller.add (GxPopupType::MissingSamples, "/samples/c.wav");
    ASSERT_EQ (controller.getNumPopups(), 2);
    EXPECT_EQ (newest().getListText(), "/samples/c.wav");
}

TEST_F (GxPopupControllerTest, AnOverlongMissingPathKeepsItsFileNameEnd)
{
    // The path has 1 + 2000 * 5 + 8 = 10009 characters, far over the 256 that a line keeps. The
    // cut is made at the front, so the file name survives.
    const auto longPath = "/" + juce::String::repeatedString ("deep/", 2000) + "kick.wav";
    controller.add (GxPopupType::MissingSamples, longPath);

    const auto line = newest().getListText();
    EXPECT_EQ (line.length(), 256);
    EXPECT_TRUE (line.endsWith ("/deep/kick.wav"));
}

TEST_F (GxPopupControllerTest, RequestFromAWorkerArrivesOnlyOnceTheMessageLoopRunsIt)
{
    AnswerLog answers;

    std::thread worker ([&] { controller.addPopupMessage (GxPopupType::DeletePreset, "Kit", answers.callback()); });
    worker.join();

    // The worker has already finished, so a count of zero shows that its request waits for the
    // message loop and did not touch the queue from the worker's thread.
    EXPECT_EQ (controller.getNumPopups(), 0);
    ASSERT_TRUE (gxPumpUntil ([&] { return controller.getNumPopups() == 1; }));
    EXPECT_EQ (newest().getMessageText(), "Are you sure you want to delete this preset:\r\n\r\nKit");

    controller.answer (newest(), 1);
    EXPECT_EQ (answers.results, std::vector<int> { 1 });
    EXPECT_TRUE (answers.allOnMessageThread);
}

TEST_F (GxPopupControllerTest, RequestFromAWorkerIsDroppedWhenTheControllerIsGone)
{
    auto doomed = std::make_unique<GxPopupController>();
    // Each living copy of the callback holds a share of this token, so its use count reveals
    // whether a dropped request still keeps its callback somewhere.
    auto token = std::make_shared<int> (0);

    std::thread worker (
        [&]
        {
            doomed->addPopupMessage (GxPopupType::DeletePack, "Drums", [token] (int) { ++*token; });
            doomed->addPopupMessage (GxPopupType::MissingSamples, "/samples/a.wav");
        });
    worker.join();

    // Destroyed after the requests were posted but before the loop runs, so the pump below meets
    // requests whose target no longer exists.
    doomed.reset();
    gxPumpPosted();

    // The posted request, and the callback it carried, are gone without having run.
    EXPECT_EQ (token.use_count(), 1);
    EXPECT_EQ (*token, 0);
}

TEST_F (GxPopupControllerTest, ACallbackMayQueueTheNextPopupOrDestroyTheQueue)
{
    // During the callback the queue holds both popups, the answered one first. The one left
    // afterwards must be PresetSaveFailed, so the removal has to hit the answered popup and not
    // whichever is newest.
    controller.add (GxPopupType::DeletePreset, "Kit",
                    [this] (int) { controller.add (GxPopupType::PresetSaveFailed, "Kit"); });
    controller.answer (newest(), 1);

    ASSERT_EQ (controller.getNumPopups(), 1);
    EXPECT_EQ (newest().getType(), GxPopupType::PresetSaveFailed);

    auto doomed = std::make_unique<GxPopupController>();
    // Captures the owning pointer by reference, so the queue is destroyed while its own answer()
    // is still running. Nothing of the queue may be used once the callback returns.
    doomed->add (GxPopupType::DeletePack, "Drums", [&doomed] (int) { doomed.reset(); });
    doomed->answer (*doomed->getPopup (0), 1);
    EXPECT_EQ (doomed, nullptr);
}

TEST_F (GxPopupControllerTest, DestroyingTheQueueTellsListenersNewestFirstAndCallsNoCallback)
{
    AnswerLog answers;
    // Declared outside the inner scope so that it outlives the queue, whose destructor still calls
    // it. The queue is never told to remove this listener.
    QueueLog doomedLog;
    {
        GxPopupController queue;
        queue.addListener (&doomedLog);
        queue.add (GxPopupType::DeletePack, "Drums", answers.callback());
        queue.add (GxPopupType::RemoveFolder, "/samples", answers.callback());
    }

    // Gives a callback that was posted instead of called directly the chance to show up before the
    // results are checked.
    gxPumpPosted();
    EXPECT_TRUE (answers.results.empty());
    // Types 13 and 15 are DeletePack and RemoveFolder: added in that order, and removed in
    // reverse.
    EXPECT_EQ (doomedLog.events, juce::StringArray ("+13", "+15", "-15", "-13"));
}
