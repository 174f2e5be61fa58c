/*
 * Draws the drop-down menus of combo-box looks from one style value. Menu text has two sizes:
 * items are measured in the popup font at the style's fixed height, but painted in menuItemFont,
 * which scales that font to the row through the virtual itemTextPercent. Derived looks can
 * override either hook, and draw their closed box in drawComboBox.
 */
#include "gui/shell/looks/GxMenuComboLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxMenuComboLAF::GxMenuComboLAF (GxMenuComboStyle s) : style (s)
{}

void GxMenuComboLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // The order matters: a translucent overlay tints the background already painted under it.
    g.fillAll (style.menuBackground);
    if (! style.menuOverlay.isTransparent())
        g.fillAll (style.menuOverlay);
}

void GxMenuComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive,
                                        bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                        const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto inner = GxLookMetrics::innerItemArea (area);
    const auto share = percent (inner.getWidth(), style.isLeftAligned ? 10 : 5);
    // Left-aligned text gets 10 % but at least 5 pixels: 20 in a row 200 wide, 5 in one 30 wide.
    // Centred text gets 5 % but at most 5 pixels: 5 in a row 200 wide, 3 in one 60 wide.
    const auto margin = (int) (style.isLeftAligned ? std::max (share, 5.0f) : std::min (share, 5.0f));

    GxLookMetrics::drawMenuItem (g, inner, isHighlighted && isActive, style.highlight,
                                 isTicked ? GxColours::orangeControl : style.itemText, menuItemFont (inner.getHeight()),
                                 margin, text,
                                 style.isLeftAligned ? juce::Justification::centredLeft : juce::Justification::centred);
}

juce::Font GxMenuComboLAF::getPopupMenuFont()
{
    return GxFonts::nexaBold (style.menuFontHeight, 0.1f);
}

void GxMenuComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    GxLookMetrics::idealPopupMenuItemSize (getPopupMenuFont(), text, standardMenuItemHeight, idealWidth, idealHeight);
}

void GxMenuComboLAF::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{}

juce::Font GxMenuComboLAF::menuItemFont (int innerHeight)
{
    // Only the height of the popup font is replaced: an inner height of 20 at 70 % gives 14
    // pixels.
    return getPopupMenuFont().withHeight (percent (innerHeight, itemTextPercent()));
}

int GxMenuComboLAF::itemTextPercent() const
{
    return style.itemTextPercent;
}

GxMenuComboLAF::TextSpan GxMenuComboLAF::textSpan (int boxWidth, int leftPercent, float rightPercent)
{
    // For a width of 200 with 10 and 25 percent, the text starts at 20, 180 remain, 45 of those
    // stay free and the span is 135 wide. A leftPercent above 100 is cut to the box's width, which
    // leaves a span of 0.
    const auto left = std::min ((float) boxWidth, percent (boxWidth, leftPercent));
    const auto rest = (float) boxWidth - left;
    const auto right = rest * rightPercent * 0.01f;
    return { left, std::max (0.0f, rest - right) };
}
