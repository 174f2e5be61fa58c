#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Scrolls a viewport vertically by dragging anywhere over its content, and lets it glide on with momentum after
    the release.

    The scroller does not see presses itself: the rows of the list it serves call arm() from their own mouseDown,
    and from then until the release it follows the pointer wherever it goes. A drag only scrolls once the pointer
    has moved more than 8 pixels from the press, so clicks on the rows stay clicks. Message thread only. */
class GxViewportDragScroller final
    : private juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener,
      public juce::MouseListener
{
public:
    using Position = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    /** The viewport must outlive the scroller; its own drag scrolling is switched off. */
    explicit GxViewportDragScroller (juce::Viewport& viewport);
    ~GxViewportDragScroller() override;

    /** Stops any gliding and starts following the pointer until the next release. */
    void arm();

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** True between the first scrolling drag step and the release. */
    bool isDraggingNow() const noexcept { return isDragging; }

private:
    void positionChanged (Position&, double newPosition) override;

    juce::Viewport& viewport;
    Position offset;
    juce::Point<int> viewPositionAtStart;
    static constexpr int primarySourceIndex = 0;
    bool isDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxViewportDragScroller)
};
