#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event from the main mouse source, made by hand for calling a component's mouse handlers directly, with
    no window. Positions are in the component's own coordinates; downPosition is where the press began. */
inline juce::MouseEvent gxMouseEvent (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> downPosition, int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             numberOfClicks, position != downPosition);
}

/** A press and release at one point, as a click delivers them. */
inline void gxClick (juce::Component& component, juce::Point<float> position)
{
    const auto e = gxMouseEvent (component, position, position);
    component.mouseDown (e);
    component.mouseUp (e);
}

/** Counts the pixels of an image close to a colour (each channel within the tolerance), in an area. */
inline int gxCountPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                              int tolerance = 24)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance
                && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance && p.getAlpha() > 200)
                ++count;
        }

    return count;
}

/** True when two colours differ by at most the tolerance in every channel, alpha included. */
inline bool gxColoursNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
