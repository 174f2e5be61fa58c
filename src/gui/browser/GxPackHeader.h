#pragma once

#include "gui/browser/GxLibraryPanel.h"

/** Above the preset list while a pack (or the new-pack page) is shown: the pack's artwork over a blurred copy of
    itself, and its name, author and description, each edited in place. On the new-pack page, confirming a name
    creates the pack. Message thread only. */
class GxLibraryPanel::PackHeader final : public juce::Component, private GxPresetManager::Listener
{
public:
    explicit PackHeader (GxLibraryPanel* owner);
    ~PackHeader() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Shows the add-image button when there is no artwork, the remove-image button otherwise. */
    void updateImageButtons();

    /** The index of the pack shown; -1 on the new-pack page. */
    int currentPack() const;

    /** Confirms the name field (Return, or leaving it). */
    void commitName();

    void presetsFolderChanged() override;
    void packImageUpdated (juce::int16 index) override;

    /** The header's whole area: the artwork's blurred copy (set as its image) enlarged beyond the edges, fading
        into the browser's background towards the bottom, and a shadow under the artwork. Buffered, so it paints
        again only when its size or image changes. */
    class BackgroundImage final : public juce::ImageComponent
    {
    public:
        explicit BackgroundImage (PackHeader& owner);
        void paint (juce::Graphics&) override;

        /** Where the artwork's image lies inside the artwork area, grown by 0.25 % of the header's width; empty
            while the artwork has no image. */
        juce::Rectangle<int> shadowArea() const;

    private:
        PackHeader& header;
        juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 0x66), 21, {} };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImage)
    };

    GxLibraryPanel* owner;
    GxPresetManager* presetManager;
    BackgroundImage background { *this };
    juce::ImageComponent artwork;
    GxDrawableButton addImageButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton removeImageButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton nameEditButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton authorEditButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton descriptionEditButton { {}, juce::DrawableButton::ImageFitted };
    juce::TextEditor nameEditor, authorEditor, descriptionEditor;
    int labelHeight = 0;
    GxPresetManager::PackImage pendingImage;

private:
    /** The image's add and remove buttons and the three edit buttons. */
    void buildButtons();
    /** The name, author and description editors, shown by their edit buttons. */
    void buildTextEditors();

    void chooseImage();
    void removeImage();
    /** Empties the new-pack page's picture, dropping its stored copy, and outdates a request still being made. */
    void discardPendingImage();
    void commitText (juce::TextEditor& editor, juce::String GxPresetManager::Pack::*field);
    void restoreText (juce::TextEditor& editor);
    void showImage (const juce::Image& image);
    GxPresetManager::PackImage* imageTarget();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackHeader)
};
