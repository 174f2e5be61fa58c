/*
 * Checks a clock that calls back once per frame, taking the frames from its anchor's window when
 * there is one and from a timer of its own otherwise. The fixture puts the anchor in a fake window
 * that starts off the desktop, so a test picks the frame source by when it calls addToDesktop.
 * Window frames are delivered by hand through the window's peer, while timer frames are waited for
 * with gxPumpUntil.
 */
#include "gui/shell/GxFrameClock.h"

#include "gui/shell/GxFakeWindow.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct FrameClockFixture : ::testing::Test
{
    int frames = 0;
    GxFakeWindow window;
    juce::Component anchor;
    // Declared last, so it is destroyed before the counter its callback increments and before the
    // anchor and window.
    GxFrameClock clock { [this] { ++frames; } };

    FrameClockFixture() { window.addAndMakeVisible (anchor); }
    ~FrameClockFixture() override
    {
        // Stopped while its window is still on the desktop.
        clock.stop();
        window.removeFromDesktop();
    }
};
} // namespace

TEST_F (FrameClockFixture, InAWindowTheWindowsFramesDriveTheClockUntilItStops)
{
    window.addToDesktop (0);
    ASSERT_NE (window.peer, nullptr);

    clock.start (anchor);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_TRUE (clock.isOnWindowFrames()) << "a timer of its own would wake the program apart from the window";

    window.peer->frame();
    window.peer->frame();
    EXPECT_EQ (frames, 2);

    clock.start (anchor);
    window.peer->frame();
    EXPECT_EQ (frames, 3) << "starting a running clock again must not add a second call per frame";

    clock.stop();
    window.peer->frame();
    EXPECT_EQ (frames, 3);
    EXPECT_FALSE (clock.isRunning());
}

TEST_F (FrameClockFixture, WithoutAWindowATimerGivesTheFramesUntilTheAnchorReachesOne)
{
    clock.start (anchor);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_FALSE (clock.isOnWindowFrames());
    ASSERT_TRUE (gxPumpUntil ([this] { return frames >= 3; }));

    window.addToDesktop (0);
    ASSERT_TRUE (gxPumpUntil ([this] { return clock.isOnWindowFrames(); }));

    // The timer has added an unknown number of frames by now, so the one window frame is measured
    // against a fresh reading.
    const auto before = frames;
    window.peer->frame();
    EXPECT_EQ (frames, before + 1);
}

TEST_F (FrameClockFixture, TheProcessCountsTheClocksOnWindowFramesAndHearsEachOneStart)
{
    int starts = 0;
    GxFrameClock::setOnStartedOnWindowFrames ([&starts] { ++starts; });
    // The count covers the whole process, so the test compares against this reading and not
    // against zero.
    const auto before = GxFrameClock::countOnWindowFrames();

    clock.start (anchor);
    EXPECT_EQ (GxFrameClock::countOnWindowFrames(), before) << "a clock on its own timer needs no window's frames";
    EXPECT_EQ (starts, 0);

    window.addToDesktop (0);
    ASSERT_TRUE (gxPumpUntil ([this] { return clock.isOnWindowFrames(); }));
    EXPECT_EQ (GxFrameClock::countOnWindowFrames(), before + 1);
    EXPECT_EQ (starts, 1);

    clock.start (anchor);
    EXPECT_EQ (GxFrameClock::countOnWindowFrames(), before + 1) << "starting it again counts it once";

    clock.stop();
    EXPECT_EQ (GxFrameClock::countOnWindowFrames(), before);
    // The hook is static and refers to the local counter, so it must not outlive it.
    GxFrameClock::setOnStartedOnWindowFrames (nullptr);
}

TEST_F (FrameClockFixture, TheCallbackMayStopTheClockOnEitherKindOfFrame)
{
    GxFrameClock once { [&]
                        {
                            ++frames;
                            once.stop();
                        } };

    once.start (anchor);
    ASSERT_TRUE (gxPumpUntil ([&] { return ! once.isRunning(); }));
    EXPECT_EQ (frames, 1);

    window.addToDesktop (0);
    once.start (anchor);
    ASSERT_TRUE (once.isOnWindowFrames());
    window.peer->frame();
    // This frame finds the clock already stopped, so the total is 1 + 1 and not 3.
    window.peer->frame();
    EXPECT_EQ (frames, 2);
    EXPECT_FALSE (once.isRunning());
}
