#include "gui/shell/looks/GxFastPresetComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxFastPresetComboLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (GxColours::controlBackground);
}

void GxFastPresetComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                              bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                              const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto inner = GxLookMetrics::innerItemArea (area);
    GxLookMetrics::drawMenuItem (g, inner, isHighlighted && isActive, GxColours::librarySelectedItem,
                                 isTicked ? GxColours::orangeControl : GxColours::whiteText,
                                 getPopupMenuFont().withHeight (percent (inner.getHeight(), 90)),
                                 (int) std::min (percent (inner.getWidth(), 5), 5.0f), text,
                                 juce::Justification::centred);
}

juce::Font GxFastPresetComboLAF::getPopupMenuFont()
{
    return GxFonts::nexaBold (23.0f, 0.1f);
}

void GxFastPresetComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                      int& idealWidth, int& idealHeight)
{
    GxLookMetrics::idealPopupMenuItemSize (getPopupMenuFont(), text, standardMenuItemHeight, idealWidth, idealHeight);
}

void GxFastPresetComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto height = box.getHeight();
    const auto radius = percent (height, 50);
    const auto isMenuOpen = box.isPopupActive();

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) box.getWidth(), (float) height, radius, radius, true, true,
                               ! isMenuOpen, ! isMenuOpen);
    g.setColour (box.getSelectedItemIndex() > 0 ? GxColours::orangeControl : GxColours::controlBackground);
    g.fillPath (shape);
}

void GxFastPresetComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (GxFonts::nexaBold (percent (box.getHeight(), 75), 0.1f));
    label.setJustificationType (juce::Justification::centredBottom);
    label.setBounds (box.getLocalBounds());
}
