/*
 * Tests the popup queue GxPopupController together with GxPopupView, which shows it. A request
 * enters through add(), or through addPopupMessage() from another thread, and the view holds a
 * Popup child for each queued entry. A button, a key or a click on the veil answers it, and the
 * message loop then delivers the result and removes the popup. Most tests therefore add, act, call
 * pump() and only then compare. Answers are 1 for Yes, 0 for No and -1 for Cancel; error popups
 * give none.
 */
#include "gui/shell/GxPopupView.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Popup = GxPopupView::Popup;

// Before the popup is laid out all buttons share the same x, and the stable sort then keeps the
// order in which they were added. The pointers belong to the popup and are dangling once it has
// been removed.
std::vector<juce::TextButton*> buttonsOf (const Popup& popup)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : popup.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    // Left to right, as the user sees them once the popup is laid out.
    std::stable_sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return buttons;
}

// Gives one string such as "Yes No Cancel", so a single comparison covers the texts, their number
// and their order.
juce::String buttonTextsOf (const Popup& popup)
{
    juce::StringArray texts;

    for (auto* button : buttonsOf (popup))
        texts.add (button->getButtonText());

    return texts.joinIntoString (" ");
}

// The text has to match exactly; without a match the result is null.
juce::TextButton* findButton (const Popup& popup, const juce::String& text)
{
    for (auto* button : buttonsOf (popup))
        if (button->getButtonText() == text)
            return button;

    return nullptr;
}

// Looks at direct children only and returns the first one of the type or of a class derived from
// it, or null if there is none.
template <typename ComponentType>
ComponentType* findChild (const Popup& popup)
{
    for (auto* child : popup.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;

    return nullptr;
}

/** Counts the answers a popup gives and checks that each arrives on the message thread. */
struct AnswerLog
{
    std::vector<int> results;
    bool allOnMessageThread = true;

    GxPopupController::ResultCallback callback()
    {
        // The lambda keeps a pointer to this log, so the log has to outlive any popup that may
        // still answer. The flag is combined with its old value, so one call on a wrong thread
        // stays visible after later correct ones.
        return [this] (int result)
        {
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            results.push_back (result);
        };
    }
};

/** The words of a text in order, whatever lines they were broken into. */
juce::String wordsOf (const juce::String& text)
{
    // A blank line produces empty tokens between its line ends. Removing them makes "a\r\n\r\nb"
    // and "a b" compare equal.
    auto words = juce::StringArray::fromTokens (text, " \r\n", "");
    words.removeEmptyStrings();
    return words.joinIntoString (" ");
}

const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };
const juce::KeyPress returnKey { juce::KeyPress::returnKey };
} // namespace

//==============================================================================
class GxPopupViewTest : public testing::Test
{
protected:
    // The size gives round numbers for the layout checks: half of 1000 and a quarter of 800 make a
    // popup of 500 by 200, centred at (250, 300).
    GxPopupViewTest()
    {
        editor.setSize (1000, 800);
        view.setBounds (editor.getLocalBounds());
    }

    /** Places the view in a parent, as the editor does. */
    void attach()
    {
        // addChildComponent leaves the visibility alone, unlike addAndMakeVisible, so it is
        // showIfNeeded() that decides whether the view appears.
        editor.addChildComponent (view);
        view.showIfNeeded();
    }

    /** Clicks the veil outside the popups. */
    void clickVeil()
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> corner (5.0f, 5.0f);
        // The event is built by hand and passed straight to the handler, so neither a window nor a
        // real mouse is needed. The point (5, 5) lies well outside a popup that starts at (250,
        // 300).
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), corner, {}, 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &view, &view, now, corner, now, 1, false);
        view.mouseDown (event);
    }

    /** Button clicks and key answers arrive through the message loop. */
    static void pump() { gxPumpPosted(); }

    // Members are destroyed in reverse order: the view goes first, while the controller it refers
    // to and the parent it sits in still exist.
    juce::Component editor;
    GxPopupController controller;
    GxPopupView view { controller };
};

//==============================================================================
TEST_F (GxPopupViewTest, EveryTypeShowsItsTextsButtonsAndKeyAnswers)
{
    struct Case
    {
        GxPopupType type;
        const char* title;
        juce::String message;
        const char* buttons;
        std::optional<int> escapeAnswer; // empty: Escape dismisses without an answer
        // When false, Return is not consumed and the popup stays open.
        bool returnAnswersYes;
    };

    // "Drums" is the text given to add(). Types whose message does not contain it either ignore
    // the text or, like MissingSamples, put it into a list of its own.
    const Case cases[] = {
        { GxPopupType::PresetSystemFailed,
          "Error",
          "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem persists.",
          "Ok",
          {},
          false },
        { GxPopupType::ImageLoadFailed, "Error", "Failed to load image file.", "Ok", {}, false },
        { GxPopupType::PackImportFailed,
          "Error",
          "Failed to import pack.\r\n\r\nThe file may be damaged.",
          "Ok",
          {},
          false },
        { GxPopupType::PackExportFailed, "Error", "Failed to export pack.", "Ok", {}, false },
        { GxPopupType::PackNameExists,
          "Error",
          "Pack with the following name already exists:\r\n\r\nDrums",
          "Ok",
          {},
          false },
        { GxPopupType::PackImageFailed, "Error", "Failed to assign pack image:\r\n\r\nDrums", "Ok", {}, false },
        { GxPopupType::PresetLoadFailed, "Error", "Failed to load preset with name:\r\n\r\nDrums", "Ok", {}, false },
        { GxPopupType::PresetSaveFailed, "Error", "Failed to save preset with name:\r\n\r\nDrums", "Ok", {}, false },
        { GxPopupType::PresetNameExists,
          "Error",
          "Preset with the following name already exists:\r\n\r\nDrums",
          "Ok",
          {},
          false },
        { GxPopupType::NewerVersionState,
          "Error",
          "The preset or plugin state was saved with newer version of Trommix",
          "Ok",
          {},
          false },
        { GxPopupType::MissingSamples,
          "Error",
          "The following audio samples are missing or invalid:",
          "Ok",
          {},
          false },
        { GxPopupType::UserSampleImportFailed, "Error", "Failed to import new user sample", "Ok", {}, false },
        { GxPopupType::UnspecifiedError, "Error", "", "Ok", {}, false },
        { GxPopupType::LibrarySaveFailed,
          "Error",
          "Failed to save your library (packs, favourites, quick presets, sample folders) to:\r\n\r\nDrums\r\n\r\nYour "
          "changes stay in Trommix while it runs. Saving is tried again with your next change and when Trommix quits.",
          "Ok",
          {},
          false },
        { GxPopupType::DeletePack, "Warning",
          "Are you sure you want to delete Drums pack.\r\n\r\nRemove presets along with the pack?", "Yes No Cancel", -1,
          true },
        { GxPopupType::DeletePreset, "Warning", "Are you sure you want to delete this preset:\r\n\r\nDrums", "Yes No",
          0, true },
        { GxPopupType::RemoveFolder, "Warning",
          "Are you sure you want to remove this folder from the list:\r\n\r\nDrums", "Yes No", 0, true },
    };

    attach();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type);
        // Separate logs for each case and key, so that an answer to one popup cannot satisfy the
        // check of another.
        AnswerLog escapeLog, returnLog;

        controller.add (c.type, "Drums", escapeLog.callback());
        ASSERT_EQ (controller.getNumPopups(), 1);
        const auto* popup = view.getPopup (0);
        EXPECT_EQ (popup->getType(), c.type);
        EXPECT_EQ (popup->getTitleText(), c.title);
        ASSERT_NE (findChild<juce::Label> (*popup), nullptr);
        EXPECT_EQ (wordsOf (findChild<juce::Label> (*popup)->getText()), wordsOf (c.message));
        EXPECT_EQ (buttonTextsOf (*popup), c.buttons);

        const auto* list = findChild<juce::TextEditor> (*popup);
        // The read-only list belongs to MissingSamples alone; for the other types the lookup has
        // to come back null.
        EXPECT_EQ (list != nullptr, c.type == GxPopupType::MissingSamples);
        if (list != nullptr)
        {
            EXPECT_EQ (list->getText(), "Drums");
            EXPECT_TRUE (list->isReadOnly());
        }

        EXPECT_TRUE (view.keyPressed (escapeKey));
        pump();
        EXPECT_EQ (controller.getNumPopups(), 0);
        // An empty log and a log holding 0 mean different things: the popup was dismissed without
        // an answer, or it was answered with No.
        EXPECT_EQ (escapeLog.results, c.escapeAnswer ? std::vector<int> { *c.escapeAnswer } : std::vector<int> {});

        controller.add (c.type, "Drums", returnLog.callback());
        EXPECT_EQ (view.keyPressed (returnKey), c.returnAnswersYes);
        pump();
        // An error popup is still queued here because it did not take the Return key, so the
        // expected count is 1.
        EXPECT_EQ (controller.getNumPopups(), c.returnAnswersYes ? 0 : 1);
        EXPECT_EQ (returnLog.results, c.returnAnswersYes ? std::vector<int> { 1 } : std::vector<int> {});

        // Closes what Return left open. Otherwise the next case would find this popup at index 0
        // instead of its own, and returnLog would go out of scope while a popup still held its
        // callback.
        while (controller.getNumPopups() > 0)
        {
            view.keyPressed (escapeKey);
            pump();
        }

        EXPECT_FALSE (view.isVisible());
    }
}

TEST_F (GxPopupViewTest, ConfirmationButtonsAnswerOnTheMessageThreadAndRemoveThePopup)
{
    struct Case
    {
        GxPopupType type;
        const char* button;
        int answer;
    };

    const Case cases[] = {
        { GxPopupType::DeletePack, "Yes", 1 },     { GxPopupType::DeletePack, "No", 0 },
        { GxPopupType::DeletePack, "Cancel", -1 }, { GxPopupType::DeletePreset, "Yes", 1 },
        { GxPopupType::DeletePreset, "No", 0 },    { GxPopupType::RemoveFolder, "No", 0 },
    };

    attach();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type << ", " << c.button);
        AnswerLog log;
        controller.add (c.type, "x", log.callback());
        ASSERT_TRUE (view.isVisible());

        auto* button = findButton (*view.getPopup (0), c.button);
        ASSERT_NE (button, nullptr);
        // triggerClick() only posts the click, so nothing has been answered until the message loop
        // runs.
        button->triggerClick();
        pump();

        EXPECT_EQ (log.results, std::vector<int> { c.answer });
        EXPECT_TRUE (log.allOnMessageThread);
        EXPECT_EQ (controller.getNumPopups(), 0);
        // The popup has been removed together with its buttons, so the button pointer must not be
        // used from here on.
        EXPECT_EQ (view.getNumChildComponents(), 0);
        EXPECT_FALSE (view.isVisible());
    }
}

TEST_F (GxPopupViewTest, ErrorPopupNeverCallsItsCallback)
{
    attach();
    AnswerLog log;
    controller.add (GxPopupType::PresetLoadFailed, "Kit", log.callback());

    findButton (*view.getPopup (0), "Ok")->triggerClick();
    pump();

    EXPECT_EQ (controller.getNumPopups(), 0);
    EXPECT_TRUE (log.results.empty());
}

TEST_F (GxPopupViewTest, VeilClickDismissesTheNewestErrorThenHides)
{
    attach();
    controller.add (GxPopupType::PackExportFailed, {});
    controller.add (GxPopupType::PresetSaveFailed, "Kit");

    // Index 0 is the oldest popup. One click takes away only the newest, PresetSaveFailed, and the
    // view has to stay up for the one beneath.
    clickVeil();
    pump();
    ASSERT_EQ (controller.getNumPopups(), 1);
    EXPECT_EQ (view.getPopup (0)->getType(), GxPopupType::PackExportFailed);
    EXPECT_TRUE (view.isVisible());

    clickVeil();
    pump();
    EXPECT_EQ (controller.getNumPopups(), 0);
    EXPECT_FALSE (view.isVisible());
}

TEST_F (GxPopupViewTest, VeilClickAnswersConfirmationsWithNo)
{
    attach();
    AnswerLog packLog, presetLog;
    controller.add (GxPopupType::DeletePack, "Drums", packLog.callback());
    controller.add (GxPopupType::DeletePreset, "Kit", presetLog.callback());

    // For DeletePack this differs from Escape: the key answers -1 for Cancel, while the veil
    // answers 0 for No.
    clickVeil();
    pump();
    EXPECT_EQ (presetLog.results, std::vector<int> { 0 });

    clickVeil();
    pump();
    EXPECT_EQ (packLog.results, std::vector<int> { 0 });
    EXPECT_EQ (controller.getNumPopups(), 0);
}

TEST_F (GxPopupViewTest, MissingSamplesMergeIntoTheOpenList)
{
    attach();
    controller.add (GxPopupType::MissingSamples, "/samples/a.wav");
    controller.add (GxPopupType::DeletePreset, "Kit");
    controller.add (GxPopupType::MissingSamples, "/samples/b.wav");
    controller.add (GxPopupType::MissingSamples, "/samples/a.wav");

    // Four requests leave two popups. The second path joins the first list even though a question
    // was queued in between, and the repeated path changes nothing.
    ASSERT_EQ (controller.getNumPopups(), 2);
    EXPECT_EQ (view.getNumChildComponents(), 2);
    EXPECT_EQ (view.getPopup (1)->getType(), GxPopupType::DeletePreset);

    // Fetched once and read again after later requests, which works because merging changes the
    // text of this editor instead of building a new one.
    const auto* list = findChild<juce::TextEditor> (*view.getPopup (0));
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (juce::StringArray::fromLines (list->getText()), juce::StringArray ("/samples/a.wav", "/samples/b.wav"));

    // Only whole lines count as listed: this path is another file, though its text occurs inside a listed one.
    controller.add (GxPopupType::MissingSamples, "/samples/a.wa");
    EXPECT_EQ (juce::StringArray::fromLines (list->getText()),
               juce::StringArray ("/samples/a.wav", "/samples/b.wav", "/samples/a.wa"));

    // An empty text adds no line, so the list stays at three.
    controller.add (GxPopupType::MissingSamples, {});
    EXPECT_EQ (juce::StringArray::fromLines (list->getText()).size(), 3);

    // Once the list is answered, the next missing sample opens a list of its own.
    findButton (*view.getPopup (0), "Ok")->triggerClick();
    pump();
    controller.add (GxPopupType::MissingSamples, "/samples/c.wav");
    ASSERT_EQ (controller.getNumPopups(), 2);
    // Closing the old list moved the DeletePreset question to index 0, so the new list is at index
    // 1.
    EXPECT_EQ (findChild<juce::TextEditor> (*view.getPopup (1))->getText(), "/samples/c.wav");
}

TEST_F (GxPopupViewTest, AnOverlongMissingPathKeepsItsFileNameEnd)
{
    attach();
    // The path has 1 + 2000 × 5 + 8 = 10009 characters. The list shows 256 of them, taken from the
    // end so that the file name can still be read.
    const auto longPath = "/" + juce::String::repeatedString ("deep/", 2000) + "kick.wav";
    controller.add (GxPopupType::MissingSamples, longPath);

    const auto* list = findChild<juce::TextEditor> (*view.getPopup (0));
    ASSERT_NE (list, nullptr);
    const auto line = list->getText();
    EXPECT_EQ (line.length(), 256);
    EXPECT_TRUE (line.endsWith ("/deep/kick.wav"));
}

TEST_F (GxPopupViewTest, PopupsWaitHiddenUntilTheViewHasAParent)
{
    controller.add (GxPopupType::NewerVersionState, {});
    view.showIfNeeded();
    EXPECT_FALSE (view.isVisible());
    EXPECT_EQ (controller.getNumPopups(), 1);

    // Gaining a parent does not show the view by itself; the popup waiting in the queue appears
    // with the next showIfNeeded().
    editor.addChildComponent (view);
    EXPECT_FALSE (view.isVisible());
    view.showIfNeeded();
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.getPopup (0)->getBounds(), juce::Rectangle<int> (250, 300, 500, 200));
}

TEST_F (GxPopupViewTest, AViewBuiltAfterTheRequestsShowsThemInQueueOrder)
{
    controller.add (GxPopupType::MissingSamples, "/samples/a.wav");
    controller.add (GxPopupType::DeletePreset, "Kit");
    controller.add (GxPopupType::MissingSamples, "/samples/b.wav");

    // The fixture's own view is attached to the same controller. This one is built after the three
    // requests have become two queue entries, so it has to fill itself from the queue and not from
    // notifications.
    GxPopupView later (controller);
    later.setBounds (editor.getLocalBounds());
    editor.addChildComponent (later);
    later.showIfNeeded();

    EXPECT_TRUE (later.isVisible());
    ASSERT_EQ (later.getNumPopups(), 2);
    EXPECT_EQ (later.getPopup (0)->getType(), GxPopupType::MissingSamples);
    EXPECT_EQ (later.getPopup (1)->getType(), GxPopupType::DeletePreset);
    EXPECT_EQ (juce::StringArray::fromLines (findChild<juce::TextEditor> (*later.getPopup (0))->getText()),
               juce::StringArray ("/samples/a.wav", "/samples/b.wav"));

    // Both views answer the same queue: an answer in one removes the popup from the other as well.
    AnswerLog log;
    controller.add (GxPopupType::RemoveFolder, "/samples", log.callback());
    // Return goes to the newest popup, RemoveFolder. The queue falls from three to two, and both
    // views have to follow.
    later.keyPressed (returnKey);
    pump();
    EXPECT_EQ (log.results, std::vector<int> { 1 });
    EXPECT_EQ (view.getNumPopups(), 2);
    EXPECT_EQ (later.getNumPopups(), 2);
}

TEST_F (GxPopupViewTest, ShowIfNeededWithoutPopupsLeavesTheViewHidden)
{
    // JUCE's findChildWithID() searches for this string, so changing it would break any lookup
    // that relies on it.
    EXPECT_EQ (view.getComponentID(), "popupController");
    attach();
    EXPECT_FALSE (view.isVisible());
}

TEST_F (GxPopupViewTest, PopupsAreLaidOutByFractionsOfTheController)
{
    struct Case
    {
        GxPopupType type;
        // Button, label and list rectangles are relative to the popup, not to the view.
        std::vector<std::pair<const char*, juce::Rectangle<int>>> buttons;
        juce::Rectangle<int> label;
        juce::Rectangle<int> list;
    };

    // With a popup of 500 by 200, the contents run from x = 60 to 440. Two buttons take 180 each
    // with a gap of 20; three take 116, 128 and 116 with gaps of 10, which again makes 380. The
    // label ends at 154, where the buttons begin, or at 74 above the list of MissingSamples.
    const Case cases[] = {
        { GxPopupType::PresetLoadFailed, { { "Ok", { 60, 154, 380, 32 } } }, { 60, 30, 380, 124 }, {} },
        { GxPopupType::DeletePreset,
          { { "Yes", { 60, 154, 180, 32 } }, { "No", { 260, 154, 180, 32 } } },
          { 60, 30, 380, 124 },
          {} },
        { GxPopupType::DeletePack,
          { { "Yes", { 60, 154, 116, 32 } }, { "No", { 186, 154, 128, 32 } }, { "Cancel", { 324, 154, 116, 32 } } },
          { 60, 30, 380, 124 },
          {} },
        { GxPopupType::MissingSamples, { { "Ok", { 60, 154, 380, 32 } } }, { 60, 24, 380, 50 }, { 60, 74, 380, 68 } },
    };

    attach();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type);
        controller.add (c.type, "x");
        const auto* popup = view.getPopup (0);
        EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (250, 300, 500, 200));

        for (const auto& [text, bounds] : c.buttons)
        {
            SCOPED_TRACE (text);
            ASSERT_NE (findButton (*popup, text), nullptr);
            EXPECT_EQ (findButton (*popup, text)->getBounds(), bounds);
        }

        EXPECT_EQ (findChild<juce::Label> (*popup)->getBounds(), c.label);
        EXPECT_FLOAT_EQ (findChild<juce::Label> (*popup)->getFont().getHeight(), 14.0f);

        // The other types have no list, and their empty rectangle in the table is not compared.
        if (auto* list = findChild<juce::TextEditor> (*popup))
        {
            EXPECT_EQ (list->getBounds(), c.list);
        }

        view.keyPressed (escapeKey);
        pump();
    }

    // Every queued popup follows a new controller size, centred.
    controller.add (GxPopupType::ImageLoadFailed, {});
    controller.add (GxPopupType::PackExportFailed, {});
    // Odd sizes show the rounding: 601 / 2 gives 300 and 401 / 4 gives 100, and the leftover 301
    // in each direction puts the popup at 150.
    view.setBounds (0, 0, 601, 401);
    for (auto* child : view.getChildren())
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (150, 150, 300, 100));
}

TEST_F (GxPopupViewTest, RequestFromAWorkerIsShownOnlyOnceTheMessageLoopRunsIt)
{
    attach();
    AnswerLog log;

    std::thread worker ([&] { controller.addPopupMessage (GxPopupType::DeletePreset, "Kit", log.callback()); });
    // Joining first means the request has been made in full before the count is read, so a count
    // of 0 shows that it is waiting for the message loop and not for the thread.
    worker.join();

    EXPECT_EQ (controller.getNumPopups(), 0);
    ASSERT_TRUE (gxPumpUntil ([&] { return controller.getNumPopups() == 1; }));
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (wordsOf (findChild<juce::Label> (*view.getPopup (0))->getText()),
               wordsOf ("Are you sure you want to delete this preset:\r\n\r\nKit"));

    view.keyPressed (returnKey);
    pump();
    EXPECT_EQ (log.results, std::vector<int> { 1 });
    EXPECT_TRUE (log.allOnMessageThread);
}

TEST_F (GxPopupViewTest, DestroyingTheQueueCallsNoCallback)
{
    AnswerLog log;
    {
        GxPopupController queue;
        // Declared after the queue and so destroyed before it, with both questions still
        // unanswered.
        GxPopupView queueView (queue);
        editor.addChildComponent (queueView);
        queueView.setBounds (editor.getLocalBounds());
        queue.add (GxPopupType::DeletePack, "Drums", log.callback());
        queue.add (GxPopupType::RemoveFolder, "/samples", log.callback());
    }

    // Runs whatever may have been posted during destruction, so that a late callback would still
    // reach the log.
    pump();
    EXPECT_TRUE (log.results.empty());
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (GxPopupViewTest, AQueueThatGoesFirstLeavesItsViewEmptyAndHidden)
{
    AnswerLog log;
    // Held by pointer so that the queue can be destroyed while its view lives on, the reverse of
    // the order in the test before.
    auto queue = std::make_unique<GxPopupController>();
    GxPopupView queueView (*queue);
    editor.addChildComponent (queueView);
    queueView.setBounds (editor.getLocalBounds());
    queue->add (GxPopupType::DeletePack, "Drums", log.callback());
    // No showIfNeeded() was called here: add() alone shows a view that already has a parent.
    ASSERT_TRUE (queueView.isVisible());

    queue.reset();
    EXPECT_EQ (queueView.getNumPopups(), 0);
    EXPECT_EQ (queueView.getNumChildComponents(), 0);
    EXPECT_FALSE (queueView.isVisible());

    // Keys and clicks on the orphaned view find nothing to answer.
    EXPECT_FALSE (queueView.keyPressed (escapeKey));
    pump();
    EXPECT_TRUE (log.results.empty());
}

TEST_F (GxPopupViewTest, CallbackMayRequestTheNextPopup)
{
    attach();
    controller.add (GxPopupType::DeletePreset, "Kit",
                    [this] (int) { controller.add (GxPopupType::PresetSaveFailed, "Kit"); });

    view.keyPressed (returnKey);
    // The callback adds to the queue while its own popup is being answered. The answered popup has
    // to go and the new one has to stay, which the count of 1 and the type check tell apart.
    pump();

    ASSERT_EQ (controller.getNumPopups(), 1);
    EXPECT_EQ (view.getPopup (0)->getType(), GxPopupType::PresetSaveFailed);
    EXPECT_TRUE (view.isVisible());
}

TEST_F (GxPopupViewTest, PaintsVeilTitleBarAndButtons)
{
    attach();
    controller.add (GxPopupType::DeletePack, "Drums");
    controller.add (GxPopupType::MissingSamples, "/samples/a.wav\r\n/samples/b.wav");

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        // A white ground makes the strength of the veil measurable.
        g.fillAll (juce::Colours::white);
        view.paintEntireComponent (g, false);
    }

    const auto veil = image.getPixelAt (5, 5);
    // 179 of 255 is about 70 %, which is what a black veil of 30 % opacity leaves of white. Equal
    // red and blue show that it adds no tint.
    EXPECT_NEAR (veil.getRed(), 179, 2);
    EXPECT_EQ (veil.getRed(), veil.getBlue());

    // Left edge of the title bar and of the "Ok" button, clear of their centred texts.
    const auto popup = view.getPopup (1)->getBounds();
    EXPECT_EQ (image.getPixelAt (popup.getX() + 10, popup.getY() + 10), GxColours::controllerInactive);
    auto* okButton = findButton (*view.getPopup (1), "Ok");
    // The button's bounds are relative to its popup, so the popup's position is added to get image
    // coordinates. "Ok" at (60, 154) in a popup at (250, 300) lands at (310, 454), and the pixel
    // read is (313, 470).
    const auto ok = okButton->getBounds() + popup.getPosition();
    EXPECT_EQ (image.getPixelAt (ok.getX() + 3, ok.getCentreY()), GxColours::controllerActive);

    // A button that is on (held down or toggled) swaps to the darker background.
    okButton->setToggleState (true, juce::dontSendNotification);
    {
        juce::Graphics g (image);
        // This paints over the first picture, which darkens the veil a second time. The pixel
        // checked lies on the button and is expected to have the button's exact colour.
        view.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (ok.getX() + 3, ok.getCentreY()), GxColours::controllerInactive);
}

// At the program's smallest window a long message with a path must show every line whole: the popup grows to hold
// them, and the path breaks only after its separators, never inside a folder name ("Trommix 3").
TEST_F (GxPopupViewTest, LongMessagesAndPathsFitTheirPopupWhole)
{
    // The last but one folder has a space in its name, the place where ordinary word wrapping
    // would split the path.
    const juce::String folder ("/home/someone/.config/Quellafonic/Trommix 3/Presets");
    const auto kept = "\r\n\r\nNot all of the pack could be taken back. These files stay where its files were "
                      "placed:\r\n\r\n"
                      + folder + "/User/Groove.gxp\r\n" + folder + "/User/Fill.gxp\r\n" + folder
                      + "/ImageCache/img.png\r\n\r\nIts unfinished files stay in:\r\n\r\n" + folder
                      + "/User/.gx-import-0123456789abcdef\r\n\r\nTrommix removes what is still the pack's own "
                        "when it next starts and the drive takes changes.";

    struct Case
    {
        GxPopupType type;
        juce::String text;
    };

    const Case cases[] = {
        { GxPopupType::LibrarySaveFailed, folder + "/library.gxx" },
        { GxPopupType::PackImportReadOnly, folder + "/library.gxx" + kept },
        { GxPopupType::PresetLoadFailed, "Kit" },
        { GxPopupType::PackImportBadNames, "/home/someone/Music/Quellafonic/Trommix 3/Imported Samples/Odd/Snare: "
                                           "tight.wav\r\n/home/someone/Music/Quellafonic/Trommix 3/Imported "
                                           "Samples/Odd/Hat: open.wav\r\n\r\nNothing of the pack was kept." },
        { GxPopupType::QuitSaveFailed, "the MIDI mappings (the drive refused it):\r\n" + folder
                                           + "/MidiMappings.gxx\r\nIts version from before was kept.\r\n\r\nthe "
                                             "settings (the drive did not answer):\r\n"
                                           + folder + "/state.gxx\r\nThere was no version of it before." },
    };

    attach();

    // Each size runs through all the texts, since the popup's width, and with it the line breaks,
    // follows the view.
    for (const auto& size : { juce::Rectangle<int> (0, 0, 1024, 768), juce::Rectangle<int> (0, 0, 1440, 1080) })
    {
        view.setBounds (size);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << size.toString() << ", type " << (int) c.type);
            controller.add (c.type, c.text);
            // These references and the font taken from the label describe the popup of this case
            // only; it is removed at the end of the loop body.
            const auto& popup = *view.getPopup (0);
            const auto& label = *findChild<juce::Label> (popup);
            const auto font = label.getFont();
            // A label draws its text inside its border, so the border is taken off before the
            // lines are measured.
            const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            // The label's text already contains the line breaks, so each entry is one row as
            // shown. The check that no word is lost strips spaces and line ends from both texts
            // and so does not depend on where the rows break.
            const auto lines = juce::StringArray::fromLines (label.getText());

            // Every word is shown, each line fits its width, and all lines fit the label's height.
            // Lines break between words, and paths after a separator.
            EXPECT_EQ (label.getText().removeCharacters (" \r\n"),
                       controller.getPopup (0)->getMessageText().removeCharacters (" \r\n"));
            for (const auto& line : lines)
            {
                EXPECT_LE (font.getStringWidthFloat (line), (float) textArea.getWidth()) << line;
                // A break at the space inside the folder name would leave its first half at the
                // end of one row and "3/" at the start of the next.
                EXPECT_FALSE (line.endsWith ("/Trommix") || line.startsWith ("3/")) << label.getText();
            }
            // Rows times font height has to fit the area left after the border; a popup that did
            // not grow with its text would fail here.
            EXPECT_LE ((float) lines.size() * font.getHeight(), (float) textArea.getHeight()) << label.getText();

            // The message sits between the title and the button, and the popup in the view, at the base width.
            const auto* ok = findButton (popup, "Ok");
            ASSERT_NE (ok, nullptr);
            EXPECT_LE (label.getBottom(), ok->getY());
            EXPECT_LE (ok->getBottom(), popup.getHeight());
            EXPECT_TRUE (view.getLocalBounds().contains (popup.getBounds()));
            // Only the height may grow. The width stays at half the view, 512 of 1024 and 720 of
            // 1440.
            EXPECT_EQ (popup.getWidth(), size.getWidth() / 2);
            if (c.type == GxPopupType::PresetLoadFailed)
            {
                // The short message is the control case: it has to keep the base height, a quarter
                // of the view, which is 192 of 768 and 270 of 1080.
                EXPECT_EQ (popup.getHeight(), size.getHeight() / 4);
            }

            // Empties the queue, so that the next case finds its popup at index 0 again.
            view.keyPressed (escapeKey);
            pump();
        }
    }
}
