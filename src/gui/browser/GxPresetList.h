#pragma once

#include "gui/shell/looks/GxFastPresetComboLAF.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"
#include "gui/shell/looks/GxPresetTagComboLAF.h"
#include "gui/shell/GxViewportDragScroller.h"
#include "gui/shell/GxVirtualList.h"
#include "library/presets/GxPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class GxManager;
class GxPopupController;

/** The presets of the folder the preset tree shows, narrowed by the search text and the genre tag: one row per
    preset, in natural order, opened to show its tags, load buttons and samples. Rows are entries of an index;
    components exist only for the rows on screen and are dressed again as the view scrolls, so listing ten thousand
    presets costs no more on screen than listing ten. The header's arrows step through the rows as listed. Message
    thread only. */
class GxPresetList final : public GxVirtualList, private GxPresetManager::Listener, private juce::Timer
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

    /** One listed preset. */
    struct Row
    {
        juce::String identifier;
        bool isFactory = false;
        bool isFavorite = false;
        bool isSmart = false;
        /** Percentages of rowReferenceHeight; they differ while the row opens or closes. */
        int heightPercent = closedHeightPercent;
        int targetHeightPercent = closedHeightPercent;
    };

    class PresetComponent;

    static constexpr int closedHeightPercent = 7;
    static constexpr int openHeightPercent = 52;
    static constexpr int heightStepPercent = 5;

    explicit GxPresetList (GxManager& manager);
    ~GxPresetList() override;

    /** Lists the presets of the browser folder that pass the filter again. With keepSelection the first selected
        row stays selected (and open) when it is listed again. The scroll position stays as far as it can. */
    void updateContent (bool keepSelection);

    /** Lists again as updateContent (true) does, and keeps every selected row that is still listed selected, so
        that a reread of the library behind the user's back leaves a selected range whole. */
    void updateContentKeepingEverySelectedRow();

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

    /** The row of an identifier, -1 when it is not listed. */
    int findRow (const juce::String& identifier) const;

    /** A listed row; the row number must be below getNumRows(). */
    const Row& getRow (int row) const { return rows[(size_t) row]; }

    /** Opens a row (closing the one open before, and reading its preset's samples and tags) or closes it. The
        height follows in steps unless animate is false. */
    void setRowOpen (int row, bool shouldBeOpen, bool animate = true);

    /** The open row, or -1. */
    int getOpenRow() const noexcept { return openRow; }

    /** The height of a listed row in pixels, as the layout gives it. */
    int getItemHeight (int row) const;

    /** The selected row's preset gets a new identifier: the list is ordered again, keeping it selected and open. */
    void presetRenamed (int row, const juce::String& newIdentifier);

    /** Asks whether to delete a user preset; "Yes" deletes it and lists again. Factory presets are never asked
        about. */
    void askToDeletePreset (const juce::String& identifier);

    /** The forward-delete key asks about every selected user preset; Return, left and right open and close the
        first selected row; the arrows and paging keys move the selection. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Forgets the genre tags read for the filter (a preset's tags changed). */
    void forgetTags() { tagCache.clear(); }

    int getNumRows() const override { return (int) rows.size(); }
    std::unique_ptr<juce::Component> createRowComponent() override;
    void showRow (juce::Component&, int row) override;
    void paint (juce::Graphics&) override;
    void resized() override;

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

private:
    void presetsFolderChanged() override;
    void favoritePresetsUpdated() override;
    void smartPresetsUpdated() override;
    void timerCallback() override;

    bool passes (const juce::String& identifier);
    juce::uint8 tagsContain (const juce::String& identifier, juce::uint8 tag);
    const GxPresetManager::PresetSet* candidates (bool& fromFavorites, bool& fromSmart) const;
    void applyHeight (int row);
    void showOpenness();

    std::vector<Row> rows;
    int openRow = -1;
    std::vector<int> animatingRows;
    std::map<juce::String, GxPresetManager::Tags> tagCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetList)
};
