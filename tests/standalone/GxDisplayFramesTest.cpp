/*
 * Tests GxDisplayFrames against a made-up list of displays and fake windows that record their
 * repaints. The fixture overwrites the Desktop's own display list, so that a test can pick its
 * rates, and puts the saved list back at the end. The tests check in turn that the rates are taken
 * over and returned, that windows get listener calls and paint passes, that one window can close
 * another in mid-frame, and that the frames rest and wake. Slow effects are awaited by pumping
 * until a condition holds, whereas checks straight after a call demand an immediate effect.
 */
#include "standalone/GxDisplayFrames.h"

#include "gui/shell/GxFakeWindow.h"
#include "gui/shell/GxFrameClock.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The desktop's displays, set by each test and given back afterwards; and two windows, each counting its frames. */
struct DisplayFramesFixture : testing::Test
{
    DisplayFramesFixture()
    {
        saved = displays.displays;
        first.addToDesktop (0);
        second.addToDesktop (0);
    }

    ~DisplayFramesFixture() override
    {
        // The attachments go before their windows leave the desktop. A test may have reset one
        // already, and then both the reset and the removal do nothing.
        firstFrames.reset();
        secondFrames.reset();
        first.removeFromDesktop();
        second.removeFromDesktop();
        displays.displays = saved;
    }

    void useRates (std::initializer_list<std::optional<double>> rates)
    {
        displays.displays.clear();
        for (const auto& rate : rates)
        {
            juce::Displays::Display display;
            display.totalArea = display.userArea = { 0, 0, 1920, 1080 };
            display.verticalFrequencyHz = rate;
            displays.displays.add (display);
        }
    }

    // getDisplays() returns a const reference to the Desktop's live object; casting that away lets
    // a test change what the code under test reads.
    juce::Displays& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    juce::Array<juce::Displays::Display> saved;
    GxFakeWindow first, second;
    int firstCount = 0, secondCount = 0;
    // Declared after the windows so that it is built later and destroyed earlier. It is made while
    // the window is still off the desktop, and hooks up to the peer when the constructor adds it.
    std::unique_ptr<juce::VBlankAttachment> firstFrames =
        std::make_unique<juce::VBlankAttachment> (&first, [this] { ++firstCount; });
    std::unique_ptr<juce::VBlankAttachment> secondFrames =
        std::make_unique<juce::VBlankAttachment> (&second, [this] { ++secondCount; });
};
} // namespace

TEST_F (DisplayFramesFixture, TakingOverSlowsTheFrameworksTimerAndGivesTheRatesBackAfterwards)
{
    useRates ({ 60.0, 75.0, std::nullopt });
    {
        GxDisplayFrames frames;
        ASSERT_TRUE (frames.isRunning());
        EXPECT_EQ (frames.getRateHz(), 75.0) << "a window on the fastest display would judder";
        // The display without a rate of its own is included: it too is set to frameworkRateHz, and
        // loses it again below.
        for (const auto& display : displays.displays)
            EXPECT_EQ (display.verticalFrequencyHz, GxDisplayFrames::frameworkRateHz);
    }
    EXPECT_EQ (displays.displays[0].verticalFrequencyHz, 60.0);
    EXPECT_EQ (displays.displays[1].verticalFrequencyHz, 75.0);
    EXPECT_FALSE (displays.displays[2].verticalFrequencyHz.has_value());

    useRates ({ std::nullopt });
    EXPECT_EQ (GxDisplayFrames().getRateHz(), 60.0) << "a display that tells no rate is taken at the common one";
}

TEST_F (DisplayFramesFixture, EveryWindowHearsItsFramesAndPaintsThemFromTheTimer)
{
    useRates ({ 200.0 });
    GxDisplayFrames frames;
    ASSERT_TRUE (frames.isRunning());

    // The fake windows have no timer of their own: whatever frames they get come from the descriptor.
    EXPECT_TRUE (gxPumpUntil ([this] { return firstCount >= 3 && secondCount >= 3; }, 10000));
    EXPECT_GE (first.peer->repaintPasses, 3);
    EXPECT_GE (second.peer->repaintPasses, 3);
}

TEST_F (DisplayFramesFixture, AWindowClosedByAFrameListenerIsNotPaintedAndTheOthersStillAre)
{
    // Whichever window the frame reaches first closes the other one, attachment and all.
    firstFrames = std::make_unique<juce::VBlankAttachment> (&first,
                                                            [this]
                                                            {
                                                                // Each listener destroys the other's attachment,
                                                                // never its own, whose callback is still running.
                                                                secondFrames.reset();
                                                                second.removeFromDesktop();
                                                            });
    secondFrames = std::make_unique<juce::VBlankAttachment> (&second,
                                                             [this]
                                                             {
                                                                 firstFrames.reset();
                                                                 first.removeFromDesktop();
                                                             });
    const auto firstBefore = first.peer->repaintPasses;
    const auto secondBefore = second.peer->repaintPasses;
    GxDisplayFrames frames;
    frames.frameAllWindows();

    // Exactly one must be left: 2 would mean that no listener ran, 0 that the closed window's
    // listener still ran.
    ASSERT_EQ (first.isOnDesktop() + second.isOnDesktop(), 1);
    if (first.isOnDesktop())
        EXPECT_GT (first.peer->repaintPasses, firstBefore);
    else
        EXPECT_GT (second.peer->repaintPasses, secondBefore);
}

TEST_F (DisplayFramesFixture, FramesRestWhileNothingMovesAndARepaintOrAClockBringsThemBack)
{
    useRates ({ 200.0 });
    // JUCE drops repaints of a component that is hidden or has no size, so the repaint below needs
    // both calls.
    first.setBounds (0, 0, 100, 100);
    first.setVisible (true);
    GxDisplayFrames frames;
    ASSERT_TRUE (frames.isRunning());
    ASSERT_TRUE (gxPumpUntil ([&] { return frames.isResting(); }, 10000)) << "frame listeners alone are no motion";

    {
        GxFakeWindow opened;
        opened.addToDesktop (0);
        EXPECT_TRUE (gxPumpUntil ([&] { return ! frames.isResting(); }, 10000)) << "a new window wakes the frames";
        opened.removeFromDesktop();
    }
    ASSERT_TRUE (gxPumpUntil ([&] { return frames.isResting(); }, 10000));

    // Lies wholly inside the 100 by 100 window, reaching only to 30, so clipping leaves it
    // unchanged and the peer should record exactly this rectangle.
    const juce::Rectangle<int> area { 10, 10, 20, 20 };
    first.repaint (area);
    EXPECT_FALSE (frames.isResting()) << "the first repaint wakes the frames at once";
    EXPECT_TRUE (
        gxPumpUntil ([&] { return ! first.peer->repaints.empty() && first.peer->repaints.back() == area; }, 10000));
    // Back to rest first, or the check after clock.start() would pass without the clock having
    // woken anything.
    ASSERT_TRUE (gxPumpUntil ([&] { return frames.isResting(); }, 10000));

    juce::Component anchor;
    first.addAndMakeVisible (anchor);
    int clockFrames = 0;
    GxFrameClock clock { [&clockFrames] { ++clockFrames; } };
    clock.start (anchor);
    EXPECT_FALSE (frames.isResting()) << "an animation starting wakes the frames at once";

    // Twice the frames after which a still window rests.
    const auto enough = 2 * (int) (frames.getRateHz() * GxDisplayFrames::restAfterMs / 1000.0);
    EXPECT_TRUE (gxPumpUntil ([&] { return clockFrames >= enough; }, 10000));
    EXPECT_FALSE (frames.isResting()) << "a running clock, even one that paints nothing, keeps the full pace";

    clock.stop();
    EXPECT_TRUE (gxPumpUntil ([&] { return frames.isResting(); }, 10000));
    first.removeChildComponent (&anchor);
}
