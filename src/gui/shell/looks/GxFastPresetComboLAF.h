#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the quick-slot combo box of a preset row: a filled pill, orange once a slot is chosen, whose bottom
    corners square off while its menu is open so that box and menu join. Message thread only. */
class GxFastPresetComboLAF final : public juce::LookAndFeel_V4
{
public:
    GxFastPresetComboLAF() = default;

    /** Fills the whole menu in the control background. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws an item's text centred in white, the current slot in orange. Separators, sub-menus, shortcuts and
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

    /** Fills the pill: grey while the first item (no slot) or nothing is selected, orange for any later item. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** The text fills the box, centred horizontally and sitting at the bottom. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFastPresetComboLAF)
};
