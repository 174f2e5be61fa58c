/*
 * Checks the round dice control: its pointer angle, its mode buttons, its layout and how the
 * pressed dice is painted. A mode set in the manager reaches the controller through posted
 * messages and starts a sweep of five ticks towards that mode's angle: -pi / 4 for Pure, 0 for
 * Remix and pi / 4 for Smart. Tests move the sweep with advanceSweep, but the controller's own
 * timer may tick during a pump, so they first work out how many ticks have already passed.
 */
#include "gui/control/GxDiceController.h"

#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

struct DiceControllerFixture : testing::Test
{
    // The same size as the control strip gives the controller at 1014 x 248.
    DiceControllerFixture() { controller.setSize (111, 96); }

    GxTestEngine engine;
    GxDiceController controller { engine.manager };

    /** How many whole ticks of step the pointer has moved since from. The sweep's own timer ticks too while a pump of
        posted calls outlasts its interval, as it does on a loaded machine, so a test counts those before its own. */
    int ticksTakenSince (float from, float step) const
    {
        // From -pi / 4 with a step of pi / 10, an angle of -pi / 20 gives 2 ticks. The sign of the
        // step must match the direction of the sweep, or the count comes out negative.
        const auto ticks = (controller.getShownAngle() - from) / step;
        EXPECT_NEAR (ticks, std::round (ticks), 1.0e-3f) << "the pointer stands between two ticks";
        return (int) std::round (ticks);
    }
};
} // namespace

TEST (DiceControllerStart, StartsAtTheStoredModeWithoutSweeping)
{
    GxTestEngine engine;
    // The mode is stored before the controller exists, which is why this test does without the
    // fixture. The constructor must take the angle over directly instead of sweeping to it.
    engine.manager.setDiceMode (GxDiceMode::Smart);
    gxPumpPosted();
    GxDiceController controller { engine.manager };
    EXPECT_FLOAT_EQ (controller.getShownAngle(), pi / 4.0f);
    EXPECT_FALSE (controller.isSweeping());
    EXPECT_TRUE (controller.modeButtons[GxDiceMode::Smart]->getToggleState());
    EXPECT_FALSE (controller.modeButtons[GxDiceMode::Remix]->getToggleState());
}

TEST_F (DiceControllerFixture, APointerSweepTakesFiveEqualTicksAndRestartsFromWhereItIs)
{
    engine.manager.setDiceMode (GxDiceMode::Pure);
    gxPumpPosted();
    // Brings the pointer to rest at Pure, a known start. If the timer has already ticked during
    // the pump, the surplus calls must leave the pointer at its target.
    for (int i = 0; i < 5; ++i)
        controller.advanceSweep();
    ASSERT_FLOAT_EQ (controller.getShownAngle(), -pi / 4.0f);
    ASSERT_FALSE (controller.isSweeping());

    // Pure to smart: five steps of pi / 10. The test takes the second tick itself, whatever the timer took.
    engine.manager.setDiceMode (GxDiceMode::Smart);
    gxPumpPosted();
    const auto fromPure = -pi / 4.0f;
    // Starts at the first tick not yet taken. If the timer has already done two or more, the loop
    // body is skipped and the sweep goes on from there.
    for (int tick = ticksTakenSince (fromPure, pi / 10.0f) + 1; tick <= 2; ++tick)
    {
        EXPECT_TRUE (controller.isSweeping());
        controller.advanceSweep();
        EXPECT_NEAR (controller.getShownAngle(), fromPure + pi / 10.0f * (float) tick, 1.0e-5f);
    }

    // Remix in the middle of that sweep: five new steps from where the pointer stands.
    const auto from = controller.getShownAngle();
    engine.manager.setDiceMode (GxDiceMode::Remix);
    gxPumpPosted();
    // Normally the pointer stands at -pi / 4 + 2 * pi / 10 = -pi / 20 here, so the way to 0 is
    // split into five steps of pi / 100.
    for (int tick = ticksTakenSince (from, -from * 0.2f) + 1; tick <= 5; ++tick)
    {
        EXPECT_TRUE (controller.isSweeping());
        controller.advanceSweep();
        EXPECT_NEAR (controller.getShownAngle(), tick == 5 ? 0.0f : from - from * 0.2f * (float) tick, 1.0e-5f);
    }
    EXPECT_FALSE (controller.isSweeping());
    // Hardly any tolerance is left around 0, so the last tick has to land on the target itself and
    // not on a sum of rounded steps.
    EXPECT_FLOAT_EQ (controller.getShownAngle(), 0.0f);
    EXPECT_TRUE (controller.modeButtons[GxDiceMode::Remix]->getToggleState());
    EXPECT_FALSE (controller.modeButtons[GxDiceMode::Smart]->getToggleState());
}

TEST_F (DiceControllerFixture, ClickingTheActiveModeStartsNothingAndModeButtonsSetTheMode)
{
    // Remix is the mode a new engine starts in, so this click changes nothing and must not set the
    // pointer moving.
    controller.modeButtons[GxDiceMode::Remix]->triggerClick();
    gxPumpPosted();
    EXPECT_FALSE (controller.isSweeping());

    controller.modeButtons[GxDiceMode::Smart]->triggerClick();
    gxPumpPosted();
    EXPECT_EQ (engine.manager.diceMode.load(), GxDiceMode::Smart);
    EXPECT_TRUE (controller.isSweeping());
}

TEST_F (DiceControllerFixture, LayoutPutsTheDiceUnderThreeModeButtonsAndNeverGoesNegative)
{
    // 111 x 96: d = 67, s = 16; p = q = 36.
    EXPECT_EQ (controller.diceButton->getBounds(), juce::Rectangle<int> (16, 29, 79, 67));
    EXPECT_EQ (controller.modeButtons[GxDiceMode::Pure]->getBounds(), juce::Rectangle<int> (0, 0, 36, 29));
    // The middle button takes what the outer two leave: 111 - 36 - 36 = 39, so the row fills the
    // width without a gap.
    EXPECT_EQ (controller.modeButtons[GxDiceMode::Remix]->getBounds(), juce::Rectangle<int> (36, 0, 39, 29));
    EXPECT_EQ (controller.modeButtons[GxDiceMode::Smart]->getBounds(), juce::Rectangle<int> (75, 0, 36, 29));

    // Far narrower than the margins beside the dice, so a plain subtraction would give a negative
    // width.
    controller.setSize (1, 50);
    EXPECT_GE (controller.diceButton->getWidth(), 0);
}

TEST_F (DiceControllerFixture, PressingTheDiceLightensOnlyItsCentre)
{
    auto& dice = *controller.diceButton;
    // Paints the button straight into a new transparent image and returns one pixel. The second
    // argument of paintButton is hovering and the third is pressed, so no mouse is needed.
    const auto paintAt = [&] (bool down, juce::Point<int> p)
    {
        juce::Image image (juce::Image::ARGB, dice.getWidth(), dice.getHeight(), true);
        juce::Graphics g (image);
        dice.paintButton (g, false, down);
        return image.getPixelAt (p.x, p.y);
    };
    const auto centre = dice.getLocalBounds().getCentre();
    const auto normal = paintAt (false, centre);
    const auto pressed = paintAt (true, centre);
    // Blue must rise, while green may stay equal if it is already as high as it goes.
    EXPECT_GT (pressed.getBlue(), normal.getBlue());
    EXPECT_GE (pressed.getGreen(), normal.getGreen());
    // Hovering is not pressing.
    juce::Image image (juce::Image::ARGB, dice.getWidth(), dice.getHeight(), true);
    juce::Graphics g (image);
    dice.paintButton (g, true, false);
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), normal);
}
