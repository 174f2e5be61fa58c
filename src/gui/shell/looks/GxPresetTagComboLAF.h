#pragma once

#include "gui/shell/looks/GxMenuComboLAF.h"

/** Look of the genre-tag combo boxes of the preset browser: an outlined pill with an arrow picture, and a menu, in
    the controller background, that lays the tags out centred in three to six columns; the current tag is orange.

    The owner sets the public members right after construction and attaches the look with setLookAndFeel. Message
    thread only. */
class GxPresetTagComboLAF final : public GxMenuComboLAF
{
public:
    GxPresetTagComboLAF();

    /** Draws the outline of the closed box. */
    bool drawOutline = true;
    /** Opens the menu at a point inside the box instead of under it. */
    bool popupAtPoint = false;

    /** JUCE's own popup font: the tags are drawn in the semibold face, which this look sizes itself. */
    juce::Font getPopupMenuFont() override;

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
    /** The semibold face at 70 % of the item's inner height. */
    juce::Font menuItemFont (int innerHeight) override;
};
