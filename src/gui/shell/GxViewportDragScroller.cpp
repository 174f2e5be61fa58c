#include "gui/shell/GxViewportDragScroller.h"

namespace
{
// Pixels the pointer may move from the press before a drag scrolls; below it, the press stays a click.
constexpr int dragThreshold = 8;
// Pixels per second below which the glide after a release stops.
constexpr double minimumGlideVelocity = 60.0;
} // namespace

GxViewportDragScroller::GxViewportDragScroller (juce::Viewport& viewportToScroll) : viewport (viewportToScroll)
{
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    offset.addListener (this);
    offset.behaviour.setMinimumVelocity (minimumGlideVelocity);
}

GxViewportDragScroller::~GxViewportDragScroller()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    offset.removeListener (this);
    // Setting the position stops the glide's timer; no listener hears it any more.
    offset.setPosition (offset.getPosition());
}

void GxViewportDragScroller::arm()
{
    offset.setPosition (offset.getPosition());
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

void GxViewportDragScroller::mouseDrag (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != primarySourceIndex)
        return;

    const auto delta = e.getOffsetFromDragStart();

    if (! isDragging)
    {
        if (std::hypot ((double) delta.x, (double) delta.y) <= (double) dragThreshold)
            return;

        isDragging = true;
        viewPositionAtStart = viewport.getViewPosition();
        offset.setPosition (0.0);
        offset.beginDrag();
    }

    offset.drag ((double) delta.y);
}

void GxViewportDragScroller::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != primarySourceIndex)
        return;

    if (isDragging)
    {
        offset.endDrag();
        isDragging = false;
    }

    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void GxViewportDragScroller::positionChanged (Position&, double newPosition)
{
    // The viewport clamps the position to its content, so the glide simply stops at either end.
    viewport.setViewPosition (viewPositionAtStart.x, viewPositionAtStart.y - (int) newPosition);
}
