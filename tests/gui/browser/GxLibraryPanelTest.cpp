#include "gui/browser/GxLibraryPanel.h"

#include "core/GxDrivePresence.h"
#include "core/GxGlobal.h"
#include "core/GxStorage.h"
#include "gui/browser/GxBrowserHeader.h"
#include "gui/browser/GxBrowserPresetItem.h"
#include "gui/browser/GxBrowserSampleItem.h"
#include "gui/browser/GxBrowserTestSupport.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxPackHeader.h"
#include "gui/browser/GxPresetComponent.h"
#include "gui/browser/GxSampleLane.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "library/packs/GxImportStaging.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxSyntheticMouse.h"

#include <atomic>
#include <memory>

namespace
{
/** A library panel over a fresh library, laid out at 1000 x 600 and shown on its presets. */
class GxLibraryPanelTest : public GxPackTest
{
protected:
    GxLibraryPanel& makePanel()
    {
        build();
        panel = std::make_unique<GxLibraryPanel> (manager());
        panel->setSize (1000, 600);
        gxPumpPosted();
        return *panel;
    }

    ~GxLibraryPanelTest() override { panel.reset(); }

    /** Lets the lane of the track take the drop of a description, as the drag container would. */
    void drop (int track, const juce::var& description)
    {
        auto& lane = *panel->lanes[(size_t) track];
        const juce::DragAndDropTarget::SourceDetails details (description, nullptr, {});
        if (lane.isInterestedInDragSource (details))
        {
            lane.itemDragEnter (details);
            lane.itemDropped (details);
        }
    }

    juce::String sampleOf (int track) const { return manager().getTrack (track).sample.getFilePath(); }

    GxTempFolder folder;
    std::unique_ptr<GxLibraryPanel> panel;
};

/** Waits for the listings of the row's folder to answer; generous, the machine may be loaded. */
bool listed (GxLibraryPanel::BrowserSampleItem& row)
{
    return gxPumpUntil ([&row] { return ! row.isListing(); }, 30000);
}

juce::var presetDescription (std::initializer_list<const char*> identifiers)
{
    juce::Array<juce::var> array;
    for (const auto* identifier : identifiers)
        array.add (juce::String ("p") + identifier);
    return array;
}
} // namespace

TEST_F (GxLibraryPanelTest, LaysOutInProportionToItsSize)
{
    auto& p = makePanel();
    EXPECT_TRUE (p.presetList->isVisible());
    EXPECT_TRUE (p.presetsHeader->getToggleState());

    EXPECT_EQ (p.searchBox->getBounds(), juce::Rectangle<int> (400, 18, 200, 24));
    EXPECT_EQ (p.tagFilter->getBounds(), juce::Rectangle<int> (610, 21, 100, 18));
    EXPECT_EQ (p.progressBar->getBounds(), juce::Rectangle<int> (0, 55, 300, 4));
    EXPECT_EQ (p.closeButton->getBounds(), juce::Rectangle<int> (940, 0, 60, 60));
    EXPECT_EQ (p.concertina->getBounds(), juce::Rectangle<int> (0, 60, 300, 540));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (p.lanes[(size_t) k]->getBounds(), juce::Rectangle<int> (700, 60 + 60 * k, 297, 59)) << k;
    EXPECT_EQ (p.randomizeAllButton->getY(), 25);
    EXPECT_EQ (p.randomizeAllButton->getWidth(), p.lanes[0]->diceButton.getWidth());
    EXPECT_EQ (p.presetList->getBounds(), juce::Rectangle<int> (303, 60, 394, 540));

    p.setSavePresetPanelVisible (true);
    EXPECT_EQ (p.savePresetPanel->getBounds(), juce::Rectangle<int> (303, 60, 394, 126));
    EXPECT_EQ (p.presetList->getY(), 186);
}

TEST_F (GxLibraryPanelTest, SwitchingContentShowsOneListAndEndsAnAuditionOnlyForSamples)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = makePanel();
    ASSERT_TRUE (presets().savePreset ("UA", {}));
    presets().previewPreset ("UA");
    p.showContent (GxLibraryPanel::ContentType::presets, true);
    EXPECT_EQ (presets().previewedPreset, "UA");

    p.setSavePresetPanelVisible (true);
    p.showContent (GxLibraryPanel::ContentType::samples, true);
    EXPECT_TRUE (p.sampleList->isVisible());
    EXPECT_FALSE (p.presetList->isVisible());
    EXPECT_FALSE (p.tagFilter->isVisible());
    EXPECT_FALSE (p.savePresetPanel->isVisible());
    EXPECT_TRUE (presets().previewedPreset.isEmpty());
    EXPECT_TRUE (p.samplesHeader->getToggleState());
}

TEST_F (GxLibraryPanelTest, TheSaveOverlayIsPrefilledAndAsksBeforeReplacing)
{
    auto& p = makePanel();
    presets().loadPreset ("FZero State", GxPresetManager::LoadingMode::full);
    p.setSavePresetPanelVisible (true);
    EXPECT_EQ (p.savePresetPanel->nameField.getText(), "Zero State (edit)");
    EXPECT_EQ (presets().browserFolder, GxPresetManager::FolderId::user);

    auto& overlay = *p.savePresetPanel;
    overlay.nameField.setText ("  Groove 1  ", false);
    overlay.tagBoxes[1].setSelectedId (6, juce::dontSendNotification); // "Bass", tag 5; the others left unchosen
    overlay.save();
    EXPECT_TRUE (presets().userPresets.count ("UGroove 1") > 0);
    auto written = juce::parseXML (presets().getPresetFile ("UGroove 1"));
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getIntAttribute ("t0", -1), 0);
    EXPECT_EQ (written->getIntAttribute ("t1", -1), 5);
    EXPECT_EQ (written->getIntAttribute ("t2", -1), 0);

    // The same name again: nothing is written until the user agrees.
    gxSaveMarkedPreset (manager(), "UOld");
    overlay.nameField.setText ("Old", false);
    overlay.save();
    ASSERT_EQ (manager().getPopupController().getNumPopups(), 1);
    gxAnswerPopup (manager(), 0);
    presets().loadPreset ("UOld", GxPresetManager::LoadingMode::full);
    EXPECT_TRUE (gxFirstStepOn (manager()));

    manager().getTrack (0).setStepActive (0, false);
    overlay.save();
    gxAnswerPopup (manager(), 1);
    presets().loadPreset ("UOld", GxPresetManager::LoadingMode::full);
    EXPECT_FALSE (gxFirstStepOn (manager()));
}

TEST_F (GxLibraryPanelTest, ASaveRefusedForItsNameSaysWhy)
{
    auto& p = makePanel();
    p.setSavePresetPanelVisible (true);
    auto& overlay = *p.savePresetPanel;
    auto& popups = manager().getPopupController();

    struct Case
    {
        const char* typed;
        GxPopupType popup;
        bool saysFactory;
    };

    const Case cases[] = {
        { "Zero State", GxPopupType::PresetNameIsFactory, true },
        { "zero STATE", GxPopupType::PresetNameIsFactory, true },
        { "..", GxPopupType::PresetSaveFailed, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto before = popups.getNumPopups();
        p.setSavePresetPanelVisible (true);
        overlay.nameField.setText (c.typed, false);
        overlay.save();

        ASSERT_EQ (popups.getNumPopups(), before + 1);
        const auto& popup = *popups.getPopup (before);
        EXPECT_EQ (popup.getType(), c.popup);
        EXPECT_EQ (popup.getMessageText().contains ("A factory preset has this name"), c.saysFactory)
            << popup.getMessageText();
        EXPECT_TRUE (popup.getMessageText().startsWith ("Failed to save preset")) << popup.getMessageText();
    }

    EXPECT_EQ (presets().userPresets.count ("UZero State"), 0u);
    EXPECT_FALSE (presets().userFolder.getChildFile ("Zero State.gxp").exists());
}

TEST_F (GxLibraryPanelTest, ThreeDesktopFilesOnLaneSevenLoadLanesSevenEightAndOneInOneStep)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's lanes refuse files";

    auto& p = makePanel();
    juce::StringArray files;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE (gxWriteSilentWav (folder / ("s" + juce::String (i) + ".wav")));
        files.add ((folder / ("s" + juce::String (i) + ".wav")).getFullPathName());
    }
    auto& lane = *p.lanes[6];

    const juce::StringArray three { files[0], files[1], files[2] };
    ASSERT_TRUE (lane.isInterestedInFileDrag (three));
    lane.fileDragMove (three, 0, 0);
    EXPECT_EQ (p.countHighlightedLanes(), 3);
    EXPECT_TRUE (p.lanes[0]->highlighted && p.lanes[7]->highlighted);

    const auto depthBefore = manager().actionManager.getWriteIndex();
    lane.filesDropped (three, 0, 0);
    EXPECT_EQ (p.countHighlightedLanes(), 0);
    EXPECT_EQ (manager().actionManager.getWriteIndex(), depthBefore + 1);
    EXPECT_EQ (sampleOf (6), files[0]);
    EXPECT_EQ (sampleOf (7), files[1]);
    EXPECT_EQ (sampleOf (0), files[2]);

    // Ten files: one per lane, never two loads for one track.
    lane.filesDropped (files, 0, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (sampleOf ((6 + k) % 8), files[k]) << k;

    // Only regular audio files are taken.
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("text"));
    EXPECT_FALSE (
        lane.isInterestedInFileDrag ({ (folder / "notes.txt").getFullPathName(), folder.getFile().getFullPathName() }));
}

// A track whose sample is away is not an empty one: its lane names the file marked missing, and its clear empties it.
TEST_F (GxLibraryPanelTest, ALaneNamesASampleThatIsAwayAndItsClearEmptiesTheTrack)
{
    auto& p = makePanel();
    auto& lane = *p.lanes[0];
    auto& sample = manager().getTrack (0).sample;
    manager().getTrack (0).loadFromXml (nullptr, (folder / "Stick/My Kick.wav").getFullPathName(), 2);
    // The file is looked for on the pool.
    if (! GxGlobal::isMidiEdition)
    {
        EXPECT_TRUE (gxPumpUntil ([&lane] { return lane.sampleButton->showsMissingFile(); }));
    }
    gxPumpPosted();

    if (GxGlobal::isMidiEdition)
    {
        // The MIDI edition loads no file: its lanes keep a document's sample without calling it missing.
        EXPECT_FALSE (lane.sampleButton->showsMissingFile());
        return;
    }

    EXPECT_EQ (lane.sampleButton->getShownName(), "My Kick (missing)");

    lane.clearButton.onClick();
    EXPECT_TRUE (sample.getDocumentPath().isEmpty());
    EXPECT_TRUE (lane.sampleButton->getShownName().isEmpty());
}

TEST_F (GxLibraryPanelTest, LanesTakeSamplesAndPresetsAndRefuseOtherDescriptions)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's lanes take no drag";

    auto& p = makePanel();
    ASSERT_TRUE (gxWriteSilentWav (folder / "Kick 01.wav"));
    gxSaveMarkedPreset (manager(), "UMarked");

    drop (2, "sf" + (folder / "Kick 01.wav").getFullPathName());
    EXPECT_EQ (sampleOf (2), (folder / "Kick 01.wav").getFullPathName());
    EXPECT_TRUE (manager().getSampleManager().userSamples.empty());

    // A preset replaces every track: one undo step takes it back.
    ASSERT_FALSE (gxFirstStepOn (manager()));
    drop (4, presetDescription ({ "UMarked", "FZero State" }));
    EXPECT_TRUE (gxFirstStepOn (manager()));
    EXPECT_EQ (presets().loadedPreset, "UMarked");
    manager().actionManager.undo();
    EXPECT_FALSE (gxFirstStepOn (manager()));

    auto& lane = *p.lanes[0];
    for (const auto& refused :
         { juce::var ("sf"), juce::var ("xyz"), juce::var (juce::Array<juce::var>()), presetDescription ({ "X" }) })
        EXPECT_FALSE (lane.isInterestedInDragSource ({ refused, nullptr, {} })) << refused.toString();
}

TEST_F (GxLibraryPanelTest, PackRowsTakePresetDropsExceptOnTheShownPack)
{
    auto& p = makePanel();
    ASSERT_TRUE (presets().savePreset ("UMine", {}));
    addPack ("First", { "UMine" });
    addPack ("Second", {});
    presets().setBrowserFolder (GxPresetManager::FolderId::pack, 0);
    p.packsUpdated();

    auto* second = static_cast<GxLibraryPanel::BrowserPresetItem*> (p.packsItem->getSubItem (1));
    auto* first = static_cast<GxLibraryPanel::BrowserPresetItem*> (p.packsItem->getSubItem (0));
    GxLibraryPanel::BrowserPresetItem::PackComponent toSecond (second), toFirst (first);
    const juce::DragAndDropTarget::SourceDetails presetsDrag (presetDescription ({ "FZero State", "UMine" }), nullptr,
                                                              {});

    EXPECT_FALSE (toFirst.isInterestedInDragSource (presetsDrag));
    EXPECT_FALSE (toSecond.isInterestedInDragSource ({ juce::var ("sf/a.wav"), nullptr, {} }));
    ASSERT_TRUE (toSecond.isInterestedInDragSource (presetsDrag));
    toSecond.itemDropped (presetsDrag);

    EXPECT_TRUE (presets().packs[0]->presets.empty());
    EXPECT_EQ (presets().packs[1]->presets.size(), 2u);
    EXPECT_TRUE (p.presetList->getIdentifiers().isEmpty());
}

TEST_F (GxLibraryPanelTest, DeletingAPackBeforeTheShownOneKeepsShowingIt)
{
    auto& p = makePanel();
    addPack ("A", {});
    addPack ("B", {});
    addPack ("C", {});
    presets().setBrowserFolder (GxPresetManager::FolderId::pack, 2);
    p.packsUpdated();

    GxLibraryPanel::BrowserPresetItem::PackComponent rowA (
        static_cast<GxLibraryPanel::BrowserPresetItem*> (p.packsItem->getSubItem (0)));
    rowA.askToDelete();
    p.packsUpdated(); // a rebuild while the question is open
    gxAnswerPopup (manager(), 0);

    ASSERT_EQ (presets().packs.size(), 2u);
    EXPECT_EQ (presets().packs[(size_t) presets().browserPackIndex]->name, "C");
    EXPECT_TRUE (p.packsItem->getSubItem (1)->isSelected());
}

TEST_F (GxLibraryPanelTest, ANewPacksNameIsTrimmedAndChecked)
{
    auto& p = makePanel();
    presets().setBrowserFolder (GxPresetManager::FolderId::pack, -1);
    auto& header = *p.packHeader;

    header.nameEditor.setText ("  ../  ", false);
    header.commitName();
    EXPECT_TRUE (presets().packs.empty());

    header.nameEditor.setText ("  Drums  ", false);
    header.commitName();
    ASSERT_EQ (presets().packs.size(), 1u);
    EXPECT_EQ (presets().packs[0]->name, "Drums");

    // A blank rename keeps the name.
    header.nameEditor.setText ("   ", false);
    header.commitName();
    EXPECT_EQ (presets().packs[0]->name, "Drums");
}

TEST_F (GxLibraryPanelTest, ChoosersAnswerThroughTheSeamAndCancelChangesNothing)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no chosen sample";

    auto& p = makePanel();
    const auto documentsBefore = p.documentsFolder;
    ASSERT_TRUE ((folder / "Added/Sub").createDirectory().wasOk());
    juce::URL answer;
    GxChooser::ScopedResponder responder ([&answer] (const juce::String&) { return answer; });

    p.importPack();
    gxPumpPosted();
    EXPECT_EQ (p.documentsFolder, documentsBefore);
    EXPECT_EQ (GxChooser::lastTitle, "Import pack..");

    answer = juce::URL (folder / "Added");
    p.addDirectory();
    ASSERT_TRUE (gxPumpUntil ([this] { return ! manager().getSampleManager().sampleDirectories.empty(); }));
    EXPECT_EQ (manager().getSampleManager().sampleDirectories[0], folder / "Added");
    EXPECT_EQ (p.musicFolder, folder.getFile());
    EXPECT_EQ (p.sampleRootItem->getNumSubItems(), 8);

    // The lane's chooser loads into its track as one undo step.
    ASSERT_TRUE (gxWriteSilentWav (folder / "chosen.wav"));
    answer = juce::URL (folder / "chosen.wav");
    const auto before = manager().actionManager.getWriteIndex();
    p.lanes[3]->chooseFile();
    ASSERT_TRUE (gxPumpUntil ([this] { return sampleOf (3).isNotEmpty(); }));
    EXPECT_EQ (sampleOf (3), (folder / "chosen.wav").getFullPathName());
    EXPECT_EQ (manager().actionManager.getWriteIndex(), before + 1);
}

TEST_F (GxLibraryPanelTest, BrowseMorePacksGoesThroughTheLauncher)
{
    makePanel();
    juce::StringArray launched;
    GxDesktopLauncher::ScopedLauncher launcher (
        [&launched] (const juce::StringArray& arguments)
        {
            launched = arguments;
            return true;
        });
    GxLibraryPanel::BrowserPresetItem::BrowsePacks browse (panel.get());
    browse.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (launched, GxDesktopLauncher::argumentsFor (GxLibraryPanel::packCatalogueAddress));
}

TEST_F (GxLibraryPanelTest, TheImportCallbacksNeverReachAGonePanel)
{
    makePanel();
    auto started = presets().onJobStarted;
    ASSERT_TRUE (started != nullptr);
    panel.reset();
    EXPECT_TRUE (presets().onJobStarted == nullptr);
    started(); // a call already on its way
    gxPumpPosted();
}

//==============================================================================
namespace
{
/** The only selected row of a tree, or nullptr when none or several are selected. */
juce::TreeViewItem* onlySelectedRow (juce::TreeView& tree)
{
    return tree.getNumSelectedItems() == 1 ? tree.getSelectedItem (0) : nullptr;
}
} // namespace

TEST_F (GxLibraryPanelTest, ARebuildOfThePackRowsSelectsTheShownPacksRow)
{
    auto& p = makePanel();
    for (auto* name : { "A", "B", "C" })
        addPack (name, {});

    struct Case
    {
        juce::int16 shownPack;
        int selectedRow; // "Create New Pack +" is row 3
    };
    for (const auto& c : { Case { -1, 3 }, Case { 0, 0 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.shownPack);
        presets().setBrowserFolder (GxPresetManager::FolderId::pack, c.shownPack);
        p.packsUpdated();
        EXPECT_EQ (onlySelectedRow (*p.presetTree), p.packsItem->getSubItem (c.selectedRow));
        EXPECT_EQ (presets().browserFolder, GxPresetManager::FolderId::pack);
        EXPECT_EQ (presets().browserPackIndex, c.shownPack);
    }
}

TEST_F (GxLibraryPanelTest, DeletingTheLastPackWhileItIsShownSelectsCreateNewPack)
{
    auto& p = makePanel();
    for (auto* name : { "A", "B", "C" })
        addPack (name, {});
    presets().setBrowserFolder (GxPresetManager::FolderId::pack, 2);
    p.packsUpdated();

    GxLibraryPanel::BrowserPresetItem::PackComponent rowC (
        static_cast<GxLibraryPanel::BrowserPresetItem*> (p.packsItem->getSubItem (2)));
    rowC.askToDelete();
    gxAnswerPopup (manager(), 0);

    ASSERT_EQ (presets().packs.size(), 2u);
    EXPECT_EQ (presets().browserFolder, GxPresetManager::FolderId::pack);
    EXPECT_EQ (presets().browserPackIndex, -1);
    auto* selected = static_cast<GxLibraryPanel::BrowserPresetItem*> (onlySelectedRow (*p.presetTree));
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->kind, (juce::uint16) GxPresetManager::FolderId::newPack);
}

TEST_F (GxLibraryPanelTest, AChosenSubFolderRowStaysSelectedThroughClosingOpeningAndRemoving)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = makePanel();
    for (auto* sub : { "Added/Kit 10", "Added/kit 2" })
        ASSERT_TRUE ((folder / sub).createDirectory().wasOk());
    auto& samples = manager().getSampleManager();
    samples.addDirectory (folder / "Added");
    auto* added = static_cast<GxLibraryPanel::BrowserSampleItem*> (p.sampleRootItem->getSubItem (7));
    ASSERT_NE (added, nullptr);

    added->setOpen (true);
    ASSERT_TRUE (listed (*added));
    ASSERT_EQ (added->getNumSubItems(), 2);
    auto* kit10 = static_cast<GxLibraryPanel::BrowserSampleItem*> (added->getSubItem (1));
    EXPECT_EQ (kit10->name, "Kit 10"); // natural order, ignoring case
    kit10->setSelected (true, true);   // as a click on the row does
    EXPECT_EQ (samples.browserFolder, GxSampleManager::FolderId::directory);
    EXPECT_EQ (samples.browserDirectory, folder / "Added/Kit 10");
    EXPECT_EQ (onlySelectedRow (*p.sampleTree), kit10);

    // Closing keeps the folder shown; opening makes the rows anew and selects the shown one's again.
    added->setOpen (false);
    added->setOpen (true);
    ASSERT_TRUE (listed (*added));
    EXPECT_EQ (samples.browserDirectory, folder / "Added/Kit 10");
    EXPECT_EQ (onlySelectedRow (*p.sampleTree), added->getSubItem (1));

    // Choosing the added folder's own row, then a fixed one.
    added->setSelected (true, true);
    EXPECT_EQ (onlySelectedRow (*p.sampleTree), added);
    p.sampleRootItem->getSubItem (3)->setSelected (true, true);
    EXPECT_EQ (samples.browserFolder, GxSampleManager::FolderId::favorites);
    EXPECT_EQ (onlySelectedRow (*p.sampleTree), p.sampleRootItem->getSubItem (3));

    // Removing the folder whose sub-folder is shown ends on "All".
    added = static_cast<GxLibraryPanel::BrowserSampleItem*> (p.sampleRootItem->getSubItem (7));
    ASSERT_TRUE (listed (*added));
    added->getSubItem (0)->setSelected (true, true);
    samples.removeDirectory (folder / "Added");
    EXPECT_EQ (p.sampleRootItem->getNumSubItems(), 7);
    EXPECT_EQ (samples.browserFolder, GxSampleManager::FolderId::all);
    EXPECT_EQ (onlySelectedRow (*p.sampleTree), p.sampleRootItem->getSubItem (0));
}

namespace
{
using SampleTreeRow = GxLibraryPanel::BrowserSampleItem;

SampleTreeRow& sampleRootRow (GxLibraryPanel& panel, int index)
{
    return *static_cast<SampleTreeRow*> (panel.sampleRootItem->getSubItem (index));
}

/** A press at x pixels from the row's left edge, delivered as the tree delivers it, or as the row's own component
    (an added folder's) takes it. */
void pressSampleRow (GxLibraryPanel& panel, SampleTreeRow& row, float x)
{
    const juce::Point<float> position (x, (float) row.getItemHeight() / 2.0f);
    if (auto component = row.createItemComponent())
    {
        component->setSize (panel.sampleTree->getWidth(), row.getItemHeight());
        component->mouseDown (gxMouseEvent (*component, position, position));
        return;
    }
    row.setSelected (true, true);
    row.itemClicked (gxMouseEvent (*panel.sampleTree, position, position));
}

/** Whether the row draws its arrow: the row painted as the tree paints it, with anything drawn in its arrow box (the
    boxes of all rows of a depth line up, whether they hold an arrow or not). */
bool sampleRowDrawsArrow (SampleTreeRow& row)
{
    const auto width = row.getOwnerView()->getWidth();
    const auto height = row.getItemHeight();
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        row.paintItem (g, width, height);
    }

    const auto P = row.panel->getWidth();
    const auto box = juce::Rectangle<int> (P * (row.depth + 1) / 100, 0, P * 3 / 100, height);
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;
    return false;
}

/** Whether the row draws its arrow once the listing its painting or a press asked for has answered. */
bool sampleRowDrawsArrowOnceListed (SampleTreeRow& row)
{
    sampleRowDrawsArrow (row);
    EXPECT_TRUE (listed (row));
    return sampleRowDrawsArrow (row);
}
} // namespace

TEST_F (GxLibraryPanelTest,
        AFolderRowsArrowFollowsASubFolderMadeOrRemovedWhileTheLibraryIsOpenOnceTheRowIsPressedOpenedOrClosed)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = makePanel();
    ASSERT_TRUE ((folder / "Deep/Kit").createDirectory().wasOk() && (folder / "Added").createDirectory().wasOk());
    p.sampleManager->addDirectory (folder / "Added");
    p.sampleManager->addDirectory (folder / "Deep");
    sampleRootRow (p, 8).setOpen (true);
    ASSERT_TRUE (listed (sampleRootRow (p, 8)));
    ASSERT_EQ (sampleRootRow (p, 8).getNumSubItems(), 1);

    struct Case
    {
        const char* name;
        SampleTreeRow* row;
    };

    const Case cases[] = { { "a fixed folder", &sampleRootRow (p, 4) },
                           { "an added folder", &sampleRootRow (p, 7) },
                           { "a sub-folder", static_cast<SampleTreeRow*> (sampleRootRow (p, 8).getSubItem (0)) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& row = *c.row;
        const auto sub = row.folder.getChildFile ("New");
        const auto body = (float) p.sampleTree->getWidth() * 0.5f;
        const auto arrowZone = 2.0f;
        ASSERT_FALSE (sampleRowDrawsArrowOnceListed (row));

        ASSERT_TRUE (sub.createDirectory().wasOk());
        pressSampleRow (p, row, body);
        EXPECT_TRUE (sampleRowDrawsArrowOnceListed (row)) << "pressed after its first sub-folder was made";
        ASSERT_TRUE (sub.deleteRecursively());
        pressSampleRow (p, row, body);
        EXPECT_FALSE (sampleRowDrawsArrowOnceListed (row)) << "pressed after its last sub-folder went";

        ASSERT_TRUE (sub.createDirectory().wasOk());
        pressSampleRow (p, row, arrowZone);
        ASSERT_TRUE (row.isOpen());
        EXPECT_TRUE (sampleRowDrawsArrowOnceListed (row)) << "opened";
        ASSERT_TRUE (sub.deleteRecursively());
        pressSampleRow (p, row, arrowZone);
        ASSERT_FALSE (row.isOpen());
        EXPECT_FALSE (sampleRowDrawsArrowOnceListed (row)) << "closed after its last sub-folder went";
    }
}

TEST_F (GxLibraryPanelTest, TheLibraryShownAgainShowsTheArrowsAsTheFoldersAreNow)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& p = makePanel();
    const auto sub = GxStorage::getInstance().importedSamplesFolder.getChildFile ("A Pack");
    const auto showAgain = [&p]
    {
        p.prepareToShow (GxLibraryPanel::ContentType::samples);
        EXPECT_TRUE (gxPumpUntil ([&p] { return ! p.sampleManager->isReadingIndex(); }));
        gxPumpPosted();
    };

    showAgain();
    ASSERT_FALSE (sampleRowDrawsArrowOnceListed (sampleRootRow (p, 4)));
    ASSERT_TRUE (sub.createDirectory().wasOk());
    showAgain();
    EXPECT_TRUE (sampleRowDrawsArrowOnceListed (sampleRootRow (p, 4)));
    ASSERT_TRUE (sub.deleteRecursively());
    showAgain();
    EXPECT_FALSE (sampleRowDrawsArrowOnceListed (sampleRootRow (p, 4)));
}

TEST_F (GxLibraryPanelTest, LaneDiceAndRandomizeAllListFoldersAwayFromTheClickAndDropStaleResults)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's dice are inert";

    auto& p = makePanel();
    for (auto* name : { "a.wav", "b.wav", "c.wav" })
        ASSERT_TRUE (gxWriteSilentWav (folder / name));
    const auto a = (folder / "a.wav").getFullPathName();
    for (int t = 0; t < 4; ++t)
        manager().getSampleManager().loadSample (juce::URL (folder / "a.wav"), (juce::uint8) t, false);
    manager().getTrack (1).randomSampleLock = true;
    // The loads above and the listings queue on the shared pool: on a busy machine that may take long.
    p.randomSampleDraw.setGiveUpAfter (10 * 60 * 1000);

    // The lane's dice: nothing is loaded inside the click, the listing's result arrives later.
    const auto before = manager().actionManager.getWriteIndex();
    p.lanes[0]->diceButton.onClick();
    EXPECT_TRUE (p.randomSampleDraw.isListing());
    EXPECT_EQ (sampleOf (0), a);
    ASSERT_TRUE (gxPumpUntil ([&p] { return ! p.randomSampleDraw.isListing(); }, 30000));
    EXPECT_NE (sampleOf (0), a);
    EXPECT_EQ (juce::File (sampleOf (0)).getParentDirectory(), folder.getFile());
    EXPECT_EQ (manager().actionManager.getWriteIndex(), before + 1);

    // "Randomize All": every unlocked track with a sample; track 3, cleared while its folder is read, stays empty.
    p.randomizeAllButton->onClick();
    ASSERT_TRUE (p.randomSampleDraw.isListing());
    manager().getTrack (3).sample.clearFile();
    ASSERT_TRUE (gxPumpUntil ([&p] { return ! p.randomSampleDraw.isListing(); }, 30000));
    gxPumpPosted();
    EXPECT_NE (sampleOf (2), a);
    EXPECT_EQ (sampleOf (1), a);
    EXPECT_TRUE (sampleOf (3).isEmpty());
    EXPECT_TRUE (sampleOf (4).isEmpty());
}

TEST_F (GxLibraryPanelTest, ThePackHeaderFadesItsArtworkDownwardsAndShadowsTheArtwork)
{
    auto& p = makePanel();
    addPack ("Art", {});
    const auto colour = juce::Colour (0xffe0c040);
    juce::Image cover (juce::Image::RGB, 200, 200, true);
    cover.clear (cover.getBounds(), colour);
    presets().packs[0]->image = { "art", cover };
    presets().setBrowserFolder (GxPresetManager::FolderId::pack, 0);
    auto& header = *p.packHeader;
    header.setSize (400, 150);
    ASSERT_TRUE (header.artwork.getImage().isValid());

    juce::Image whole (juce::Image::ARGB, 400, 150, true);
    {
        juce::Graphics g (whole);
        header.paintEntireComponent (g, false);
    }
    // Near the top the artwork's copy shows undimmed, right of the artwork too; at the bottom, left of the
    // artwork too, it has faded into the browser's background.
    EXPECT_TRUE (gxColoursNear (whole.getPixelAt (395, 3), colour, 12)) << whole.getPixelAt (395, 3).toString();
    EXPECT_TRUE (gxColoursNear (whole.getPixelAt (5, 148), GxColours::libraryBrowserBackground, 12))
        << whole.getPixelAt (5, 148).toString();

    // The shadow darkens the background beside the artwork, not far from it.
    juce::Image background (juce::Image::ARGB, 400, 150, true);
    {
        juce::Graphics g (background);
        header.background.paintEntireComponent (g, false);
    }
    const auto y = header.artwork.getBounds().getCentreY();
    const auto beside = background.getPixelAt (header.artwork.getX() - 3, y);
    const auto far = background.getPixelAt (360, y);
    EXPECT_LT (beside.getPerceivedBrightness() + 0.05f, far.getPerceivedBrightness())
        << beside.toString() << " " << far.toString();
}

//==============================================================================
TEST_F (GxLibraryPanelTest, FollowsTheLanesOnlyWhileOpenAndPlaying)
{
    auto& p = makePanel();
    auto& playhead = engine->playhead;
    p.prepareToShow (GxLibraryPanel::ContentType::presets);
    EXPECT_FALSE (p.isFollowingLanes()) << "an open library keeps the message thread waking while nothing plays";

    playhead.setPlaying (true);
    EXPECT_TRUE (p.isFollowingLanes());

    // A lane lit while playing goes dark with the stop, in the frame that stops the clock.
    p.lanes[3]->trackButton.setToggleState (true, juce::dontSendNotification);
    playhead.setPlaying (false);
    EXPECT_FALSE (p.isFollowingLanes());
    EXPECT_FALSE (p.lanes[3]->trackButton.getToggleState());

    // Parked, it follows nothing, playing or not; opened while playing, it follows at once.
    playhead.setPlaying (true);
    p.parked();
    EXPECT_FALSE (p.isFollowingLanes());
    playhead.setPlaying (false);
    playhead.setPlaying (true);
    EXPECT_FALSE (p.isFollowingLanes());
    p.prepareToShow (GxLibraryPanel::ContentType::presets);
    EXPECT_TRUE (p.isFollowingLanes());
    playhead.setPlaying (false);
    EXPECT_FALSE (p.isFollowingLanes());
}

TEST_F (GxLibraryPanelTest, FollowsAnImportsProgressWhileItsBarShows)
{
    auto& p = makePanel();
    p.prepareToShow (GxLibraryPanel::ContentType::presets);

    presets().onJobStarted();
    ASSERT_TRUE (gxPumpUntil ([&] { return p.progressBar->isVisible(); }));
    EXPECT_TRUE (p.isFollowingLanes());

    presets().onJobFinished();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! p.progressBar->isVisible(); }));
    EXPECT_FALSE (p.isFollowingLanes());
}

// Two running copies share one library. What the other copy stores (a new preset, a favourite, a quick slot, a pack,
// a favourite sample) shows in this copy's open browser once this copy has read its library again, as it does when
// its window comes to the front, without the browser being closed and opened; what the user selected stays selected.
TEST_F (GxLibraryPanelTest, AnOpenBrowserShowsWhatAnotherCopyStoredWithoutBeingAsked)
{
    auto& p = makePanel();
    auto& samples = manager().getSampleManager();
    for (auto* identifier : { "UA", "UB", "UC" })
        ASSERT_TRUE (presets().savePreset (identifier, {}));
    const auto kick = writeSample ((folder / "kick.wav").getFullPathName());
    presets().setBrowserFolder (GxPresetManager::FolderId::user, -1);
    p.prepareToShow (GxLibraryPanel::ContentType::presets);
    const auto settled = [&] { return ! presets().isWritingIndex() && ! samples.isReadingIndex(); };
    ASSERT_TRUE (gxPumpUntil (settled));
    gxPumpPosted();
    auto& list = *p.presetList;
    list.selectRow (list.findRow ("UB"), true);
    list.selectRow (list.findRow ("UC"), false);

    GxTestEngine other;
    auto& otherPresets = other.manager.getPresetManager();
    auto& otherSamples = other.manager.getSampleManager();
    ASSERT_TRUE (gxPumpUntil ([&] { return ! otherSamples.isReadingIndex(); }));
    ASSERT_TRUE (otherPresets.savePreset ("UFrom Elsewhere", {}));
    otherPresets.setFavorite ("UA", true);
    otherPresets.setAssignedFastPresetForPreset ("UA", 2);
    auto pack = std::make_unique<GxPresetManager::Pack>();
    pack->name = "Their Pack";
    ASSERT_TRUE (otherPresets.addNewPack (pack));
    otherSamples.setFavorite (kick, true);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! otherPresets.isWritingIndex() && ! otherSamples.isWritingIndex(); }));

    const auto shownRow = [&list] (const char* identifier)
    { return dynamic_cast<GxPresetList::PresetComponent*> (list.getComponentForRow (list.findRow (identifier))); };
    const auto packRows = [&p]
    {
        juce::StringArray names;
        for (int i = 0; i < p.packsItem->getNumSubItems(); ++i)
            if (auto* row = static_cast<GxLibraryPanel::BrowserPresetItem*> (p.packsItem->getSubItem (i));
                row->kind == (juce::uint16) GxPresetManager::FolderId::pack)
                names.add (row->name);
        return names;
    };
    // Nothing is asked for: the library hears of the other copy's changes by itself.
    EXPECT_TRUE (gxPumpUntil ([&] { return list.findRow ("UFrom Elsewhere") >= 0; }));
    EXPECT_TRUE (gxPumpUntil ([&] { return packRows() == juce::StringArray ("Their Pack"); }));
    ASSERT_TRUE (gxPumpUntil (settled));
    gxPumpPosted();
    ASSERT_NE (shownRow ("UA"), nullptr);
    EXPECT_TRUE (shownRow ("UA")->favoriteButton.getToggleState());
    EXPECT_EQ (shownRow ("UA")->fastPresetCombo.getSelectedId(), 2 + 2);
    EXPECT_EQ (list.getSelectedIdentifiers(), juce::StringArray ({ "UB", "UC" }));

    if (GxGlobal::isMidiEdition)
        return; // the MIDI edition's browser shows presets only

    // The favourite samples, shown while the other copy unmarks the sample.
    samples.setBrowserFolder (GxSampleManager::FolderId::favorites, {});
    p.showContent (GxLibraryPanel::ContentType::samples, false);
    ASSERT_EQ (p.sampleList->getFiles(), juce::Array<juce::File> ({ kick }));
    otherSamples.setFavorite (kick, false);
    EXPECT_TRUE (gxPumpUntil ([&] { return p.sampleList->getFiles().isEmpty(); }));
}

// The folder rows show what the library's read found, on a thread of its own: the message thread asks no drive
// whether an added folder is there. The drive here is a stand-in that has a folder this disk has not.
TEST_F (GxLibraryPanelTest, FolderRowsShowWhatTheReadFoundAndTheMessageThreadAsksNoDrive)
{
    const auto kit = folder / "Kit on a share";
    juce::XmlElement index (GxGlobal::sampleLibraryXmlTag);
    index.createNewChildElement ("User");
    index.createNewChildElement ("Favorite");
    index.createNewChildElement ("Directories")->createNewChildElement ("D")->addTextElement (kit.getFullPathName());
    const auto& appData = GxStorage::getInstance().appDataFolder;
    ASSERT_TRUE (appData.createDirectory().wasOk());
    ASSERT_TRUE (index.writeTo (appData.getChildFile ("slibrary.gxx")));

    // Shared with the read's thread.
    struct Drive
    {
        std::atomic<int> askedOnMessageThread { 0 };
    };
    const auto drive = std::make_shared<Drive>();
    struct ProbeReset
    {
        ~ProbeReset() { GxSampleManager::useDriveProbeForTesting ({}); }
    } probeReset;
    GxSampleManager::useDriveProbeForTesting (
        [drive, kitPath = kit.getFullPathName()] (const juce::String& path, bool followLinks)
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                ++drive->askedOnMessageThread;
            if (path == kitPath)
                return GxDrivePresence::Status { 0, false, true, false };
            return GxDrivePresence::statusOnDisk (path, followLinks);
        });

    auto& p = makePanel();
    auto& samples = manager().getSampleManager();
    p.prepareToShow (GxLibraryPanel::ContentType::samples);
    ASSERT_TRUE (gxPumpUntil ([&samples] { return ! samples.isReadingIndex(); }, 20000));
    gxPumpPosted();

    ASSERT_EQ (samples.sampleDirectories, std::vector<juce::File> { kit });
    ASSERT_EQ (p.sampleRootItem->getNumSubItems(), 8);
    EXPECT_EQ (static_cast<GxLibraryPanel::BrowserSampleItem*> (p.sampleRootItem->getSubItem (7))->folder, kit);
    EXPECT_EQ (drive->askedOnMessageThread.load(), 0);
}

namespace
{
/** A drive whose folder listings hang until released, as a stick that stops answering does; the rows list through
    it in place of the disk. Shared with the listing threads, which may outlive a test that fails. */
struct GxHungSubFolders
{
    juce::WaitableEvent released { true };
    std::atomic<int> listedOnMessageThread { 0 }, waiting { 0 }, listed { 0 }, toldToStop { 0 };

    static void use (const std::shared_ptr<GxHungSubFolders>& drive)
    {
        SampleTreeRow::useListerForTesting (
            [drive] (const juce::File& folder, int limit, const GxListingExecutor::ShouldStop& shouldStop)
            {
                // Counted, not held there: a hang on the message thread would stop the test program too.
                if (juce::MessageManager::existsAndIsCurrentThread())
                    ++drive->listedOnMessageThread;
                else
                {
                    ++drive->waiting;
                    drive->released.wait (-1);
                    --drive->waiting;
                }
                if (shouldStop())
                    ++drive->toldToStop;
                ++drive->listed;

                juce::Array<juce::File> folders;
                for (const auto& entry :
                     juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
                    if (folders.size() != limit)
                        folders.add (entry.getFile());
                return folders;
            });
    }
};

/** Puts the hung drive in place for the test, and frees its listings and gives the disk back at the end. */
class GxHungSampleTreeTest : public GxLibraryPanelTest
{
protected:
    GxHungSampleTreeTest() { GxHungSubFolders::use (drive); }

    ~GxHungSampleTreeTest() override
    {
        drive->released.signal();
        SampleTreeRow::useListerForTesting ({});
    }

    /** A panel showing the added folder "Added", which holds "Kit 10" and "kit 2"; its row, not yet drawn. */
    SampleTreeRow& addedRow()
    {
        for (auto* sub : { "Added/Kit 10", "Added/kit 2" })
            EXPECT_TRUE ((folder / sub).createDirectory().wasOk());
        auto& p = makePanel();
        p.showContent (GxLibraryPanel::ContentType::samples, true);
        p.sampleManager->addDirectory (folder / "Added");
        return sampleRootRow (p, 7);
    }

    std::shared_ptr<GxHungSubFolders> drive = std::make_shared<GxHungSubFolders>();
};

juce::StringArray subRowNames (SampleTreeRow& row)
{
    juce::StringArray names;
    for (int i = 0; i < row.getNumSubItems(); ++i)
        names.add (static_cast<SampleTreeRow*> (row.getSubItem (i))->name);
    return names;
}
} // namespace

// A stick that stops answering never holds the window: drawing the tree and opening a row hand the listing to a
// listing thread, and the arrow and the sub-folders show once that answers.
TEST_F (GxHungSampleTreeTest, DrawingAndOpeningARowListNothingOnTheMessageThreadAndShowTheAnswerWhenItComes)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& row = addedRow();
    auto& tree = *panel->sampleTree;
    tree.setSize (300, 500);
    tree.createComponentSnapshot (tree.getLocalBounds());
    EXPECT_FALSE (sampleRowDrawsArrow (row)) << "no answer yet";
    row.setOpen (true);
    EXPECT_EQ (row.getNumSubItems(), 0);
    ASSERT_TRUE (gxPumpUntil ([this] { return drive->waiting.load() > 0; }, 30000));
    EXPECT_TRUE (row.isListing());

    drive->released.signal();
    ASSERT_TRUE (listed (row));
    EXPECT_TRUE (sampleRowDrawsArrow (row));
    EXPECT_EQ (subRowNames (row), juce::StringArray ({ "kit 2", "Kit 10" })); // natural order, ignoring case
    EXPECT_GT (drive->listed.load(), 0);
    EXPECT_EQ (drive->listedOnMessageThread.load(), 0);
}

TEST_F (GxHungSampleTreeTest, ARowOpenedAndClosedBeforeItsListingAnswersStaysClosedWithNothingAdded)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    auto& row = addedRow();
    row.setOpen (true);
    row.setOpen (false);
    drive->released.signal();
    ASSERT_TRUE (listed (row));
    EXPECT_FALSE (row.isOpen());
    EXPECT_EQ (row.getNumSubItems(), 0);
    EXPECT_TRUE (sampleRowDrawsArrow (row)) << "the answer still tells the arrow";

    // Opened twice before an answer: the rows are made once, from the latest opening.
    drive->released.reset();
    row.setOpen (true);
    row.setOpen (false);
    row.setOpen (true);
    drive->released.signal();
    ASSERT_TRUE (listed (row));
    EXPECT_EQ (subRowNames (row), juce::StringArray ({ "kit 2", "Kit 10" }));
}

TEST_F (GxHungSampleTreeTest, APanelDestroyedWhileItsRowsListingsAreOutStopsThemAndGetsNoAnswer)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    juce::SharedResourcePointer<GxListingExecutor> listings;
    auto& row = addedRow();
    sampleRowDrawsArrow (row);
    row.setOpen (true); // queued behind the first: listings of one folder never run side by side
    ASSERT_TRUE (gxPumpUntil ([this] { return drive->waiting.load() == 1; }, 30000));

    panel.reset();
    drive->released.signal();
    ASSERT_TRUE (gxPumpUntil ([&listings] { return listings->getNumTasks() == 0; }, 30000));
    gxPumpPosted();
    EXPECT_EQ (drive->listed.load(), 1) << "the queued listing was dropped";
    EXPECT_EQ (drive->toldToStop.load(), 1) << "the running one was told to stop";
}

// Rows are made before their sub-folders are listed: a tree rebuilt while the library is read again opens what
// was opened below a row as the sub-folders arrive.
TEST_F (GxLibraryPanelTest, ARebuiltTreeOpensTheSubFoldersThatWereOpenOnceTheyAreListed)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    ASSERT_TRUE ((folder / "Added/Kits/Rock").createDirectory().wasOk());
    auto& p = makePanel();
    p.sampleManager->addDirectory (folder / "Added");
    auto* added = &sampleRootRow (p, 7);
    added->setOpen (true);
    ASSERT_TRUE (listed (*added));
    auto* kits = static_cast<SampleTreeRow*> (added->getSubItem (0));
    kits->setOpen (true);
    ASSERT_TRUE (listed (*kits));

    p.sampleDirectoriesUpdated();
    added = &sampleRootRow (p, 7);
    ASSERT_TRUE (gxPumpUntil (
        [added]
        {
            auto* sub = static_cast<SampleTreeRow*> (added->getSubItem (0));
            return sub != nullptr && sub->isOpen() && sub->getNumSubItems() == 1;
        },
        30000));
    EXPECT_EQ (static_cast<SampleTreeRow*> (added->getSubItem (0)->getSubItem (0))->name, "Rock");
}

TEST_F (GxLibraryPanelTest, TheStagingFolderOfAnImportStillUnpackingGetsNoRowAndNoArrow)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's library shows presets only";

    const auto staging = GxImportStaging::newName();
    ASSERT_TRUE ((folder / "Only staging").getChildFile (staging).createDirectory().wasOk());
    ASSERT_TRUE ((folder / "Mixed").getChildFile (staging).createDirectory().wasOk());
    ASSERT_TRUE ((folder / "Mixed/Kit").createDirectory().wasOk());
    auto& p = makePanel();
    p.sampleManager->addDirectory (folder / "Only staging");
    p.sampleManager->addDirectory (folder / "Mixed");

    const auto rowOf = [&p] (const juce::File& added) -> SampleTreeRow&
    { return sampleRootRow (p, sampleRootRow (p, 7).folder == added ? 7 : 8); };
    EXPECT_FALSE (sampleRowDrawsArrowOnceListed (rowOf (folder / "Only staging")));
    auto& mixed = rowOf (folder / "Mixed");
    EXPECT_TRUE (sampleRowDrawsArrowOnceListed (mixed));
    mixed.setOpen (true);
    ASSERT_TRUE (listed (mixed));
    EXPECT_EQ (subRowNames (mixed), juce::StringArray ("Kit"));
}
