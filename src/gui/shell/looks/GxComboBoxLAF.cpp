/*
 * Sets the colours and proportions of a combo box through its base class, then overrides the
 * menu's fill, its section headers and the place of the box's text.
 */
#include "gui/shell/looks/GxComboBoxLAF.h"

#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxComboBoxLAF::GxComboBoxLAF()
    : GxMenuComboLAF (
        { GxColours::controlButtonBackground, GxColours::librarySelectedItem, GxColours::whiteText, 50, 22.0f, true })
{}

void GxComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (popupBackground);
}

void GxComboBoxLAF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName)
{
    // Leaves one pixel free on each side; the maximum keeps the size from going negative when the
    // area is under 2 pixels.
    const juce::Rectangle<int> inner { area.getX() + 1, area.getY() + 1, std::max (area.getWidth(), 2) - 2,
                                       std::max (area.getHeight(), 2) - 2 };

    g.setColour (GxColours::greyText);
    g.setFont (getPopupMenuFont().withHeight (percent (inner.getHeight(), 40)));
    g.drawFittedText (sectionName, inner, juce::Justification::centred, 1);
}

void GxComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto span = textSpan (box.getWidth(), 10, 10.0f);
    // The box asks for this again when it is resized, so the font follows its height.
    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), 45), 0.1f));
    label.setBounds ((int) span.left, 0, (int) span.width, box.getHeight());
}
