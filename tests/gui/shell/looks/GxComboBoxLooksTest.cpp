/*
 * Draws combo boxes and their popup menus through three looks and checks the pixels and measures
 * they give. Faces, menu items, headers and menu backgrounds are drawn one at a time by calling
 * the look on an image, while label bounds and fonts are read from a real box tied to the look.
 * One test opens a real menu, because the arrow's drawing depends on whether the popup is active.
 * The looks are declared before the boxes that use them and have to outlive them.
 */
#include "GxComboLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxComboBoxLAF.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxMidiMappingComboLAF.h"
#include "gui/shell/looks/GxQuantizationComboLAF.h"

namespace
{
// Fetches the label that shows the box's text, which has to be the first child. JUCE makes a new
// label when the look changes, so a reference from before such a change must not be used again.
juce::Label& labelOf (juce::ComboBox& box)
{
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    jassert (label != nullptr);
    return *label;
}

// Draws one menu item without separator, submenu arrow, shortcut text, icon or text colour of its
// own. The image reaches from the origin to the far corner of the area, so pixel positions are the
// same in both, and it is at least 1 x 1.
juce::Image paintItem (juce::LookAndFeel& look, juce::Rectangle<int> area, bool isActive, bool isHighlighted,
                       bool isTicked, const juce::String& text)
{
    return gxPaintInto (std::max (1, area.getRight()), std::max (1, area.getBottom()),
                        [&] (juce::Graphics& g) {
                            look.drawPopupMenuItem (g, area, false, isActive, isHighlighted, isTicked, false, text, {},
                                                    nullptr, nullptr);
                        });
}
} // namespace

TEST (GxMidiMappingComboLAFTest, PillIsGreyOnlyWhileDashIsSelected)
{
    GxMidiMappingComboLAF look;
    GxLookedCombo c (look, 160, 40, { "-", "Channel 1", "Channel 2" });

    struct Case
    {
        int id;
        juce::Colour expected;
    };
    // Id 0 is what JUCE uses for no selection, and it gets the orange pill just as a channel does.
    // Only id 1, the dash, is grey.
    const Case cases[] = { { 0, GxColours::orangeControl },
                           { 1, GxColours::controlBackground },
                           { 2, GxColours::orangeControl },
                           { 3, GxColours::orangeControl } };

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << "selected id " << cs.id);
        c.box.setSelectedId (cs.id, juce::dontSendNotification);
        // The face alone: the box's label draws its text over it.
        const auto image = gxPaintInto (
            160, 40, [&] (juce::Graphics& g) { look.drawComboBox (g, 160, 40, false, 0, 0, 0, 0, c.box); });
        EXPECT_TRUE (gxColourNear (image.getPixelAt (10, 20), cs.expected));
        // A pill: the corner pixel lies outside the 20 px radius.
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 0x20);
    }
}

TEST (GxMidiMappingComboLAFTest, TextHeightPercentReachesBoxAndMenu)
{
    GxMidiMappingComboLAF look;
    GxLookedCombo c (look, 160, 40);
    auto& label = labelOf (c.box);

    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, 160, 40));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    // This is 70 % of the box's height of 40, the percentage in force before the test sets one.
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 28.0f);

    look.textHeightPercent = 58;
    // The label's font is set when the box is laid out, so the new percentage needs a layout to
    // reach it: 58 % of 40 is 23.2. Menu items are drawn afresh each time and need no such step.
    c.box.resized();
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 23.2f);

    // Menu items use the percentage of their inner height: taller text, taller ink.
    look.textHeightPercent = 70;
    const auto tall = gxInkBounds (paintItem (look, { 0, 0, 200, 52 }, true, false, false, "H"));
    look.textHeightPercent = 35;
    const auto small = gxInkBounds (paintItem (look, { 0, 0, 200, 52 }, true, false, false, "H"));
    // 70 is twice 35, so the ink has to be about twice as high. The tolerance allows for ink
    // bounds in whole pixels.
    EXPECT_NEAR ((float) tall.getHeight() / (float) small.getHeight(), 2.0f, 0.25f);
}

TEST (GxMidiMappingComboLAFTest, MenuOptionsPreselectNothing)
{
    GxMidiMappingComboLAF look;
    GxLookedCombo c (look, 160, 40);
    // An item is selected first, so that options which took over the box's selection would show 3
    // below instead of 0.
    c.box.setSelectedId (3, juce::dontSendNotification);

    const auto options = look.getOptionsForComboBoxPopupMenu (c.box, labelOf (c.box));
    EXPECT_EQ (options.getTargetComponent(), &c.box);
    EXPECT_EQ (options.getMinimumWidth(), 160);
    EXPECT_EQ (options.getMaximumNumColumns(), 4);
    EXPECT_EQ (options.getStandardItemHeight(), labelOf (c.box).getHeight());
    // Zero stands for no item in both options: the menu opens without highlighting the selected
    // item and without scrolling to it.
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
}

TEST (GxComboLooksTest, IdealMenuItemSizes)
{
    GxMidiMappingComboLAF midiLook;
    GxComboBoxLAF plainLook;
    GxQuantizationComboLAF quantizationLook;

    struct Case
    {
        const char* name;
        juce::LookAndFeel& look;
        int standardHeight;
        float measuredFontHeight;
        int idealHeight;
    };
    // Without a standard height the item is 1.3 times the font height, rounded: 23 gives 29.9 and
    // so 30, 22 gives 28.6 and so 29. A standard height is kept as it is and limits the font to
    // its 1.3th part: 26 allows only 20, while 40 would allow 30.8 and leaves 22 alone.
    const Case cases[] = {
        { "mapping, no standard", midiLook, 0, 23.0f, 30 },
        { "plain, no standard", plainLook, 0, 22.0f, 29 },
        { "quantization, no standard", quantizationLook, 0, 22.0f, 29 },
        { "mapping, 26 px shrinks the font", midiLook, 26, 20.0f, 26 },
        { "plain, 40 px keeps the font", plainLook, 40, 22.0f, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int width = 0, height = 0;
        c.look.getIdealPopupMenuItemSize ("MIDI Channel 10", false, c.standardHeight, width, height);
        EXPECT_EQ (height, c.idealHeight);
        // The text is measured in the font the item ends up with, after any shrinking. Its width
        // is rounded up and one item height is added as room beside the text.
        const auto textWidth = GxFonts::nexaBold (c.measuredFontHeight, 0.1f).getStringWidthFloat ("MIDI Channel 10");
        EXPECT_EQ (width, (int) std::ceil (textWidth) + c.idealHeight);
    }
}

TEST (GxComboLooksTest, MenuItemsHighlightOnlyWhenActiveAndMarkTheSelection)
{
    GxMidiMappingComboLAF midiLook;
    GxComboBoxLAF plainLook;
    GxQuantizationComboLAF quantizationLook;

    struct Case
    {
        const char* name;
        juce::LookAndFeel& look;
        juce::Colour highlight;
    };
    const Case cases[] = { { "mapping", midiLook, GxColours::librarySelectedItem },
                           { "plain", plainLook, GxColours::librarySelectedItem },
                           { "quantization", quantizationLook, GxColours::controlButtonBackground } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto highlighted = paintItem (c.look, { 0, 0, 160, 30 }, true, true, false, "1/16");
        // The highlight is inset from the item's edge, so the corner pixel stays clear and the one
        // at (2, 2) is filled.
        EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_TRUE (gxColourNear (highlighted.getPixelAt (2, 2), c.highlight));

        // The item is asked to be both inactive and highlighted: the highlight has to be left out
        // while the text keeps its white.
        const auto inactive = paintItem (c.look, { 0, 0, 160, 30 }, false, true, false, "1/16");
        EXPECT_EQ (inactive.getPixelAt (2, 2).getAlpha(), 0);
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (inactive), GxColours::whiteText));

        const auto ticked = paintItem (c.look, { 0, 0, 160, 30 }, true, false, true, "1/16");
        // A ticked item is told apart by its text colour, so the strongest pixel is orange instead
        // of white.
        EXPECT_TRUE (gxColourNear (gxStrongestPixel (ticked), GxColours::orangeControl));

        // Narrower than 3 px leaves no inner width, so no text.
        const auto narrow = paintItem (c.look, { 0, 0, 2, 30 }, true, false, false, "1/16");
        EXPECT_EQ (gxStrongestPixel (narrow).getAlpha(), 0);
    }
}

TEST (GxComboLooksTest, MenuBackgrounds)
{
    GxMidiMappingComboLAF midiLook;
    GxComboBoxLAF plainLook;
    // The plain look takes its menu colour from this field, so it is set before the menu is drawn.
    plainLook.popupBackground = GxColours::comboBoxBackgroundSettings;
    GxQuantizationComboLAF quantizationLook;

    struct Case
    {
        const char* name;
        juce::LookAndFeel& look;
        juce::Colour expected;
    };
    // The quantization menu is a mixture: alpha 0x80 is 128 of 255, so the button colour covers
    // the sequencer background by about half.
    const Case cases[] = {
        { "mapping", midiLook, GxColours::controlButtonBackground },
        { "plain", plainLook, GxColours::comboBoxBackgroundSettings },
        { "quantization", quantizationLook,
          GxColours::sequencerBackground.overlaidWith (
              GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image =
            gxPaintInto (40, 40, [&] (juce::Graphics& g) { c.look.drawPopupMenuBackground (g, 40, 40); });
        EXPECT_TRUE (gxColourNear (image.getPixelAt (20, 20), c.expected));
    }
}

TEST (GxComboBoxLAFTest, BoxShowsOnlyItsTextBetweenMargins)
{
    GxComboBoxLAF look;
    GxLookedCombo c (look, 200, 40, { "OMNI", "1", "2" });
    auto& label = labelOf (c.box);

    // 10 % of 200 at the left, then 10 % of the remaining 180 at the right.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (20, 0, 162, 40));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 18.0f);

    // With nothing selected, even the strongest pixel has to be fully clear: this look draws no
    // frame, fill or arrow, and what a user sees of the box comes from its label.
    c.box.setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (gxStrongestPixel (gxPaintInto (200, 40,
                                              [&] (juce::Graphics& g)
                                              { look.drawComboBox (g, 200, 40, false, 0, 0, 0, 0, c.box); }))
                   .getAlpha(),
               0);
}

TEST (GxComboBoxLAFTest, MenuTextIsLeftAlignedAndHeadersAreGrey)
{
    GxComboBoxLAF look;

    // The margin is 10 % of the inner width but at least 5 px.
    struct Case
    {
        int width;
        int margin;
    };
    // One pixel goes off at each side first. 300 leaves 298, and 10 % of that is cut to 29; 40
    // leaves 38, whose 3.8 is raised to 5.
    for (const auto& c : { Case { 300, 29 }, Case { 40, 5 } })
    {
        SCOPED_TRACE (testing::Message() << "width " << c.width);
        const auto ink = gxInkBounds (paintItem (look, { 0, 0, c.width, 40 }, true, false, false, "I"));
        ASSERT_FALSE (ink.isEmpty());
        // The 1 is the inset of the inner area, and the tolerance leaves room for the blank space
        // in front of the letter.
        EXPECT_NEAR (ink.getX(), 1 + c.margin, 3);
    }

    const auto header = gxPaintInto (200, 40,
                                     [&] (juce::Graphics& g) {
                                         look.drawPopupMenuSectionHeader (g, { 0, 0, 200, 40 }, "ALSA");
                                     });
    const auto ink = gxInkBounds (header);
    // Unlike the items, a header is centred over the full width of 200.
    EXPECT_NEAR (ink.getCentreX(), 100, 3);
    EXPECT_TRUE (gxColourNear (gxStrongestPixel (header), GxColours::greyText));
}

TEST (GxQuantizationComboLAFTest, TextLabelPlacement)
{
    GxQuantizationComboLAF look;

    struct Case
    {
        int height;
        // A negative value lies above the top of the box. 66 px gives 0.99, cut to 0; 67 px gives
        // 1.005, cut to 1; 100 px gives 1.5, also cut to 1.
        int y;
    };
    // The label is raised by 1.5 % of its previous height, truncated: not at all under 67 px.
    for (const auto& c : { Case { 40, 0 }, Case { 66, 0 }, Case { 67, -1 }, Case { 100, -1 } })
    {
        SCOPED_TRACE (testing::Message() << "height " << c.height);
        GxLookedCombo box (look, 250, c.height);
        // The raise depends on the height the label had before the layout, so the box is laid out
        // again now that its label has one.
        box.box.resized();
        const auto& label = labelOf (box.box);
        // left 40, plus 14.8 % of 250; the width is 60 % of the remaining 210.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (77, c.y, 126, c.height));
        // The font follows the box's height, for example 13.04 for 40 px and 32.6 for 100 px.
        EXPECT_NEAR (label.getFont().getHeight(), (float) c.height * 0.326f, 1.0e-3f);
    }
}

TEST (GxQuantizationComboLAFTest, ArrowTurnsDownAndShrinksWhileTheMenuIsOpen)
{
    GxQuantizationComboLAF look;
    GxLookedCombo c (look, 200, 60, { "1/8", "1/16" });
    c.box.setSelectedId (2, juce::dontSendNotification);

    const auto backdrop = GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80);
    // Draws the face without the label, so the selected text cannot mix with the arrow's ink. The
    // box is read at each call, so the same lambda gives the closed or the open picture depending
    // on when it runs.
    const auto arrowOnly = [&]
    {
        return gxPaintInto (200, 60,
                            [&] (juce::Graphics& g) { look.drawComboBox (g, 200, 60, false, 0, 0, 0, 0, c.box); });
    };

    const auto closed = arrowOnly();
    EXPECT_TRUE (gxColourNear (closed.getPixelAt (20, 30), backdrop));
    c.openMenu();
    // The open picture has to be taken between openMenu() and hidePopup(). If the popup were not
    // active, the comparison would be between two closed faces, so the test stops here.
    ASSERT_TRUE (c.box.isPopupActive());
    const auto open = arrowOnly();
    c.box.hidePopup();

    // The arrow's area is centred 20.4 % of the width right of the middle; open, its margin grows from 34.3 % to 40 %.
    const auto closedInk = gxInkBounds (closed.getClippedImage ({ 110, 10, 60, 40 }), backdrop, 60);
    const auto openInk = gxInkBounds (open.getClippedImage ({ 110, 10, 60, 40 }), backdrop, 60);
    ASSERT_FALSE (closedInk.isEmpty());
    ASSERT_FALSE (openInk.isEmpty());
    // Half the width is 100 and 20.4 % of 200 is 40.8, which puts the centre at 140.8. The clip's
    // origin (110, 10) is added back.
    EXPECT_NEAR (closedInk.getCentreX() + 110, 141, 2);
    EXPECT_NEAR (closedInk.getCentreY() + 10, 30, 2);
    EXPECT_NEAR (openInk.getCentreY() + 10, 30, 2);
    EXPECT_LT (openInk.getHeight(), closedInk.getHeight());
    // The arrow changes its colour as well as its size while the menu is open.
    EXPECT_NE (gxStrongestPixel (closed, { 110, 10, 60, 40 }), gxStrongestPixel (open, { 110, 10, 60, 40 }));

    // Once the popup is hidden, the pixel in the middle of the arrow's area has to be back to its
    // closed colour, so the look keeps nothing from the open state.
    EXPECT_EQ (
        gxPaintInto (200, 60, [&] (juce::Graphics& g) { look.drawComboBox (g, 200, 60, false, 0, 0, 0, 0, c.box); })
            .getPixelAt (140, 30),
        closed.getPixelAt (140, 30));
}
