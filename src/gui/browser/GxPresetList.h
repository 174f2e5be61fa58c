#pragma once

#include "gui/shell/GxFastPresetComboLAF.h"
#include "gui/shell/GxPlainButtonLAF.h"
#include "gui/shell/GxPresetTagComboLAF.h"
#include "gui/shell/GxViewportDragScroller.h"
#include "library/GxPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class GxManager;
class GxPopupController;

/** The presets of the folder the preset tree shows, narrowed by the search text and the genre tag: one row per
    preset, opened to show its tags, load buttons and samples. Rows are light tree items; the tree makes their
    components only while they are on screen. The header's arrows step through the rows as listed. Message thread
    only. */
class GxPresetList final : public juce::TreeView, private GxPresetManager::Listener
{
public:
    /** What the list is narrowed to. */
    struct Filter
    {
        /** Searched in the identifier, ignoring case; empty for no search. */
        juce::String searchText;
        /** A position in GxLook::presetTags; 0 for no tag filter. */
        juce::uint8 tag = 0;
    };

    class RootItem final : public juce::TreeViewItem
    {
    public:
        bool mightContainSubItems() override { return true; }
    };

    class PresetItem;

    /** Orders rows by identifier in natural order, ignoring case: factory presets ahead of user presets. */
    struct PresetComparator
    {
        static int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b);
    };

    explicit GxPresetList (GxManager& manager);
    ~GxPresetList() override;

    /** Lists the presets of the browser folder that pass the filter again. With keepSelection the first selected
        row stays selected (and open) when it is listed again. The scroll position stays as far as it can. */
    void updateContent (bool keepSelection);

    /** Selects the row of the identifier alone and scrolls it into view; nothing when it is not listed. */
    void selectPreset (const juce::String& identifier);

    /** Loads, in full, the row step places (-1 or +1) from the loaded preset's, wrapping around; the first row when
        the loaded preset is not listed; nothing with an empty list. */
    void loadNextPreset (juce::int8 step);

    /** Loads a preset as one undo step of its own. */
    void loadPresetAsOneStep (const juce::String& identifier, GxPresetManager::LoadingMode mode);

    /** The identifiers listed, in row order. */
    juce::StringArray getIdentifiers() const;

    /** The identifiers of the selected rows, in row order. */
    juce::StringArray getSelectedIdentifiers() const;

    /** The row of an identifier, nullptr when it is not listed. */
    PresetItem* findItem (const juce::String& identifier) const;

    /** Asks whether to delete a user preset; "Yes" deletes it and lists again. Factory presets are never asked
        about. */
    void askToDeletePreset (const juce::String& identifier);

    /** The forward-delete key asks about every selected user preset. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Forgets the genre tags read for the filter (a preset's tags changed). */
    void forgetTags() { tagCache.clear(); }

    /** Called after a row's double-click has loaded its preset. */
    std::function<void()> onPresetDoubleClicked;

    /** The height every row height is a percentage of; set by the owner's layout. */
    int rowReferenceHeight = 0;

    GxManager& manager;
    GxPresetManager* presetManager;
    GxPopupController* popupController;

    GxPlainButtonLAF plainButtonLAF;
    GxFastPresetComboLAF fastPresetComboLAF;
    GxPresetTagComboLAF presetTagComboLAF;

    Filter filter;
    std::unique_ptr<GxViewportDragScroller> dragScroller;
    juce::XmlElement opennessState { "X" };

private:
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void itemDragMove (const juce::DragAndDropTarget::SourceDetails&) override {}

    void presetsFolderChanged() override;
    void favoritePresetsUpdated() override;
    void smartPresetsUpdated() override;

    bool passes (const juce::String& identifier);
    juce::uint8 tagsContain (const juce::String& identifier, juce::uint8 tag);
    const GxPresetManager::PresetSet* candidates (bool& fromFavorites, bool& fromSmart) const;

    std::unique_ptr<RootItem> root;
    std::map<juce::String, GxPresetManager::Tags> tagCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetList)
};

/** One preset of the list; its height animates between closed and open. */
class GxPresetList::PresetItem final : public juce::TreeViewItem, private juce::Timer
{
public:
    class PresetComponent;

    PresetItem (GxPresetList& list, const juce::String& identifier, bool fromFavorites, bool fromSmart);

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return identifier; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override { return list.getWidth(); }
    int getItemHeight() const override;
    bool canBeSelected() const override { return true; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemDoubleClicked (const juce::MouseEvent&) override {}

    /** Opens at full height at once, without animation. */
    void openWithoutAnimation();

    GxPresetList& list;
    juce::String identifier;
    bool isFactory;
    bool isLoaded;
    bool isPreviewed;
    bool isFavorite;
    bool isSmart;

    /** Called with the new openness; installed by the newest row component, cleared when it goes. */
    std::function<void (bool)> onOpennessChanged;

    const int closedHeightPercent = 7;
    const int openHeightPercent = 52;
    const int heightStepPercent = 5;
    int heightPercent = 7;
    int targetHeightPercent = 7;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetItem)
};
