#pragma once

#include "gui/browser/GxPresetList.h"
#include "gui/shell/GxDrawableButton.h"

#include <array>
#include <memory>

class GxSamplePlayer;

/** The component that shows one row of the preset list at a time: name and row buttons in its top strip; tags,
    load buttons, delete and the preset's eight samples once opened. The list dresses it for another row as the
    view scrolls; everything it shows is set again then. It selects, drags and double-clicks for itself. Message
    thread only. */
class GxPresetList::PresetComponent final : public juce::Component, private GxPresetManager::Listener
{
public:
    /** One of the opened row's samples: held at its left it auditions, dragged further right it carries its file to
        a sample lane. */
    class SampleButton final : public juce::TextButton
    {
    public:
        explicit SampleButton (GxSamplePlayer& player);

        /** Shows a file (none for an empty track), forgetting any press in progress. */
        void showFile (const juce::File& fileToShow);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool, bool) override;

        /** What a drag of the button carries: "sf" and the file's full path. */
        juce::var makeDragDescription() const;
        /** The drag's picture: the file's name on a translucent button-sized background. */
        juce::Image makeDragImage() const;

        GxSamplePlayer& samplePlayer;
        juce::File file;
        bool playing = false;
        bool dragStarted = false;
    };

    explicit PresetComponent (GxPresetList& list);
    ~PresetComponent() override;

    /** Dresses the component for a listed row. */
    void show (int row);

    /** Shows whether the row is open. */
    void showOpenness (bool isOpen);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Commits the rename field's text (Return, or the field losing the focus). */
    void commitRename();

    /** Asks before deleting the row's preset. */
    void askToDelete();

    /** What a drag of the selected rows carries: "p" and the identifier of each, in row order. */
    juce::var makeDragDescription() const;
    /** The drag's picture: one line per selected row, each a closed row high. */
    juce::Image makeDragImage() const;

    /** The end of a preset drag released over a component (nullptr outside the program's windows) at a screen
        position: dropped outside the list, anywhere but on a pack row or a sample lane, the presets leave the
        shown pack. */
    void releaseDragOver (juce::Component* under, juce::Point<int> screenPosition);

    GxPresetList& list;
    GxPresetManager& presetManager;
    GxPopupController& popupController;

    /** The row shown, and its preset. */
    int row = -1;
    juce::String identifier;
    bool isFactory = false;

    GxDrawableButton previewButton { {}, juce::DrawableButton::ImageFitted };
    juce::TextEditor nameEditor;
    juce::ComboBox fastPresetCombo;
    GxDrawableButton renameButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton favoriteButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton smartButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton expandButton { {}, juce::DrawableButton::ImageFitted };
    std::array<juce::ComboBox, 3> tagCombos;
    juce::TextButton loadSoundsButton { "LOAD SOUNDS" };
    juce::TextButton loadPatternButton { "LOAD PATTERN" };
    GxDrawableButton deleteButton { {}, juce::DrawableButton::ImageFitted };
    std::array<std::unique_ptr<SampleButton>, 8> sampleButtons;

    bool dragStarted = false;
    juce::uint8 pressCount = 0;
    /** The press fell inside a selection of several rows, which it leaves whole for a drag; its release without a
        drag selects this row alone. */
    bool selectsAloneOnRelease = false;

private:
    void loadedPresetChanged (const juce::String& identifier) override;
    void previewedPresetChanged (const juce::String& identifier) override;
    void preloadedPresetUpdated (const juce::String& identifier) override;
    void assignedFastPresetChanged (const juce::String& identifier, int slot) override;

    void buildPreviewButton();
    void buildNameEditor();
    void buildFastPresetCombo();
    void buildRowToggles();
    void buildTagCombos();
    void buildLoadButtons();
    void showPreloaded();
    bool isLoaded() const { return identifier.isNotEmpty() && identifier == presetManager.loadedPreset; }
    void selectAlone();
    void extendSelection();
    void startRename();
    void changeTags();
    void startPresetDrag (const juce::MouseEvent&);
    void layOutTopStrip (int closed, int top);
    void layOutOpenPart (int closed);
    juce::String label() const;
    float closedHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};
