/*
 * Builds the rows of the preset browser from the folder chosen in the preset manager, narrows them
 * by search text and tag, and handles selection, opening, stepping, loading and deletion.
 * updateContent() is the centre: it refills the rows from the manager's sets, then puts back the
 * selection, open row and scroll position. Open row and animation are held as indices into those
 * rows, so each rebuild resets them, while anything that must outlive a rebuild is remembered by
 * identifier. Row heights are kept as percentages, which setRowOpen() aims, the timer moves and
 * applyHeight() turns into pixels.
 */
#include "gui/browser/GxPresetList.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "gui/browser/GxPresetComponent.h"

#include <set>

//==============================================================================
GxPresetList::GxPresetList (GxManager& managerToUse)
    : manager (managerToUse),
      presetManager (&managerToUse.getPresetManager()),
      popupController (&managerToUse.getPopupController())
{
    // Being opaque obliges paint() to cover the whole area, so the background colour it fills with
    // must stay opaque too.
    setOpaque (true);
    auto& view = getViewport();
    view.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, GxColours::controlBackground);
    dragScroller = std::make_unique<GxViewportDragScroller> (view);

    // Both states share one background, so only the text colour tells an on button from an off
    // one.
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
    // The rows use the looks held here, which go before the base class would delete the rows.
    deleteRowComponents();
}

void GxPresetList::paint (juce::Graphics& g)
{
    g.fillAll (GxColours::libraryBrowserBackground);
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
            // As a signed number, an index below zero or past the last pack fails the same check
            // and gives no set, hence an empty list.
            const auto index = (int) presetManager->browserPackIndex;
            if (juce::isPositiveAndBelow (index, (int) presetManager->packs.size()))
                return &presetManager->packs[(size_t) index]->presets;
            return nullptr;
        }
        // The folder of all presets needs two sets, which one pointer can't give, so
        // updateContent() handles it before coming here. The other folders have no presets to list
        // and leave the list empty.
        case Folder::all:
        case Folder::packs:
        case Folder::newPack:
        case Folder::importPack:
        case Folder::browsePacks:
            break;
    }
    return nullptr;
}

// Tells whether one of the preset's three tags equals the given one: tags 3, 0 and 7 match 7 but
// not 5. The file is read on the first question only; after that the cached tags answer, even for
// an unreadable file, until the entry is dropped from the cache.
juce::uint8 GxPresetList::tagsContain (const juce::String& identifier, juce::uint8 tag)
{
    auto found = tagCache.find (identifier);
    if (found == tagCache.end())
    {
        GxPresetManager::Tags tags { 0, 0, 0 };
        // Only the outer element is read, since the tags are its attributes t0 to t2; the preset's
        // body is not parsed. A missing attribute counts as 0 and the rest is clamped to a byte,
        // so 3, 300 and none become 3, 255 and 0.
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
    // The text is matched against the whole identifier, ignoring case. It is tested first because
    // it is cheap, whereas the tag test may have to open a file; a filter tag of 0 lets every
    // preset through unread.
    if (filter.searchText.isNotEmpty() && ! identifier.containsIgnoreCase (filter.searchText))
        return false;
    return filter.tag == 0 || tagsContain (identifier, filter.tag) != 0;
}

// Lists the current folder afresh. With keepSelection, the first selected row is selected again,
// and opened again if it was open, provided it still passes the filter; further selected rows need
// updateContentKeepingEverySelectedRow().
void GxPresetList::updateContent (bool keepSelection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String keptIdentifier;
    auto keptOpen = false;
    // The identifier has to be copied before the rows are cleared, as the index may mean another
    // preset afterwards. If nothing is kept it stays empty, which findRow() answers with -1.
    if (const auto selected = getFirstSelectedRow(); keepSelection && selected >= 0)
        keptIdentifier = rows[(size_t) selected].identifier, keptOpen = selected == openRow;

    const auto viewY = getViewport().getViewPositionY();
    rows.clear();
    auto addRows = [&] (const GxPresetManager::PresetSet& set, bool fromFavorites, bool fromSmart)
    {
        const auto& favorites = presetManager->favoritePresets;
        const auto& smart = presetManager->smartPresets;
        for (const auto& identifier : set)
            if (passes (identifier))
                rows.push_back ({ identifier, GxPresetManager::isFactoryPreset (identifier),
                                  fromFavorites || (! favorites.empty() && favorites.count (identifier) > 0),
                                  fromSmart || (! smart.empty() && smart.count (identifier) > 0) });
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

    // The animation and the open row refer to the old rows by index; a tick after the refill would
    // resize the wrong row or reach past the end.
    stopTimer();
    animatingRows.clear();
    openRow = -1;
    rowsChanged();

    if (const auto kept = findRow (keptIdentifier); kept >= 0)
    {
        selectRow (kept, true);
        // Opened without animation, so that a rebuild doesn't replay the opening. This also
        // preloads the preset again.
        if (keptOpen)
            setRowOpen (kept, true, false);
    }
    getViewport().setViewPosition (0, viewY);
}

// Notes all selected identifiers first, since updateContent() brings back just one of them, then
// adds the others that are still listed to the selection.
void GxPresetList::updateContentKeepingEverySelectedRow()
{
    const auto selected = getSelectedIdentifiers();
    updateContent (true);
    if (selected.size() < 2)
        return;

    const std::set<juce::String> kept (selected.begin(), selected.end());
    for (int row = 0; row < getNumRows(); ++row)
        if (! isRowSelected (row) && kept.count (rows[(size_t) row].identifier) > 0)
            selectRow (row, false);
}

void GxPresetList::selectPreset (const juce::String& identifier)
{
    if (const auto row = findRow (identifier); row >= 0)
    {
        selectRow (row, true);
        scrollToKeepRowVisible (row);
    }
}

// Gives the first row with this identifier, or -1. An empty identifier, which stands for no
// preset, never matches.
int GxPresetList::findRow (const juce::String& identifier) const
{
    if (identifier.isNotEmpty())
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].identifier == identifier)
                return (int) i;
    return -1;
}

juce::StringArray GxPresetList::getIdentifiers() const
{
    juce::StringArray identifiers;
    identifiers.ensureStorageAllocated ((int) rows.size());
    for (const auto& row : rows)
        identifiers.add (row.identifier);
    return identifiers;
}

juce::StringArray GxPresetList::getSelectedIdentifiers() const
{
    juce::StringArray identifiers;
    const auto& selected = getSelection();
    for (int i = 0; i < selected.size(); ++i)
        if (const auto row = selected[i]; juce::isPositiveAndBelow (row, getNumRows()))
            identifiers.add (rows[(size_t) row].identifier);
    return identifiers;
}

//==============================================================================
int GxPresetList::getItemHeight (int row) const
{
    // An index outside the list gives the closed height, which resized() uses by asking for -1.
    // Pixels are cut off, not rounded: 50 percent of 33 gives 16.
    const auto percent =
        juce::isPositiveAndBelow (row, getNumRows()) ? rows[(size_t) row].heightPercent : closedHeightPercent;
    return (int) ((float) rowReferenceHeight * ((float) percent * 0.01f));
}

// A row at its closed percentage passes -1 instead of a height of its own, so resized() has to
// revisit only the open and animating rows.
void GxPresetList::applyHeight (int row)
{
    const auto& entry = rows[(size_t) row];
    setRowHeightOf (row, entry.heightPercent == closedHeightPercent ? -1 : getItemHeight (row));
}

// Opens or closes a row, doing nothing if it is already in that state. At most one row is open:
// opening another first sends the earlier one back to closed. Opening also preloads the preset.
void GxPresetList::setRowOpen (int row, bool shouldBeOpen, bool animate)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()) || (row == openRow) == shouldBeOpen)
        return;

    auto aimAt = [this, animate] (int r, int percent)
    {
        // Without animation the height jumps to its target. If the row was still animating, the
        // next tick finds it there and drops it. With animation a row is entered once, so
        // reversing it midway just changes its target.
        auto& entry = rows[(size_t) r];
        entry.targetHeightPercent = percent;
        if (! animate)
            entry.heightPercent = percent;
        else if (std::find (animatingRows.begin(), animatingRows.end(), r) == animatingRows.end())
            animatingRows.push_back (r);
        applyHeight (r);
    };

    if (openRow >= 0)
        aimAt (openRow, closedHeightPercent);
    openRow = shouldBeOpen ? row : -1;
    if (shouldBeOpen)
    {
        aimAt (row, openHeightPercent);
        presetManager->preloadPreset (rows[(size_t) row].identifier);
    }

    showOpenness();
    if (! animatingRows.empty() && ! isTimerRunning())
        startTimer (20);
}

void GxPresetList::showOpenness()
{
    forEachShownRow ([this] (juce::Component& component, int row)
                     { static_cast<PresetComponent&> (component).showOpenness (row == openRow); });
}

// Moves each animating row one step towards its target, the last step being shortened to land on
// it exactly: with steps of 10, a row 25 away moves 10, 10 and 5. Rows that have arrived leave the
// list, and the timer stops with the last.
void GxPresetList::timerCallback()
{
    for (auto it = animatingRows.begin(); it != animatingRows.end();)
    {
        auto& entry = rows[(size_t) *it];
        if (entry.heightPercent != entry.targetHeightPercent)
            entry.heightPercent +=
                juce::jlimit (-heightStepPercent, heightStepPercent, entry.targetHeightPercent - entry.heightPercent);
        applyHeight (*it);
        it = entry.heightPercent == entry.targetHeightPercent ? animatingRows.erase (it) : std::next (it);
    }
    if (animatingRows.empty())
        stopTimer();
}

void GxPresetList::presetRenamed (int row, const juce::String& newIdentifier)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;

    // The new name goes into the row before the rebuild, because updateContent() finds the kept
    // row by identifier and would lose the selection with the old one.
    rows[(size_t) row].identifier = newIdentifier;
    forgetTags();
    updateContent (true);
    scrollToKeepRowVisible (findRow (newIdentifier));
}

// Rows are made here as PresetComponent, which the casts in showRow() and showOpenness() depend
// on.
std::unique_ptr<juce::Component> GxPresetList::createRowComponent()
{
    return std::make_unique<PresetComponent> (*this);
}

void GxPresetList::showRow (juce::Component& component, int row)
{
    static_cast<PresetComponent&> (component).show (row);
}

void GxPresetList::resized()
{
    // Heights are stored as percentages, so the pixel heights are worked out again before the base
    // class handles the resize.
    setRowHeight (getItemHeight (-1));
    if (openRow >= 0)
        applyHeight (openRow);
    for (const auto row : animatingRows)
        applyHeight (row);
    GxVirtualList::resized();
}

void GxPresetList::loadNextPreset (juce::int8 step)
{
    // Presets saved, renamed or removed elsewhere (a quick slot, another window) tell the list nothing: it lists
    // again, keeping its selection and scroll position, so the step never lands on a name that is gone.
    updateContent (true);
    const auto size = getNumRows();
    if (size == 0)
        return;

    // Steps wrap at both ends: with 5 rows, -1 from row 0 gives 4 and +1 from row 4 gives 0.
    // Adding the size before the second remainder keeps a negative result in range. If the loaded
    // preset isn't listed, the first row is loaded whatever the step.
    const auto position = findRow (presetManager->loadedPreset);
    const auto target = position < 0 ? 0 : ((position + (int) step) % size + size) % size;
    presetManager->loadPreset (rows[(size_t) target].identifier, GxPresetManager::LoadingMode::full);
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
        // Works on a copy of the identifiers and asks once per preset; factory presets are passed
        // over without a question.
        for (const auto& identifier : getSelectedIdentifiers())
            askToDeletePreset (identifier);
        return true;
    }

    // Return toggles the first selected row, right opens it and left closes it. These keys count
    // as handled even if the row is already in that state; with nothing selected they go to the
    // base class.
    const auto selected = getFirstSelectedRow();
    if (selected >= 0 && key == juce::KeyPress::returnKey)
        setRowOpen (selected, selected != openRow);
    else if (selected >= 0 && (key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey))
        setRowOpen (selected, key == juce::KeyPress::rightKey);
    else
        return GxVirtualList::keyPressed (key);
    return true;
}

//==============================================================================
// A hidden list is rebuilt when it is shown, or before the header steps through it.
void GxPresetList::presetsFolderChanged()
{
    if (! isVisible())
        return;
    // The old selection is dropped in favour of the loaded preset; if that isn't listed,
    // selectPreset() changes nothing.
    updateContent (false);
    selectPreset (presetManager->loadedPreset);
}

void GxPresetList::favoritePresetsUpdated()
{
    // Only in this folder do the favorites decide which rows are listed; smartPresetsUpdated()
    // follows the same rule for its own folder.
    if (isVisible() && presetManager->browserFolder == GxPresetManager::FolderId::favorites)
        updateContent (true);
}

void GxPresetList::smartPresetsUpdated()
{
    if (isVisible() && presetManager->browserFolder == GxPresetManager::FolderId::smart)
        updateContent (true);
}
