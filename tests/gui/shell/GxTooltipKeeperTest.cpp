#include "gui/shell/GxTooltipKeeper.h"

#include <gtest/gtest.h>

TEST (GxTooltipKeeperTest, TheWindowLivesOnlyWhileTheMouseIsInUseOrATipShows)
{
    GxTooltipKeeper keeper;
    EXPECT_EQ (keeper.getWindow(), nullptr) << "a window before any mouse event polls the mouse for nothing";

    keeper.mouseActivity();
    auto* window = keeper.getWindow();
    ASSERT_NE (window, nullptr);
    keeper.mouseActivity();
    EXPECT_EQ (keeper.getWindow(), window) << "every move must not make a new window";

    const auto activity = juce::Time::getMillisecondCounter();
    keeper.dropIfIdle (activity + GxTooltipKeeper::idleMs / 2);
    EXPECT_NE (keeper.getWindow(), nullptr) << "dropped while the mouse is still in use";

    window->setVisible (true);
    keeper.dropIfIdle (activity + 10 * GxTooltipKeeper::idleMs);
    EXPECT_NE (keeper.getWindow(), nullptr) << "a tip on show vanished under a resting mouse";

    window->setVisible (false);
    keeper.dropIfIdle (juce::Time::getMillisecondCounter() + GxTooltipKeeper::idleMs);
    EXPECT_EQ (keeper.getWindow(), nullptr);

    keeper.mouseActivity();
    EXPECT_NE (keeper.getWindow(), nullptr) << "the next move brings the window back";
}
