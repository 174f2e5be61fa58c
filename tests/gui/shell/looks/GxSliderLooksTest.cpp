#include "GxLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/looks/GxShuffleSliderLAF.h"
#include "gui/shell/looks/GxVolumeSliderLAF.h"

namespace
{
/** A slider of a given style and size drawn with a look. */
struct LookedSlider
{
    LookedSlider (juce::LookAndFeel& look, juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition box,
                  int width, int height, double maximum)
    {
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (box, false, width, height);
        slider.setRange (0.0, maximum);
        slider.setSize (width, height);
    }

    ~LookedSlider() { slider.setLookAndFeel (nullptr); }

    juce::Image paint (double value)
    {
        slider.setValue (value, juce::dontSendNotification);
        return gxPaintComponent (slider);
    }

    juce::Slider slider;
};
} // namespace

// Every owner of the dice look makes its slider a vertical bar: the bar's text box then covers the whole slider, and
// the slider listens to the box's mouse events, so dragging the text drags the value.
TEST (GxDiceSliderLAFTest, ShowsOnlyItsCentredTextBox)
{
    GxDiceSliderLAF look;
    LookedSlider s (look, juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft, 200, 60, 127.0);
    s.slider.setRange (0.0, 127.0, 1.0);
    s.slider.setColour (juce::Slider::textBoxTextColourId, GxColours::whiteText);

    auto* box = dynamic_cast<GxDiceSliderLAF::DiceSliderTextBox*> (s.slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), s.slider.getLocalBounds());
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);

    // The framework's bar would fill the lower half at this value; here only the text's pixels show, in the middle of
    // the slider and in the text colour.
    const auto image = s.paint (64.0);
    const auto ink = gxInkBounds (image);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), 100, 3);
    EXPECT_NEAR (ink.getCentreY(), 30, 5);
    EXPECT_LT (ink.getWidth(), 40);
    EXPECT_LT (ink.getHeight(), 22);
    EXPECT_TRUE (gxColourNear (gxStrongestPixel (image), GxColours::whiteText));
}

TEST (GxDiceSliderLAFTest, TextBoxFontFollowsTheOwnersPercentage)
{
    GxDiceSliderLAF look;
    juce::Label label;
    label.setSize (100, 50);

    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getExtraKerningFactor(), 0.1f);
    look.fontHeightPercent = 27.7f;
    EXPECT_NEAR (look.getLabelFont (label).getHeight(), 13.85f, 1.0e-4f);
}

TEST (GxDiceSliderLAFTest, WheelOverTheTextBoxChangesNothing)
{
    // A panel that records the wheel movements that reach it.
    struct Panel : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };

    juce::LookAndFeel_V4 frameworkLook;
    GxDiceSliderLAF diceLook;

    struct Case
    {
        const char* name;
        juce::LookAndFeel& look;
        bool changesTheValue;
    };
    const Case cases[] = { { "framework look", frameworkLook, true }, { "dice look", diceLook, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel panel;
        LookedSlider s (c.look, juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft, 200, 40, 100.0);
        panel.addAndMakeVisible (s.slider);
        s.slider.setValue (50.0, juce::dontSendNotification);

        // The framework hands a wheel movement over the box to the box itself, then to its mouse listeners: a bar
        // slider listens to its box.
        auto* box = s.slider.getChildComponent (0);
        ASSERT_NE (box, nullptr);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.5f;
        const auto e = gxMouseEventAt (*box, { 10.0f, 10.0f });
        box->mouseWheelMove (e, wheel);
        s.slider.mouseWheelMove (e, wheel);

        EXPECT_EQ (s.slider.getValue() != 50.0, c.changesTheValue);

        // What the dice slider leaves goes on to the panel, which may scroll.
        if (! c.changesTheValue)
        {
            EXPECT_GE (panel.wheels, 1);
        }
    }
}

TEST (GxDiceSliderLAFTest, OpenEditorReachesAboveAndBelowTheBox)
{
    GxDiceSliderLAF look;
    LookedSlider s (look, juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft, 120, 40, 127.0);
    s.slider.setTextBoxIsEditable (true);

    auto* box = dynamic_cast<juce::Label*> (s.slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // 3 % of 40 px, truncated: one pixel above and one below.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, -1, 120, 42));
    EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor->getTopIndent(), 0);
    EXPECT_EQ (editor->findColour (juce::CaretComponent::caretColourId), GxColours::whiteText);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), GxColours::whiteText);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId), GxColours::whiteText);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);

    // The editor follows the box when the box is laid out again.
    s.slider.setSize (120, 100);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, -3, 120, 106));
    box->hideEditor (true);
}

TEST (GxVolumeSliderLAFTest, BarFillsFromTheBottomUpToTheValue)
{
    GxVolumeSliderLAF look;
    LookedSlider s (look, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 100, 300, 1.0);

    struct Case
    {
        double value;
        int y;
        juce::Colour expected;
    };
    const Case cases[] = {
        { 0.5, 100, GxColours::sliderInactive },
        { 0.5, 200, GxColours::orangeControl },
        { 1.0, 20, GxColours::orangeControl },
        { 0.0, 280, GxColours::sliderInactive },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "value " << c.value << ", y " << c.y);
        const auto image = s.paint (c.value);
        // The bar is the left fifth: 20 px wide here, its middle at 10 px.
        EXPECT_TRUE (gxColourNear (image.getPixelAt (10, c.y), c.expected));
        EXPECT_EQ (image.getPixelAt (22, c.y).getAlpha(), 0);
    }
}

TEST (GxVolumeSliderLAFTest, PercentageRidesOnTheFillExceptAtLowLevels)
{
    GxVolumeSliderLAF look;
    LookedSlider s (look, juce::Slider::LinearVertical, juce::Slider::NoTextBox, 100, 500, 1.0);

    struct Case
    {
        double value;
        int labelTop; // 96 % of 500 below 4 %, else the top of the fill
    };
    const Case cases[] = { { 0.0, 480 }, { 0.039, 480 }, { 0.04, 480 }, { 0.5, 250 }, { 1.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "value " << c.value);
        const auto image = s.paint (c.value);
        // The label lies right of the bar; its glyphs start a little below the top of its 50 px box.
        const auto ink = gxInkBounds (image.getClippedImage ({ 21, 0, 79, 500 }));
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getY(), c.labelTop);
        EXPECT_LT (ink.getY(), c.labelTop + 12);
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (image, { 21, 0, 79, 500 }), GxColours::whiteText));
        // Right-aligned at 96.1 % of the width.
        EXPECT_NEAR (ink.getRight() + 21, 96, 3);
    }
}

TEST (GxShuffleSliderLAFTest, GradientFillsUpToTheValueAndNeverLessThanThreePercent)
{
    GxShuffleSliderLAF look;
    LookedSlider s (look, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 400, 100, 100.0);

    struct Case
    {
        double value;
        int x;
        bool isFilled;
    };
    const Case cases[] = {
        { 0.0, 6, true }, { 0.0, 16, false }, { 50.0, 190, true }, { 50.0, 210, false }, { 100.0, 394, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "value " << c.value << ", x " << c.x);
        const auto image = s.paint (c.value);
        const auto pixel = image.getPixelAt (c.x, 50);
        if (c.isFilled)
        {
            // The gradient runs over the whole width, whatever the fill.
            const auto expected = GxColours::gradientLeft.interpolatedWith (GxColours::gradientRight, c.x / 400.0f);
            EXPECT_TRUE (gxColourNear (pixel, expected, 6));
        }
        else
        {
            EXPECT_TRUE (gxColourNear (pixel, GxColours::shuffleInactiveBackground));
        }

        // The bar is 15.2 % of the height tall, in the vertical middle.
        EXPECT_EQ (image.getPixelAt (c.x, 40).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.x, 60).getAlpha(), 0);
    }
}

TEST (GxShuffleSliderLAFTest, SharedTrackColourChangesEverySlider)
{
    GxShuffleSliderLAF look;
    LookedSlider fadeIn (look, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 400, 100, 100.0);
    LookedSlider fadeOut (look, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, 300, 80, 100.0);

    look.trackColour = GxColours::sliderFadeBackground;
    EXPECT_TRUE (gxColourNear (fadeIn.paint (10.0).getPixelAt (300, 50), GxColours::sliderFadeBackground));
    EXPECT_TRUE (gxColourNear (fadeOut.paint (10.0).getPixelAt (250, 40), GxColours::sliderFadeBackground));
}
