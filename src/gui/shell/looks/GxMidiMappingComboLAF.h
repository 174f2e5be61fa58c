#pragma once

#include "gui/shell/looks/GxMenuComboLAF.h"

/** Look of the pill-shaped selectors of the MIDI settings: orange while something other than "-" is chosen, with a
    menu of up to four columns, in the control-button background, that lists the items centred in white.

    The owner may change textHeightPercent at any time; the next layout or paint uses it. Message thread only. */
class GxMidiMappingComboLAF final : public GxMenuComboLAF
{
public:
    GxMidiMappingComboLAF();

    /** Text height in percent: of the box's height for its own text, of an item's inner height in the menu. */
    int textHeightPercent = 70;

    /** Fills the pill: grey when the selected text is "-", orange otherwise (nothing selected included). */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** The text fills the box, centred. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** A menu of up to four columns, at least as wide as the box, with no item preselected or scrolled to. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

private:
    int itemTextPercent() const override;
};
