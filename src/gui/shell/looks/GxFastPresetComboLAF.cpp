/*
 * Draws a combo box as a pill coloured by its selection and sets the font and place of its text.
 * The menu is left to GxMenuComboLAF, which works from the style passed in the constructor.
 */
#include "gui/shell/looks/GxFastPresetComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxFastPresetComboLAF::GxFastPresetComboLAF()
    : GxMenuComboLAF ({ GxColours::controlBackground, GxColours::librarySelectedItem, GxColours::whiteText, 90, 23.0f })
{}

void GxFastPresetComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto height = box.getHeight();
    const auto radius = percent (height, 50);
    const auto isMenuOpen = box.isPopupActive();

    // The last two flags round the lower corners: a 40 pixel high box has a radius of 20 at all
    // four corners while closed, and only at the upper two while its menu is open.
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) box.getWidth(), (float) height, radius, radius, true, true,
                               ! isMenuOpen, ! isMenuOpen);
    // The index is -1 with nothing selected and 0 for the first item, so orange starts at index 1.
    g.setColour (box.getSelectedItemIndex() > 0 ? GxColours::orangeControl : GxColours::controlBackground);
    g.fillPath (shape);
}

void GxFastPresetComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), 75), 0.1f));
    label.setJustificationType (juce::Justification::centredBottom);
    label.setBounds (box.getLocalBounds());
}
