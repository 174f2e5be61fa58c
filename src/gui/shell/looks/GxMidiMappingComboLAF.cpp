/*
 * Draws a combo box as a pill coloured by its selected text, centres that text and sets the
 * options of the popup menu. The public textHeightPercent works in two places:
 * positionComboBoxText applies it to the box, and the itemTextPercent override hands it to
 * GxMenuComboLAF for the menu items, in place of the percentage in the style.
 */
#include "gui/shell/looks/GxMidiMappingComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxMidiMappingComboLAF::GxMidiMappingComboLAF()
    : GxMenuComboLAF (
        { GxColours::controlButtonBackground, GxColours::librarySelectedItem, GxColours::whiteText, 70, 23.0f })
{}

void GxMidiMappingComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto radius = percent (box.getHeight(), 50);
    // "-" is the first item of every selector with this look and means nothing is assigned.
    const auto isUnassigned = box.getItemText (box.getSelectedItemIndex()) == "-";

    // With nothing selected the index is -1 and the item text is empty, which differs from "-",
    // hence the orange.
    g.setColour (isUnassigned ? GxColours::controlBackground : GxColours::orangeControl);
    g.fillRoundedRectangle (box.getLocalBounds().toFloat(), radius);
}

void GxMidiMappingComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), textHeightPercent), 0.1f));
    if (label.getJustificationType() != juce::Justification::centred)
        label.setJustificationType (juce::Justification::centred);
    label.setBounds (box.getLocalBounds());
}

juce::PopupMenu::Options GxMidiMappingComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // positionComboBoxText makes the label fill the box, so after a layout the standard item
    // height passed here is the box's own height.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (4)
        .withStandardItemHeight (label.getHeight());
}

int GxMidiMappingComboLAF::itemTextPercent() const
{
    return textHeightPercent;
}
