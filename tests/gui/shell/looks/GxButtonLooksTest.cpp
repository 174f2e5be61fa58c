/*
 * Paints buttons through the shell's button looks into images and checks the pixels. Most tests
 * use a helper that ties a text button to a look, sets its toggle, press and hover state, and
 * paints the whole button, only its background or only its text. Text and icon positions are
 * measured from the bounds of their ink, and colours are mostly compared within a tolerance. Each
 * look is declared before the buttons that use it, because a button does not own its look and has
 * to let go of it first.
 */
#include "GxLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxDisintegrationButtonLAF.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/looks/GxHeaderButtonLAF.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxPanelButtonLAF.h"
#include "gui/shell/looks/GxSectionFrameResetButtonLAF.h"
#include "gui/shell/looks/GxShiftButtonLAF.h"
#include "gui/shell/looks/GxTextButtonResetLAF.h"
#include "gui/shell/looks/GxTrackSelectorLAF.h"

namespace
{
// Ties a text button to a look for one test case. The button does not own the look, so the look
// has to outlive this object.
struct PlainLookedButton
{
    PlainLookedButton (juce::LookAndFeel& look, const juce::String& text, int width, int height)
    {
        button.setButtonText (text);
        button.setSize (width, height);
        button.setLookAndFeel (&look);
    }

    // JUCE asserts when a look is destroyed while a component still refers to it, so the button
    // lets go here.
    ~PlainLookedButton() { button.setLookAndFeel (nullptr); }

    // A press wins over hovering when both are asked for. The toggle state is set without a
    // notification, so no listener runs.
    void pose (bool toggled, bool down, bool over = false)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        button.setState (down   ? juce::Button::buttonDown
                         : over ? juce::Button::buttonOver
                                : juce::Button::buttonNormal);
    }

    // Goes through the button's own painting, which takes the press and hover flags from the posed
    // state and has the look draw the background and then the text.
    juce::Image paint (bool toggled, bool down, bool over = false)
    {
        pose (toggled, down, over);
        return gxPaintComponent (button);
    }

    // Calls the look directly, so the image holds no background. The press is passed both as the
    // button's state and as an argument, so it reaches a look that reads either one; hovering is
    // always off.
    juce::Image paintText (bool toggled, bool down)
    {
        pose (toggled, down);
        return gxPaintInto (button.getWidth(), button.getHeight(),
                            [&] (juce::Graphics& g)
                            { button.getLookAndFeel().drawButtonText (g, button, false, down); });
    }

    // The colour handed to the look is the default, transparent one, so a look that merely filled
    // with it would leave the image empty.
    juce::Image paintBackground (bool toggled, bool down)
    {
        pose (toggled, down);
        return gxPaintInto (button.getWidth(), button.getHeight(),
                            [&] (juce::Graphics& g)
                            { button.getLookAndFeel().drawButtonBackground (g, button, {}, false, down); });
    }

    juce::TextButton button;
};

/** The centre of the ink of a text drawn plainly centred in a box, in the given font: where a look's text would sit
    without its own offsets. */
juce::Point<int> plainTextCentre (const juce::String& text, const juce::Font& font, int width, int height)
{
    return gxInkBounds (
               gxPaintInto (width, height,
                            [&] (juce::Graphics& g)
                            {
                                g.setColour (juce::Colours::white);
                                g.setFont (font);
                                // A minimum scale of 1 keeps the text from being squeezed to fit,
                                // so its ink has the font's true width.
                                g.drawFittedText (text, { 0, 0, width, height }, juce::Justification::centred, 1, 1.0f);
                            }))
        .getCentre();
}
} // namespace

TEST (GxTrackSelectorLAFTest, SelectedPillGlowsAndUnselectedIsDark)
{
    GxTrackSelectorLAF look;
    PlainLookedButton b (look, "3", 120, 100);

    // 8.04 % of 100 is the pill's margin.
    const auto selected = b.paintBackground (true, false);
    // The pixel 4 px in from the left lies within that margin and stays clear, while x = 60 is the
    // middle of the button.
    EXPECT_EQ (selected.getPixelAt (4, 50).getAlpha(), 0);
    EXPECT_TRUE (gxColourNear (selected.getPixelAt (60, 50), GxColours::gradientRight, 6));
    EXPECT_GT (selected.getPixelAt (60, 12).getRed(), 0xf0);

    const auto unselected = b.paintBackground (false, false);
    EXPECT_EQ (unselected.getPixelAt (4, 50).getAlpha(), 0);
    EXPECT_TRUE (gxColourNear (unselected.getPixelAt (60, 50), GxColours::controlBackground));
    // The sheen along the upper edge is lighter than the pill's body.
    const auto sheen = unselected.getPixelAt (60, 8);
    // Brightness takes no account of alpha, so this check keeps an almost invisible light pixel
    // from passing as the sheen.
    EXPECT_GT (sheen.getAlpha(), 0x80);
    EXPECT_GT (sheen.getBrightness(), GxColours::controlBackground.getBrightness());

    // Pressing and hovering change nothing.
    EXPECT_EQ (b.paint (false, true).getPixelAt (60, 8), b.paint (false, false, true).getPixelAt (60, 8));
}

TEST (GxTrackSelectorLAFTest, UnselectedClipsItsTextToThePillAndSelectedDoesNot)
{
    GxTrackSelectorLAF look;
    // On a button this narrow the digit is wider than the pill, whose sides lie 4.8 px in from the edges: only the
    // digit can draw in the columns left and right of the pill.
    PlainLookedButton b (look, "8", 20, 60);
    // The pill reaches from 4.8 to 15.2, so columns 4 and 15 are partly covered by it and are left
    // out of the count. The alpha limit of 0x40, a quarter of full, ignores faint edge pixels.
    const auto inkBesideThePill = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < 60; ++y)
            for (const auto x : { 0, 1, 2, 3, 16, 17, 18, 19 })
                count += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;
        return count;
    };

    // The selected button proves that the digit really reaches these columns; without that, a
    // count of 0 for the unselected one would say nothing about clipping.
    EXPECT_GT (inkBesideThePill (b.paint (true, false)), 0);
    EXPECT_EQ (inkBesideThePill (b.paint (false, false)), 0);
}

TEST (GxTrackSelectorLAFTest, DigitsSitRightAndBelowTheCentreAndAllIsCentred)
{
    GxTrackSelectorLAF look;

    struct Case
    {
        const char* text;
        float fontPercent;
        int dx, dy;
    };
    // 5 % of 200 and 6 % of 100.
    const Case cases[] = { { "8", 43.3f, 10, 6 }, { "ALL", 23.8f, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PlainLookedButton b (look, c.text, 200, 100);
        // The button's height and the height passed in are both 100, so the percentage is also the
        // font height in pixels.
        const auto font = look.getTextButtonFont (b.button, 100);
        EXPECT_NEAR (font.getHeight(), c.fontPercent, 1.0e-3f);

        // The same text in the same font is drawn without offsets for comparison. Blank space
        // around the glyphs cancels out and only the look's own shift remains: 10 px right and 6
        // px down for the digit, none for ALL. The tolerance of 1 allows for centres rounded to
        // whole pixels.
        const auto ink = gxInkBounds (b.paintText (false, false)).getCentre();
        const auto plain = plainTextCentre (c.text, font, 200, 100);
        EXPECT_NEAR (ink.x - plain.x, c.dx, 1);
        EXPECT_NEAR (ink.y - plain.y, c.dy, 1);
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (true, false)), GxColours::whiteText));
    }
}

TEST (GxPanelButtonLAFTest, IconFollowsTheTextAndTheToggle)
{
    GxPanelButtonLAF look;

    for (const auto* text : { "MIXER", "EXPORT" })
    {
        SCOPED_TRACE (text);
        PlainLookedButton b (look, text, 300, 60);
        // Index 0 keeps the picture of the button switched off, index 1 the one switched on.
        juce::Image icons[2];

        for (const auto toggled : { false, true })
        {
            const auto image = b.paintBackground (toggled, false);
            EXPECT_TRUE (gxColourNear (image.getPixelAt (150, 30), GxColours::controlButtonBackground));

            // The icon sits in the square at the left end, moved right by 7.1 % of the width: centred at 51 px.
            const auto icon =
                gxInkBounds (image.getClippedImage ({ 30, 10, 50, 40 }), GxColours::controlButtonBackground);
            ASSERT_FALSE (icon.isEmpty());
            // The square at the left end is 60 px wide, so its centre is at 30, and 7.1 % of 300
            // moves it by 21.3. The clipped image starts at (30, 10), which is added back to get
            // button coordinates.
            EXPECT_NEAR (icon.getCentreX() + 30, 51, 3);
            EXPECT_NEAR (icon.getCentreY() + 10, 30, 3);
            icons[toggled ? 1 : 0] = image.getClippedImage ({ 30, 10, 50, 40 });
        }

        // The active picture is drawn in other colours than the inactive one.
        int differing = 0;
        // The two pictures are compared pixel by pixel with a tolerance of 24, so slight
        // differences in shade do not count.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                differing += gxIsNear (icons[0].getPixelAt (x, y), icons[1].getPixelAt (x, y), 24) ? 0 : 1;
        EXPECT_GT (differing, 3);
    }
}

TEST (GxPanelButtonLAFTest, OtherTextsShowOnlyPillAndText)
{
    GxPanelButtonLAF look;
    PlainLookedButton b (look, "PADS", 300, 60);

    const auto background = b.paintBackground (true, false);
    // The region covers the place where MIXER and EXPORT have their icon at this size. All 2800
    // pixels have to be the pill's colour, so even a small mark there fails.
    EXPECT_EQ (gxCountPixels (background, { 30, 2, 50, 56 }, GxColours::controlButtonBackground, 2), 50 * 56);

    EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (false, false)), GxColours::sampleEditorText));
    EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (true, false)), GxColours::orangeControl));
    // A press alone keeps the off colour.
    EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (false, true)), GxColours::sampleEditorText));
}

TEST (GxPanelButtonLAFTest, IconSquareIsTheShorterSide)
{
    GxPanelButtonLAF look;

    struct Case
    {
        int width, height;
        juce::Range<int> iconColumns; // the square of side min (W, H), less 30 % of H, moved right by 7.1 % of W
    };
    // At 300 x 60 the square of 60 loses 18 px at each side and moves by 21.3, which gives 39.3 to
    // 63.3. At 60 x 80 the square is also 60, but 30 % of the height takes 24 px at each side and
    // the shift is 4.26, which gives 28.26 to 40.26. The ranges are these values rounded outwards.
    const Case cases[] = { { 300, 60, { 39, 64 } }, { 60, 80, { 28, 41 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        PlainLookedButton b (look, "EXPORT", c.width, c.height);
        const auto image = b.paintBackground (false, false);
        // A band across the middle, inside the pill from end to end.
        const auto ink = gxInkBounds (image.getClippedImage ({ 5, c.height / 2 - 8, c.width - 10, 16 }),
                                      GxColours::controlButtonBackground);
        ASSERT_FALSE (ink.isEmpty());
        // The clip starts at x = 5, which is added back. The columns are limits and not exact
        // edges, since a picture may be narrower than the square it is fitted into.
        EXPECT_GE (ink.getX() + 5, c.iconColumns.getStart());
        EXPECT_LE (ink.getRight() + 5, c.iconColumns.getEnd());
    }
}

TEST (GxTextLooksTest, TextColoursByState)
{
    GxTextButtonResetLAF resetLook;
    GxSectionFrameResetButtonLAF sectionLook;
    GxHeaderButtonLAF headerLook;

    struct Case
    {
        const char* name;
        // Only a reference is kept, so the looks have to be declared before the table and live as
        // long as it does.
        juce::LookAndFeel& look;
        bool toggled, down;
        juce::Colour expected;
    };
    // Toggling and pressing are tried separately because the looks differ there: the two reset
    // looks turn white only on a press, the header look on either.
    const Case cases[] = {
        { "mixer reset", resetLook, false, false, GxColours::orangeControl },
        { "mixer reset toggled", resetLook, true, false, GxColours::orangeControl },
        { "mixer reset pressed", resetLook, false, true, GxColours::whiteText },
        { "section reset", sectionLook, false, false, GxColours::headerTextButton },
        { "section reset toggled", sectionLook, true, false, GxColours::headerTextButton },
        { "section reset pressed", sectionLook, false, true, GxColours::whiteText },
        { "header", headerLook, false, false, GxColours::headerTextButton },
        { "header toggled", headerLook, true, false, GxColours::whiteText },
        { "header pressed", headerLook, false, true, GxColours::whiteText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlainLookedButton b (c.look, "Reset", 200, 50);
        // The edges of letters are antialiased and carry only part of the colour, so the strongest
        // pixel stands for the text.
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (c.toggled, c.down)), c.expected));
    }
}

TEST (GxTextLooksTest, BackgroundsAndFonts)
{
    GxTextButtonResetLAF resetLook;
    GxSectionFrameResetButtonLAF sectionLook;
    GxHeaderButtonLAF headerLook;

    struct Case
    {
        const char* name;
        juce::LookAndFeel& look;
        juce::Colour background; // the same in every state
        float fontPercent;
    };
    const Case cases[] = {
        { "mixer reset", resetLook, GxColours::sliderInactive, 43.0f },
        { "section reset", sectionLook, juce::Colours::transparentBlack, 46.0f },
        { "header", headerLook, juce::Colours::transparentBlack, 43.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlainLookedButton b (c.look, "Panic", 200, 50);
        // The background is sampled close to the top edge, halfway along, both at rest and
        // pressed. For the two looks without a background the pixel has to stay transparent.
        for (const auto down : { false, true })
            EXPECT_TRUE (gxColourNear (b.paintBackground (false, down).getPixelAt (100, 3), c.background));
        // The height passed in is 1 while the button is 50 high, so the result shows that the font
        // follows the button itself: 43 % of 50 is 21.5, and 46 % is 23.
        EXPECT_FLOAT_EQ (c.look.getTextButtonFont (b.button, 1).getHeight(), 0.5f * c.fontPercent);
    }
}

TEST (GxShiftButtonLAFTest, ArrowsPointOutwardsAndLightOnlyWhilePressed)
{
    for (const auto isLeft : { true, false })
    {
        SCOPED_TRACE (isLeft ? "left" : "right");
        GxShiftButtonLAF look;
        // The direction belongs to the look and not to the button, so a left and a right button
        // need a look object each.
        look.isLeft = isLeft;
        PlainLookedButton b (look, {}, 100, 60);

        const auto normal = b.paint (false, false);
        const auto hovered = b.paint (false, false, true);
        const auto pressed = b.paint (false, true);

        const auto ink = gxInkBounds (normal);
        ASSERT_FALSE (ink.isEmpty());
        // Moved a quarter of the width outwards from the middle.
        EXPECT_NEAR (ink.getCentreX(), isLeft ? 25 : 75, 3);
        EXPECT_NEAR (ink.getCentreY(), 30, 2);

        int changed = 0;
        // Hovering has to match the normal picture exactly, and the assertion ends the test at the
        // first difference instead of reporting up to 6000 pixels. A press has to change more than
        // ten.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
            {
                ASSERT_EQ (normal.getPixelAt (x, y), hovered.getPixelAt (x, y));
                changed += normal.getPixelAt (x, y) != pressed.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_GT (changed, 10);
    }
}

TEST (GxDisintegrationButtonLAFTest, PillBehindTheButtonsOwnPicture)
{
    GxDisintegrationButtonLAF look;
    juce::DrawableButton button ("disintegration", juce::DrawableButton::ImageFitted);
    // The fifth picture is the one for the toggled state. The null ones between are for hover,
    // press and disabled; for hover and press JUCE falls back on the normal picture.
    button.setImages (GxImages::images().disintegrationOff.get(), nullptr, nullptr, nullptr,
                      GxImages::images().disintegrationOn.get());
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    button.setSize (120, 60);

    for (const auto toggled : { false, true })
    {
        SCOPED_TRACE (toggled ? "on" : "off");
        button.setToggleState (toggled, juce::dontSendNotification);
        const auto image = gxPaintComponent (button);
        // Halfway along the top edge the pill is already there at y = 1, while the corner lies
        // outside its rounded end.
        EXPECT_TRUE (gxColourNear (image.getPixelAt (60, 1), GxColours::controlButtonBackground));
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 0x20);
        EXPECT_FALSE (gxInkBounds (image, GxColours::controlButtonBackground).isEmpty());
    }
    // PlainLookedButton holds only a text button, so this button's look is detached by hand before
    // the look goes.
    button.setLookAndFeel (nullptr);
}
