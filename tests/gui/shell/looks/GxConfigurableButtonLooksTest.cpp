/*
 * Paints buttons off screen with four button looks and compares pixels, text ink and fonts with
 * the expected colours and sizes. A test configures a look, gives it to a button and asks for an
 * image in some Pose; applyPose turns the pose into button state before the look draws.
 * Whole-button images serve for backgrounds and corners, text-only images for text colour and
 * position. The looks' fields are read when painting, so a look may be changed between two paints.
 */
#include "GxLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxExtraPanelButtonLAF.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxPlainButtonLAF.h"
#include "gui/shell/looks/GxRandomSampleButtonLAF.h"
#include "gui/shell/looks/GxSamplePanelButtonLAF.h"

namespace
{
/** The three ways a button can be drawn: as it rests, toggled on, held down; plus hovering, which no look shows. */
enum class Pose
{
    off,
    toggled,
    down,
    hovered
};

const char* poseName (Pose pose)
{
    switch (pose)
    {
        case Pose::off:
            return "off";
        case Pose::toggled:
            return "toggled";
        case Pose::down:
            return "down";
        case Pose::hovered:
            return "hovered";
    }
    return "?";
}

// Sets both the toggle and the mouse state on each call, so nothing is left over when one button
// is taken through several poses. Toggled leaves the mouse state normal and down leaves the toggle
// off, which lets a test tell the two apart.
void applyPose (juce::Button& button, Pose pose)
{
    button.setToggleState (pose == Pose::toggled, juce::dontSendNotification);
    button.setState (pose == Pose::down      ? juce::Button::buttonDown
                     : pose == Pose::hovered ? juce::Button::buttonOver
                                             : juce::Button::buttonNormal);
}

// Groups the poses by the colours the tests expect: toggled and down share the on colours, while
// hovered counts as off, so a look that reacts to hovering fails.
bool isOn (Pose pose)
{
    return pose == Pose::toggled || pose == Pose::down;
}

/** A text button of a given size and text drawn with a look. */
struct ConfiguredLookedButton
{
    // The button refers to the look without owning it, so the look must be declared before this
    // object and thereby be destroyed after it.
    ConfiguredLookedButton (juce::LookAndFeel& look, const juce::String& text, int width = 240, int height = 80)
    {
        button.setButtonText (text);
        button.setSize (width, height);
        button.setLookAndFeel (&look);
    }

    // Detaches the look before the button member is destroyed; JUCE asserts when a look dies while
    // a component still refers to it.
    ~ConfiguredLookedButton() { button.setLookAndFeel (nullptr); }

    /** The whole button as the framework paints it. */
    juce::Image paint (Pose pose)
    {
        applyPose (button, pose);
        return gxPaintComponent (button);
    }

    /** Only the text, as the look draws it, on a transparent image. */
    juce::Image paintText (Pose pose)
    {
        applyPose (button, pose);
        // Calls the look directly, without the button's background. Hovering and pressing go in as
        // arguments, but the toggle state does not, so the look can only learn it from the button,
        // which is why the pose is applied first.
        return gxPaintInto (
            button.getWidth(), button.getHeight(),
            [&] (juce::Graphics& g)
            { button.getLookAndFeel().drawButtonText (g, button, pose == Pose::hovered, pose == Pose::down); });
    }

    juce::TextButton button;
};

const Pose allPoses[] = { Pose::off, Pose::toggled, Pose::down, Pose::hovered };
} // namespace

TEST (GxPlainButtonLAFTest, DefaultLookShowsOnlyTheTextChangingColour)
{
    GxPlainButtonLAF look;
    ConfiguredLookedButton b (look, "Load");

    for (const auto pose : allPoses)
    {
        SCOPED_TRACE (poseName (pose));
        const auto image = b.paint (pose);
        // A corner of the text-free area: the default backgrounds are transparent.
        EXPECT_EQ (image.getPixelAt (10, 40).getAlpha(), 0);
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (pose)),
                                   isOn (pose) ? GxColours::whiteText : GxColours::inactiveText));
    }
}

TEST (GxPlainButtonLAFTest, PopupButtonColoursFollowTheState)
{
    GxPlainButtonLAF look;
    look.backgroundOnColour = GxColours::controllerInactive;
    look.backgroundOffColour = GxColours::controllerActive;
    // Only the resting text needs changing: the on text already defaults to whiteText, as the test
    // above shows, so white is expected in the four poses.
    look.textOffColour = GxColours::whiteText;
    ConfiguredLookedButton b (look, "Ok");

    for (const auto pose : allPoses)
    {
        SCOPED_TRACE (poseName (pose));
        const auto image = b.paint (pose);
        EXPECT_TRUE (gxColourNear (image.getPixelAt (10, 40),
                                   isOn (pose) ? GxColours::controllerInactive : GxColours::controllerActive));
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (pose)), GxColours::whiteText));
    }
}

TEST (GxPlainButtonLAFTest, CornerRadiusIsAPercentOfTheHeight)
{
    GxPlainButtonLAF look;
    look.backgroundOffColour = GxColours::buttonBackground;
    ConfiguredLookedButton b (look, {}, 240, 80);

    // 5 % of 80 is a 4 px radius: the corner pixel is cut, the one at (3, 1) is not.
    auto image = b.paint (Pose::off);
    // The corner circle is centred at (4, 4). The middle of pixel (0, 0) lies about 5 px from it,
    // outside the radius; the middle of pixel (3, 1) lies about 2.5 px from it, well inside.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80);
    EXPECT_TRUE (gxColourNear (image.getPixelAt (3, 1), GxColours::buttonBackground, 12));

    // 15 % is a 12 px radius, which also cuts the pixel at (3, 1).
    look.cornerPercent = 15;
    // The same button is painted again without being told of the change, so the look must work out
    // its radius at paint time. The circle is now centred at (12, 12), about 13.5 px from the
    // middle of pixel (3, 1).
    image = b.paint (Pose::off);
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 0x20);
    EXPECT_LT (image.getPixelAt (3, 1).getAlpha(), 0x20);
}

TEST (GxPlainButtonLAFTest, TextHeightIsAPercentOfTheButtonsOwnHeight)
{
    GxPlainButtonLAF look;
    ConfiguredLookedButton b (look, "SAVE", 200, 50);
    // The height passed in, 999 here and 0 below, must have no effect: the default gives 36 % of
    // the button's 50 px, which is 18.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (b.button, 999).getHeight(), 18.0f);

    look.fontHeightPercent = 42;
    EXPECT_FLOAT_EQ (look.getTextButtonFont (b.button, 0).getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (b.button, 0).getExtraKerningFactor(), 0.1f);
}

TEST (GxPlainButtonLAFTest, PictureButtonsGetTheSameBackground)
{
    GxPlainButtonLAF look;
    look.backgroundOnColour = GxColours::orangeControl;
    look.backgroundOffColour = GxColours::controllerBackground;

    // An ImageFitted button is painted through the look's drawDrawableButton, not through
    // drawButtonBackground as a text button is, so the look has to fill the background on both
    // paths. No picture is set, which leaves the background alone to be sampled.
    juce::DrawableButton button ("lock", juce::DrawableButton::ImageFitted);
    button.setClickingTogglesState (true);
    button.setSize (60, 60);
    button.setLookAndFeel (&look);

    for (const auto pose : allPoses)
    {
        SCOPED_TRACE (poseName (pose));
        applyPose (button, pose);
        EXPECT_TRUE (gxColourNear (gxPaintComponent (button).getPixelAt (30, 2),
                                   isOn (pose) ? GxColours::orangeControl : GxColours::controllerBackground));
    }
    button.setLookAndFeel (nullptr);
}

TEST (GxPlainButtonLAFTest, ButtonsSharingALookChangeTogether)
{
    GxPlainButtonLAF look;
    ConfiguredLookedButton first (look, "S"), second (look, "M");

    // Changed after both buttons took the look, so a colour copied at that moment would fail here.
    look.backgroundOffColour = GxColours::controllerBackground;
    EXPECT_TRUE (gxColourNear (first.paint (Pose::off).getPixelAt (10, 40), GxColours::controllerBackground));
    EXPECT_TRUE (gxColourNear (second.paint (Pose::off).getPixelAt (10, 40), GxColours::controllerBackground));
}

TEST (GxExtraPanelButtonLAFTest, PillAndTextFollowTheState)
{
    struct Case
    {
        const char* name;
        // Changes the fresh look's fields for the case; an empty function leaves the defaults, so
        // the expected colours of that row are the defaults themselves.
        std::function<void (GxExtraPanelButtonLAF&)> configure;
        juce::Colour backgroundOff, backgroundOn, textOff, textOn;
    };
    const Case cases[] = {
        { "export buttons", [] (GxExtraPanelButtonLAF&) {}, GxColours::extraPanelButtonBackground,
          GxColours::orangeControl, GxColours::whiteText, GxColours::whiteText },
        { "lock MIDI outputs",
          [] (GxExtraPanelButtonLAF& l)
          {
              l.cornerPercent = 15.5f;
              l.backgroundOnColour = GxColours::orangeSmooth;
              l.backgroundOffColour = GxColours::controlButtonBackground;
              l.textOffColour = GxColours::sampleEditorText;
              l.textOnColour = GxColours::orangeControl;
          },
          GxColours::controlButtonBackground, GxColours::orangeSmooth, GxColours::sampleEditorText,
          GxColours::orangeControl },
    };

    for (const auto& c : cases)
    {
        GxExtraPanelButtonLAF look;
        c.configure (look);
        ConfiguredLookedButton b (look, "Export as MIDI file..", 300, 60);

        for (const auto pose : allPoses)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << poseName (pose));
            const auto image = b.paint (pose);
            EXPECT_TRUE (gxColourNear (image.getPixelAt (150, 2), isOn (pose) ? c.backgroundOn : c.backgroundOff));
            EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (pose)), isOn (pose) ? c.textOn : c.textOff));
        }
    }
}

TEST (GxExtraPanelButtonLAFTest, DefaultCornerMakesAPill)
{
    GxExtraPanelButtonLAF look;
    ConfiguredLookedButton b (look, {}, 300, 60);
    // The radius is 30 px and the left curve is centred at (30, 30). The middle of pixel (8, 1) is
    // about 35.7 px away, outside, while those of (30, 1) and (1, 30) are about 28.5 px away, just
    // inside.
    const auto image = b.paint (Pose::off);

    // A radius of half the height leaves the pixel 8 px in on the top edge outside the curve.
    EXPECT_EQ (image.getPixelAt (8, 1).getAlpha(), 0);
    EXPECT_TRUE (gxColourNear (image.getPixelAt (30, 1), GxColours::extraPanelButtonBackground));
    EXPECT_TRUE (gxColourNear (image.getPixelAt (1, 30), GxColours::extraPanelButtonBackground));
}

TEST (GxSamplePanelButtonLAFTest, OnlyTheChosenCornersAreRounded)
{
    struct Case
    {
        const char* name;
        bool topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        { "LOCK, rounded on the left", true, false, true, false },
        { "RESET, rounded on the right", false, true, false, true },
        { "all rounded", true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxSamplePanelButtonLAF look;
        look.curveTopLeft = c.topLeft;
        look.curveTopRight = c.topRight;
        look.curveBottomLeft = c.bottomLeft;
        look.curveBottomRight = c.bottomRight;
        ConfiguredLookedButton b (look, {}, 200, 60);
        const auto image = b.paint (Pose::off);

        // A corner pixel counts as cut below a quarter of full alpha. Each is compared with its
        // flag, so a corner rounded without being chosen fails just as one left square by mistake.
        const auto isCut = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() < 0x40; };
        EXPECT_EQ (isCut (0, 0), c.topLeft);
        EXPECT_EQ (isCut (199, 0), c.topRight);
        EXPECT_EQ (isCut (0, 59), c.bottomLeft);
        EXPECT_EQ (isCut (199, 59), c.bottomRight);
    }
}

TEST (GxSamplePanelButtonLAFTest, ColoursFollowTheState)
{
    GxSamplePanelButtonLAF look;
    ConfiguredLookedButton b (look, "LOCK", 200, 60);

    for (const auto pose : allPoses)
    {
        SCOPED_TRACE (poseName (pose));
        EXPECT_TRUE (gxColourNear (b.paint (pose).getPixelAt (100, 3),
                                   isOn (pose) ? GxColours::orangeSmooth : GxColours::blueSmooth));
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (pose)),
                                   isOn (pose) ? GxColours::orangeControl : GxColours::inactiveText));
    }
}

TEST (GxSamplePanelButtonLAFTest, PreviewTextShiftsLeftAndItsPictureTellsAPressFromAToggle)
{
    GxSamplePanelButtonLAF plain;
    GxSamplePanelButtonLAF preview;
    preview.showPlayImage = true;
    preview.textOnColour = GxColours::whiteText;
    // -10 % of the 300 px width moves the text 30 px to the left; the check below allows 1 px for
    // rounding.
    preview.textOffsetPercent = -10.0f;

    ConfiguredLookedButton reference (plain, "PREVIEW", 300, 60);
    ConfiguredLookedButton shifted (preview, "PREVIEW", 300, 60);

    const auto referenceInk = gxInkBounds (reference.paintText (Pose::off));
    const auto shiftedInk = gxInkBounds (shifted.paintText (Pose::off));
    EXPECT_NEAR (shiftedInk.getX() - referenceInk.getX(), -30, 1);

    // The picture's square: 60 px reduced by 13.4 px, moved right by 61.3 % of 300 px; it sits right of the middle.
    const auto pictureArea = juce::Rectangle<int> (197, 14, 32, 32);
    // Both poses use the same on colours for background and text, so differing pixels can come
    // only from the picture.
    const auto downPicture = shifted.paint (Pose::down);
    const auto toggledPicture = shifted.paint (Pose::toggled);
    // Without a loaded picture the comparison below would fail for a reason that has nothing to do
    // with the look, so the test stops here.
    ASSERT_NE (GxImages::images().samplePlay, nullptr);

    // The picture is 60 - 2 x 13.4 = 33.2 px wide and starts at 13.4 + 183.9 = 197.3, so the 32 px
    // area covers nearly all of it. More than 20 of its 1024 pixels must differ.
    int differing = 0;
    for (int y = pictureArea.getY(); y < pictureArea.getBottom(); ++y)
        for (int x = pictureArea.getX(); x < pictureArea.getRight(); ++x)
            differing += downPicture.getPixelAt (x, y) != toggledPicture.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);

    // Outside the picture, pressed and toggled look the same.
    EXPECT_EQ (downPicture.getPixelAt (20, 5), toggledPicture.getPixelAt (20, 5));
}

// The text is empty, so the middle pixel shows the background alone. The on colour has an alpha of
// 13 out of 255, and JUCE stores ARGB pixels multiplied by alpha, so one stored step becomes about
// 20 when read back; a tolerance of 24 covers that, while 4 is enough at alpha 128.
TEST (GxRandomSampleButtonLAFTest, BackgroundIsTranslucentInBothStates)
{
    GxRandomSampleButtonLAF look;
    ConfiguredLookedButton b (look, {}, 200, 60);

    for (const auto pose : allPoses)
    {
        SCOPED_TRACE (poseName (pose));
        EXPECT_TRUE (gxColourNear (b.paint (pose).getPixelAt (100, 30),
                                   isOn (pose) ? GxColours::orangeControl.withAlpha ((juce::uint8) 0x0d)
                                               : GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80),
                                   // A colour at alpha 0x0d reads back with coarse channels.
                                   isOn (pose) ? 24 : 4));
    }
}

TEST (GxRandomSampleButtonLAFTest, SquareEndsJoinTheSegmentedPair)
{
    GxRandomSampleButtonLAF left, right;
    left.roundRightCorners = false;
    right.roundLeftCorners = false;
    ConfiguredLookedButton leftButton (left, {}, 200, 60), rightButton (right, {}, 200, 60);

    const auto leftImage = leftButton.paint (Pose::off);
    const auto rightImage = rightButton.paint (Pose::off);
    EXPECT_LT (leftImage.getPixelAt (0, 0).getAlpha(), 0x20);
    // A square corner keeps the full resting alpha of 0x80, so the two halves meet without a
    // notch.
    EXPECT_NEAR (leftImage.getPixelAt (199, 0).getAlpha(), 0x80, 1);
    EXPECT_NEAR (rightImage.getPixelAt (0, 59).getAlpha(), 0x80, 1);
    EXPECT_LT (rightImage.getPixelAt (199, 59).getAlpha(), 0x20);
}

TEST (GxRandomSampleButtonLAFTest, TextColourAndDisabledAlpha)
{
    struct Case
    {
        bool whiteWhenOff;
        // A JUCE component counts as disabled when it or a parent is disabled, so the two flags
        // are varied separately.
        bool parentEnabled, buttonEnabled;
        Pose pose;
        juce::Colour expected;
    };
    const auto halfAlpha = [] (juce::Colour c) { return c.withAlpha ((juce::uint8) 0x80); };
    // Disabling halves the alpha of the resting text only: the on text stays fully orange,
    // whichever of the two is disabled. Likewise, whiteWhenOff changes nothing once the button is
    // pressed.
    const Case cases[] = {
        { false, true, true, Pose::off, GxColours::sampleEditorText },
        { true, true, true, Pose::off, GxColours::whiteText },
        { false, true, true, Pose::toggled, GxColours::orangeControl },
        { true, true, true, Pose::down, GxColours::orangeControl },
        { false, true, false, Pose::off, halfAlpha (GxColours::sampleEditorText) },
        { true, false, true, Pose::off, halfAlpha (GxColours::whiteText) },
        { false, true, false, Pose::toggled, GxColours::orangeControl },
        { false, false, true, Pose::toggled, GxColours::orangeControl },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "white " << c.whiteWhenOff << ", parent " << c.parentEnabled << ", button "
                                         << c.buttonEnabled << ", " << poseName (c.pose));
        GxRandomSampleButtonLAF look;
        look.whiteTextWhenOff = c.whiteWhenOff;
        ConfiguredLookedButton b (look, "RANDOM SAMPLE", 300, 60);
        juce::Component parent;
        parent.addAndMakeVisible (b.button);
        parent.setEnabled (c.parentEnabled);
        b.button.setEnabled (c.buttonEnabled);

        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (c.pose)), c.expected, 6));
        parent.removeChildComponent (&b.button);
    }
}
