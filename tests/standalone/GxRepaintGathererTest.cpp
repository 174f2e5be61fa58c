/*
 * Checks how repaints are collected, merged and handed to a window once per frame. The merging is
 * tried alone on lists of rectangles, then through a fake window whose peer records each repaint
 * that reaches it. In the fixture a child's repaint is held by the gatherer until deliver() passes
 * it on, while a callback counts the first repaint of each frame. Holding depends on a living
 * deliverer and on the window being on the desktop itself; the last test takes away one after the
 * other.
 */
#include "standalone/GxRepaintGatherer.h"

#include "gui/shell/GxFakeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using Rects = std::vector<juce::Rectangle<int>>;

namespace
{
// Orders by top edge, then left, so that the comparison does not depend on the order in which
// merge returns its rectangles.
Rects sorted (Rects rects)
{
    std::sort (rects.begin(), rects.end(),
               [] (const auto& a, const auto& b)
               { return std::make_pair (a.getY(), a.getX()) < std::make_pair (b.getY(), b.getX()); });
    return rects;
}

/** Eight short strips down one column, 51 pixels apart: the row meters of a grid as they move in one frame. */
Rects meterStrips()
{
    // The last strip starts at 7 * 51 + 20 = 377 and ends at 382, so the union from 20 is 362
    // high.
    Rects strips;
    for (int row = 0; row < 8; ++row)
        strips.push_back ({ 940, row * 51 + 20, 8, 5 });
    return strips;
}
} // namespace

TEST (RepaintGathererTest, RectanglesCloseTogetherBecomeOneAndFarOnesStayApart)
{
    struct Case
    {
        const char* what;
        Rects given, expected;
    };
    // The share of wasted area does not decide alone: the strips cover 320 of the 2896 pixels in
    // their union and are joined, while the two panels cover half of theirs and stay apart. Empty
    // rectangles must drop out, or the one at 0, 0 could stretch a union to the corner.
    const Case cases[] = {
        { "the row meters of one frame", meterStrips(), { { 940, 20, 8, 362 } } },
        { "two neighbouring cells", { { 100, 0, 51, 51 }, { 151, 0, 51, 51 } }, { { 100, 0, 102, 51 } } },
        { "a cell and a meter across the window",
          { { 100, 0, 51, 51 }, { 940, 20, 8, 5 } },
          { { 100, 0, 51, 51 }, { 940, 20, 8, 5 } } },
        { "one inside another", { { 0, 0, 200, 200 }, { 10, 10, 5, 5 } }, { { 0, 0, 200, 200 } } },
        { "two panels far apart",
          { { 0, 0, 100, 100 }, { 0, 300, 100, 100 } },
          { { 0, 0, 100, 100 }, { 0, 300, 100, 100 } } },
        { "empty ones", { {}, { 5, 5, 0, 9 }, { 1, 2, 3, 4 } }, { { 1, 2, 3, 4 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sorted (GxRepaintGatherer::merge (c.given)), sorted (c.expected)) << c.what;
}

namespace
{
/** A window on a fake display with one child, its repaints gathered while the test holds the deliverer. */
struct GatheringFixture : testing::Test
{
    GatheringFixture()
    {
        window.setBounds (0, 0, 1000, 500);
        child.setBounds (900, 0, 60, 420);
        window.addAndMakeVisible (child);
        window.addToDesktop (0);
        window.setVisible (true);
        gatherer = GxRepaintGatherer::attachTo (window, deliverer, [this] { ++firstRepaints; });
        // Taking a cached image repaints the whole component.
        gatherer->deliver();
        // Drops what the setup itself caused, so each test counts from a clean frame.
        window.peer->repaints.clear();
        firstRepaints = 0;
    }

    ~GatheringFixture() override { window.removeFromDesktop(); }

    GxFakeWindow window;
    juce::Component child;
    // The tests use only its lifetime: resetting this pointer is how the deliverer goes away,
    // which works only if the gatherer does not keep it alive.
    std::shared_ptr<const int> deliverer = std::make_shared<const int> (0);
    GxRepaintGatherer* gatherer = nullptr;
    int firstRepaints = 0;
};
} // namespace

TEST_F (GatheringFixture, RepaintsWaitForTheFrameAndReachTheWindowMerged)
{
    ASSERT_NE (gatherer, nullptr);
    EXPECT_EQ (GxRepaintGatherer::attachTo (window, deliverer, {}), gatherer) << "one gatherer per window";

    // The child sits at x 900, so the strips at 940 are repainted at 40 in its own coordinates and
    // must come out at 940 again in the window's.
    for (const auto& strip : meterStrips())
        child.repaint (strip.translated (-900, 0));

    EXPECT_TRUE (window.peer->repaints.empty()) << "nothing reaches the window before its frame";
    EXPECT_TRUE (gatherer->hasRepaints());
    EXPECT_EQ (firstRepaints, 1) << "told once, at the first repaint of the frame";

    gatherer->deliver();
    EXPECT_EQ (window.peer->repaints, (Rects { { 940, 20, 8, 362 } }));
    EXPECT_FALSE (gatherer->hasRepaints());

    // Delivering ends the frame, so this repaint counts as a first one again and takes the
    // callback count to 2.
    window.repaint();
    gatherer->deliver();
    EXPECT_EQ (window.peer->repaints.back(), window.getLocalBounds());
    EXPECT_EQ (firstRepaints, 2);
}

TEST_F (GatheringFixture, WithoutItsDelivererOrOffTheDesktopItLetsRepaintsThrough)
{
    // Still held here, as the deliverer is alive; the next repaint comes after it has gone.
    child.repaint (0, 0, 10, 10);
    deliverer.reset();
    child.repaint (0, 20, 10, 10);
    EXPECT_EQ (window.peer->repaints, (Rects { { 900, 0, 10, 10 }, { 900, 20, 10, 10 } }))
        << "what was held goes along with the first repaint let through";

    // Inside another window, the repaint is that window's.
    deliverer = std::make_shared<const int> (0);
    ASSERT_EQ (GxRepaintGatherer::attachTo (window, deliverer, {}), gatherer) << "a new deliverer takes it over";
    GxFakeWindow outer;
    outer.setBounds (0, 0, 1200, 600);
    outer.setVisible (true);
    outer.addToDesktop (0);
    // Without a peer of its own the window passes repaints to its parent. It lies at 0, 0 in the
    // outer one, so the child's area keeps its x of 900.
    window.removeFromDesktop();
    outer.addAndMakeVisible (window);
    outer.peer->repaints.clear();

    child.repaint (0, 0, 10, 10);
    EXPECT_EQ (outer.peer->repaints, (Rects { { 900, 0, 10, 10 } }));
    EXPECT_FALSE (gatherer->hasRepaints());
    // The window belongs to the fixture and outlives the outer one, so it is taken out before that
    // goes.
    outer.removeChildComponent (&window);
}
