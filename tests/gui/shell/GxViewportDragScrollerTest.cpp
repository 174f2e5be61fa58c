#include "gui/shell/GxViewportDragScroller.h"

#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"
#include "support/GxTimerTicks.h"

#include <gtest/gtest.h>

namespace
{
/** A viewport of 200 × 100 over a list 2000 pixels high, shown from y = 1000. */
struct ScrollerFixture : testing::Test
{
    ScrollerFixture()
    {
        viewport.setBounds (0, 0, 200, 100);
        content.setSize (200 - viewport.getScrollBarThickness(), 2000);
        viewport.setViewedComponent (&content, false);
        viewport.setViewPosition (0, 1000);
    }

    /** A drag event of the primary source, the pointer having moved from (50, 50) by (dx, dy). */
    juce::MouseEvent dragBy (int dx, int dy)
    {
        return gxMouseEvent (content, { 50.0f + (float) dx, 50.0f + (float) dy }, { 50.0f, 50.0f });
    }

    juce::Viewport viewport;
    juce::Component content;
};
} // namespace

TEST_F (ScrollerFixture, SwitchesOffTheViewportsOwnDragScrolling)
{
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    GxViewportDragScroller scroller (viewport);
    EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
}

TEST_F (ScrollerFixture, DragScrollsOnlyPastEightPixels)
{
    struct Case
    {
        int dx, dy;
        int viewY;
    };
    const Case cases[] = {
        { 0, 8, 1000 },  // on the threshold: still a click
        { 6, 5, 1000 },  // 7.8 pixels away
        { 0, 9, 991 },   // the first scrolling step already moves by the whole offset
        { 0, -9, 1009 }, // dragging up shows what lies below
        { 30, 0, 1000 }, // a sideways drag starts scrolling but moves nothing vertically
        { 7, -12, 1012 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "drag by " << c.dx << ", " << c.dy);
        viewport.setViewPosition (0, 1000);
        GxViewportDragScroller scroller (viewport);
        scroller.arm();
        scroller.mouseDrag (dragBy (c.dx, c.dy));
        EXPECT_EQ (viewport.getViewPosition().y, c.viewY);
    }
}

TEST_F (ScrollerFixture, LaterStepsFollowThePointerFromThePress)
{
    GxViewportDragScroller scroller (viewport);
    scroller.arm();

    scroller.mouseDrag (dragBy (0, 20));
    EXPECT_EQ (viewport.getViewPosition().y, 980);
    scroller.mouseDrag (dragBy (0, 50));
    EXPECT_EQ (viewport.getViewPosition().y, 950);
    scroller.mouseDrag (dragBy (0, -30));
    EXPECT_EQ (viewport.getViewPosition().y, 1030);

    // Past the top of the list, the viewport stops at its end.
    scroller.mouseDrag (dragBy (0, 1500));
    EXPECT_EQ (viewport.getViewPosition().y, 0);
}

TEST_F (ScrollerFixture, ReleaseWithoutScrollingMovesNothing)
{
    GxViewportDragScroller scroller (viewport);
    scroller.arm();
    scroller.mouseDrag (dragBy (0, 4));
    scroller.mouseUp (dragBy (0, 4));

    EXPECT_FALSE (scroller.isDraggingNow());
    gxPumpPosted();
    EXPECT_EQ (viewport.getViewPosition().y, 1000);
}

TEST_F (ScrollerFixture, FastReleaseGlidesOnThenStops)
{
    GxViewportDragScroller scroller (viewport);
    scroller.arm();

    // Steps closer together than 5 ms count as 5 ms: 40 pixels each make a fling of thousands of pixels a second.
    scroller.mouseDrag (dragBy (0, -20));
    scroller.mouseDrag (dragBy (0, -60));
    EXPECT_TRUE (scroller.isDraggingNow());
    scroller.mouseUp (dragBy (0, -60));
    EXPECT_FALSE (scroller.isDraggingNow());

    const auto atRelease = viewport.getViewPosition().y;
    EXPECT_EQ (atRelease, 1060);

    ASSERT_TRUE (gxPumpUntil ([&] { return viewport.getViewPosition().y > atRelease + 20; }))
        << "the content keeps moving the way it was thrown";

    // The glide slows down by friction until it stops: its timer takes turns without movement. Each turn moves it
    // by at most a fiftieth of a second's worth, however late it comes, so turns are counted rather than time.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    bool stopped = false;

    while (! stopped && juce::Time::getMillisecondCounter() < end)
    {
        const auto before = viewport.getViewPosition().y;
        ASSERT_TRUE (gxPumpTimerTicks (6, 20));
        stopped = viewport.getViewPosition().y == before;
    }

    EXPECT_TRUE (stopped);
}

TEST_F (ScrollerFixture, ArmingStopsAGlide)
{
    GxViewportDragScroller scroller (viewport);
    scroller.arm();
    scroller.mouseDrag (dragBy (0, -20));
    scroller.mouseDrag (dragBy (0, -60));
    scroller.mouseUp (dragBy (0, -60));

    scroller.arm();
    const auto atArm = viewport.getViewPosition().y;
    // The glide's timer would have had as many turns as this one.
    ASSERT_TRUE (gxPumpTimerTicks (6, 20));
    EXPECT_EQ (viewport.getViewPosition().y, atArm);
    scroller.mouseUp (dragBy (0, 0));
}
