/*
 * Checks the painting helpers by drawing into off-screen images and reading single pixels back.
 * The gradient test paints a parent and its descendants separately and compares the points that
 * coincide, while the shadow tests look at painted pixels and at the offset worked out from a
 * window size.
 */
#include "gui/shell/GxPaint.h"

#include "support/GxSyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
// The image has the component's own size and starts out transparent, so pixel (x, y) is the
// component's local point (x, y).
juce::Image paintGradient (const juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    GxPaint::backgroundGradient (g, &component);
    return image;
}
} // namespace

TEST (GxPaintTest, BackgroundGradientIsAnchoredToTheTopLevelComponent)
{
    juce::Component top, left, right, inner;
    top.setSize (1000, 600);
    top.addAndMakeVisible (left);
    top.addAndMakeVisible (right);
    right.addAndMakeVisible (inner);
    left.setBounds (0, 0, 500, 600);
    right.setBounds (500, 0, 500, 600);
    inner.setBounds (100, 200, 300, 300);

    const auto whole = paintGradient (top);

    struct Case
    {
        const juce::Component* component;
        juce::Point<int> local;
    };
    const Case cases[] = {
        { &left, { 499, 300 } }, { &right, { 0, 300 } },   { &right, { 480, 590 } },
        { &inner, { 10, 10 } },  { &inner, { 250, 280 } },
    };

    for (const auto& c : cases)
    {
        // For inner's (10, 10) this adds inner's position (100, 200) and right's (500, 0), which
        // gives (610, 210) in the top component.
        const auto onTop = top.getLocalPoint (c.component, c.local);
        SCOPED_TRACE (testing::Message() << "at " << onTop.x << ", " << onTop.y);
        const auto part = paintGradient (*c.component);
        EXPECT_TRUE (gxColoursNear (part.getPixelAt (c.local.x, c.local.y), whole.getPixelAt (onTop.x, onTop.y), 1));
    }

    // The light end lies above the top edge near the right, the dark end at the bottom-right corner.
    EXPECT_TRUE (gxColoursNear (whole.getPixelAt (999, 599), juce::Colour (0xff11111e), 2));
    const auto topRight = whole.getPixelAt (680, 0);
    const auto bottomLeft = whole.getPixelAt (0, 599);
    EXPECT_GT (topRight.getBrightness(), bottomLeft.getBrightness());
    EXPECT_LE (topRight.getRed(), 0x26);
}

TEST (GxPaintTest, ShadowFollowsARoundedRectangleAndKeepsTheOffsetWithoutAnActiveWindow)
{
    // The unchanged offset checked below holds only without an active window, so the test stops
    // here if there is one.
    ASSERT_EQ (juce::TopLevelWindow::getActiveTopLevelWindow(), nullptr);

    juce::Image image (juce::Image::ARGB, 240, 60, true);
    juce::DropShadow shadow (juce::Colours::black, 1, { 3, 4 });
    {
        juce::Graphics g (image);
        GxPaint::shadow (g, shadow, juce::Rectangle<int> (20, 20, 200, 20), 50.0f);
    }

    // The offset moves the 200 by 20 rectangle from (20, 20) to (23, 24). Its middle is then (123,
    // 34), and the other two points sampled lie just inside its square corners.
    EXPECT_EQ (shadow.offset, juce::Point<int> (3, 4));

    // A pill of radius 10: its middle is dark, the corners of the rectangle stay clear.
    EXPECT_GT (image.getPixelAt (123, 34).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (24, 25).getAlpha(), 60);
    EXPECT_LT (image.getPixelAt (221, 43).getAlpha(), 60);
}

TEST (GxPaintTest, ShadowOffsetIsAFractionOfTheWindow)
{
    struct Case
    {
        int width, height;
        juce::Point<int> offset;
    };
    // The single-precision percent factor makes 1000 × 0.1 % just short of one pixel.
    const Case cases[] = { { 1024, 768, { 1, 3 } }, { 2048, 1536, { 2, 7 } }, { 1000, 200, { 0, 0 } } };

    // The expected y offsets fit 0.5 % of the height cut to whole pixels: 768 gives 3.84 and so 3,
    // 1536 gives 7.68 and so 7.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ (GxPaint::shadowOffsetForWindow (c.width, c.height), c.offset);
    }
}
