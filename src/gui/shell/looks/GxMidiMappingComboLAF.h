#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the pill-shaped selectors of the MIDI settings: orange while something other than "-" is chosen, with a
    menu of up to four columns.

    The owner may change textHeightPercent at any time; the next layout or paint uses it. Message thread only. */
class GxMidiMappingComboLAF final : public juce::LookAndFeel_V4
{
public:
    GxMidiMappingComboLAF() = default;

    /** Text height in percent: of the box's height for its own text, of an item's inner height in the menu. */
    int textHeightPercent = 70;

    /** Fills the whole menu in the control-button background. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws an item's text centred in white, the current selection in orange. Separators, sub-menus, shortcuts and
        icons are not drawn. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    /** The display face at an absolute height of 23 pixels. */
    juce::Font getPopupMenuFont() override;

    /** See GxLookMetrics::idealPopupMenuItemSize. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Fills the pill: grey when the selected text is "-", orange otherwise (nothing selected included). */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** The text fills the box, centred. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** A menu of up to four columns, at least as wide as the box, with no item preselected or scrolled to. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiMappingComboLAF)
};
