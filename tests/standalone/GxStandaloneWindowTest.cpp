/*
 * Checks two static helpers of GxStandaloneWindow without opening a window: one moves bounds back
 * into a work area, the other fills in missing refresh rates. The first works on plain rectangles.
 * The second changes JUCE's display list, which the whole process shares, and has to restore it.
 */
#include "standalone/GxStandaloneWindow.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

// The placement alone: the window itself is driven on a virtual screen by GxStandaloneWindowTest.sh.
TEST (GxStandaloneWindowTest, AGrownWindowIsMovedBackInsideTheScreensUserArea)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
        juce::Point<int> expected;
    };

    // A work area that does not start at the origin, as with a panel on the top or left of the screen.
    const juce::Rectangle<int> area (40, 30, 1880, 1170);

    // The area ends at 40 + 1880 = 1920 and 30 + 1170 = 1200, so a window of 1026 by 796 fits up
    // to 894, 404. For "past both", 1200 - 1180 = 20 lies above the area's top, so the top wins
    // with 30.
    const Case cases[] = {
        { "inside", { 100, 100, 1026, 796 }, { 100, 100 } },
        { "touching the bottom right corner", { 894, 404, 1026, 796 }, { 894, 404 } },
        { "past the right edge", { 1200, 100, 1026, 796 }, { 894, 100 } },
        { "past the bottom edge", { 100, 900, 1026, 796 }, { 100, 404 } },
        { "past both", { 1500, 1000, 1538, 1180 }, { 382, 30 } },
        { "above and left of the area", { 0, 0, 1026, 796 }, { 40, 30 } },
        { "larger than the area", { 500, 500, 2050, 1564 }, { 40, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto kept = GxStandaloneWindow::keptInside (c.bounds, area);
        EXPECT_EQ (kept.getPosition(), c.expected);
        EXPECT_EQ (kept.getWidth(), c.bounds.getWidth());
        EXPECT_EQ (kept.getHeight(), c.bounds.getHeight());
    }
}

TEST (GxStandaloneWindowTest, DisplaysWithoutARefreshRateAreGivenTheCommonOne)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    const auto original = displays.displays;

    struct Case
    {
        const char* name;
        std::optional<double> reported;
        double expected;
    };
    const Case cases[] = {
        { "none told", std::nullopt, GxStandaloneWindow::commonRefreshRateHz },
        { "zero told", 0.0, GxStandaloneWindow::commonRefreshRateHz },
        { "a real rate", 75.0, 75.0 },
        { "a fractional rate", 59.94, 59.94 },
    };

    // Emptied first, so that display i belongs to case i.
    displays.displays.clear();
    for (const auto& c : cases)
    {
        juce::Displays::Display display;
        display.verticalFrequencyHz = c.reported;
        displays.displays.add (display);
    }

    GxStandaloneWindow::assumeCommonRefreshRate();

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_EQ (displays.displays[i].verticalFrequencyHz, std::optional<double> (cases[i].expected));
    }
    // The checks above are EXPECTs, which do not return early, so a failure still gets here.
    displays.displays = original;
}
