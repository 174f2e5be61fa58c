#include "gui/browser/GxPresetList.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "gui/browser/GxPresetComponent.h"

int GxPresetList::PresetComparator::compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b)
{
    return static_cast<PresetItem*> (a)->identifier.compareNatural (static_cast<PresetItem*> (b)->identifier);
}

//==============================================================================
GxPresetList::GxPresetList (GxManager& managerToUse)
    : manager (managerToUse),
      presetManager (&managerToUse.getPresetManager()),
      popupController (&managerToUse.getPopupController())
{
    setOpaque (true);
    setRootItemVisible (false);
    setDefaultOpenness (false);
    setOpenCloseButtonsVisible (false);
    setMultiSelectEnabled (true);
    setIndentSize (0);
    setColour (juce::TreeView::backgroundColourId, GxColours::libraryBrowserBackground);
    if (auto* view = getViewport())
    {
        view->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::controlBackground);
        view->setScrollBarsShown (true, false, false, false);
        dragScroller = std::make_unique<GxViewportDragScroller> (*view);
    }

    plainButtonLAF.backgroundOnColour = GxColours::buttonBackground;
    plainButtonLAF.backgroundOffColour = GxColours::buttonBackground;
    plainButtonLAF.textOnColour = GxColours::whiteText;
    plainButtonLAF.textOffColour = GxColours::inactiveText;
    plainButtonLAF.fontHeightPercent = 42;
    plainButtonLAF.cornerPercent = 15;

    presetManager->addListener (this);
}

GxPresetList::~GxPresetList()
{
    presetManager->removeListener (this);
    setRootItem (nullptr);
    root.reset();
}

//==============================================================================
const GxPresetManager::PresetSet* GxPresetList::candidates (bool& fromFavorites, bool& fromSmart) const
{
    using Folder = GxPresetManager::FolderId;
    fromFavorites = fromSmart = false;

    switch (presetManager->browserFolder)
    {
        case Folder::factory:
            return &presetManager->factoryPresets;
        case Folder::user:
            return &presetManager->userPresets;
        case Folder::favorites:
            fromFavorites = true;
            return &presetManager->favoritePresets;
        case Folder::smart:
            fromSmart = true;
            return &presetManager->smartPresets;
        case Folder::pack:
        {
            const auto index = (int) presetManager->browserPackIndex;
            if (juce::isPositiveAndBelow (index, (int) presetManager->packs.size()))
                return &presetManager->packs[(size_t) index]->presets;
            return nullptr;
        }
        case Folder::all:
        case Folder::packs:
        case Folder::newPack:
        case Folder::importPack:
        case Folder::browsePacks:
            break;
    }
    return nullptr;
}

juce::uint8 GxPresetList::tagsContain (const juce::String& identifier, juce::uint8 tag)
{
    auto found = tagCache.find (identifier);
    if (found == tagCache.end())
    {
        GxPresetManager::Tags tags { 0, 0, 0 };
        juce::XmlDocument document (presetManager->getPresetFile (identifier));
        if (auto outer = document.getDocumentElement (true);
            outer != nullptr && outer->getTagName().equalsIgnoreCase (GxGlobal::presetXmlTag))
            for (int i = 0; i < 3; ++i)
                tags[(size_t) i] = (juce::uint8) juce::jlimit (0, 255, outer->getIntAttribute ("t" + juce::String (i)));
        else
            tags = { 0, 0, 0 }; // unreadable files match no tag

        found = tagCache.emplace (identifier, tags).first;
    }

    const auto& tags = found->second;
    return (juce::uint8) (tags[0] == tag || tags[1] == tag || tags[2] == tag);
}

bool GxPresetList::passes (const juce::String& identifier)
{
    if (filter.searchText.isNotEmpty() && ! identifier.containsIgnoreCase (filter.searchText))
        return false;
    return filter.tag == 0 || tagsContain (identifier, filter.tag) != 0;
}

void GxPresetList::updateContent (bool keepSelection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String keptIdentifier;
    auto keptOpen = false;
    if (keepSelection && root != nullptr)
        if (auto* selected = dynamic_cast<PresetItem*> (getSelectedItem (0)))
            keptIdentifier = selected->identifier, keptOpen = selected->isOpen();

    const auto viewY = getViewport() != nullptr ? getViewport()->getViewPositionY() : 0;

    auto newRoot = std::make_unique<RootItem>();
    auto addRows = [&] (const GxPresetManager::PresetSet& set, bool fromFavorites, bool fromSmart)
    {
        for (const auto& identifier : set)
        {
            if (! passes (identifier))
                continue;

            auto* item = new PresetItem (*this, identifier, fromFavorites, fromSmart);
            if (keptIdentifier.isNotEmpty() && identifier == keptIdentifier)
            {
                item->setSelected (true, false);
                if (keptOpen)
                    item->openWithoutAnimation();
            }
            newRoot->addSubItem (item);
        }
    };

    if (presetManager->browserFolder == GxPresetManager::FolderId::all)
    {
        addRows (presetManager->factoryPresets, false, false);
        addRows (presetManager->userPresets, false, false);
    }
    else
    {
        auto fromFavorites = false, fromSmart = false;
        if (const auto* set = candidates (fromFavorites, fromSmart))
            addRows (*set, fromFavorites, fromSmart);
    }

    setRootItem (newRoot.get());
    root = std::move (newRoot);
    if (auto* view = getViewport())
        view->setViewPosition (0, viewY);
}

void GxPresetList::selectPreset (const juce::String& identifier)
{
    if (identifier.isEmpty() || root == nullptr)
        return;

    if (auto* item = findItem (identifier))
    {
        item->setSelected (true, true);
        scrollToKeepItemVisible (item);
    }
}

GxPresetList::PresetItem* GxPresetList::findItem (const juce::String& identifier) const
{
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = static_cast<PresetItem*> (root->getSubItem (i)); item->identifier == identifier)
                return item;
    return nullptr;
}

juce::StringArray GxPresetList::getIdentifiers() const
{
    juce::StringArray identifiers;
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            identifiers.add (static_cast<PresetItem*> (root->getSubItem (i))->identifier);
    return identifiers;
}

juce::StringArray GxPresetList::getSelectedIdentifiers() const
{
    juce::StringArray identifiers;
    if (root != nullptr)
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = root->getSubItem (i); item->isSelected())
                identifiers.add (static_cast<PresetItem*> (item)->identifier);
    return identifiers;
}

void GxPresetList::loadNextPreset (juce::int8 step)
{
    // Presets saved, renamed or removed elsewhere (a quick slot, another window) tell the list nothing: it lists
    // again, keeping its selection and scroll position, so the step never lands on a name that is gone.
    updateContent (true);
    if (root == nullptr || root->getNumSubItems() == 0)
        return;

    const auto size = root->getNumSubItems();
    auto position = -1;
    for (int i = 0; i < size && position < 0; ++i)
        if (static_cast<PresetItem*> (root->getSubItem (i))->identifier == presetManager->loadedPreset)
            position = i;

    const auto target = position < 0 ? 0 : ((position + (int) step) % size + size) % size;
    presetManager->loadPreset (static_cast<PresetItem*> (root->getSubItem (target))->identifier,
                               GxPresetManager::LoadingMode::full);
}

void GxPresetList::loadPresetAsOneStep (const juce::String& identifier, GxPresetManager::LoadingMode mode)
{
    // The load replaces every track at once; without a snapshot of its own it could not be undone.
    manager.actionManager.beginAction();
    presetManager->loadPreset (identifier, mode);
    manager.actionManager.endAction();
}

void GxPresetList::askToDeletePreset (const juce::String& identifier)
{
    if (GxPresetManager::isFactoryPreset (identifier))
        return;

    // The answer may come after a rebuild deleted the row asked from: it acts on the identifier asked about, and
    // on the list only while the list exists.
    popupController->addPopupMessage (
        GxPopupType::DeletePreset, GxPresetManager::getPresetName (identifier),
        [identifier, presets = presetManager, list = juce::Component::SafePointer<GxPresetList> (this)] (int answer)
        {
            if (answer == 0 || list == nullptr)
                return;
            presets->removePreset (identifier, false);
            list->updateContent (false);
        });
}

bool GxPresetList::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
    {
        for (const auto& identifier : getSelectedIdentifiers())
            askToDeletePreset (identifier);
        return true;
    }
    return juce::TreeView::keyPressed (key);
}

//==============================================================================
// A hidden list is rebuilt when it is shown, or before the header steps through it.
void GxPresetList::presetsFolderChanged()
{
    if (! isVisible())
        return;
    updateContent (false);
    selectPreset (presetManager->loadedPreset);
}

void GxPresetList::favoritePresetsUpdated()
{
    if (isVisible() && presetManager->browserFolder == GxPresetManager::FolderId::favorites)
        updateContent (true);
}

void GxPresetList::smartPresetsUpdated()
{
    if (isVisible() && presetManager->browserFolder == GxPresetManager::FolderId::smart)
        updateContent (true);
}

//==============================================================================
GxPresetList::PresetItem::PresetItem (GxPresetList& owner, const juce::String& id, bool fromFavorites, bool fromSmart)
    : list (owner),
      identifier (id),
      isFactory (GxPresetManager::isFactoryPreset (id)),
      isLoaded (id == owner.presetManager->loadedPreset),
      isPreviewed (id == owner.presetManager->previewedPreset),
      isFavorite (fromFavorites || owner.presetManager->favoritePresets.count (id) > 0),
      isSmart (fromSmart || owner.presetManager->smartPresets.count (id) > 0)
{}

int GxPresetList::PresetItem::getItemHeight() const
{
    return (int) ((float) list.rowReferenceHeight * ((float) heightPercent * 0.01f));
}

std::unique_ptr<juce::Component> GxPresetList::PresetItem::createItemComponent()
{
    return std::make_unique<PresetComponent> (this);
}

void GxPresetList::PresetItem::openWithoutAnimation()
{
    heightPercent = targetHeightPercent = openHeightPercent;
    setOpen (true);
}

void GxPresetList::PresetItem::itemOpennessChanged (bool isNowOpen)
{
    if (! isNowOpen)
    {
        if (onOpennessChanged)
            onOpennessChanged (false);
        targetHeightPercent = closedHeightPercent;
    }
    else
    {
        if (onOpennessChanged)
            onOpennessChanged (true);
        list.presetManager->preloadPreset (identifier);
        if (auto* parent = getParentItem())
            for (int i = 0; i < parent->getNumSubItems(); ++i)
                if (auto* other = parent->getSubItem (i); other != this && other->isOpen())
                    other->setOpen (false);
        targetHeightPercent = openHeightPercent;
    }

    if (targetHeightPercent != heightPercent)
        startTimer (20);
}

void GxPresetList::PresetItem::timerCallback()
{
    heightPercent += heightPercent < targetHeightPercent ? heightStepPercent : -heightStepPercent;
    if (heightPercent == targetHeightPercent)
        stopTimer();
    list.restoreOpennessState (list.opennessState, false);
    treeHasChanged();
}
