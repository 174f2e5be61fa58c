#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the step-length selector of the control panel: a translucent rounded box with an arrow that turns down
    and shrinks while the menu is open. Message thread only. */
class GxQuantizationComboLAF final : public juce::LookAndFeel_V4
{
public:
    GxQuantizationComboLAF() = default;

    /** Fills the menu in the sequencer background under a half-transparent control-button layer. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws an item's text centred in white, the current step length in orange. Separators, sub-menus, shortcuts
        and icons are not drawn. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    /** The display face at an absolute height of 22 pixels. */
    juce::Font getPopupMenuFont() override;

    /** See GxLookMetrics::idealPopupMenuItemSize. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Fills the rounded box and draws the arrow of the menu's state. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** Places the text left of the arrow. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxQuantizationComboLAF)
};
