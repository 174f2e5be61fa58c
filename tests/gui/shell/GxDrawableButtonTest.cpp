/*
 * Checks a button that fits a square picture into its bounds and reports mouse presses and
 * releases through its own callbacks. The geometry is tested as a table of sizes, margins and
 * offsets, without painting. The callback tests send one synthetic click through the button and
 * look at what was called, and in which order.
 */
#include "gui/shell/GxDrawableButton.h"

#include "support/GxSyntheticMouse.h"

#include <gtest/gtest.h>

TEST (GxDrawableButtonTest, PictureSquareIsCentredAndSizedByTheHeight)
{
    struct Case
    {
        int width, height, margin;
        juce::Point<float> offset;
        juce::Rectangle<float> expected;
    };
    // The square's side is the height less the margin on both sides, and the height also sets the
    // margin in x. For 100 x 40 with margin 38: side 40 * 0.24 = 9.6, x = (100 - 40) / 2 + 40 *
    // 0.38 = 45.2, y = 15.2. Offsets are added last: 200 x 50 with margin 20 gives x = 75 + 10 +
    // 20 = 105 and y = 10 + 7 = 17.
    const Case cases[] = {
        { 100, 40, 38, {}, { 45.2f, 15.2f, 9.6f, 9.6f } },
        { 100, 40, 50, {}, { 50.0f, 20.0f, 0.0f, 0.0f } },
        { 100, 40, 0, {}, { 30.0f, 0.0f, 40.0f, 40.0f } },
        // Narrower than high: the integer division truncates toward zero, so x is -9 and not -10.
        { 21, 40, 0, {}, { -9.0f, 0.0f, 40.0f, 40.0f } },
        // A margin above 50 % would turn the side negative; it stays empty instead.
        { 100, 40, 60, {}, { 54.0f, 24.0f, 0.0f, 0.0f } },
        // Offsets are percent of the width (x) and of the height (y).
        { 200, 50, 20, { 10.0f, 14.0f }, { 105.0f, 17.0f, 30.0f, 30.0f } },
        { 200, 50, 20, { 0.0f, -10.0f }, { 85.0f, 5.0f, 30.0f, 30.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " margin " << c.margin);
        GxDrawableButton button ("b", juce::DrawableButton::ImageFitted);
        button.setSize (c.width, c.height);
        button.imageMarginPercent = c.margin;
        button.imageOffsetPercent = c.offset;

        const auto area = button.getImageBounds();
        EXPECT_NEAR (area.getX(), c.expected.getX(), 1.0e-4f);
        EXPECT_NEAR (area.getY(), c.expected.getY(), 1.0e-4f);
        EXPECT_NEAR (area.getWidth(), c.expected.getWidth(), 1.0e-4f);
        EXPECT_NEAR (area.getHeight(), c.expected.getHeight(), 1.0e-4f);
    }
}

TEST (GxDrawableButtonTest, StartsWithTheDocumentedFieldsAndNoOnBackground)
{
    GxDrawableButton button ("b", juce::DrawableButton::ImageOnButtonBackground);
    EXPECT_EQ (button.imageMarginPercent, 38);
    EXPECT_EQ (button.imageOffsetPercent, juce::Point<float>());
    EXPECT_EQ (button.findColour (juce::DrawableButton::backgroundOnColourId), juce::Colours::transparentBlack);
}

TEST (GxDrawableButtonTest, PressAndReleaseCallbacksRunBeforeTheButtonReacts)
{
    GxDrawableButton button ("b", juce::DrawableButton::ImageFitted);
    button.setSize (40, 40);
    button.setVisible (true);

    juce::StringArray events;
    // Reads the button's state inside the callback, so a callback that ran after the button had
    // gone down would leave a different text in the list.
    button.onMouseDown = [&] { events.add (button.isDown() ? "down while down" : "down"); };
    button.onMouseUp = [&] { events.add ("up"); };
    button.onClick = [&] { events.add ("click"); };

    gxClick (button, { 20.0f, 20.0f });

    EXPECT_EQ (events, juce::StringArray ({ "down", "up", "click" }));
}

TEST (GxDrawableButtonTest, WorksWithoutCallbacks)
{
    GxDrawableButton button ("b", juce::DrawableButton::ImageFitted);
    button.setSize (40, 40);
    button.setVisible (true);
    int clicks = 0;
    // onMouseDown and onMouseUp stay unset here, so the click has to reach onClick without them.
    button.onClick = [&] { ++clicks; };

    gxClick (button, { 20.0f, 20.0f });

    EXPECT_EQ (clicks, 1);
}
