/*
 * Paints only the text of a button through GxTextButtonLAF into an image and judges the pixels.
 * One test checks which of the two style colours the toggled and held states select; the other
 * compares the bounds of the drawn text as shift and inset change. Both go through
 * paintTextButton, which builds a new look and button for each image.
 */
#include "GxLookTestSupport.h"

#include "gui/shell/looks/GxTextButtonLAF.h"

// The shared text drawing of the button looks, seen through a look that states only a style.
namespace
{
constexpr juce::uint32 textButtonTestOn = 0xffff0000, textButtonTestOff = 0xff0000ff;

juce::Image paintTextButton (GxTextButtonStyle style, bool toggled, bool held, int width = 120, int height = 40)
{
    GxTextButtonLAF look (style);
    juce::TextButton button ("WWW");
    button.setSize (width, height);
    button.setToggleState (toggled, juce::dontSendNotification);
    // The look is called directly, so no background is painted and the held state comes from the
    // last argument, not from the button.
    return gxPaintInto (width, height, [&] (juce::Graphics& g) { look.drawButtonText (g, button, false, held); });
}
} // namespace

TEST (GxTextButtonLAFTest, TheStylesRuleChoosesTheTextColour)
{
    struct Case
    {
        GxTextLitWhen litWhen;
        bool toggled, held, lit;
    };

    // A toggled button under the held rule, for example, must keep the off colour. No row sets
    // both states at once.
    const Case cases[] = {
        { GxTextLitWhen::toggled, false, false, false },     { GxTextLitWhen::toggled, true, false, true },
        { GxTextLitWhen::toggled, false, true, false },      { GxTextLitWhen::held, true, false, false },
        { GxTextLitWhen::held, false, true, true },          { GxTextLitWhen::toggledOrHeld, false, false, false },
        { GxTextLitWhen::toggledOrHeld, true, false, true }, { GxTextLitWhen::toggledOrHeld, false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rule " << (int) c.litWhen << ", toggled " << c.toggled << ", held "
                                         << c.held);
        const GxTextButtonStyle style { 43.0, juce::Colour (textButtonTestOn), juce::Colour (textButtonTestOff),
                                        c.litWhen };
        const auto image = paintTextButton (style, c.toggled, c.held);
        EXPECT_TRUE (
            gxColourNear (gxStrongestPixel (image), juce::Colour (c.lit ? textButtonTestOn : textButtonTestOff)));
    }
}

TEST (GxTextButtonLAFTest, InsetAndShiftMoveTheTextArea)
{
    GxTextButtonStyle plain { 43.0, juce::Colours::white, juce::Colours::white };
    const auto centred = gxInkBounds (paintTextButton (plain, false, false));
    // Without any ink, the comparison of centres below could pass on two empty rectangles.
    ASSERT_FALSE (centred.isEmpty());

    auto shifted = plain;
    shifted.textShiftX = 10.0;  // 12 of 120 pixels
    shifted.textShiftY = -10.0; // 4 of 40 pixels
    // Comparing whole rectangles also proves that a shift leaves the text's size unchanged.
    EXPECT_EQ (gxInkBounds (paintTextButton (shifted, false, false)), centred.translated (12, -4));

    // An inset on every side keeps the text centred; it only narrows the room it is fitted into.
    auto inset = plain;
    inset.textInset = 2;
    EXPECT_EQ (gxInkBounds (paintTextButton (inset, false, false)).getCentre(), centred.getCentre());
}
