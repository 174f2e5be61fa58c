#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Painters that several panels share. Message thread, inside paint calls. */
namespace GxPaint
{
/** Fills the component's bounds with the editor's background gradient. The gradient is anchored to the top-level
    component, so panels painted side by side show one continuous gradient. */
void backgroundGradient (juce::Graphics& g, const juce::Component* component);

/** The offset of a rounded shadow for the active top-level window of the given size: 0.1 % of its width to the
    right and 0.5 % of its height downwards. */
juce::Point<int> shadowOffsetForWindow (int windowWidth, int windowHeight);

/** Draws the caller's shadow under a rounded rectangle whose corner radius is cornerPercent of the area's height.
    While a top-level window is active, the shadow's offset follows that window's size (and stays so afterwards);
    otherwise the caller's offset is used. */
template <typename ValueType>
void shadow (juce::Graphics& g, juce::DropShadow& shadow, const juce::Rectangle<ValueType>& area, float cornerPercent)
{
    const auto bounds = area.toFloat();
    juce::Path path;
    path.addRoundedRectangle (bounds, cornerPercent * bounds.getHeight() * 0.01f);

    if (auto* window = juce::TopLevelWindow::getActiveTopLevelWindow())
        shadow.offset = shadowOffsetForWindow (window->getWidth(), window->getHeight());

    shadow.drawForPath (g, path);
}
} // namespace GxPaint
