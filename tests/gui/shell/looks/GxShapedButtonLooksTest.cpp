/*
 * Paints text buttons of fixed sizes with four looks and checks which button states change the
 * picture. A ShapedLookedButton holds the button and borrows the look, which must outlive it; it
 * can paint the whole button or its text alone on a transparent image. Tests that need the bare
 * shape call the look's background method themselves, so that no glyph covers the sampled point.
 * Toggle, press and hover are set on the button before drawing, and the tables of cases pair them
 * with the expected colours or visibility.
 */
#include "GxLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxEditorPanelCloseButtonLAF.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxSequencerModeLAF.h"
#include "gui/shell/looks/GxSoloMuteButtonLAF.h"
#include "gui/shell/looks/GxTrackButtonLAF.h"

namespace
{
struct ShapedLookedButton
{
    ShapedLookedButton (juce::LookAndFeel& look, const juce::String& text, int width, int height)
    {
        button.setButtonText (text);
        button.setSize (width, height);
        button.setLookAndFeel (&look);
    }

    // The button only refers to the look, so the link is cut before the look, declared earlier in
    // each test, goes away.
    ~ShapedLookedButton() { button.setLookAndFeel (nullptr); }

    // Sets toggle and mouse state anew on each call, so nothing carries over from an earlier
    // picture. A press wins over a hover when both are asked for.
    juce::Image paint (bool toggled, bool down, bool over = false)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        button.setState (down   ? juce::Button::buttonDown
                         : over ? juce::Button::buttonOver
                                : juce::Button::buttonNormal);
        return gxPaintComponent (button);
    }

    // Leaves the background out, so the most opaque pixel of the result is the text's colour. The
    // mouse state set by an earlier paint stays on the button, but the look is told false for both
    // flags.
    juce::Image paintText (bool toggled)
    {
        button.setToggleState (toggled, juce::dontSendNotification);
        return gxPaintInto (button.getWidth(), button.getHeight(),
                            [&] (juce::Graphics& g)
                            { button.getLookAndFeel().drawButtonText (g, button, false, false); });
    }

    juce::TextButton button;
};
} // namespace

TEST (GxSequencerModeLAFTest, OnlyTheToggleTurnsThePillOrange)
{
    GxSequencerModeLAF look;
    ShapedLookedButton b (look, "PITCH", 200, 60);

    struct Case
    {
        bool toggled, down, over;
        juce::Colour expected;
    };
    // Press and hover alone keep the plain background, and a press on a toggled button keeps the
    // toggled colour.
    const Case cases[] = {
        { false, false, false, GxColours::controlBackground }, { false, true, false, GxColours::controlBackground },
        { false, false, true, GxColours::controlBackground },  { true, false, false, GxColours::gradientLeft },
        { true, true, false, GxColours::gradientLeft },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "toggled " << c.toggled << ", down " << c.down << ", over " << c.over);
        const auto image = b.paint (c.toggled, c.down, c.over);
        // The point lies near the top of the 60 px high button, inside the pill but above the
        // title's glyphs.
        EXPECT_TRUE (gxColourNear (image.getPixelAt (100, 4), c.expected));
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (c.toggled)), GxColours::whiteText));
    }
}

TEST (GxSequencerModeLAFTest, SyncPillIsFlatterAndShiftedLeft)
{
    GxSequencerModeLAF look;
    // The two buttons share look and size and differ only in their text, so it is the title "SYNC"
    // that selects the other shape.
    ShapedLookedButton mode (look, "STEPS", 200, 100), sync (look, "SYNC", 200, 100);

    const auto modePill = gxInkBounds (gxPaintInto (
        200, 100, [&] (juce::Graphics& g) { look.drawButtonBackground (g, mode.button, {}, false, false); }));
    const auto syncPill = gxInkBounds (gxPaintInto (
        200, 100, [&] (juce::Graphics& g) { look.drawButtonBackground (g, sync.button, {}, false, false); }));

    // Mode pills keep a 2.58 % margin all round. The SYNC pill is 44.6 % of the height from 24.11 % down; it keeps
    // 5.67 % of the width at each side but is moved 1.61 % left, so its margins are 8.1 px and 14.6 px.
    EXPECT_EQ (modePill, juce::Rectangle<int> (2, 2, 196, 96));
    EXPECT_EQ (syncPill.getY(), 24);
    // From 24.11 the pill runs 44.6 px down to 68.71, touching rows 24 to 68, which makes 45.
    EXPECT_EQ (syncPill.getHeight(), 45);
    EXPECT_EQ (syncPill.getX(), 8);
    // The right edge is at 200 - 14.56 = 185.44, so pixel 185 is still touched, the ink ends at
    // 186 and 14 px remain.
    EXPECT_EQ (200 - syncPill.getRight(), 14);
}

TEST (GxSoloMuteButtonLAFTest, VariantsAndStates)
{
    struct Case
    {
        const char* name;
        bool isSolo, isMixer, toggled;
        juce::Colour centre; // at the middle, under the text's line
        juce::Colour text;
    };
    const auto none = juce::Colours::transparentBlack;
    // Solo and mute rows share this orange glow; in a row only the text colour tells the two
    // apart.
    const auto glow = GxColours::orangeControl.withAlpha ((juce::uint8) 0x40);
    const Case cases[] = {
        { "row solo off", true, false, false, none, GxColours::inactiveText },
        { "row solo on", true, false, true, glow, GxColours::orangeControl },
        { "row mute on", false, false, true, glow, GxColours::gradientRight },
        { "mixer solo off", true, true, false, GxColours::sliderInactive, GxColours::inactiveText },
        { "mixer solo on", true, true, true, GxColours::orangeControl, GxColours::whiteText },
        { "mixer mute on", false, true, true, GxColours::gradientRight, GxColours::whiteText },
        { "mixer mute off", false, true, false, GxColours::sliderInactive, GxColours::inactiveText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Solo or mute and row or mixer are fixed when the look is constructed, so each case needs
        // a look of its own.
        GxSoloMuteButtonLAF look (c.isSolo, c.isMixer);
        ShapedLookedButton b (look, c.isSolo ? "S" : "M", 100, 100);

        // Drawn without the letter, which would cover the middle. The wider tolerance of 8 allows
        // for rounding: at alpha 0x40 a stored channel has only about 64 steps, so one step is
        // about 4 levels once the colour is read back.
        const auto background = gxPaintInto (100, 100,
                                             [&] (juce::Graphics& g)
                                             {
                                                 // The toggle has no parameter in the drawing call,
                                                 // so it must be on the button before the look draws.
                                                 b.button.setToggleState (c.toggled, juce::dontSendNotification);
                                                 look.drawButtonBackground (g, b.button, {}, false, false);
                                             });
        // The glow's centre is orange at alpha 0x40 and fades outwards; a dot is opaque.
        EXPECT_TRUE (gxColourNear (background.getPixelAt (50, 50), c.centre, 8));
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (b.paintText (c.toggled)), c.text));

        // A press alone changes nothing.
        b.button.setToggleState (c.toggled, juce::dontSendNotification);
        // Compared at (50, 20), above the middle where the letter stands.
        EXPECT_EQ (b.paint (c.toggled, true).getPixelAt (50, 20), b.paint (c.toggled, false).getPixelAt (50, 20));
    }
}

TEST (GxSoloMuteButtonLAFTest, GlowFadesTowardsTheEdge)
{
    GxSoloMuteButtonLAF look (true, false);
    // The text is empty, so the alpha at the middle is the glow's own and not that of a letter.
    ShapedLookedButton b (look, {}, 100, 100);
    const auto image = b.paint (true, false);

    // The three samples go straight up from the middle, at distances of 0, 20 and 40 px; the
    // corner at (2, 2) is about 68 px away and must be clear.
    EXPECT_GT (image.getPixelAt (50, 50).getAlpha(), image.getPixelAt (50, 30).getAlpha());
    EXPECT_GT (image.getPixelAt (50, 30).getAlpha(), image.getPixelAt (50, 10).getAlpha());
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (GxTrackButtonLAFTest, BackgroundOnlyWhilePressedOrOnAndPictureAlways)
{
    GxTrackButtonLAF look;
    ShapedLookedButton b (look, "3", 200, 60);

    struct Case
    {
        bool toggled, down;
        bool hasBackground;
    };
    const Case cases[] = { { false, false, false }, { false, true, true }, { true, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "toggled " << c.toggled << ", down " << c.down);
        const auto image = b.paint (c.toggled, c.down);

        // The background leaves 2.2 % of the width free at the left.
        EXPECT_EQ (image.getPixelAt (2, 30).getAlpha(), 0);
        if (c.hasBackground)
            EXPECT_TRUE (gxColourNear (image.getPixelAt (10, 5), GxColours::buttonBackground));
        else
            EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);

        // Picture in the band from 20 % to 50 % of the width, number at the band's right end near 80 %.
        const auto backdrop = c.hasBackground ? GxColours::buttonBackground : juce::Colours::transparentBlack;
        // Ink is measured against whatever lies behind it, so a filled background is not mistaken
        // for the picture. The crop covers x 40 to 100 in the 12 rows around the middle.
        const auto pictureInk = gxInkBounds (image.getClippedImage ({ 40, 24, 60, 12 }), backdrop);
        EXPECT_FALSE (pictureInk.isEmpty());
        const auto numberInk = gxInkBounds (image.getClippedImage ({ 120, 20, 40, 20 }), backdrop);
        ASSERT_FALSE (numberInk.isEmpty());
        // Adding 120 turns the crop's coordinate back into the button's, where 80 % of 200 px is
        // 160.
        EXPECT_NEAR (numberInk.getRight() + 120, 160, 2);
    }
}

TEST (GxEditorPanelCloseButtonLAFTest, CrossLightsOnlyWhileHeldDown)
{
    GxEditorPanelCloseButtonLAF look;
    ShapedLookedButton b (look, {}, 80, 80);

    const auto normal = b.paint (false, false);
    const auto hovered = b.paint (false, false, true);
    const auto toggled = b.paint (true, false);
    const auto down = b.paint (false, true);

    // This point is 32 px above the middle and has the disc's colour, so the 40 px square cropped
    // below, whose corners are about 28 px from the middle, lies wholly on the disc and only the
    // cross differs from it.
    EXPECT_TRUE (gxColourNear (normal.getPixelAt (40, 8), GxColours::sliderInactive));
    EXPECT_LT (normal.getPixelAt (2, 2).getAlpha(), 0x20);

    // The cross lies in the middle quarter; the disc shows around it.
    EXPECT_TRUE (juce::Rectangle<int> (29, 29, 22, 22)
                     .contains (gxInkBounds (normal.getClippedImage ({ 20, 20, 40, 40 }), GxColours::sliderInactive)
                                    .translated (20, 20)));

    // Hover and toggle must match the normal picture exactly in all 400 pixels of the middle. For
    // the press only a count is kept, as the disc between the strokes need not change; more than
    // 10 differing pixels prove that the cross does.
    int changed = 0;
    for (int y = 30; y < 50; ++y)
        for (int x = 30; x < 50; ++x)
        {
            EXPECT_EQ (normal.getPixelAt (x, y), hovered.getPixelAt (x, y));
            EXPECT_EQ (normal.getPixelAt (x, y), toggled.getPixelAt (x, y));
            changed += normal.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_GT (changed, 10);
}
