#include "gui/shell/looks/GxMidiMappingComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxMidiMappingComboLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (GxColours::controlButtonBackground);
}

void GxMidiMappingComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                               bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                               const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto inner = GxLookMetrics::innerItemArea (area);
    GxLookMetrics::drawMenuItem (g, inner, isHighlighted && isActive, GxColours::librarySelectedItem,
                                 isTicked ? GxColours::orangeControl : GxColours::whiteText,
                                 getPopupMenuFont().withHeight (percent (inner.getHeight(), textHeightPercent)),
                                 (int) std::min (percent (inner.getWidth(), 5), 5.0f), text,
                                 juce::Justification::centred);
}

juce::Font GxMidiMappingComboLAF::getPopupMenuFont()
{
    return GxFonts::nexaBold (23.0f, 0.1f);
}

void GxMidiMappingComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                       int& idealWidth, int& idealHeight)
{
    GxLookMetrics::idealPopupMenuItemSize (getPopupMenuFont(), text, standardMenuItemHeight, idealWidth, idealHeight);
}

void GxMidiMappingComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto radius = percent (box.getHeight(), 50);
    // "-" is the first item of every selector with this look and means nothing is assigned.
    const auto isUnassigned = box.getItemText (box.getSelectedItemIndex()) == "-";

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
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (4)
        .withStandardItemHeight (label.getHeight());
}
