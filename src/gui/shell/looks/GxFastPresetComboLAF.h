#pragma once

#include "gui/shell/looks/GxMenuComboLAF.h"

/** Look of the quick-slot combo box of a preset row: a filled pill, orange once a slot is chosen, whose bottom
    corners square off while its menu is open so that box and menu join. The menu, in the control background, lists
    the slots centred in white at 90 % of an item's height. Message thread only. */
class GxFastPresetComboLAF final : public GxMenuComboLAF
{
public:
    GxFastPresetComboLAF();

    /** Fills the pill: grey while the first item (no slot) or nothing is selected, orange for any later item. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** The text fills the box, centred horizontally and sitting at the bottom. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};
