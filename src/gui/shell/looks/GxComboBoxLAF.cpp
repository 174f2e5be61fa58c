#include "gui/shell/looks/GxComboBoxLAF.h"

#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (popupBackground);
}

void GxComboBoxLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                       bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                       const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto inner = GxLookMetrics::innerItemArea (area);
    // Left-aligned text keeps a margin of at least 5 pixels from the menu's edge.
    GxLookMetrics::drawMenuItem (g, inner, isHighlighted && isActive, GxColours::librarySelectedItem,
                                 isTicked ? GxColours::orangeControl : GxColours::whiteText,
                                 getPopupMenuFont().withHeight (percent (inner.getHeight(), 50)),
                                 (int) std::max (percent (inner.getWidth(), 10), 5.0f), text,
                                 juce::Justification::centredLeft);
}

void GxComboBoxLAF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName)
{
    const juce::Rectangle<int> inner { area.getX() + 1, area.getY() + 1, std::max (area.getWidth(), 2) - 2,
                                       std::max (area.getHeight(), 2) - 2 };

    g.setColour (GxColours::greyText);
    g.setFont (getPopupMenuFont().withHeight (percent (inner.getHeight(), 40)));
    g.drawFittedText (sectionName, inner, juce::Justification::centred, 1);
}

juce::Font GxComboBoxLAF::getPopupMenuFont()
{
    return GxFonts::nexaBold (22.0f, 0.1f);
}

void GxComboBoxLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    GxLookMetrics::idealPopupMenuItemSize (getPopupMenuFont(), text, standardMenuItemHeight, idealWidth, idealHeight);
}

void GxComboBoxLAF::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{}

void GxComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto width = box.getWidth();
    const auto left = std::min ((float) width, percent (width, 10));
    const auto rest = (float) width - left;
    const auto right = rest * 10.0f * 0.01f;

    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), 45), 0.1f));
    label.setBounds ((int) left, 0, (int) std::max (0.0f, rest - right), box.getHeight());
}
