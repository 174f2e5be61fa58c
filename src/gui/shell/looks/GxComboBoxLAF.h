#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the plain text selectors of the settings panel: the box shows only its text, and the menu lists its
    items left-aligned under grey section headers.

    The owner sets popupBackground before attaching the look. Message thread only. */
class GxComboBoxLAF final : public juce::LookAndFeel_V4
{
public:
    GxComboBoxLAF() = default;

    /** Fill of the whole drop-down menu. */
    juce::Colour popupBackground { GxColours::controlButtonBackground };

    /** Fills the whole menu with popupBackground. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws an item's text left-aligned in white, the current selection in orange. Separators, sub-menus,
        shortcuts and icons are not drawn. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    /** Draws a section name centred in grey. */
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    /** The display face at an absolute height of 22 pixels. */
    juce::Font getPopupMenuFont() override;

    /** See GxLookMetrics::idealPopupMenuItemSize. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Draws nothing: the box shows only its text. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** Places the text with a margin of 10 % at each side; the justification stays the owner's. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxComboBoxLAF)
};
