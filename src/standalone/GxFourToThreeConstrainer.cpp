#include "standalone/GxFourToThreeConstrainer.h"

#include <cmath>

GxFourToThreeConstrainer::GxFourToThreeConstrainer()
{
    setSizeLimits (minimumWidth, minimumWidth * 3 / 4, maximumWidth, maximumWidth * 3 / 4);
    setFixedAspectRatio (4.0 / 3.0);
}

juce::Point<int> GxFourToThreeConstrainer::fit (juce::Point<int> wanted, juce::Rectangle<int> room)
{
    // In units of 4 x 3 pixels.
    const auto smallest = minimumWidth / 4;
    auto largest = maximumWidth / 4;
    if (! room.isEmpty())
        largest = juce::jmax (smallest, juce::jmin (largest, room.getWidth() / 4, room.getHeight() / 3));

    const auto units = (int) std::floor (juce::jmin (wanted.x / 4.0, wanted.y / 3.0));
    const auto fitted = juce::jlimit (smallest, largest, units);
    return { fitted * 4, fitted * 3 };
}

void GxFourToThreeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                            const juce::Rectangle<int>& limits, bool isStretchingTop,
                                            bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // The framework keeps the ratio to the nearest pixel and the dragged corner where it is; the size is then made
    // exact, the corner opposite the dragged one staying put.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    const auto size = fit ({ bounds.getWidth(), bounds.getHeight() }, getRoom ? getRoom() : juce::Rectangle<int>());

    if (isStretchingLeft)
        bounds.setLeft (bounds.getRight() - size.x);
    else
        bounds.setWidth (size.x);

    if (isStretchingTop)
        bounds.setTop (bounds.getBottom() - size.y);
    else
        bounds.setHeight (size.y);
}
