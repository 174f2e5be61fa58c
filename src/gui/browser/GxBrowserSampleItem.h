#pragma once

#include "gui/browser/GxLibraryPanel.h"

#include <optional>

/** A row of the sample folder tree: a fixed folder, "Add Folder +", an added folder or one of its sub-folders.
    Selecting a row shows its folder. Whether a folder has sub-folders (its arrow) is not read at every paint: it is
    read when the row is first drawn, and again whenever the row is pressed, opened or closed; a rebuilt tree (the
    library shown again) reads it anew. */
class GxLibraryPanel::BrowserSampleItem final : public juce::TreeViewItem
{
public:
    class AddDirectoryButton;
    class DirectoryComponent;

    BrowserSampleItem (const juce::File& folder, GxLibraryPanel* panel, juce::uint16 kind, juce::int8 depth,
                       const juce::String& name, juce::Drawable* icon);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override { return name; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return panel->getHeight() * 5 / 100; }
    bool canBeSelected() const override { return kind != (juce::uint16) GxSampleManager::FolderId::addFolder; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;

    /** Opens the row when closed, closes it when open. */
    void toggleOpenness() { setOpen (! isOpen()); }

    const juce::File folder;
    GxLibraryPanel* panel;
    const juce::uint16 kind;
    const juce::int8 depth;
    const juce::String name;
    juce::Drawable* icon;

    /** Reads again whether the folder holds a sub-folder (a listing stopped at the first one) and repaints the
        row when the answer changed. */
    void recheckSubFolders();

private:
    std::optional<bool> hasSubFolders;
};

class GxLibraryPanel::BrowserSampleItem::AddDirectoryButton final : public juce::Button
{
public:
    explicit AddDirectoryButton (GxLibraryPanel* panel);
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool, bool isDown) override;
    GxLibraryPanel* panel;
};

/** An added folder's row: opens, closes and selects it, and removes it from the list after asking. */
class GxLibraryPanel::BrowserSampleItem::DirectoryComponent final : public juce::Component
{
public:
    explicit DirectoryComponent (BrowserSampleItem* item);
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    /** Asks whether to remove the folder from the list. */
    void askToRemove();

    BrowserSampleItem* item;
    GxSampleManager* sampleManager;
    GxDrawableButton removeButton { {}, juce::DrawableButton::ImageFitted };
};
