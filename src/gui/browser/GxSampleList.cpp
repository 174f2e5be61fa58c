#include "gui/browser/GxSampleList.h"

#include "core/GxColours.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxManager.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

#include <set>

GxSampleList::GxSampleList (GxManager& managerToUse)
    : manager (managerToUse),
      sampleManager (&managerToUse.getSampleManager()),
      listing (managerToUse.getSampleManager().audioWildcard)
{
    setOpaque (true);
    auto& view = getViewport();
    view.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::controlBackground);
    dragScroller = std::make_unique<GxViewportDragScroller> (view);

    listing.onChanged = [this] { updateContent (true); };
    sampleManager->addListener (this);
}

GxSampleList::~GxSampleList()
{
    sampleManager->removeListener (this);
    listing.onChanged = nullptr;
}

void GxSampleList::paint (juce::Graphics& g)
{
    g.fillAll (GxColours::libraryBrowserBackground);
}

void GxSampleList::resized()
{
    setRowHeight ((int) ((float) getHeight() * 7.0f * 0.01f));
    GxVirtualList::resized();
}

void GxSampleList::updateContent (bool keepSelection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto keptPath = keepSelection ? getSelectedFile().getFullPathName() : juce::String();
    const auto viewY = getViewport().getViewPositionY();
    RowCollector collector { keptPath, searchText.toLowerCase() };
    rows.clear();
    collectRowsOfBrowserFolder (collector);

    rowsChanged();
    if (collector.kept >= 0)
        selectRow (collector.kept, true);
    getViewport().setViewPosition (0, viewY);
}

void GxSampleList::collectRowsOfBrowserFolder (RowCollector& collector)
{
    const auto& storage = GxStorage::getInstance();
    using Folder = GxSampleManager::FolderId;
    switch (sampleManager->browserFolder)
    {
        case Folder::all:
            addListedRows (collector, storage.factorySamplesFolder, true);
            addRowsOfSet (collector, sampleManager->userSamples, false);
            addListedRows (collector, storage.importedSamplesFolder, true);
            addListedRows (collector, storage.exportedLoopsFolder, true);
            break;
        case Folder::user:
            addRowsOfSet (collector, sampleManager->userSamples, false);
            break;
        case Folder::favorites:
            addRowsOfSet (collector, sampleManager->favoriteSamples, true);
            break;
        case Folder::directory:
            addListedRows (collector, sampleManager->browserDirectory, false);
            break;
        case Folder::factory:
            addListedRows (collector, storage.factorySamplesFolder, true);
            break;
        case Folder::imported:
            addListedRows (collector, storage.importedSamplesFolder, true);
            break;
        case Folder::exported:
            addListedRows (collector, storage.exportedLoopsFolder, true);
            break;
        case Folder::addFolder:
            break;
    }
}

void GxSampleList::addRow (RowCollector& collector, const juce::File& file, const juce::String& name,
                           const juce::String& searchName, bool fromFavorites)
{
    if (collector.search.isNotEmpty() && ! searchName.contains (collector.search))
        return;
    if (collector.kept < 0 && collector.keptPath.isNotEmpty() && file.getFullPathName() == collector.keptPath)
        collector.kept = (int) rows.size();
    const auto& favorites = sampleManager->favoriteSamples;
    rows.push_back ({ file, name, fromFavorites || (! favorites.empty() && favorites.count (file) > 0) });
}

void GxSampleList::addListedRows (RowCollector& collector, const juce::File& folder, bool recursive)
{
    const auto entries = listing.get (folder, recursive);
    for (const auto& entry : *entries)
        addRow (collector, entry.file, entry.name, entry.searchName, false);
}

void GxSampleList::addRowsOfSet (RowCollector& collector, const GxSampleManager::FileSet& set, bool fromFavorites)
{
    // The sets are few and were checked against the disk when the index was read.
    for (const auto& file : set)
    {
        const auto name = file.getFileNameWithoutExtension();
        addRow (collector, file, name, name.toLowerCase(), fromFavorites);
    }
}

juce::Array<juce::File> GxSampleList::getFiles() const
{
    juce::Array<juce::File> files;
    files.ensureStorageAllocated ((int) rows.size());
    for (const auto& row : rows)
        files.add (row.file);
    return files;
}

juce::File GxSampleList::getSelectedFile() const
{
    const auto selected = getFirstSelectedRow();
    return juce::isPositiveAndBelow (selected, getNumRows()) ? rows[(size_t) selected].file : juce::File();
}

std::unique_ptr<juce::Component> GxSampleList::createRowComponent()
{
    return std::make_unique<SampleComponent> (*this);
}

void GxSampleList::showRow (juce::Component& component, int row)
{
    static_cast<SampleComponent&> (component).show (row);
}

void GxSampleList::askToRemove (const juce::File& file)
{
    manager.getPopupController().addPopupMessage (
        GxPopupType::RemoveSample, file.getFullPathName(),
        [file, list = juce::Component::SafePointer<GxSampleList> (this)] (int answer)
        {
            if (answer != 0 && list != nullptr)
                list->sampleManager->removeFromUserSamples (file);
        });
}

bool GxSampleList::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
    {
        if (const auto selected = getSelectedFile();
            selected != juce::File() && sampleManager->browserFolder == GxSampleManager::FolderId::user)
            askToRemove (selected);
        return true;
    }
    return GxVirtualList::keyPressed (key);
}

// A hidden list is rebuilt when it is shown: rebuilding it for every change it cannot show would cost a frame
// with a large library.
void GxSampleList::samplesFolderChanged()
{
    if (isVisible())
        updateContent (false);
}

void GxSampleList::userSamplesUpdated()
{
    if (! isVisible())
        return;
    const auto folder = sampleManager->browserFolder;
    if (folder == GxSampleManager::FolderId::all || folder == GxSampleManager::FolderId::user)
        updateContent (true);
}

void GxSampleList::favoriteSamplesUpdated()
{
    if (isVisible() && sampleManager->browserFolder == GxSampleManager::FolderId::favorites)
        updateContent (true);
}

void GxSampleList::favoriteMarksChanged (const std::vector<juce::File>& places)
{
    // Every other view keeps its rows and changes the flags of those showing the places alone: a whole rebuild of a
    // large view for one mark would cost a frame. The favourites' own view gains or loses rows, and is rebuilt.
    if (places.empty() || sampleManager->browserFolder == GxSampleManager::FolderId::favorites)
        return;

    const std::set<juce::File> touched (places.begin(), places.end());
    const auto& favorites = sampleManager->favoriteSamples;
    auto isAnyChanged = false;
    for (auto& row : rows)
        if (touched.count (row.file) > 0)
        {
            const auto isFavorite = favorites.count (row.file) > 0;
            isAnyChanged = isAnyChanged || row.isFavorite != isFavorite;
            row.isFavorite = isFavorite;
        }

    if (isAnyChanged)
        forEachShownRow (
            [this, &touched] (juce::Component& component, int row)
            {
                if (touched.count (rows[(size_t) row].file) > 0)
                    showRow (component, row);
            });
}

//==============================================================================
GxSampleList::SampleComponent::SampleComponent (GxSampleList& owner) : juce::Button ({}), list (owner)
{
    playButton.setImagesNamed ("playinactive_svg", "playactive_svg");
    playButton.imageMarginPercent = 25;
    playButton.onMouseDown = [this]
    {
        list.selectRow (row, true);
        list.manager.samplePlayer.play (file);
    };
    // A release right after the press must also cancel the audition still being decoded.
    playButton.onMouseUp = [this] { list.manager.samplePlayer.stopAudition(); };

    favoriteButton.setImagesNamed ("loveinactive_svg", nullptr, "loveactive_svg");
    favoriteButton.setClickingTogglesState (true);
    favoriteButton.onClick = [this]
    {
        list.selectRow (row, true);
        const auto shown = file;
        const auto isFavorite = favoriteButton.getToggleState();
        list.rows[(size_t) row].isFavorite = isFavorite;
        // In the favourites folder this rebuilds the list and dresses this component again: only copies are used.
        list.sampleManager->setFavorite (shown, isFavorite);
    };

    locateButton.setImagesNamed ("locateinactive_svg", "locateactive_svg");
    locateButton.onClick = [this]
    {
        list.selectRow (row, true);
        // The containing folder: opening the file itself would play it.
        GxDesktopLauncher::open (file.getParentDirectory().getFullPathName());
    };

    removeButton.setImagesNamed ("eraseinactive_svg", "eraseactive_svg");
    removeButton.onClick = [this] { list.askToRemove (file); };

    for (auto* button : { &playButton, &favoriteButton, &locateButton })
        addAndMakeVisible (*button);
    addChildComponent (removeButton);
}

void GxSampleList::SampleComponent::show (int rowToShow)
{
    const auto& entry = list.rows[(size_t) rowToShow];
    row = rowToShow;
    file = entry.file;
    name = entry.name;
    setTooltip (file.getFullPathName());
    favoriteButton.setToggleState (entry.isFavorite, juce::dontSendNotification);
    removeButton.setVisible (list.sampleManager->browserFolder == GxSampleManager::FolderId::user);
    resized();
    repaint();
}

void GxSampleList::SampleComponent::resized()
{
    const auto H = getHeight();
    const auto b = juce::jmax (0, getWidth() - list.getViewport().getScrollBarThickness());
    const auto p = juce::jmin (b, (int) (1.2 * H));
    playButton.setBounds (0, 0, p, H);

    auto r = b - p;
    const auto cell = (int) (0.8 * H);
    if (removeButton.isVisible())
    {
        const auto e = juce::jmin (r, cell);
        removeButton.setBounds (b - e, 0, e, H);
        r -= e;
    }
    const auto c = juce::jmin (r, cell);
    locateButton.setBounds (p + r - c, 0, c, H);
    const auto f = juce::jmax (0, juce::jmin (r - c, cell));
    favoriteButton.setBounds (p + r - c - f, 0, f, H);
}

void GxSampleList::SampleComponent::paintButton (juce::Graphics& g, bool, bool)
{
    if (list.isRowSelected (row))
        g.fillAll (GxColours::librarySelectedItem);

    const auto h = (float) list.getRowHeight();
    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::bold (0.27f * h, 0.1f));
    auto shown = name;
    if (shown.length() > 37)
        shown = shown.substring (0, 36) + "..";
    const auto x = (int) (1.2f * h);
    const auto width = list.getWidth();
    g.drawFittedText (shown, x, 0, juce::jmax (0, juce::jmax (0, width - x) - (int) (2.0f * h)), (int) h,
                      juce::Justification::centredLeft, 1);
}

void GxSampleList::SampleComponent::mouseDown (const juce::MouseEvent& e)
{
    if (list.dragStarted)
        return;

    if (e.source.getIndex() == 0)
        list.selectRow (row, true);

    if (++list.pressCount >= 2)
    {
        if (list.dragScroller != nullptr)
            list.dragScroller->arm();
        list.dragStarted = true;
    }
}

void GxSampleList::SampleComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0 || list.pressCount != 1 || list.dragStarted)
        return;

    const auto h = list.getRowHeight();
    const auto L = list.getWidth();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, L), juce::jmax (1, h), true);
    {
        juce::Graphics g (image);
        g.fillAll (GxColours::controllerInactive.withAlpha ((juce::uint8) 0x33));
        g.setFont (GxFonts::bold (0.27f * (float) h, 0.1f));
        g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0x80));
        auto shown = name;
        if (shown.length() > 51)
            shown = shown.substring (0, 49) + "..";
        const auto x = (int) (1.2f * (float) h);
        g.drawFittedText (shown, x, 0, juce::jmax (0, juce::jmax (0, L - x) - 2 * h), h,
                          juce::Justification::centredLeft, 1);
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        const auto offset = -e.getPosition();
        container->startDragging ("sf" + file.getFullPathName(), this, juce::ScaledImage (image), false, &offset);
    }
    list.dragStarted = true;
}

void GxSampleList::SampleComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;
    list.pressCount = 0;
    list.dragStarted = false;
}
