#pragma once

#include "gui/shell/looks/GxMenuComboLAF.h"

/** Look of the step-length selector of the control panel: a translucent rounded box with an arrow that turns down
    and shrinks while the menu is open. The menu, in the sequencer background under a half-transparent control-button layer, lists the step
    lengths centred in white at 40 % of an item's height.
    Message thread only. */
class GxQuantizationComboLAF final : public GxMenuComboLAF
{
public:
    GxQuantizationComboLAF();

    /** Fills the rounded box and draws the arrow of the menu's state. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** Places the text left of the arrow. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};
