#pragma once

#include "gui/browser/GxFolderListing.h"
#include "gui/shell/GxDrawableButton.h"
#include "gui/shell/GxViewportDragScroller.h"
#include "library/GxSampleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The audio files of the folder the sample tree shows, narrowed by the search text. Folder listings come from a
    kept GxFolderListing, made on the pool, so rebuilding and searching only filter in memory; row components exist
    only while rows are on screen. Message thread only. */
class GxSampleList final : public juce::TreeView, private GxSampleManager::Listener
{
public:
    class RootItem final : public juce::TreeViewItem
    {
    public:
        bool mightContainSubItems() override { return true; }
    };

    class SampleItem;

    explicit GxSampleList (GxManager& manager);
    ~GxSampleList() override;

    /** Lists the browser folder's files that pass the search again; with keepSelection the selected file stays
        selected when it is listed again. The scroll position stays as far as it can. */
    void updateContent (bool keepSelection);

    /** Marks the kept folder listings stale, so that they are listed again in the background. */
    void refreshListings() { listing.refresh(); }

    /** The files listed, in row order. */
    juce::Array<juce::File> getFiles() const;

    /** Asks whether to remove a user sample; "Yes" removes it. */
    void askToRemove (const juce::File& file);

    /** The forward-delete key asks about the selected row's file in the user-sample folder. */
    bool keyPressed (const juce::KeyPress&) override;

    GxManager& manager;
    GxSampleManager* sampleManager;
    juce::String searchText;
    GxFolderListing listing;
    std::unique_ptr<GxViewportDragScroller> dragScroller;
    juce::uint8 pressCount = 0;
    bool dragStarted = false;

private:
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void itemDragMove (const juce::DragAndDropTarget::SourceDetails&) override {}

    void samplesFolderChanged() override;
    void userSamplesUpdated() override;
    void favoriteSamplesUpdated() override;

    std::unique_ptr<RootItem> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleList)
};

/** One audio file of the list. */
class GxSampleList::SampleItem final : public juce::TreeViewItem
{
public:
    class SampleComponent;

    SampleItem (GxSampleList& list, const juce::File& file, const juce::String& name, bool isFavorite);

    bool mightContainSubItems() override { return false; }
    int getItemWidth() const override { return list.getWidth(); }
    int getItemHeight() const override { return (int) ((float) list.getHeight() * 7.0f * 0.01f); }
    bool canBeSelected() const override { return true; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void itemDoubleClicked (const juce::MouseEvent&) override {}

    GxSampleList& list;
    const juce::File file;
    const juce::String name;
    bool isFavorite;
};

/** The row of one file: audition while held, favourite, locate, and in the user-sample folder remove. */
class GxSampleList::SampleItem::SampleComponent final : public juce::Button
{
public:
    explicit SampleComponent (SampleItem* item);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool, bool) override;

    SampleItem* item;
    GxDrawableButton playButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton favoriteButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton locateButton { {}, juce::DrawableButton::ImageFitted };
    std::unique_ptr<GxDrawableButton> removeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleComponent)
};
