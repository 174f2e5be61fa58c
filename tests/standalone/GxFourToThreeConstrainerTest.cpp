/*
 * Holds window sizes to an exact 4:3 shape, first through the plain size calculation, then through
 * the bounds check a corner drag uses. The table pins the size limits and which one wins when they
 * clash. The drag test adds position: the corner opposite the grip must not move.
 */
#include "standalone/GxFourToThreeConstrainer.h"

#include <gtest/gtest.h>

TEST (GxFourToThreeConstrainerTest, FitsTheLargestExactFourToThreeSizeInsideWhatIsAsked)
{
    struct Case
    {
        const char* name;
        juce::Point<int> wanted;
        // An empty room sets no screen limit, so 5000 by 4000 is stopped only by the largest size.
        juce::Rectangle<int> room;
        juce::Point<int> expected;
    };

    // Expected sizes are whole steps of 4 by 3: 998 / 4 gives 249 and 612 / 3 gives 204, so the
    // smaller count makes 816 by 612. The smallest size wins even over a room that cannot hold it.
    const Case cases[] = {
        { "already exact", { 1024, 768 }, {}, { 1024, 768 } },
        { "a window manager's other shape", { 998, 612 }, {}, { 816, 612 } },
        { "taller than wide", { 600, 900 }, {}, { 600, 450 } },
        { "a pixel off the ratio", { 305, 229 }, {}, { 304, 228 } },
        { "below the smallest", { 100, 100 }, {}, { 256, 192 } },
        { "beyond the largest", { 5000, 4000 }, {}, { 3072, 2304 } },
        { "beyond the screen", { 3000, 2250 }, { 0, 0, 1918, 1172 }, { 1560, 1170 } },
        { "a screen smaller than the smallest", { 1024, 768 }, { 0, 0, 200, 100 }, { 256, 192 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (GxFourToThreeConstrainer::fit (c.wanted, c.room), c.expected);
    }
}

TEST (GxFourToThreeConstrainerTest, TheCornerGripKeepsTheOppositeCornerAndTheScreensRoom)
{
    GxFourToThreeConstrainer constrainer;
    constrainer.getRoom = [] { return juce::Rectangle<int> (0, 0, 1600, 1000); };
    const juce::Rectangle<int> previous (10, 20, 1024, 768);
    const juce::Rectangle<int> limits (0, 0, 4000, 4000);

    // Dragged by the bottom right corner to a size off the ratio, then far beyond the screen.
    auto bounds = juce::Rectangle<int> (10, 20, 305, 240);
    constrainer.checkBounds (bounds, previous, limits, false, false, true, true);
    EXPECT_EQ (bounds.getPosition(), previous.getPosition());
    EXPECT_EQ (bounds.getWidth() * 3, bounds.getHeight() * 4);
    EXPECT_EQ (bounds.getWidth() % 4, 0);

    // The room limits the size alone: 1000 / 3 gives 333 steps, so 1332 by 999, with nothing taken
    // off for the top edge at 20.
    bounds = { 10, 20, 2400, 1800 };
    constrainer.checkBounds (bounds, previous, limits, false, false, true, true);
    EXPECT_EQ (bounds, juce::Rectangle<int> (10, 20, 1332, 999));

    // By the top left corner: the bottom right one stays.
    bounds = { 0, 0, 1034, 788 };
    // Both rectangles end at 1034, 788, so shrinking to the ratio has to move the top left corner.
    constrainer.checkBounds (bounds, previous, limits, true, true, false, false);
    EXPECT_EQ (bounds.getBottomRight(), previous.getBottomRight());
    EXPECT_EQ (bounds.getWidth() * 3, bounds.getHeight() * 4);
}
