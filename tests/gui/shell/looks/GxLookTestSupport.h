#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

/** Helpers for the look-and-feel tests: paint into an image and read a few pixels back. No window is needed. */

/** A transparent image of the given size. */
inline juce::Image gxBlankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

/** Paints a component and its children into a transparent image of its size, as its window would. */
inline juce::Image gxPaintComponent (juce::Component& component)
{
    auto image = gxBlankImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Runs a drawing call on a transparent image of the given size. */
inline juce::Image gxPaintInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = gxBlankImage (width, height);
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** True when every channel, alpha included, is within the tolerance (a pixel's colour reads unpremultiplied). */
inline bool gxIsNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
           && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

/** gxIsNear as a test assertion that shows both colours when it fails. */
inline testing::AssertionResult gxColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 4)
{
    if (gxIsNear (actual, expected, tolerance))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "pixel " << actual.toDisplayString (true) << ", expected "
                                       << expected.toDisplayString (true);
}

/** The first of the most opaque pixels in an area: on a transparent image that holds text in one colour, this is
    the text's colour at full coverage. */
inline juce::Colour gxStrongestPixel (const juce::Image& image, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();

    juce::Colour strongest = juce::Colours::transparentBlack;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > strongest.getAlpha())
                strongest = pixel;

    return strongest;
}

/** Bounds of the pixels that differ from a backdrop colour by more than a tolerance in any channel. */
inline juce::Rectangle<int> gxInkBounds (const juce::Image& image,
                                         juce::Colour backdrop = juce::Colours::transparentBlack, int tolerance = 40)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! gxIsNear (image.getPixelAt (x, y), backdrop, tolerance))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

/** Counts the pixels of an area within a tolerance of a colour. */
inline int gxCountPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (gxIsNear (image.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}

/** A synthetic mouse event at a point of a component, as the framework would deliver it. */
inline juce::MouseEvent gxMouseEventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, position, now, 1, false);
}
