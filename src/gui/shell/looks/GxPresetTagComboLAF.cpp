/*
 * Draws the closed tag box as an outline and an arrow, places its label and shapes the menu it
 * opens. Sizes run from one step to the next: positionComboBoxText makes the label as tall as the
 * box, the menu options take that height as the standard item height, and
 * getIdealPopupMenuItemSize derives the size of an item from it.
 */
#include "gui/shell/looks/GxPresetTagComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxPresetTagComboLAF::GxPresetTagComboLAF()
    : GxMenuComboLAF ({ GxColours::controllerBackground, GxColours::buttonBackground, GxColours::inactiveText, 70 })
{}

juce::Font GxPresetTagComboLAF::getPopupMenuFont()
{
    return juce::LookAndFeel_V4::getPopupMenuFont();
}

void GxPresetTagComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    idealHeight = standardMenuItemHeight;
    // The text is measured in the semibold face at 70 % of the item height. With a height of 20
    // the font is 14 high, and a text 50.3 wide gives 51 + 20 = 71 pixels.
    const auto font = GxFonts::semibold (0.7f * (float) standardMenuItemHeight, 0.1f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
}

void GxPresetTagComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto width = box.getWidth();
    const auto height = box.getHeight();

    if (drawOutline)
    {
        const auto thickness = percent (height, 7.8);
        g.setColour (GxColours::buttonBackground);
        // A stroke is centred on its path, so the rectangle is pulled in by half the thickness;
        // otherwise the outer half would fall outside the box.
        g.drawRoundedRectangle (box.getLocalBounds().toFloat().reduced (thickness * 0.5f), percent (height, 49),
                                thickness);
    }

    const auto side = std::min (width, height);
    // Starts from a column at the right end, as wide as the shorter side, and insets it by shares
    // of the height. A box of 100 by 20 leaves an arrow about 6.4 wide and 3.2 high.
    const auto arrowArea = juce::Rectangle<float> ((float) (width - side), 0.0f, (float) side, (float) height)
                               .reduced (percent (height, 34), percent (height, 42));
    GxLookMetrics::drawPicture (g, GxImages::get ("combobutton_svg"), arrowArea,
                                juce::RectanglePlacement::stretchToFit);
}

void GxPresetTagComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto height = box.getHeight();
    label.setFont (GxFonts::semibold (percent (height, 60), 0.1f));
    label.setJustificationType (juce::Justification::centred);
    label.setBounds (0, 0, (int) std::max (0.0f, (float) box.getWidth() - percent (height, 50)), height);
}

juce::PopupMenu::Options GxPresetTagComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto target = box.getScreenBounds();
    // The empty rectangle stands for a point, about a third of the way across the box and a fifth
    // of the way down.
    if (popupAtPoint)
        target = juce::Rectangle<int> (box.getScreenX() + (int) percent (box.getWidth(), 32.28),
                                       box.getScreenY() + (int) percent (box.getHeight(), 21), 0, 0);

    // The target area has to be set after the target component, because withTargetComponent also
    // sets the area to the component's bounds and would overwrite the point.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMinimumNumColumns (3)
        .withMaximumNumColumns (6)
        .withStandardItemHeight (label.getHeight())
        .withTargetScreenArea (target);
}

juce::Font GxPresetTagComboLAF::menuItemFont (int innerHeight)
{
    return GxFonts::semibold (percent (innerHeight, 70), 0.1f);
}
