#pragma once

#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxViewportDragScroller.h"
#include "gui/shell/GxVirtualList.h"
#include "library/GxFolderListing.h"
#include "library/GxSampleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class GxManager;

/** The audio files of the folder the sample tree shows, narrowed by the search text. Folder listings come from a
    kept GxFolderListing, made on the pool, so rebuilding and searching only filter in memory; rows are entries of
    an index, and components exist only for the rows on screen, dressed again as the view scrolls. Message thread
    only. */
class GxSampleList final : public GxVirtualList, private GxSampleManager::Listener
{
public:
    /** One listed file. */
    struct Row
    {
        juce::File file;
        juce::String name;
        bool isFavorite = false;
    };

    class SampleComponent;

    explicit GxSampleList (GxManager& manager);
    ~GxSampleList() override;

    /** Lists the browser folder's files that pass the search again; with keepSelection the selected file stays
        selected when it is listed again. The scroll position stays as far as it can. */
    void updateContent (bool keepSelection);

    /** Marks the kept folder listings stale, so that they are listed again in the background. */
    void refreshListings() { listing.refresh(); }

    /** The files listed, in row order. */
    juce::Array<juce::File> getFiles() const;

    /** A listed row; the row number must be below getNumRows(). */
    const Row& getRow (int row) const { return rows[(size_t) row]; }

    /** The file of the first selected row, or an empty File. */
    juce::File getSelectedFile() const;

    /** Asks whether to remove a user sample; "Yes" removes it. */
    void askToRemove (const juce::File& file);

    /** The forward-delete key asks about the selected row's file in the user-sample folder; the arrows and paging
        keys move the selection. */
    bool keyPressed (const juce::KeyPress&) override;

    int getNumRows() const override { return (int) rows.size(); }
    std::unique_ptr<juce::Component> createRowComponent() override;
    void showRow (juce::Component&, int row) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    GxManager& manager;
    GxSampleManager* sampleManager;
    juce::String searchText;
    GxFolderListing listing;
    std::unique_ptr<GxViewportDragScroller> dragScroller;
    juce::uint8 pressCount = 0;
    bool dragStarted = false;

private:
    void samplesFolderChanged() override;
    void userSamplesUpdated() override;
    void favoriteSamplesUpdated() override;
    void favoriteMarksChanged (const std::vector<juce::File>& places) override;

    /** What one rebuild of the rows carries from row to row: the file to select again (and its row once found)
        and the search text in lower case. */
    struct RowCollector
    {
        const juce::String keptPath;
        const juce::String search;
        int kept = -1;
    };

    void collectRowsOfBrowserFolder (RowCollector&);
    void addRow (RowCollector&, const juce::File& file, const juce::String& name, const juce::String& searchName,
                 bool fromFavorites);
    void addListedRows (RowCollector&, const juce::File& folder, bool recursive);
    void addRowsOfSet (RowCollector&, const GxSampleManager::FileSet& set, bool fromFavorites);

    std::vector<Row> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleList)
};

/** The component that shows one row at a time: audition while held, favourite, locate, and in the user-sample
    folder remove. The list dresses it for another row as the view scrolls. */
class GxSampleList::SampleComponent final : public juce::Button
{
public:
    explicit SampleComponent (GxSampleList& list);

    /** Dresses the component for a listed row. */
    void show (int row);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool, bool) override;

    GxSampleList& list;
    int row = -1;
    juce::File file;
    juce::String name;
    GxDrawableButton playButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton favoriteButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton locateButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton removeButton { {}, juce::DrawableButton::ImageFitted };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleComponent)
};
