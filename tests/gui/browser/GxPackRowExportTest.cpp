#include "gui/browser/GxBrowserPresetItem.h"

#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxLibraryPanel.h"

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
        panel->packsUpdated();
        panel->documentsFolder = folder.getFile();
        row = std::make_unique<GxLibraryPanel::BrowserPresetItem::PackComponent> (
            static_cast<GxLibraryPanel::BrowserPresetItem*> (panel->packsItem->getSubItem (0)));
    }

    void TearDown() override
    {
        row.reset();
        panel.reset();
    }

    /** Exports the pack as if the user chose the location; the popups then queued are the chooser's follow-up. */
    void exportTo (const juce::URL& chosen)
    {
        GxChooser::ScopedResponder responder ([chosen] (const juce::String&) { return chosen; });
        row->exportPack();
        gxPumpPosted();
    }

    static bool isPackArchive (const juce::File& file)
    {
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
    EXPECT_FALSE ((folder / "My Walk Pack").exists());
    EXPECT_EQ (numPopups(), 0);
    EXPECT_EQ (panel->documentsFolder, folder.getFile()) << "a new file leaves the folder";
}

TEST_F (GxPackRowExportTest, AFileTheExtensionNamesIsReplacedOnlyAfterYes)
{
    // The chooser asked about "Walk" only; "Walk.tmpack" is the file that would be replaced.
    ASSERT_TRUE ((folder / "Elsewhere").createDirectory().wasOk());
    panel->documentsFolder = folder / "Documents";
    const auto target = folder / "Elsewhere/Walk.tmpack";
    ASSERT_TRUE (target.replaceWithText ("the user's own file"));
    auto& popups = manager().getPopupController();

    for (const auto answer : { 0, 1 })
    {
        SCOPED_TRACE (answer);
        const auto before = numPopups();
        exportTo (juce::URL (folder / "Elsewhere/Walk"));

        ASSERT_EQ (numPopups(), before + 1);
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
            gxPumpPosted();
            EXPECT_EQ (target.loadFileAsString(), "the user's own file");
            EXPECT_EQ (panel->documentsFolder, folder / "Documents");
        }
    }
    EXPECT_EQ (numPopups(), 0);
}

TEST_F (GxPackRowExportTest, AMissingDocumentsFolderOpensTheChooserInTheNearestFolderThatExists)
{
    panel->documentsFolder = folder / "No Such/Documents";
    exportTo ({});

    EXPECT_EQ (GxChooser::lastStart, folder / "My Walk Pack");
    EXPECT_EQ (panel->documentsFolder, folder / "No Such/Documents") << "a cancel changes nothing";
    EXPECT_EQ (numPopups(), 0);
}
