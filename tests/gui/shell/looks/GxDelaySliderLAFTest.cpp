/*
 * Checks the text that the delay slider's look makes from a value, the pill it draws, and the text
 * box and label font it provides. The text comes from a static function; the pill and the text box
 * are tested on sliders carrying the look.
 */
#include "GxLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxDelaySliderLAF.h"

TEST (GxDelaySliderLAFTest, ValueIsRoundedHalfToEvenAndFollowedByTheUnit)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Ties go to the even neighbour: 12.5 gives 12, but 13.5 gives 14. -0.4 must read 0 without a
    // minus sign.
    const Case cases[] = { { 0.0, "0 MS" },   { 12.4, "12 MS" }, { 12.5, "12 MS" },  { 13.5, "14 MS" },
                           { -3.2, "-3 MS" }, { -0.4, "0 MS" },  { 250.0, "250 MS" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (GxDelaySliderLAF::getTextForValue (c.value), c.text);
    }
}

TEST (GxDelaySliderLAFTest, DrawsAPillWithTheValueInItsMiddle)
{
    GxDelaySliderLAF look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (-50.0, 250.0);
    slider.setValue (120.0, juce::dontSendNotification);
    slider.setSize (200, 40);

    const auto image = gxPaintComponent (slider);
    EXPECT_TRUE (gxColourNear (image.getPixelAt (20, 3), GxColours::controlButtonBackground));
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 0x20);

    const auto text = gxInkBounds (image, GxColours::controlButtonBackground, 60);
    EXPECT_NEAR (text.getCentreX(), 100, 2);
    EXPECT_NEAR (text.getCentreY(), 20, 2);
    EXPECT_GT (gxCountPixels (image, text, GxColours::whiteText, 8), 10);
    slider.setLookAndFeel (nullptr);
}

TEST (GxDelaySliderLAFTest, KeepsTheDiceTextBox)
{
    GxDelaySliderLAF look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel (&look);
    slider.setSize (100, 20);

    // The look creates the slider's text box, here child 0; the cast gives null for a box of an
    // unrelated type.
    EXPECT_NE (dynamic_cast<GxDiceSliderLAF::DiceSliderTextBox*> (slider.getChildComponent (0)), nullptr);
    juce::Label label;
    label.setSize (50, 20);
    // 36 % of the 20 px label height is 7.2.
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 7.2f);
    slider.setLookAndFeel (nullptr);
}
