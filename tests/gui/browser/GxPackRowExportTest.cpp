/*
 * Exports a pack from its row in the library panel and checks the file name, the question before a
 * file is replaced, and the folder the next chooser opens in. A scripted chooser answers in place
 * of the user, and the tests then read the title and start location it was last given. An export
 * finishes later than the call that starts it, so the tests pump messages until a real archive
 * stands at the target. The panel's documentsFolder carries the place of one export over to the
 * next.
 */
#include "gui/browser/GxBrowserPresetItem.h"

#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/browser/GxSaveDialogSupport.h"

namespace
{
/** A library panel with one pack, "My Walk Pack", whose row's export is answered with a chosen location. */
class GxPackRowExportTest : public GxPackTest
{
protected:
    void SetUp() override
    {
        build();
        addPack ("My Walk Pack", {});
        panel = std::make_unique<GxLibraryPanel> (manager());
        panel->setSize (1000, 600);
        gxPumpPosted();
        // Makes the panel list the pack, so that packsItem has the sub-item from which the row is
        // built below.
        panel->packsUpdated();
        panel->documentsFolder = folder.getFile();
        row = std::make_unique<GxLibraryPanel::BrowserPresetItem::PackComponent> (
            static_cast<GxLibraryPanel::BrowserPresetItem*> (panel->packsItem->getSubItem (0)));
    }

    void TearDown() override
    {
        // The row was built on an item that belongs to the panel, so it goes first.
        row.reset();
        panel.reset();
    }

    /** Exports the pack as if the user chose the location; the popups then queued are the chooser's follow-up. */
    void exportTo (const juce::URL& chosen)
    {
        // The responder stays in place until this function returns, so it also covers a chooser
        // that opens only while the posted messages run. An empty URL stands for a cancel.
        GxChooser::ScopedResponder responder ([chosen] (const juce::String&) { return chosen; });
        row->exportPack();
        gxPumpPosted();
    }

    static bool isPackArchive (const juce::File& file)
    {
        // A file that is missing or holds plain text has no such entry and gives -1. The tests can
        // therefore poll this over a file that already exists and see when the archive has taken
        // its place.
        juce::ZipFile zip (file);
        return zip.getIndexOfFileName ("pack.gxx") >= 0;
    }

    int numPopups() const { return manager().getPopupController().getNumPopups(); }

    GxTempFolder folder;
    std::unique_ptr<GxLibraryPanel> panel;
    std::unique_ptr<GxLibraryPanel::BrowserPresetItem::PackComponent> row;
};
} // namespace

TEST_F (GxPackRowExportTest, ANameWithoutTheExtensionIsSavedWithIt)
{
    const auto target = folder / "My Walk Pack.tmpack";
    exportTo (juce::URL (folder / "My Walk Pack"));

    EXPECT_EQ (GxChooser::lastTitle, "Export pack My Walk Pack..");
    EXPECT_EQ (GxChooser::lastStart, folder / "My Walk Pack");
    ASSERT_TRUE (gxPumpUntil ([&] { return isPackArchive (target); }, 20000));
    // Only the name with the extension may appear, not a second file under the name as typed.
    EXPECT_FALSE ((folder / "My Walk Pack").exists());
    EXPECT_EQ (numPopups(), 0);
}

TEST_F (GxPackRowExportTest, TheNextExportOpensItsChooserWhereTheLastOneWent)
{
    // Saved as a new file, then as a file replaced, each in a folder the chooser did not open in.
    struct Case
    {
        const char* folderName;
        bool fileExists;
    };

    const Case cases[] = { { "First", false }, { "Second", true } };
    auto& popups = manager().getPopupController();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folderName);
        const auto chosenFolder = folder / c.folderName;
        ASSERT_TRUE (chosenFolder.createDirectory().wasOk());
        const auto target = chosenFolder.getChildFile ("Walk.tmpack");
        if (c.fileExists)
        {
            ASSERT_TRUE (target.replaceWithText ("an older export"));
        }

        exportTo (juce::URL (target));
        if (c.fileExists)
        {
            ASSERT_EQ (numPopups(), 1);
            // Answer 1 is yes. The target exists only in the second case, so only that case has a
            // question to answer.
            popups.answer (*popups.getPopup (0), 1);
        }
        ASSERT_TRUE (gxPumpUntil ([&] { return isPackArchive (target); }, 20000));

        // This export is cancelled; it only serves to show where the chooser opens. The folder is
        // the last one used, but the suggested name is the pack's own and not "Walk".
        exportTo ({});
        EXPECT_EQ (GxChooser::lastStart, chosenFolder.getChildFile ("My Walk Pack"));
    }
    EXPECT_EQ (numPopups(), 0);
}

TEST_F (GxPackRowExportTest, AnExistingArchiveIsReplacedOnlyAfterYesWhetherTheExtensionWasTypedOrNot)
{
    // The chooser asks nothing itself: "Walk" and "Walk.tmpack" both name the file that would be replaced.
    ASSERT_TRUE ((folder / "Elsewhere").createDirectory().wasOk());
    const auto target = folder / "Elsewhere/Walk.tmpack";
    auto& popups = manager().getPopupController();

    // Four passes: each spelling is first answered with no, which must leave the file alone, and
    // then with yes.
    for (const auto* typed : { "Walk", "Walk.tmpack" })
        for (const auto answer : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (typed) + " " + juce::String (answer));
            // Set afresh in each pass, because a yes moves it to "Elsewhere" and the next no could
            // then not show that it stays put.
            panel->documentsFolder = folder / "Documents";
            ASSERT_TRUE (target.replaceWithText ("the user's own file"));
            const auto before = numPopups();
            exportTo (juce::URL ((folder / "Elsewhere").getChildFile (typed)));

            ASSERT_EQ (numPopups(), before + 1);
            // The new question is the last popup, so its index is the number of popups there were
            // before.
            auto* question = popups.getPopup (before);
            EXPECT_EQ (question->getType(), GxPopupType::ReplaceExportFile);
            EXPECT_TRUE (question->getMessageText().contains (target.getFullPathName()));
            EXPECT_EQ (target.loadFileAsString(), "the user's own file") << "nothing written before the answer";

            popups.answer (*question, answer);
            if (answer == 1)
            {
                ASSERT_TRUE (gxPumpUntil ([&] { return isPackArchive (target); }, 20000));
                EXPECT_EQ (panel->documentsFolder, folder / "Elsewhere") << "replacing a file moves the folder";
            }
            else
            {
                // Runs whatever the answer posted, so that a late write would show in the checks
                // below.
                gxPumpPosted();
                EXPECT_EQ (target.loadFileAsString(), "the user's own file");
                EXPECT_EQ (panel->documentsFolder, folder / "Documents");
            }
        }
    EXPECT_EQ (numPopups(), 0);
}

TEST_F (GxPackRowExportTest, AMissingDocumentsFolderOpensTheChooserInTheNearestFolderThatExists)
{
    // Two levels are missing here, "No Such" and "Documents" within it, so the search for a start
    // folder has to climb twice to reach the temporary folder.
    panel->documentsFolder = folder / "No Such/Documents";
    exportTo ({});

    EXPECT_EQ (GxChooser::lastStart, folder / "My Walk Pack");
    EXPECT_EQ (panel->documentsFolder, folder / "No Such/Documents") << "a cancel changes nothing";
    EXPECT_EQ (numPopups(), 0);
}

TEST_F (GxPackRowExportTest, TheChooserListsEarlierArchivesToPickFrom)
{
    // An earlier export is what a user replaces: it must be there to see and to click.
    const auto earlier = folder / "Old Walk.tmpack";
    // Two names should pass, one of them in capitals, and two should not: "Old Walk.tmpack.zip"
    // contains the extension but does not end in it.
    for (const auto* name : { "Old Walk.tmpack", "LOUD.TMPACK", "notes.txt", "Old Walk.tmpack.zip" })
        ASSERT_TRUE ((folder / name).replaceWithText ("x"));
    exportTo ({});

    GxBrowserAsLaunched dialog;
    EXPECT_EQ (gxListedNames (dialog.browser), (juce::StringArray { "LOUD.TMPACK", "Old Walk.tmpack" }));

    auto* list = gxFileListIn (dialog.browser);
    ASSERT_NE (list, nullptr);
    // Selecting in the list has to reach the browser, since the browser's selected file is what
    // the dialog would return.
    list->setSelectedFile (earlier);
    EXPECT_EQ (dialog.browser.getSelectedFile (0), earlier);
}
