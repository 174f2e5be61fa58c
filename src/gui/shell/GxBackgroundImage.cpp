/*
 * Compares the component's size and its place in the window with those of the kept image, renders
 * the gradient again when either differs, then copies the image to the component's origin.
 */
#include "gui/shell/GxBackgroundImage.h"

#include "gui/shell/GxPaint.h"

void GxBackgroundImage::draw (juce::Graphics& g, const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&component, juce::Point<int>());
    const auto newPlace = juce::Rectangle<int> (origin.x, origin.y, top->getWidth(), top->getHeight());
    const auto bounds = component.getLocalBounds();

    if (image.getBounds() != bounds || newPlace != place)
    {
        place = newPlace;
        // Stays null for an empty component, which the validity check below then skips.
        image = {};
        if (! bounds.isEmpty())
        {
            image = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
            juce::Graphics imageGraphics (image);
            GxPaint::backgroundGradient (imageGraphics, &component);
        }
    }

    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}
