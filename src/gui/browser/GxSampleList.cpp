#include "gui/browser/GxSampleList.h"

#include "core/GxColours.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxManager.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
void setImages (GxDrawableButton& button, const char* normal, const char* down, const char* normalOn = nullptr)
{
    button.setImages (GxImages::get (normal), nullptr, down != nullptr ? GxImages::get (down) : nullptr, nullptr,
                      normalOn != nullptr ? GxImages::get (normalOn) : nullptr);
}
} // namespace

GxSampleList::GxSampleList (GxManager& managerToUse)
    : manager (managerToUse),
      sampleManager (&managerToUse.getSampleManager()),
      listing (managerToUse.getSampleManager().audioWildcard)
{
    setOpaque (true);
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setIndentSize (0);
    setColour (juce::TreeView::backgroundColourId, GxColours::libraryBrowserBackground);
    if (auto* view = getViewport())
    {
        view->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::controlBackground);
        view->setScrollBarsShown (true, false, false, false);
        dragScroller = std::make_unique<GxViewportDragScroller> (*view);
    }

    listing.onChanged = [this] { updateContent (true); };
    sampleManager->addListener (this);
}

GxSampleList::~GxSampleList()
{
    sampleManager->removeListener (this);
    listing.onChanged = nullptr;
    setRootItem (nullptr);
    root.reset();
}

void GxSampleList::updateContent (bool keepSelection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String keptPath;
    if (keepSelection)
        if (auto* selected = dynamic_cast<SampleItem*> (getSelectedItem (0)))
            keptPath = selected->file.getFullPathName();

    const auto viewY = getViewport() != nullptr ? getViewport()->getViewPositionY() : 0;
    const auto search = searchText.toLowerCase();
    auto newRoot = std::make_unique<RootItem>();

    const auto& favorites = sampleManager->favoriteSamples;
    auto add =
        [&] (const juce::File& file, const juce::String& name, const juce::String& searchName, bool fromFavorites)
    {
        if (search.isNotEmpty() && ! searchName.contains (search))
            return;
        auto* item =
            new SampleItem (*this, file, name, fromFavorites || (! favorites.empty() && favorites.count (file) > 0));
        if (keptPath.isNotEmpty() && file.getFullPathName().equalsIgnoreCase (keptPath))
            item->setSelected (true, false);
        newRoot->addSubItem (item);
    };
    auto addListing = [&] (const juce::File& folder, bool recursive)
    {
        const auto entries = listing.get (folder, recursive);
        for (const auto& entry : *entries)
            add (entry.file, entry.name, entry.searchName, false);
    };
    // The sets are few and were checked against the disk when the index was read.
    auto addSet = [&] (const GxSampleManager::FileSet& set, bool fromFavorites)
    {
        for (const auto& file : set)
        {
            const auto name = file.getFileNameWithoutExtension();
            add (file, name, name.toLowerCase(), fromFavorites);
        }
    };

    const auto& storage = GxStorage::getInstance();
    using Folder = GxSampleManager::FolderId;
    switch (sampleManager->browserFolder)
    {
        case Folder::all:
            addListing (storage.factorySamplesFolder, true);
            addSet (sampleManager->userSamples, false);
            addListing (storage.importedSamplesFolder, true);
            addListing (storage.exportedLoopsFolder, true);
            break;
        case Folder::user:
            addSet (sampleManager->userSamples, false);
            break;
        case Folder::favorites:
            addSet (sampleManager->favoriteSamples, true);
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

    setRootItem (newRoot.get());
    root = std::move (newRoot);
    if (auto* view = getViewport())
        view->setViewPosition (0, viewY);
}

juce::Array<juce::File> GxSampleList::getFiles() const
{
    juce::Array<juce::File> files;
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            files.add (static_cast<SampleItem*> (root->getSubItem (i))->file);
    return files;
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
        if (auto* selected = dynamic_cast<SampleItem*> (getSelectedItem (0));
            selected != nullptr && sampleManager->browserFolder == GxSampleManager::FolderId::user)
            askToRemove (selected->file);
        return true;
    }
    return juce::TreeView::keyPressed (key);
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

//==============================================================================
GxSampleList::SampleItem::SampleItem (GxSampleList& owner, const juce::File& f, const juce::String& n, bool favorite)
    : list (owner), file (f), name (n), isFavorite (favorite)
{}

std::unique_ptr<juce::Component> GxSampleList::SampleItem::createItemComponent()
{
    return std::make_unique<SampleComponent> (this);
}

//==============================================================================
GxSampleList::SampleItem::SampleComponent::SampleComponent (SampleItem* itemToShow)
    : juce::Button ({}), item (itemToShow)
{
    auto& list = item->list;
    setTooltip (item->file.getFullPathName());

    setImages (playButton, "playinactive_svg", "playactive_svg");
    playButton.imageMarginPercent = 25;
    playButton.onMouseDown = [this]
    {
        item->setSelected (true, true);
        item->list.manager.samplePlayer.play (item->file);
    };
    // A release right after the press must also cancel the audition still being decoded.
    playButton.onMouseUp = [this] { item->list.manager.samplePlayer.stopAudition(); };

    setImages (favoriteButton, "loveinactive_svg", nullptr, "loveactive_svg");
    favoriteButton.setClickingTogglesState (true);
    favoriteButton.setToggleState (item->isFavorite, juce::dontSendNotification);
    favoriteButton.onClick = [this]
    {
        item->setSelected (true, true);
        item->isFavorite = favoriteButton.getToggleState();
        // In the favourites folder this rebuilds the list and deletes this row: nothing of it is used after.
        item->list.sampleManager->setFavorite (item->file, item->isFavorite);
    };

    setImages (locateButton, "locateinactive_svg", "locateactive_svg");
    locateButton.onClick = [this]
    {
        item->setSelected (true, true);
        // The containing folder: opening the file itself would play it.
        GxDesktopLauncher::open (item->file.getParentDirectory().getFullPathName());
    };

    for (auto* button : { &playButton, &favoriteButton, &locateButton })
        addAndMakeVisible (*button);

    if (list.sampleManager->browserFolder == GxSampleManager::FolderId::user)
    {
        removeButton = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
        setImages (*removeButton, "eraseinactive_svg", "eraseactive_svg");
        removeButton->onClick = [this] { item->list.askToRemove (item->file); };
        addAndMakeVisible (*removeButton);
    }
}

void GxSampleList::SampleItem::SampleComponent::resized()
{
    const auto H = getHeight();
    auto scrollBar = 0;
    if (auto* viewport = item->list.getViewport())
        scrollBar = viewport->getScrollBarThickness();
    const auto b = juce::jmax (0, getWidth() - scrollBar);
    const auto p = juce::jmin (b, (int) (1.2 * H));
    playButton.setBounds (0, 0, p, H);

    auto r = b - p;
    const auto cell = (int) (0.8 * H);
    if (removeButton != nullptr)
    {
        const auto e = juce::jmin (r, cell);
        removeButton->setBounds (b - e, 0, e, H);
        r -= e;
    }
    const auto c = juce::jmin (r, cell);
    locateButton.setBounds (p + r - c, 0, c, H);
    const auto f = juce::jmax (0, juce::jmin (r - c, cell));
    favoriteButton.setBounds (p + r - c - f, 0, f, H);
}

void GxSampleList::SampleItem::SampleComponent::paintButton (juce::Graphics& g, bool, bool)
{
    if (item->isSelected())
        g.fillAll (GxColours::librarySelectedItem);

    const auto h = (float) item->getItemHeight();
    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::bold (0.27f * h, 0.1f));
    auto shown = item->name;
    if (shown.length() > 37)
        shown = shown.substring (0, 36) + "..";
    const auto x = (int) (1.2f * h);
    const auto width = item->list.getWidth();
    g.drawFittedText (shown, x, 0, juce::jmax (0, juce::jmax (0, width - x) - (int) (2.0f * h)), (int) h,
                      juce::Justification::centredLeft, 1);
}

void GxSampleList::SampleItem::SampleComponent::mouseDown (const juce::MouseEvent& e)
{
    auto& list = item->list;
    if (list.dragStarted)
        return;

    if (e.source.getIndex() == 0)
        item->setSelected (true, true);

    if (++list.pressCount >= 2)
    {
        if (list.dragScroller != nullptr)
            list.dragScroller->arm();
        list.dragStarted = true;
    }
}

void GxSampleList::SampleItem::SampleComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto& list = item->list;
    if (e.source.getIndex() != 0 || list.pressCount != 1 || list.dragStarted)
        return;

    const auto h = item->getItemHeight();
    const auto L = list.getWidth();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, L), juce::jmax (1, h), true);
    {
        juce::Graphics g (image);
        g.fillAll (GxColours::controllerInactive.withAlpha ((juce::uint8) 0x33));
        g.setFont (GxFonts::bold (0.27f * (float) h, 0.1f));
        g.setColour (GxColours::whiteText.withAlpha ((juce::uint8) 0x80));
        auto shown = item->name;
        if (shown.length() > 51)
            shown = shown.substring (0, 49) + "..";
        const auto x = (int) (1.2f * (float) h);
        g.drawFittedText (shown, x, 0, juce::jmax (0, juce::jmax (0, L - x) - 2 * h), h,
                          juce::Justification::centredLeft, 1);
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        const auto offset = -e.getPosition();
        container->startDragging ("sf" + item->file.getFullPathName(), this, juce::ScaledImage (image), false, &offset);
    }
    list.dragStarted = true;
}

void GxSampleList::SampleItem::SampleComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;
    item->list.pressCount = 0;
    item->list.dragStarted = false;
}
