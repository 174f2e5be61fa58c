#pragma once

#include "core/GxColours.h"
#include "gui/shell/looks/GxMenuComboLAF.h"

/** Look of the plain text selectors of the settings panel: the box shows only its text, and the menu lists its
    items left-aligned, in white at half an item's height, under grey section headers.

    The owner sets popupBackground before attaching the look. Message thread only. */
class GxComboBoxLAF final : public GxMenuComboLAF
{
public:
    GxComboBoxLAF();

    /** Fill of the whole drop-down menu. */
    juce::Colour popupBackground { GxColours::controlButtonBackground };

    /** Fills the whole menu with popupBackground. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Draws a section name centred in grey. */
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    /** Places the text with a margin of 10 % at each side; the justification stays the owner's. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};
