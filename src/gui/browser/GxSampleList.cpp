#include "gui/browser/GxSampleList.h"

#include "core/GxColours.h"
#include "core/GxLatePost.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxManager.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

#include <limits>
#include <utility>

namespace
{
// The message thread copies the library's sets for a build in slices this long: a quarter of a frame, so that the
// paint and input between slices keep the program answering.
constexpr double copySliceMs = 4.0;

// Rows fewer than this are freed where they are let go: handing them to the pool would cost more.
constexpr size_t rowsFreedInPlace = 4096;

/** Frees rows let go, on a pool thread. The job owns them alone: a lambda handed to the pool is copied, and when the
    pool ran it before the copy handed in went, a whole library's rows were freed on the message thread after all. */
class RowsFreeJob final : public GxThreadPool::Job
{
public:
    explicit RowsFreeJob (GxSampleRows&& toFree)
        : GxThreadPool::Job ("sample-list-free", nullptr), rows (std::move (toFree))
    {}

    JobStatus runJob() override
    {
        rows = {};
        return jobHasFinished;
    }

private:
    GxSampleRows rows;
};

/** Turns a build's copies into rows on a pool thread and hands them to the list, unless a newer build was asked
    for meanwhile. */
class RowBuildJob final : public GxThreadPool::Job
{
public:
    RowBuildJob (std::unique_ptr<GxSampleRowBuilder> b, juce::Component::SafePointer<GxSampleList> l,
                 std::shared_ptr<std::atomic<juce::uint32>> newest, juce::uint32 generationBuilt,
                 std::function<void (GxSampleList&, GxSampleRows&&, juce::uint32)> takeRows, const void* owner)
        : GxThreadPool::Job ("sample-list-rows", owner),
          builder (std::move (b)),
          list (std::move (l)),
          latest (std::move (newest)),
          generation (generationBuilt),
          take (std::move (takeRows))
    {}

    JobStatus runJob() override
    {
        // Pool thread.
        const auto isSuperseded = [this] { return shouldExit() || latest->load() != generation; };
        auto rows = builder->build (isSuperseded);
        // The copies of the library's sets go here, off the message thread.
        builder.reset();
        if (! rows.has_value() || isSuperseded())
            return jobHasFinished;

        GxLatePost::post (
            [list = list, generation = generation, take = take,
             built = std::make_shared<GxSampleRows> (std::move (*rows))]
            {
                if (auto* target = list.getComponent())
                    take (*target, std::move (*built), generation);
            });
        return jobHasFinished;
    }

private:
    std::unique_ptr<GxSampleRowBuilder> builder;
    const juce::Component::SafePointer<GxSampleList> list;
    const std::shared_ptr<std::atomic<juce::uint32>> latest;
    const juce::uint32 generation;
    const std::function<void (GxSampleList&, GxSampleRows&&, juce::uint32)> take;
};
} // namespace

GxSampleList::GxSampleList (GxManager& managerToUse)
    : manager (managerToUse),
      sampleManager (&managerToUse.getSampleManager()),
      listing (managerToUse.getSampleManager().audioWildcard)
{
    setOpaque (true);
    auto& view = getViewport();
    view.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::controlBackground);
    dragScroller = std::make_unique<GxViewportDragScroller> (view);
    GxLatePost::open();

    listing.onChanged = [this] { updateContent (true); };
    sampleManager->addListener (this);
}

GxSampleList::~GxSampleList()
{
    // A build on the pool sees it is superseded and drops what it made there.
    ++*latest;
    cancelPendingUpdate();
    sampleManager->removeListener (this);
    listing.onChanged = nullptr;
    release (std::move (shown));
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

    // A build still under way that was to drop the selection drops it, whatever the later call asks.
    buildKeepsSelection = isBuilding() ? buildKeepsSelection && keepSelection : keepSelection;
    requested = ++*latest;
    marksDuringBuild.clear();
    cancelPendingUpdate();
    builder = makeBuilder();

    // Rows of another view would answer clicks for files it does not show: they go while the new ones are built.
    if (const auto view = viewShownByManager(); ! (view == shownView))
    {
        shownView = view;
        showRows ({}, false);
    }

    if (builder->getNumEntries() <= inlineBuildLimit)
    {
        builder->copySome (std::numeric_limits<double>::max());
        auto rows = builder->build ({});
        builder.reset();
        landed = requested;
        showRows (std::move (*rows), buildKeepsSelection);
        return;
    }
    triggerAsyncUpdate();
}

GxSampleList::View GxSampleList::viewShownByManager() const
{
    return { sampleManager->browserFolder, sampleManager->browserDirectory };
}

std::unique_ptr<GxSampleRowBuilder> GxSampleList::makeBuilder()
{
    auto made = std::make_unique<GxSampleRowBuilder> (searchText);
    auto& builderToFill = *made;
    const auto addListing = [this, &builderToFill] (const juce::File& folder, bool recursive)
    { builderToFill.addListing (listing.get (folder, recursive)); };

    const auto& storage = GxStorage::getInstance();
    using Folder = GxSampleManager::FolderId;
    switch (sampleManager->browserFolder)
    {
        case Folder::all:
            addListing (storage.factorySamplesFolder, true);
            made->addSet (sampleManager->userSamples, false);
            addListing (storage.importedSamplesFolder, true);
            addListing (storage.exportedLoopsFolder, true);
            break;
        case Folder::user:
            made->addSet (sampleManager->userSamples, false);
            break;
        case Folder::favorites:
            made->addSet (sampleManager->favoriteSamples, true);
            break;
        case Folder::directory:
            addListing (sampleManager->browserDirectory, false);
            break;
        case Folder::factory:
            addListing (storage.factorySamplesFolder, true);
            break;
        case Folder::imported:
            addListing (storage.importedSamplesFolder, true);
            break;
        case Folder::exported:
            addListing (storage.exportedLoopsFolder, true);
            break;
        case Folder::addFolder:
            break;
    }
    if (sampleManager->browserFolder != Folder::favorites)
        made->setFavorites (sampleManager->favoriteSamples);
    return made;
}

void GxSampleList::handleAsyncUpdate()
{
    if (builder == nullptr)
        return;
    if (! builder->copySome (juce::Time::getMillisecondCounterHiRes() + copySliceMs))
        triggerAsyncUpdate();
    else
        postBuild();
}

void GxSampleList::postBuild()
{
    pool->addJob (new RowBuildJob (
                      std::move (builder), this, latest, requested,
                      [] (GxSampleList& list, GxSampleRows&& rows, juce::uint32 generation)
                      { list.take (std::move (rows), generation); },
                      &manager),
                  true);
}

void GxSampleList::take (GxSampleRows&& rows, juce::uint32 generation)
{
    if (generation != requested)
    {
        release (std::move (rows));
        return;
    }
    landed = generation;
    applyMarks (rows, shownView, marksDuringBuild);
    marksDuringBuild.clear();
    showRows (std::move (rows), buildKeepsSelection);
}

void GxSampleList::showRows (GxSampleRows&& rows, bool keepSelection)
{
    const auto kept = keepSelection ? getSelectedFile() : juce::File();
    const auto viewY = getViewport().getViewPositionY();
    std::swap (shown, rows);
    rowsReplaced (kept, viewY);
    release (std::move (rows));
}

void GxSampleList::rowsReplaced (const juce::File& kept, int viewY)
{
    // Laid out again for the new count, as a resize does, the components keep the rows they showed rather than being
    // handed round as rowsChanged() does; dressed again below, only those whose row looks otherwise repaint.
    GxVirtualList::resized();
    const auto found = kept != juce::File() ? shown.find (kept) : std::vector<size_t>();
    if (found.empty())
        deselectAllRows();
    else
        selectRow ((int) found.front(), true);
    getViewport().setViewPosition (0, viewY);
    forEachShownRow ([this] (juce::Component& component, int row) { showRow (component, row); });
}

void GxSampleList::release (GxSampleRows&& rows)
{
    if (rows.rows.size() < rowsFreedInPlace)
        return;
    pool->addJob (new RowsFreeJob (std::move (rows)), true);
}

bool GxSampleList::applyMarks (GxSampleRows& rows, const View& view, const std::vector<juce::File>& places) const
{
    const auto& favorites = sampleManager->favoriteSamples;
    const auto isFavoritesView = view.folder == GxSampleManager::FolderId::favorites;

    // Rows of the favourites view come and go together, in one pass over the rows: another copy's burst of marks
    // heard at once would otherwise move a large view's rows once per mark.
    std::vector<size_t> erased;
    std::vector<GxSampleRows::Insertion> inserted;
    for (const auto& place : places)
    {
        const auto isFavorite = favorites.count (place) > 0;
        auto found = rows.find (place);
        if (! isFavoritesView)
        {
            for (const auto row : found)
                rows.rows[row].isFavorite = isFavorite;
            continue;
        }

        if (isFavorite && found.empty() && ! rows.runs.empty())
        {
            auto name = place.getFileNameWithoutExtension();
            if (rows.passesSearch (name))
                inserted.push_back (
                    { 0, rows.insertionPoint (rows.runs.front(), place), { place, std::move (name), true } });
        }
        else if (! isFavorite)
        {
            erased.insert (erased.end(), found.begin(), found.end());
        }
    }

    if (erased.empty() && inserted.empty())
        return false;
    rows.change (std::move (erased), std::move (inserted));
    return true;
}

juce::Array<juce::File> GxSampleList::getFiles() const
{
    juce::Array<juce::File> files;
    files.ensureStorageAllocated ((int) shown.rows.size());
    for (const auto& row : shown.rows)
        files.add (row.file);
    return files;
}

juce::File GxSampleList::getSelectedFile() const
{
    const auto selected = getFirstSelectedRow();
    return juce::isPositiveAndBelow (selected, getNumRows()) ? shown.rows[(size_t) selected].file : juce::File();
}

std::unique_ptr<juce::Component> GxSampleList::createRowComponent()
{
    return std::make_unique<SampleComponent> (*this);
}

void GxSampleList::showRow (juce::Component& component, int row)
{
    static_cast<SampleComponent&> (component).show (row);
}

void GxSampleList::selectionChanged()
{
    forEachShownRow ([this] (juce::Component& component, int row) { showRow (component, row); });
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
    // Marks told by place were made on the rows already; a change told without them asks for a rebuild.
    if (std::exchange (marksTaken, false))
        return;
    if (isVisible() && sampleManager->browserFolder == GxSampleManager::FolderId::favorites)
        updateContent (true);
}

void GxSampleList::favoriteMarksChanged (const std::vector<juce::File>& places)
{
    // The rows showing the places are found by halving and changed alone, in every view: a whole rebuild of a large
    // view for one mark would cost frames. A build under way has them made on its rows when they arrive.
    if (places.empty())
        return;
    marksTaken = true;
    if (isBuilding())
        marksDuringBuild.insert (marksDuringBuild.end(), places.begin(), places.end());

    const auto kept = getSelectedFile();
    const auto viewY = getViewport().getViewPositionY();
    if (applyMarks (shown, shownView, places))
        rowsReplaced (kept, viewY);
    else
        forEachShownRow ([this] (juce::Component& component, int row) { showRow (component, row); });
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
        // The click's state is taken, and put in the row, before the selection dresses this component again from
        // the row.
        const auto shown = file;
        const auto isFavorite = favoriteButton.getToggleState();
        list.shown.rows[(size_t) row].isFavorite = isFavorite;
        list.selectRow (row, true);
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
    const auto& entry = list.shown.rows[(size_t) rowToShow];
    row = rowToShow;
    const auto isSelected = list.isRowSelected (row);
    const auto canRemove = list.sampleManager->browserFolder == GxSampleManager::FolderId::user;
    favoriteButton.setToggleState (entry.isFavorite, juce::dontSendNotification);
    if (file == entry.file && name == entry.name && isShownSelected == isSelected
        && removeButton.isVisible() == canRemove)
        return;

    file = entry.file;
    name = entry.name;
    isShownSelected = isSelected;
    setTooltip (file.getFullPathName());
    removeButton.setVisible (canRemove);
    resized();
    ++repaintsAsked;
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
