#pragma once

#include "gui/browser/GxPresetList.h"
#include "gui/shell/GxDrawableButton.h"

#include <array>
#include <memory>

class GxSamplePlayer;

/** The row of one preset: name and row buttons in its top strip; tags, load buttons, delete and the preset's eight
    samples once opened. It selects, drags and double-clicks for itself. Message thread only. */
class GxPresetList::PresetItem::PresetComponent final : public juce::Component, private GxPresetManager::Listener
{
public:
    /** One of the opened row's samples: held at its left it auditions, dragged further right it carries its file to
        a sample lane. */
    class SampleButton final : public juce::TextButton
    {
    public:
        explicit SampleButton (GxSamplePlayer& player);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool, bool) override;

        GxSamplePlayer& samplePlayer;
        juce::File file;
        bool playing = false;
        bool dragStarted = false;
    };

    explicit PresetComponent (PresetItem* item);
    ~PresetComponent() override;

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

    PresetItem* item;
    GxPresetManager& presetManager;
    GxPopupController& popupController;

    GxDrawableButton previewButton { {}, juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::TextEditor> nameEditor;
    juce::ComboBox fastPresetCombo;
    std::unique_ptr<GxDrawableButton> renameButton;
    GxDrawableButton favoriteButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton smartButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton expandButton { {}, juce::DrawableButton::ImageFitted };
    std::array<juce::ComboBox, 3> tagCombos;
    juce::TextButton loadSoundsButton { "LOAD SOUNDS" };
    juce::TextButton loadPatternButton { "LOAD PATTERN" };
    std::unique_ptr<GxDrawableButton> deleteButton;
    std::array<std::unique_ptr<SampleButton>, 8> sampleButtons;

    bool dragStarted = false;
    juce::uint8 pressCount = 0;

private:
    void loadedPresetChanged (const juce::String& identifier) override;
    void previewedPresetChanged (const juce::String& identifier) override;
    void preloadedPresetUpdated (const juce::String& identifier) override;
    void assignedFastPresetChanged (const juce::String& identifier, int slot) override;

    void buildTopStrip();
    void buildOpenPart();
    void selectAlone();
    void startRename();
    void changeTags();
    void startPresetDrag (const juce::MouseEvent&);
    void releaseDrag (const juce::MouseEvent&);
    juce::String label() const;
    float closedHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};
