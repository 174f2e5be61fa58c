#include "gui/shell/GxTooltipKeeper.h"

#include "gui/shell/GxFakeWindow.h"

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

TEST (GxTooltipKeeperTest, DroppingTheWindowStopsThePointerPollThatTextEditorsKeepGoing)
{
    // A text editor listens to the whole desktop's mouse from the moment it exists, hidden or not.
    juce::TextEditor field;
    ASSERT_TRUE (GxTooltipKeeper::isDesktopPollingMouse());

    // Watched while the mouse rests, as an editor is when it is made.
    GxTooltipKeeper keeper;
    juce::Component editor;
    keeper.watch (editor);
    EXPECT_FALSE (GxTooltipKeeper::isDesktopPollingMouse()) << "the desktop still asks for the pointer every 100 ms";

    // Another text editor comes while the mouse is in use, and the mouse then rests.
    keeper.mouseActivity();
    juce::TextEditor laterField;
    ASSERT_TRUE (GxTooltipKeeper::isDesktopPollingMouse());
    keeper.dropIfIdle (juce::Time::getMillisecondCounter() + GxTooltipKeeper::idleMs);
    ASSERT_EQ (keeper.getWindow(), nullptr);
    EXPECT_FALSE (GxTooltipKeeper::isDesktopPollingMouse());
    keeper.unwatch (editor);
}

TEST (GxTooltipKeeperTest, AWatchedWindowsFramesStopAPollThatALaterTextEditorStarted)
{
    GxFakeWindow window;
    GxTooltipKeeper keeper;
    window.addToDesktop (0);
    keeper.watch (window);

    // A list row with a name field comes while the mouse rests.
    juce::TextEditor rowField;
    ASSERT_TRUE (GxTooltipKeeper::isDesktopPollingMouse());
    window.peer->frame();
    EXPECT_FALSE (GxTooltipKeeper::isDesktopPollingMouse());

    // While the mouse is in use the tooltips need the poll, and the frames leave it alone.
    keeper.mouseActivity();
    ASSERT_TRUE (GxTooltipKeeper::isDesktopPollingMouse());
    window.peer->frame();
    EXPECT_TRUE (GxTooltipKeeper::isDesktopPollingMouse());

    keeper.unwatch (window);
    window.removeFromDesktop();
}
