/*
 * Builds the library browser: folder trees in a concertina on the left, one list of presets or
 * samples in the middle, a lane for each track on the right. The chosen folder lives in the preset
 * and sample managers, and their listener calls come back here to select the matching row. Which
 * content is on view is read from the preset list's visibility and switched by showContent.
 * prepareToShow opens the panel and parked puts it away; in between, isOpen lets rereads rebuild
 * rows and lets the clock follow the lanes. Showing or hiding the save panel or pack header needs
 * a resized() afterwards.
 */
#include "gui/browser/GxLibraryPanel.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxLook.h"
#include "core/GxStorage.h"
#include "engine/GxPlayhead.h"
#include "gui/browser/GxBrowserHeader.h"
#include "gui/browser/GxBrowserPresetItem.h"
#include "gui/browser/GxBrowserSampleItem.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxPackHeader.h"
#include "gui/browser/GxSampleLane.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"
#include "gui/shell/GxLookMetrics.h"

namespace
{
using PresetFolder = GxPresetManager::FolderId;
using SampleFolder = GxSampleManager::FolderId;

void styleTree (juce::TreeView& tree)
{
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, GxColours::libraryBrowserBackground);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, GxColours::libraryBrowserSelectedItem);
    tree.getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::controlBackground);
}

/** The first row below the parent, depth first through the opened rows, that stands for the folder as a
    directory row; nullptr when there is none. */
juce::TreeViewItem* findSampleDirectoryRowBelow (juce::TreeViewItem& parent, const juce::File& folder)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        // The cast is unchecked, so every row placed in the sample tree has to be a
        // BrowserSampleItem.
        auto* row = static_cast<GxLibraryPanel::BrowserSampleItem*> (parent.getSubItem (i));
        if (row->kind == (juce::uint16) SampleFolder::directory && row->folder == folder)
            return row;
        // A row's own sub-folders are searched before its next sibling, so when a folder has two
        // rows the one higher up in the tree is found.
        if (auto* found = findSampleDirectoryRowBelow (*row, folder))
            return found;
    }
    return nullptr;
}
} // namespace

// The order of the steps matters: the trees need the root items, the save panel takes a pointer to
// the preset list, and the header callbacks reach into both lists. The panel adds itself as a
// listener last, so a call from a manager or the playhead finds every child in place.
GxLibraryPanel::GxLibraryPanel (GxManager& managerToUse)
    : manager (managerToUse),
      presetManager (&managerToUse.getPresetManager()),
      sampleManager (&managerToUse.getSampleManager())
{
    presetsHeader = std::make_unique<BrowserHeader> (false);
    samplesHeader = std::make_unique<BrowserHeader> (true);
    presetRootItem = std::make_unique<BrowserPresetItem> (this, 16, juce::String(), nullptr, true);
    sampleRootItem = std::make_unique<BrowserSampleItem> (juce::File(), this, 16, (juce::int8) -1, "Samples", nullptr);

    setUpLooksAndFolders();
    buildLists();
    buildTrees();

    for (auto track : GxGlobal::allTracks)
    {
        lanes[track] = std::make_unique<SampleLane> (track, this);
        addAndMakeVisible (*lanes[track]);
    }

    buildTopBand();

    savePresetPanel = std::make_unique<GxSavePresetPanel> (manager, presetList.get());
    addChildComponent (*savePresetPanel);
    savePresetPanel->closeButton.onClick = [this] { closeOverlay(); };

    // Posted like the header's own click, but without Button::triggerClick: a button that is clicked that way while
    // hidden never paints its release, and JUCE then polls it ten times a second for as long as it lives.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<GxLibraryPanel> (this)]
        {
            // Both lists start hidden, so showContent sees presets as not yet shown and does the
            // full switch. If the panel has been opened on presets before this message arrives,
            // the call returns early and changes nothing.
            if (safe != nullptr)
                safe->showContent (ContentType::presets, true);
        });

    presetManager->addListener (this);
    sampleManager->addListener (this);
    manager.addListener (this);
    manager.playhead.addListener (this);
}

void GxLibraryPanel::setUpLooksAndFolders()
{
    // documentsFolder and musicFolder are only where the choosers start: importPack and
    // addDirectory move them to the parent of whatever was picked last.
    presetTagComboLAF.drawOutline = false;
    presetTagComboLAF.popupAtPoint = true;
    picturesFolder = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    musicFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // An opaque component promises to cover its whole area, which paint keeps by filling
    // everything first. Without that fill, stale pixels would show through.
    setOpaque (true);
    plainButtonLAF.backgroundOnColour = GxColours::controllerBackground;
    plainButtonLAF.backgroundOffColour = GxColours::controllerBackground;
    plainButtonLAF.textOffColour = GxColours::inactiveText;
    plainButtonLAF.textOnColour = GxColours::gradientRight;
    plainButtonLAF.fontHeightPercent = 38;
    plainButtonLAF.cornerPercent = 5;
}

void GxLibraryPanel::buildLists()
{
    closeButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    closeButton->setImages (GxImages::get ("close_svg"), nullptr, GxImages::get ("closedown_svg"));
    closeButton->imageMarginPercent = 40;
    addAndMakeVisible (*closeButton);

    presetList = std::make_unique<GxPresetList> (manager);
    presetList->onPresetDoubleClicked = [safe = juce::Component::SafePointer<GxLibraryPanel> (this)]
    {
        // A double click on a preset takes the same path as the close button, so whatever that
        // button is wired to happens here too.
        if (safe != nullptr)
            safe->closeButton->triggerClick();
    };
    // Added hidden on purpose: showContent, searchTextChanged and the reread code all take this
    // list's visibility as the answer to which content is on view.
    addChildComponent (*presetList);

    packHeader = std::make_unique<PackHeader> (this);
    addChildComponent (*packHeader);
    sampleList = std::make_unique<GxSampleList> (manager);
    addChildComponent (*sampleList);
}

// Everything that could still call into the panel is cut off first: the clock, the four listener
// registrations and the two job callbacks. Only then are the components taken apart.
GxLibraryPanel::~GxLibraryPanel()
{
    lanesClock.stop();
    manager.playhead.removeListener (this);
    presetManager->removeListener (this);
    sampleManager->removeListener (this);
    manager.removeListener (this);
    // The import job may still be running: its callbacks must not reach a panel that is gone.
    presetManager->onJobStarted = nullptr;
    presetManager->onJobFinished = nullptr;

    // The concertina does not own the trees and headers it was given, so it goes while they still
    // exist. The trees do not own their root items either, and must let go of them before those
    // are deleted.
    concertina.reset();
    presetTree->setRootItem (nullptr);
    sampleTree->setRootItem (nullptr);
}

void GxLibraryPanel::buildTrees()
{
    presetTree = std::make_unique<juce::TreeView>();
    styleTree (*presetTree);
    presetTree->setOpenCloseButtonsVisible (true);
    presetTree->setDefaultOpenness (true);
    presetTree->setIndentSize (0);

    const std::pair<const char*, const char*> fixedRows[] = { { "All", nullptr },
                                                              { "Factory Presets", nullptr },
                                                              { "User Presets", nullptr },
                                                              { "Favorites", "loveinactive_svg" },
                                                              { "Smart", nullptr } };
    // A row's position is also its kind: "All" gets 0 and "Smart" gets 4.
    // findCurrentPresetFolderRow uses the folder id as an index into these rows, so putting them
    // in another order would select the wrong one.
    juce::uint16 kind = 0;
    for (const auto& [text, icon] : fixedRows)
        presetRootItem->addSubItem (
            new BrowserPresetItem (this, kind++, text, icon != nullptr ? GxImages::get (icon) : nullptr, false));
    // Once added, the row belongs to the preset root item. packsItem is a plain pointer kept so
    // that packsUpdated can replace the rows below it, and it must not be deleted here.
    packsItem =
        new BrowserPresetItem (this, (juce::uint16) PresetFolder::packs, "Packs", GxImages::get ("pack_svg"), true);
    presetRootItem->addSubItem (packsItem);
    presetTree->setRootItem (presetRootItem.get());
    // The "Smart" row was made without an icon. This call picks it, and it needs both the row and
    // presetTree to exist, so it cannot move further up.
    smartPresetsUpdated();

    sampleTree = std::make_unique<juce::TreeView>();
    styleTree (*sampleTree);
    sampleTree->setOpenCloseButtonsVisible (false);
    sampleTree->setDefaultOpenness (false);
    sampleTree->setIndentSize (5);
    // Only the bare root is set here. Its rows are made by sampleDirectoriesUpdated, which
    // prepareToShow calls whenever the panel opens.
    sampleTree->setRootItem (sampleRootItem.get());

    presetsHeader->onClick = [this] { showContent (ContentType::presets, true); };
    presetsHeader->onDoubleClick = [this]
    {
        // Passing false switches the list but leaves the heights of the concertina's sections as
        // they are.
        if (presetList->isVisible() && ! GxGlobal::isMidiEdition)
            showContent (ContentType::samples, false);
    };
    samplesHeader->onClick = [this] { showContent (ContentType::samples, true); };
    samplesHeader->onDoubleClick = [this]
    {
        if (! presetList->isVisible())
            showContent (ContentType::presets, false);
    };

    concertina = std::make_unique<juce::ConcertinaPanel>();
    // The false keeps ownership with this panel's own pointers, which is why the destructor has to
    // drop the concertina first.
    concertina->addPanel (0, presetTree.get(), false);
    concertina->setCustomPanelHeader (presetTree.get(), presetsHeader.get(), false);
    // The MIDI edition has presets only: its sample tree is kept up to date but placed nowhere.
    if constexpr (! GxGlobal::isMidiEdition)
    {
        concertina->addPanel (1, sampleTree.get(), false);
        concertina->setCustomPanelHeader (sampleTree.get(), samplesHeader.get(), false);
    }
    addAndMakeVisible (*concertina);
}

void GxLibraryPanel::buildTopBand()
{
    // The bar keeps a reference to the member progress and reads it by itself. followLanes copies
    // the import job's value into that member, so the bar moves only while the lanes clock runs.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addChildComponent (*progressBar);
    presetManager->onJobStarted = [safe = juce::Component::SafePointer<GxLibraryPanel> (this)]
    {
        // Components may be touched only on the message thread, so the work is posted there. The
        // pointer is tested when the message arrives, because the panel may have gone in the
        // meantime.
        juce::MessageManager::callAsync (
            [safe]
            {
                if (safe == nullptr)
                    return;
                // hasFrameWork looks at the bar's visibility, so the bar has to be shown before
                // the clock is asked to update; the other way round the clock could stay asleep
                // for the whole import.
                safe->progressBar->setVisible (true);
                safe->updateLanesClock();
            });
    };
    presetManager->onJobFinished = [safe = juce::Component::SafePointer<GxLibraryPanel> (this)]
    {
        juce::MessageManager::callAsync (
            [safe]
            {
                if (safe == nullptr)
                    return;
                safe->progressBar->setVisible (false);
                // With the bar hidden and the transport stopped, this is what puts the clock to
                // sleep.
                safe->updateLanesClock();
            });
    };

    searchBox = std::make_unique<GxSearchBox>();
    searchBox->onSearchTextChanged = [this] (const juce::String& text) { searchTextChanged (text); };
    addAndMakeVisible (*searchBox);

    randomizeAllButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    randomizeAllButton->setImages (GxImages::get ("dice_svg"), nullptr, GxImages::get ("dicedown_svg"));
    randomizeAllButton->setLookAndFeel (&plainButtonLAF);
    randomizeAllButton->imageMarginPercent = 33;
    randomizeAllButton->onClick = [this]
    {
        if constexpr (! GxGlobal::isMidiEdition)
            randomSampleDraw.start (0);
        // The mouse already presses this button, so the flash leaves it alone and only runs
        // through the lanes' dice.
        startFlash (false);
    };
    addAndMakeVisible (*randomizeAllButton);
    if constexpr (GxGlobal::isMidiEdition)
        GxInert::dim (*randomizeAllButton);

    tagFilter = std::make_unique<juce::ComboBox>();
    // Combo box ids start at 1 because 0 means that nothing is selected. currentTag turns the id
    // back into an index, so both have to change together.
    for (int i = 0; i < GxLook::presetTags.size(); ++i)
        tagFilter->addItem (GxLook::presetTags[i], i + 1);
    tagFilter->setLookAndFeel (&presetTagComboLAF);
    tagFilter->setColour (juce::ComboBox::textColourId, GxColours::inactiveText);
    tagFilter->setWantsKeyboardFocus (false);
    tagFilter->onChange = [this] { tagFilterChanged(); };
    tagFilter->setText ("Genre/Style", juce::dontSendNotification);
    addChildComponent (*tagFilter);
}

//==============================================================================
void GxLibraryPanel::resized()
{
    // The panel is split into a top band T, a left column L, a right column C and the middle M
    // that remains. At 1000 by 600 that is about 60, 300, 300 and 400. The jmin caps keep R and M
    // from going below zero.
    const auto W = getWidth(), H = getHeight();
    const auto T = juce::jmin (H, GxLookMetrics::percentOf (H, 10));
    const auto R = H - T;
    const auto L = juce::jmin (W, GxLookMetrics::percentOf (W, 30));
    const auto C = juce::jmin (W - L, GxLookMetrics::percentOf (W, 30));
    const auto M = W - L - C;
    // The gaps are 0.3 percent of the width and of the height, cut down to whole pixels: a width
    // of 1000 gives 3, a height of 600 gives 1 (from 1.8), and a small panel has none.
    const auto g = (int) ((float) W * 0.01f * 0.3f);
    const auto q = (int) ((float) H * 0.01f * 0.3f);

    const auto searchWidth = GxLookMetrics::percentOf (W, 20), searchHeight = GxLookMetrics::percentOf (H, 4);
    searchBox->setBounds ((W - searchWidth) / 2, (T - searchHeight) / 2, searchWidth, searchHeight);
    const auto half = (int) ((float) H * 0.01f * 0.5f);
    // The box starts 21 percent of the width after the search box's left edge. The search box is
    // 20 percent wide, so one percent stays free between them.
    tagFilter->setBounds (searchBox->getX() + GxLookMetrics::percentOf (W, 21), searchBox->getY() + half,
                          GxLookMetrics::percentOf (W, 10), juce::jmax (0, searchHeight - 2 * half));
    const auto p = juce::jmin (T, GxLookMetrics::percentOf (H, 1));
    progressBar->setBounds (0, T - p + q, L, juce::jmax (0, p - 2 * q));
    const auto s = juce::jmin (W - L, T);
    closeButton->setBounds (W - s, 0, s, T);

    concertina->setPanelHeaderSize (presetTree.get(), GxLookMetrics::percentOf (H, 9));
    if constexpr (! GxGlobal::isMidiEdition)
        concertina->setPanelHeaderSize (sampleTree.get(), GxLookMetrics::percentOf (H, 9));
    concertina->setBounds (0, T, L, R);

    auto y = T;
    for (auto track : GxGlobal::allTracks)
    {
        // A slot is a tenth of the height, cut to what is left above the bottom edge, so in a very
        // low panel the last lanes shrink to nothing instead of running out of it. The lane is q
        // shorter than its slot, which leaves the gap below it.
        const auto slot = juce::jmax (0, juce::jmin (H - y, GxLookMetrics::percentOf (H, 10)));
        lanes[track]->setBounds (W - C, y, juce::jmax (0, C - g), juce::jmax (0, slot - q));
        y += slot;
    }
    // The dice button's bounds are relative to its lane, so the lane's position is added to get
    // panel coordinates. This has to follow the loop above, since the lane must have its new
    // bounds before its button can be measured.
    const auto dice = lanes[0]->diceButton.getBounds() + lanes[0]->getPosition();
    randomizeAllButton->setBounds (dice.getX(), (int) (H * 0.042), dice.getWidth(), dice.getHeight());

    // The reference is the full height below the top band, not what the list ends up with, so it
    // stays the same when the save panel or the pack header takes room above the list.
    presetList->rowReferenceHeight = juce::jmax (0, R);
    const auto x = L + g, width = juce::jmax (0, M - 2 * g);
    // The middle column is filled from the top: save panel, pack header, then the list, with top
    // and remaining carried along. At a height of 600, about 540 are available; a visible save
    // panel takes 126 and a visible pack header 150, which leaves the presets 264.
    auto top = T, remaining = R;
    if (savePresetPanel->isVisible())
    {
        const auto h = juce::jmin (R, GxLookMetrics::percentOf (H, 21));
        savePresetPanel->setBounds (x, top, width, h);
        top += h;
        remaining -= h;
    }
    // The sample list is placed before the pack header takes its share, because that header
    // belongs to the presets alone.
    sampleList->setBounds (x, top, width, juce::jmax (0, remaining));
    if (packHeader->isVisible())
    {
        const auto h = juce::jmin (remaining, GxLookMetrics::percentOf (H, 25));
        packHeader->setBounds (x, top, width, h);
        top += h;
        remaining -= h;
    }
    presetList->setBounds (x, top, width, juce::jmax (0, remaining));
}

void GxLibraryPanel::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    g.fillAll (GxColours::controllerBackground);

    const auto B = randomizeAllButton->getBounds();
    // The pill runs from a fixed share of the width to just past the button. At 1000 by 600, a is
    // 754 and d is 2, so it starts at 752. The jmax keeps its width from turning negative if the
    // button ends left of a.
    const auto a = (int) (W * 75.45 * 0.01), d = (int) (H * 0.34 * 0.01);
    const juce::Rectangle<int> pill (a - d, B.getY() - d, juce::jmax (B.getRight() - a, 0) + 2 * d,
                                     B.getHeight() + 2 * d);
    g.setColour (GxColours::libraryBrowserBackground);
    g.fillRoundedRectangle (pill.toFloat(), (float) H * 0.005f);

    g.setColour (GxColours::inactiveText);
    g.setFont (GxFonts::nexaBold (0.3f * (float) pill.getHeight(), 0.1f));
    // The text is centred between the pill's left edge and the button, not across the whole pill,
    // so it does not run under the dice.
    g.drawText ("Randomize All", pill.withRight (B.getX()), juce::Justification::centred, true);
}

//==============================================================================
void GxLibraryPanel::showContent (ContentType content, bool expandSection)
{
    // The MIDI edition never leaves the presets, whoever asks, and its sample tree is not in the
    // concertina to be expanded.
    if (GxGlobal::isMidiEdition && content == ContentType::samples)
        return;

    const auto presetsShown = presetList->isVisible();
    // Asking for what is already on view changes nothing, so the list keeps its rows and
    // selection. A caller that wants fresh rows has to update the list itself, as prepareToShow
    // does.
    if ((content == ContentType::presets) == presetsShown)
        return;

    const auto showPresets = content == ContentType::presets;
    presetsHeader->setToggleState (showPresets, juce::dontSendNotification);
    samplesHeader->setToggleState (! showPresets, juce::dontSendNotification);
    // Asking for the concertina's whole height opens this section as far as it goes and squeezes
    // the other one.
    if (expandSection)
        concertina->setPanelSize (showPresets ? (juce::Component*) presetTree.get() : sampleTree.get(),
                                  concertina->getHeight(), true);

    if (showPresets)
    {
        presetList->updateContent (false);
        presetList->selectPreset (presetManager->loadedPreset);
        presetList->setVisible (true);
        sampleList->setVisible (false);
        // The pack header is set on each switch to the presets, since the open folder may have
        // changed while the samples were on view.
        packHeader->setVisible (presetManager->browserFolder == PresetFolder::pack);
        tagFilter->setVisible (true);
        resized();
        return;
    }

    sampleList->updateContent (false);
    presetList->setVisible (false);
    packHeader->setVisible (false);
    sampleList->setVisible (true);
    tagFilter->setVisible (false);
    presetManager->previewPreset ({});
    // Going back to the presets does not bring the save panel back; only setSavePresetPanelVisible
    // shows it.
    savePresetPanel->setVisible (false);
    resized();
}

void GxLibraryPanel::prepareToShow (ContentType content)
{
    // Set before the clock is updated, since hasFrameWork answers false for a closed panel.
    isOpen = true;
    updateLanesClock();

    // The user folder and the indexes are read on the pool; what they change is shown when they arrive, and the
    // panel opens at once with what it knew.
    presetManager->updateContentInBackground (
        [safe = juce::Component::SafePointer<GxLibraryPanel> (this)]
        {
            if (safe == nullptr)
                return;
            safe->packsUpdated();
            safe->presetList->updateContent (true);
        });
    sampleManager->updateContentInBackground (
        [safe = juce::Component::SafePointer<GxLibraryPanel> (this)]
        {
            if (safe == nullptr)
                return;
            safe->sampleDirectoriesUpdated();
            safe->sampleList->updateContent (true);
        });
    presetList->forgetTags();
    sampleList->refreshListings();

    packsUpdated();
    sampleDirectoriesUpdated();
    // Has to be worked out before showContent, which changes the very visibility it reads. When it
    // is true, showContent has already filled the list and the update further down would be a
    // second one.
    const auto switches = (content == ContentType::presets) != presetList->isVisible();
    showContent (content, true);
    if (content == ContentType::presets)
        packHeader->presetsFolderChanged();
    selectCurrentPresetFolderRow (false);

    selectCurrentSampleFolderRow();

    // Only the list on show is rebuilt (and only once): the other one is rebuilt when it is shown.
    if (switches)
        return;
    if (content == ContentType::presets)
    {
        presetList->updateContent (false);
        presetList->selectPreset (presetManager->loadedPreset);
    }
    else
    {
        sampleList->updateContent (false);
    }
}

void GxLibraryPanel::sampleLibraryReread()
{
    // A closed panel rebuilds all of this when it opens.
    if (! isOpen)
        return;

    // Folders made or removed while the program was in the background show only once they are looked at again.
    sampleList->refreshListings();
    // This also refreshes foldersShown, so the update posted below finds the folder rows current
    // and does not build them again unless the folders change in between.
    sampleDirectoriesUpdated();
    selectCurrentSampleFolderRow();
    // The list is rebuilt with the rest of what the reread changed, once.
    triggerAsyncUpdate();
}

void GxLibraryPanel::libraryReread()
{
    // Rereads that arrive close together are merged: however often this is triggered before the
    // message loop gets to it, handleAsyncUpdate runs once.
    triggerAsyncUpdate();
}

void GxLibraryPanel::indexReread()
{
    triggerAsyncUpdate();
}

void GxLibraryPanel::handleAsyncUpdate()
{
    showLibrariesAsReread();
}

void GxLibraryPanel::showLibrariesAsReread()
{
    // A closed panel rebuilds all of this when it opens.
    if (! isOpen)
        return;

    // Rows rebuilt without need would select the shown folder again, which closes the save overlay and drops the
    // list's selection.
    if (! packRowsShowPacks())
        packsUpdated();
    smartPresetsUpdated();
    // A hidden list is left alone here, as showContent updates it before it is shown.
    if (presetList->isVisible())
        presetList->updateContentKeepingEverySelectedRow();

    if (! folderRowsShowFolders())
    {
        sampleDirectoriesUpdated();
        selectCurrentSampleFolderRow();
    }
    if (sampleList->isVisible())
        sampleList->updateContent (true);
}

// Compares names in order and skips the rows that are not packs, such as "Create New Pack +". With
// packs A and B, rows A and B match; a third pack leaves shown at 2 against 3, and the answer is
// false.
bool GxLibraryPanel::packRowsShowPacks() const
{
    const auto& packs = presetManager->packs;
    size_t shown = 0;
    for (int i = 0; i < packsItem->getNumSubItems(); ++i)
    {
        const auto* row = static_cast<const BrowserPresetItem*> (packsItem->getSubItem (i));
        if (row->kind != (juce::uint16) PresetFolder::pack)
            continue;
        // The size test comes first so that a surplus row, left from a pack that is gone, ends the
        // comparison instead of indexing past the end.
        if (shown >= packs.size() || packs[shown]->name != row->name)
            return false;
        ++shown;
    }
    return shown == packs.size();
}

bool GxLibraryPanel::folderRowsShowFolders() const
{
    // Compared with the list the rows were built from, not with the disk: the message thread looks at no drive here.
    return foldersShown == sampleManager->sampleDirectories;
}

void GxLibraryPanel::parked()
{
    // Parked behind the header the lanes show nothing: a hidden panel wakes nobody.
    isOpen = false;
    // With isOpen false there is no frame work, so this makes one last pass through followLanes,
    // which then stops the clock.
    updateLanesClock();
}

void GxLibraryPanel::setSavePresetPanelVisible (bool show)
{
    presetManager->previewPreset ({});
    if (! show)
    {
        savePresetPanel->setVisible (false);
        resized();
        return;
    }

    prepareToShow (ContentType::presets);
    // The folder is set before the save panel is shown, because presetsFolderChanged closes that
    // panel. In the other order, the change of folder would hide it again at once.
    presetManager->setBrowserFolder (PresetFolder::user, -1);
    savePresetPanel->setVisible (true);

    const auto loaded = presetManager->loadedPreset;
    auto name = GxPresetManager::getPresetName (loaded);
    // A factory preset called "Bass" is offered as "Bass (edit)". A user preset keeps its name,
    // and with nothing loaded no suffix is added.
    if (loaded.isNotEmpty() && GxPresetManager::isFactoryPreset (loaded))
        name += " (edit)";
    auto& field = savePresetPanel->nameField;
    field.setText (name, true);
    field.toFront (true);
    field.grabKeyboardFocus();
    // Selecting the whole name comes after taking the focus, so the first key typed replaces the
    // suggestion.
    field.selectAll();

    // Tags count from 0 and combo box ids from 1, so tag 3 selects id 4. loadedTags needs at least
    // as many entries as there are boxes.
    for (size_t i = 0; i < savePresetPanel->tagBoxes.size(); ++i)
        savePresetPanel->tagBoxes[i].setSelectedId (presetManager->loadedTags[i] + 1, juce::dontSendNotification);
    resized();
}

juce::TreeViewItem* GxLibraryPanel::findCurrentPresetFolderRow() const
{
    if (presetManager->browserFolder != PresetFolder::pack)
        return presetRootItem->getSubItem ((int) presetManager->browserFolder);

    // Rows are told apart by kind, never by their place from the end: the rows under "Packs" may be half rebuilt
    // when a folder change arrives.
    if (const auto index = (int) presetManager->browserPackIndex; index >= 0)
    {
        // Pack rows come first below "Packs", so the pack's index is also its row. With two packs,
        // an outdated index of 2 would land on "Create New Pack +"; the test of the kind turns
        // that into nullptr.
        auto* row = static_cast<BrowserPresetItem*> (packsItem->getSubItem (index));
        return row != nullptr && row->kind == (juce::uint16) PresetFolder::pack ? row : nullptr;
    }
    // A negative index means that the pack is not in the list, and the "Create New Pack +" row
    // stands for it.
    for (int i = 0; i < packsItem->getNumSubItems(); ++i)
        if (auto* row = static_cast<BrowserPresetItem*> (packsItem->getSubItem (i));
            row->kind == (juce::uint16) PresetFolder::newPack)
            return row;
    return nullptr;
}

void GxLibraryPanel::selectCurrentPresetFolderRow (bool deselectOthers)
{
    auto* row = findCurrentPresetFolderRow();
    if (deselectOthers)
        presetTree->clearSelectedItems();
    // No notification is sent, because the row only follows a folder the manager already has;
    // sending one would hand the same choice back to it.
    if (row != nullptr)
        row->setSelected (true, false, juce::dontSendNotification);
}

void GxLibraryPanel::closeOverlay()
{
    presetManager->previewPreset ({});
    savePresetPanel->setVisible (false);
    resized();
}

//==============================================================================
void GxLibraryPanel::packsUpdated()
{
    packsItem->clearSubItems();
    // Pack rows have to stay first and in the manager's order, since browserPackIndex is used as a
    // row number.
    for (const auto& pack : presetManager->packs)
        packsItem->addSubItem (
            new BrowserPresetItem (this, (juce::uint16) PresetFolder::pack, pack->name, nullptr, false));
    packsItem->addSubItem (
        new BrowserPresetItem (this, (juce::uint16) PresetFolder::newPack, "Create New Pack +", nullptr, false));
    packsItem->addSubItem (new BrowserPresetItem (this, (juce::uint16) PresetFolder::importPack, {}, nullptr, false));
    packsItem->addSubItem (new BrowserPresetItem (this, (juce::uint16) PresetFolder::browsePacks, {}, nullptr, false));

    // Selected once every row exists, with notification: the preset manager hears its folder again.
    if (presetManager->browserFolder == PresetFolder::pack)
        if (auto* row = findCurrentPresetFolderRow())
            row->setSelected (true, true);
}

void GxLibraryPanel::sampleDirectoriesUpdated()
{
    // Taken before the rows are cleared, as the open and closed states go with them.
    const auto state = sampleTree->getOpennessState (true);
    sampleRootItem->clearSubItems();

    const auto& storage = GxStorage::getInstance();
    struct Row
    {
        const char* name;
        SampleFolder kind;
        juce::File folder;
        const char* icon;
    };
    // As in the preset tree, findCurrentSampleFolderRow uses the folder id as an index into these
    // rows, so their order is fixed. The user's own folders follow them and are found by path
    // instead.
    const Row rows[] = { { "All", SampleFolder::all, {}, nullptr },
                         { "Factory Samples", SampleFolder::factory, storage.factorySamplesFolder, nullptr },
                         { "User Samples", SampleFolder::user, {}, nullptr },
                         { "Favorites", SampleFolder::favorites, {}, "loveinactive_svg" },
                         { "Imported Samples", SampleFolder::imported, storage.importedSamplesFolder, nullptr },
                         { "Exported Loops", SampleFolder::exported, storage.exportedLoopsFolder, nullptr },
                         { "Add Folder +", SampleFolder::addFolder, {}, nullptr } };
    for (const auto& row : rows)
        sampleRootItem->addSubItem (new BrowserSampleItem (row.folder, this, (juce::uint16) row.kind, 0, row.name,
                                                           row.icon != nullptr ? GxImages::get (row.icon) : nullptr));

    // The library's read sorted its folders out on a thread of its own: those listed are there, those on a drive
    // that is away are kept apart. Asked again here, a drive that stops answering would hold the window.
    foldersShown = sampleManager->sampleDirectories;
    for (const auto& folder : sampleManager->sampleDirectories)
        sampleRootItem->addSubItem (new BrowserSampleItem (folder, this, (juce::uint16) SampleFolder::directory, 0,
                                                           folder.getFullPathName(), nullptr));

    if (state == nullptr)
        return;
    sampleTree->restoreOpennessState (*state, true);
    // The rows list their sub-folders on listing threads, so theirs are not there yet: what was opened below a row
    // opens as its sub-folders arrive.
    for (int i = 0; i < sampleRootItem->getNumSubItems(); ++i)
    {
        auto* row = static_cast<BrowserSampleItem*> (sampleRootItem->getSubItem (i));
        // The saved state is matched by the row's unique name, not by its place, so it still finds
        // its row after folders were added or removed. Rows that are closed get nothing to
        // restore.
        if (auto* below = state->getChildByAttribute ("id", row->getUniqueName()); below != nullptr && row->isOpen())
            row->restoreOpennessOnArrival (*below);
    }
}

void GxLibraryPanel::presetsFolderChanged()
{
    closeOverlay();
    selectCurrentPresetFolderRow (true);
    packHeader->setVisible (presetList->isVisible() && presetManager->browserFolder == PresetFolder::pack);
    // closeOverlay has already laid the panel out, but before the pack header's visibility was
    // settled, so the list needs its place worked out once more.
    resized();
}

void GxLibraryPanel::samplesFolderChanged()
{
    selectCurrentSampleFolderRow();
}

void GxLibraryPanel::selectCurrentSampleFolderRow()
{
    auto* row = findCurrentSampleFolderRow();
    // When the right row is already the only one selected, nothing is touched. Otherwise the
    // selection is cleared even if no row is found, for instance while a sub-folder's row is not
    // there yet.
    if (row != nullptr && row->isSelected() && sampleTree->getNumSelectedItems() == 1)
        return;
    sampleTree->clearSelectedItems();
    if (row != nullptr)
        row->setSelected (true, false, juce::dontSendNotification);
}

juce::TreeViewItem* GxLibraryPanel::findCurrentSampleFolderRow() const
{
    if (sampleManager->browserFolder != SampleFolder::directory)
        return sampleRootItem->getSubItem ((int) sampleManager->browserFolder);

    // A folder may have two rows (an added folder inside another one): the chosen one stays.
    const auto& folder = sampleManager->browserDirectory;
    // With nothing selected the cast gives nullptr, and the search below decides.
    if (auto* selected = dynamic_cast<BrowserSampleItem*> (sampleTree->getSelectedItem (0)))
        if (selected->kind == (juce::uint16) SampleFolder::directory && selected->folder == folder)
            return selected;

    return findSampleDirectoryRowBelow (*sampleRootItem, folder);
}

void GxLibraryPanel::smartPresetsUpdated()
{
    if (auto* smart = static_cast<BrowserPresetItem*> (presetRootItem->getSubItem ((int) PresetFolder::smart)))
        smart->icon =
            GxImages::get (presetManager->smartPresets.empty() ? "smartpresetinactive_svg" : "smartpresetactive_svg");
    presetTree->repaint();
}

//==============================================================================
void GxLibraryPanel::importPack()
{
    GxChooser::launch (fileChooser, "Import pack..", documentsFolder, "*." + GxGlobal::packFileExtension,
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, this,
                       [safe = juce::Component::SafePointer<GxLibraryPanel> (this)] (const juce::URL& url)
                       {
                           // An empty address, one that is not local or a path without a file ends
                           // here, and the chooser's starting folder stays as it was.
                           if (safe == nullptr || url.isEmpty() || ! url.isLocalFile())
                               return;
                           const auto file = url.getLocalFile();
                           if (! file.existsAsFile())
                               return;
                           safe->documentsFolder = file.getParentDirectory();
                           safe->presetManager->importPack (url);
                       });
}

void GxLibraryPanel::addDirectory()
{
    GxChooser::launch (fileChooser, "Add folder to the list..", musicFolder, {},
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, nullptr,
                       [safe = juce::Component::SafePointer<GxLibraryPanel> (this)] (const juce::URL& url)
                       {
                           if (safe == nullptr || url.isEmpty() || ! url.isLocalFile())
                               return;
                           const auto folder = url.getLocalFile();
                           if (! folder.isDirectory())
                               return;
                           // The parent is remembered, not the folder itself, so the next chooser
                           // opens where its neighbours can be picked.
                           safe->musicFolder = folder.getParentDirectory();
                           safe->sampleManager->addDirectory (folder);
                       });
}

juce::uint8 GxLibraryPanel::currentTag() const
{
    const auto id = tagFilter->getSelectedId();
    // Ids 0 (nothing selected) and 1 (the first entry) both give tag 0; from there on id 5 gives
    // tag 4.
    return (juce::uint8) (id < 2 ? 0 : id - 1);
}

void GxLibraryPanel::searchTextChanged (const juce::String& text)
{
    // Both lists get the new text, but only the one on view is rebuilt. The other applies it when
    // showContent updates it.
    presetList->filter = { text, currentTag() };
    if (presetList->isVisible())
        presetList->updateContent (true);
    sampleList->searchText = text;
    if (sampleList->isVisible())
        sampleList->updateContent (true);
}

void GxLibraryPanel::tagFilterChanged()
{
    closeOverlay();
    presetList->filter = { searchBox->textField.getText(), currentTag() };
    if (presetList->isVisible())
        presetList->updateContent (true);
    // Choosing the first entry puts the caption back. If that text is not among the items, the
    // selected id becomes 0, so the call that the notification brings filters by tag 0 again and
    // does not enter this branch a second time.
    if (tagFilter->getSelectedId() == 1)
        tagFilter->setText ("Genre/Style", juce::sendNotificationAsync);
}

//==============================================================================
void GxLibraryPanel::startFlash (bool pressRandomizeAll)
{
    // Press and release count separately, so each wave moves at its own pace. The counters are
    // shared pointers because a callback that is stored or copied must go on with the same count,
    // and new ones on each call start again at lane 0.
    auto pressCount = std::make_shared<int> (0);
    auto releaseCount = std::make_shared<int> (0);
    pressFlash.start (50, 8,
                      [this, pressCount, pressRandomizeAll]
                      {
                          const auto k = (*pressCount)++;
                          if (k == 0 && pressRandomizeAll)
                              randomizeAllButton->setState (juce::Button::buttonDown);
                          // k is used as an index without a check, so neither timer may call back
                          // more often than there are lanes. setState changes only how the button
                          // looks; it does not click the dice.
                          lanes[(size_t) k]->diceButton.setState (juce::Button::buttonDown);
                      });
    releaseFlash.start (100, 8,
                        [this, releaseCount, pressRandomizeAll]
                        {
                            const auto k = (*releaseCount)++;
                            if (k == 0 && pressRandomizeAll)
                                randomizeAllButton->setState (juce::Button::buttonNormal);
                            lanes[(size_t) k]->diceButton.setState (juce::Button::buttonNormal);
                        });
}

void GxLibraryPanel::wasRandomized()
{
    // Nobody pressed the button with the mouse here, so the flash shows it pressed as well.
    startFlash (true);
}

void GxLibraryPanel::selectedTrackChanged (juce::uint8)
{
    if (isShowing())
        repaint();
}

bool GxLibraryPanel::isLaneSounding (int track) const
{
    if (! manager.playhead.playing.load())
        return false;
    const auto& sample = manager.getTrack (track).sample;
    const auto length = sample.getTotalLength();
    // An empty sample is turned away here, before its length is used as a divisor.
    if (! sample.loaded.load() || ! sample.sounding.load() || length <= 0)
        return false;
    // The read position becomes a fraction of the sample and has to lie strictly between the start
    // and end markers. Position 24000 of 96000 is 0.25, which lights a lane set from 0.2 to 0.5;
    // exactly on a marker it stays dark.
    const auto position = (double) sample.getNextReadPosition() / (double) length;
    return position > sample.startPosition.load() && position < sample.endPosition.load();
}

void GxLibraryPanel::transportChanged (bool)
{
    updateLanesClock();
}

// The clock does not watch these conditions while it sleeps. Code that changes isOpen or the bar's
// visibility has to call updateLanesClock afterwards, and transportChanged does so for the
// transport.
bool GxLibraryPanel::hasFrameWork() const
{
    // A lane lights only while the transport runs, so a stopped transport gives the lanes nothing to show, an
    // audition included.
    return isOpen && (manager.playhead.playing.load() || progressBar->isVisible());
}

void GxLibraryPanel::updateLanesClock()
{
    // Without work, one pass is still made directly, so that the lanes and the progress value take
    // their last state before the clock stops.
    if (hasFrameWork())
        lanesClock.start (*this);
    else
        followLanes();
}

void GxLibraryPanel::followLanes()
{
    // The job's value is loaded atomically into a plain member, which is the one the progress bar
    // reads.
    progress = presetManager->progress.load();
    for (auto track : GxGlobal::allTracks)
        lanes[track]->trackButton.setToggleState (isLaneSounding (track), juce::dontSendNotification);

    // The frame that found nothing left to follow has darkened the lanes: the clock sleeps until work comes.
    if (! hasFrameWork())
        lanesClock.stop();
}

int GxLibraryPanel::countHighlightedLanes() const
{
    int count = 0;
    for (const auto& lane : lanes)
        count += lane->highlighted ? 1 : 0;
    return count;
}
