#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the genre-tag combo boxes of the preset browser: an outlined pill with an arrow picture, and a menu that
    lays the tags out in three to six columns.

    The owner sets the public members right after construction and attaches the look with setLookAndFeel. Message
    thread only. */
class GxPresetTagComboLAF final : public juce::LookAndFeel_V4
{
public:
    GxPresetTagComboLAF() = default;

    /** Draws the outline of the closed box. */
    bool drawOutline = true;
    /** Opens the menu at a point inside the box instead of under it. */
    bool popupAtPoint = false;

    /** Fills the whole menu in the controller background. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws a tag centred in its item; the current tag is orange. Separators, sub-menus, shortcuts and icons are
        not drawn. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    /** Items are as tall as the standard item height and as wide as their text plus that height. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Draws the outline (when drawOutline is set) and the arrow picture at the right end. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** Centres the text in the box, leaving room for the arrow. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** A menu of three to six columns, at least as wide as the box, under it or at a point inside it. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetTagComboLAF)
};
