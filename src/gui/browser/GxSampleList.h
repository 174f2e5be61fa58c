#pragma once

#include "core/GxThreadPool.h"
#include "gui/browser/GxSampleRowBuilder.h"
#include "gui/browser/GxSampleRows.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxViewportDragScroller.h"
#include "gui/shell/GxVirtualList.h"
#include "library/samples/GxFolderListing.h"
#include "library/samples/GxSampleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class GxManager;

/** The audio files of the folder the sample tree shows, narrowed by the search text. Folder listings come from a
    kept GxFolderListing, made on the pool, and a large view's rows are built on the pool too (GxSampleRowBuilder),
    so that neither listing nor searching holds up the message thread; the rows arrive as a whole and are swapped
    in. Components exist only for the rows on screen, dressed again as the view scrolls, and a change repaints only
    the rows whose look it changed. Message thread only. */
class GxSampleList final : public GxVirtualList, private GxSampleManager::Listener, private juce::AsyncUpdater
{
public:
    /** One listed file. */
    using Row = GxSampleRows::Row;

    class SampleComponent;

    explicit GxSampleList (GxManager& manager);
    ~GxSampleList() override;

    /** Lists the browser folder's files that pass the search again; with keepSelection the selected file stays
        selected when it is listed again. The scroll position stays as far as it can. A view of at most
        inlineBuildLimit entries is listed at once; a larger one is copied in slices and built on the pool, and
        shows when it arrives (isBuilding() until then), the rows of the same view staying meanwhile, those of
        another view going at once. A later call supersedes one under way. */
    void updateContent (bool keepSelection);

    /** True from a call of updateContent until its rows are shown. */
    bool isBuilding() const noexcept { return requested != landed; }

    /** Marks the kept folder listings stale, so that they are listed again in the background. */
    void refreshListings() { listing.refresh(); }

    /** The files listed, in row order. */
    juce::Array<juce::File> getFiles() const;

    /** A listed row; the row number must be below getNumRows(). */
    const Row& getRow (int row) const { return shown.rows[(size_t) row]; }

    /** The file of the first selected row, or an empty File. */
    juce::File getSelectedFile() const;

    /** Asks whether to remove a user sample; "Yes" removes it. */
    void askToRemove (const juce::File& file);

    /** The forward-delete key asks about the selected row's file in the user-sample folder; the arrows and paging
        keys move the selection. */
    bool keyPressed (const juce::KeyPress&) override;

    int getNumRows() const override { return (int) shown.rows.size(); }
    std::unique_ptr<juce::Component> createRowComponent() override;
    void showRow (juce::Component&, int row) override;
    /** Repaints the rows on screen whose selection changed, only. */
    void selectionChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    GxManager& manager;
    GxSampleManager* sampleManager;
    juce::String searchText;
    GxFolderListing listing;
    std::unique_ptr<GxViewportDragScroller> dragScroller;
    juce::uint8 pressCount = 0;
    bool dragStarted = false;
    /** Views of at most this many entries are built at once, in well under a frame; larger ones on the pool. */
    size_t inlineBuildLimit = 4096;

private:
    void samplesFolderChanged() override;
    void userSamplesUpdated() override;
    void favoriteSamplesUpdated() override;
    void favoriteMarksChanged (const std::vector<juce::File>& places) override;
    void handleAsyncUpdate() override;

    /** Which view rows were built for: the folder, and the added folder while it is one. */
    struct View
    {
        GxSampleManager::FolderId folder = GxSampleManager::FolderId::all;
        juce::File directory;

        bool operator== (const View& other) const
        {
            return folder == other.folder
                   && (folder != GxSampleManager::FolderId::directory || directory == other.directory);
        }
    };

    View viewShownByManager() const;
    std::unique_ptr<GxSampleRowBuilder> makeBuilder();
    void postBuild();
    void take (GxSampleRows&& rows, juce::uint32 generation);
    /** Swaps the rows in, keeping the selected file selected (when asked) and the scroll position. */
    void showRows (GxSampleRows&& rows, bool keepSelection);
    /** After the rows changed: selects the file kept, or nothing, scrolls back and dresses the rows on screen. */
    void rowsReplaced (const juce::File& kept, int viewY);
    /** Makes the marks of the places on the rows: hearts, or in the favourites' view rows in or out. True when rows
        came or went. */
    bool applyMarks (GxSampleRows& rows, const View& view, const std::vector<juce::File>& places) const;
    /** Lets old rows go on the pool: freeing a million names would cost the message thread frames. */
    void release (GxSampleRows&& rows);

    GxSampleRows shown;
    View shownView;
    // The build whose sets are being copied on the message thread, a slice per call of handleAsyncUpdate.
    std::unique_ptr<GxSampleRowBuilder> builder;
    bool buildKeepsSelection = false;
    // Marks told while a build was under way: its copy of the favourites may predate them.
    std::vector<juce::File> marksDuringBuild;
    // favoriteMarksChanged comes before favoriteSamplesUpdated: the second has nothing left to do.
    bool marksTaken = false;
    juce::uint32 requested = 0, landed = 0;
    // The newest build asked for, which pool jobs read to stop when superseded.
    const std::shared_ptr<std::atomic<juce::uint32>> latest = std::make_shared<std::atomic<juce::uint32>> (0u);
    juce::SharedResourcePointer<GxThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleList)
};

/** The component that shows one row at a time: audition while held, favourite, locate, and in the user-sample
    folder remove. The list dresses it for another row as the view scrolls. */
class GxSampleList::SampleComponent final : public juce::Button
{
public:
    explicit SampleComponent (GxSampleList& list);

    /** Dresses the component for a listed row; repaints it only when what it shows changed. */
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
    /** How often the component asked to be repainted for what it shows. */
    int repaintsAsked = 0;

private:
    bool isShownSelected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleComponent)
};
