#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

/** Small shared rules of the look-and-feel classes: proportions, picture placement and menu item sizes. */
namespace GxLookMetrics
{
/** p % of a length. The factor 0.01 is single precision everywhere in the interface, so that a bound truncated to
    an integer lands on the same pixel in every look; a whole percentage multiplies in float. */
inline float percent (int length, int p) noexcept
{
    return (float) (length * p) * 0.01f;
}

/** p % of a length for a percentage with a fractional part: the product is formed in double precision (still with
    the single-precision factor) and only then narrowed. */
inline float percent (int length, double p) noexcept
{
    return (float) ((double) length * p * (double) 0.01f);
}

/** A share in percent of a length in whole pixels, truncated (so neighbours never overlap): the layouts' rule,
    formed as length times percent times 0.01, all in single precision. */
inline int percentOf (int length, float percentage) noexcept
{
    return (int) ((float) length * percentage * 0.01f);
}

/** The same share, unrounded, for painting at fractional positions. */
inline float exactPercentOf (float length, float percentage) noexcept
{
    return length * percentage * 0.01f;
}

/** A fraction (0 to 1) of a length, in whole pixels and never negative. */
inline int fractionOf (int length, float fraction) noexcept
{
    const auto pixels = (int) ((float) length * fraction);
    return pixels > 0 ? pixels : 0;
}

/** Draws a shared picture of the image set into an area at full opacity; a missing picture or an empty area draws
    nothing. */
inline void drawPicture (juce::Graphics& g, const juce::Drawable* picture, juce::Rectangle<float> area,
                         juce::RectanglePlacement placement = juce::RectanglePlacement::centred)
{
    if (picture != nullptr && ! area.isEmpty())
        picture->drawWithin (g, area, placement, 1.0f);
}

/** The menu item size rule of the combo-box looks: with a standard item height the font shrinks so that the height
    is at least 1.3 font heights, and the item is as tall as the standard; without one the item is 1.3 font heights
    tall. The width is the text's width plus one item height. */
inline void idealPopupMenuItemSize (juce::Font font, const juce::String& text, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight)
{
    if (standardMenuItemHeight > 0)
    {
        const auto tallest = (float) standardMenuItemHeight / 1.3f;
        if (font.getHeight() > tallest)
            font.setHeight (tallest);
        idealHeight = standardMenuItemHeight;
    }
    else
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }

    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
}

/** A popup menu item's inner area: the item less one pixel on every side, never negative. */
inline juce::Rectangle<int> innerItemArea (const juce::Rectangle<int>& area) noexcept
{
    return { area.getX() + 1, area.getY() + 1, std::max (0, area.getWidth() - 2), std::max (0, area.getHeight() - 2) };
}

/** Paints one item of our combo boxes' popup menus into its inner area: the highlight when highlighted, then the text
    on one line, kept the margin away from both sides. */
inline void drawMenuItem (juce::Graphics& g, const juce::Rectangle<int>& inner, bool isHighlighted,
                          juce::Colour highlight, juce::Colour textColour, const juce::Font& font, int margin,
                          const juce::String& text, juce::Justification justification)
{
    if (isHighlighted)
    {
        g.setColour (highlight);
        g.fillRect (inner);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawFittedText (
        text, { inner.getX() + margin, inner.getY(), std::max (0, inner.getWidth() - 2 * margin), inner.getHeight() },
        justification, 1);
}
} // namespace GxLookMetrics
