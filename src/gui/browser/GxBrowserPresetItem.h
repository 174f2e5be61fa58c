#pragma once

#include "gui/browser/GxLibraryPanel.h"

/** A row of the preset folder tree: a fixed folder, the "Packs" heading, a pack, "Create New Pack +", the import
    row or the browse row. Selecting a row shows its folder. */
class GxLibraryPanel::BrowserPresetItem final : public juce::TreeViewItem
{
public:
    class PackComponent;
    class ImportButton;
    class BrowsePacks;

    BrowserPresetItem (GxLibraryPanel* panel, juce::uint16 kind, const juce::String& name, juce::Drawable* icon,
                       bool isHeading);

    bool mightContainSubItems() override { return isHeading; }
    int getItemHeight() const override;
    bool canBeSelected() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemDoubleClicked (const juce::MouseEvent&) override {}
    void itemSelectionChanged (bool isNowSelected) override;
    juce::String getUniqueName() const override { return juce::String (kind) + name; }

    /** The pack a pack row stands for: its place among the rows under "Packs". */
    int getPackIndex() const { return getIndexInParent(); }

    GxLibraryPanel* panel;
    const juce::uint16 kind;
    juce::String name;
    juce::Drawable* icon;
    const bool isHeading;
    bool dragHovering = false;
};

/** A pack row: selects it, exports and deletes the pack, and takes presets dragged from the list. */
class GxLibraryPanel::BrowserPresetItem::PackComponent final : public juce::Component, public juce::DragAndDropTarget
{
public:
    explicit PackComponent (BrowserPresetItem* item);

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** Asks whether to delete the pack, and whether with its presets. */
    void askToDelete();

    /** Opens the export chooser. */
    void exportPack();

    BrowserPresetItem* item;
    GxPresetManager* presetManager;
    GxDrawableButton exportButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton deleteButton { {}, juce::DrawableButton::ImageFitted };
};

class GxLibraryPanel::BrowserPresetItem::ImportButton final : public juce::Button
{
public:
    explicit ImportButton (GxLibraryPanel* panel);
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool, bool isDown) override;
    GxLibraryPanel* panel;
};

class GxLibraryPanel::BrowserPresetItem::BrowsePacks final : public juce::Button
{
public:
    explicit BrowsePacks (GxLibraryPanel* panel);
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool, bool) override;
    GxLibraryPanel* panel;
};
