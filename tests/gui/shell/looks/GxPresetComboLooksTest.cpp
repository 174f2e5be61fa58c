/*
 * Tests the looks of two preset combo boxes: the face, the label's layout, the popup options and
 * the menu items. Each test declares a look, then a GxLookedCombo that uses it, and either paints
 * the whole box or calls one drawing method of the look on a transparent image. Selections are
 * made without notification, since only the resulting picture matters. Fill colours are read at
 * fixed points away from the text, while text colours are found by counting near pixels or taking
 * the most opaque one.
 */
#include "GxComboLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/looks/GxFastPresetComboLAF.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxPresetTagComboLAF.h"

TEST (GxPresetTagComboLAFTest, OutlineIsOptionalAndTheArrowIsAlwaysDrawn)
{
    for (const auto drawOutline : { true, false })
    {
        SCOPED_TRACE (drawOutline ? "outline" : "no outline");
        GxPresetTagComboLAF look;
        look.drawOutline = drawOutline;
        GxLookedCombo c (look, 200, 50);
        c.box.setSelectedItemIndex (0, juce::dontSendNotification);
        // The face alone, without the box's text.
        const auto image = gxPaintInto (
            200, 50, [&] (juce::Graphics& g) { look.drawComboBox (g, 200, 50, false, 0, 0, 0, 0, c.box); });

        // The outline is 3.9 px thick along the top edge; the inside stays clear.
        const auto top = image.getPixelAt (100, 1);
        if (drawOutline)
            EXPECT_TRUE (gxColourNear (top, GxColours::buttonBackground));
        else
            EXPECT_EQ (top.getAlpha(), 0);
        // A point inside the frame and left of the arrow: alpha 0 shows that the look paints no
        // face fill, with or without the outline.
        EXPECT_EQ (image.getPixelAt (60, 10).getAlpha(), 0);

        // The arrow fills the right-end square less 17 px across and 21 px down: (167, 21) to (183, 29).
        const auto arrowInk = gxInkBounds (image.getClippedImage ({ 150, 15, 40, 20 })).translated (150, 15);
        // The crop begins 15 px below the top edge and ends 10 px before the right one, which
        // keeps the 3.9 px outline out of it. The same arrow bounds therefore hold for both
        // settings.
        EXPECT_FALSE (arrowInk.isEmpty());
        EXPECT_TRUE (juce::Rectangle<int> (167, 21, 16, 8).contains (arrowInk));
        EXPECT_NEAR (arrowInk.getCentreX(), 175, 1);
    }
}

TEST (GxPresetTagComboLAFTest, TextIsCentredLeftOfTheArrow)
{
    GxPresetTagComboLAF look;
    GxLookedCombo c (look, 200, 50);
    // The tests rely on the label being the box's first child; the cast and the assertion stop the
    // test if that order changes.
    auto* label = dynamic_cast<juce::Label*> (c.box.getChildComponent (0));
    ASSERT_NE (label, nullptr);

    // The text is centred on x 87.5 and not on the box's middle at 100, because the label gives up
    // the last 25 px, half of the box's height.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 175, 50));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 30.0f);
    // A typeface does not depend on the font's size, so the 10 px passed here need not match the
    // label's 30 px.
    EXPECT_EQ (label->getFont().getTypefacePtr(), GxFonts::semibold (10.0f, 0.0f).getTypefacePtr());
}

TEST (GxPresetTagComboLAFTest, MenuHasThreeToSixColumnsUnderTheBoxOrAtAPointInIt)
{
    juce::Component parent;
    // The parent is never put on the desktop, so its position counts as its screen position: the
    // box at (10, 20) inside it lies at (110, 220) on screen.
    parent.setBounds (100, 200, 600, 400);

    for (const auto atPoint : { false, true })
    {
        SCOPED_TRACE (atPoint ? "at a point" : "under the box");
        GxPresetTagComboLAF look;
        look.popupAtPoint = atPoint;
        GxLookedCombo c (look, 250, 40);
        parent.addChildComponent (c.box);
        c.box.setTopLeftPosition (10, 20);
        // A real choice is made so that the check for initially selected item 0 below means
        // something: the menu must open without preselecting item 2.
        c.box.setSelectedId (2, juce::dontSendNotification);
        auto* label = dynamic_cast<juce::Label*> (c.box.getChildComponent (0));
        ASSERT_NE (label, nullptr);

        const auto options = look.getOptionsForComboBoxPopupMenu (c.box, *label);
        // Setting a target component also sets the target area to that component's screen bounds,
        // so a look that opens at a point has to set its own area after it. Both variants must
        // keep the box as the target.
        EXPECT_EQ (options.getTargetComponent(), &c.box);
        EXPECT_EQ (options.getMinimumWidth(), 250);
        EXPECT_EQ (options.getMinimumNumColumns(), 3);
        EXPECT_EQ (options.getMaximumNumColumns(), 6);
        EXPECT_EQ (options.getStandardItemHeight(), label->getHeight());
        EXPECT_EQ (options.getInitiallySelectedItemId(), 0);

        // 32.28 % of 250 is 80.7 and 21 % of 40 is 8.4, both truncated.
        const auto expected =
            atPoint ? juce::Rectangle<int> (110 + 80, 220 + 8, 0, 0) : juce::Rectangle<int> (110, 220, 250, 40);
        EXPECT_EQ (options.getTargetScreenArea(), expected);
        parent.removeChildComponent (&c.box);
    }
}

TEST (GxPresetTagComboLAFTest, MenuItemsAndTheirSize)
{
    GxPresetTagComboLAF look;

    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ("Drum & Bass", false, 30, width, height);
    EXPECT_EQ (height, 30);
    // The expected width is measured with the font itself and not written as a number: the text
    // width is rounded up first, then 30 px are added.
    EXPECT_EQ (width, (int) std::ceil (GxFonts::semibold (21.0f, 0.1f).getStringWidthFloat ("Drum & Bass")) + 30);

    struct Case
    {
        bool isActive, isHighlighted, isTicked;
        juce::Colour fill, text;
    };
    // A highlight fills the row only when the item is active, and a tick changes the text colour
    // without any fill. The inactive row keeps the same text colour as an active one.
    const Case cases[] = {
        { true, false, false, juce::Colours::transparentBlack, GxColours::inactiveText },
        { true, true, false, GxColours::buttonBackground, GxColours::inactiveText },
        { false, true, false, juce::Colours::transparentBlack, GxColours::inactiveText },
        { true, false, true, juce::Colours::transparentBlack, GxColours::orangeControl },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "active " << c.isActive << ", highlighted " << c.isHighlighted
                                         << ", ticked " << c.isTicked);
        const auto image =
            gxPaintInto (120, 30,
                         [&] (juce::Graphics& g)
                         {
                             look.drawPopupMenuItem (g, { 0, 0, 120, 30 }, false, c.isActive, c.isHighlighted,
                                                     c.isTicked, false, "Jazz", {}, nullptr, nullptr);
                         });
        // Even a highlighted row leaves its corner pixel clear, which is why the fill is sampled
        // at (3, 3).
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_TRUE (gxColourNear (image.getPixelAt (3, 3), c.fill));
        EXPECT_GT (gxCountPixels (image, { 1, 1, 118, 28 }, c.text, 8), 5);
    }

    const auto menu = gxPaintInto (50, 50, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 50, 50); });
    EXPECT_TRUE (gxColourNear (menu.getPixelAt (25, 25), GxColours::controllerBackground));
}

TEST (GxFastPresetComboLAFTest, PillTurnsOrangeOnceASlotIsChosen)
{
    GxFastPresetComboLAF look;
    GxLookedCombo c (look, 120, 40, { "-", "1", "2", "3" });

    struct Case
    {
        int index;
        juce::Colour expected;
    };
    // No selection and the first entry, "-", both count as no slot, so the colour changes from
    // index 1 on.
    const Case cases[] = { { -1, GxColours::controlBackground },
                           { 0, GxColours::controlBackground },
                           { 1, GxColours::orangeControl },
                           { 3, GxColours::orangeControl } };

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << cs.index);
        // Id 0 is the framework's value for no selected item, so no real entry may use it.
        if (cs.index < 0)
            c.box.setSelectedId (0, juce::dontSendNotification);
        else
            c.box.setSelectedItemIndex (cs.index, juce::dontSendNotification);
        // At half height the rounded end reaches furthest left, so x 8 is inside the pill and
        // still clear of the centred text.
        EXPECT_TRUE (gxColourNear (c.paint().getPixelAt (8, 20), cs.expected));
    }
}

TEST (GxFastPresetComboLAFTest, OpenMenuSquaresTheBottomCorners)
{
    GxFastPresetComboLAF look;
    GxLookedCombo c (look, 120, 40, { "-", "1" });

    // A rounded corner leaves its outermost pixel mostly uncovered, and an alpha below 0x40, a
    // quarter, counts as cut. The last row and column of the 120 x 40 box are 39 and 119.
    const auto isCut = [] (const juce::Image& image, int x, int y)
    { return image.getPixelAt (x, y).getAlpha() < 0x40; };

    auto image = c.paint();
    EXPECT_TRUE (isCut (image, 0, 0));
    EXPECT_TRUE (isCut (image, 0, 39));

    c.openMenu();
    // If the menu had not opened, the checks below would only look at a closed box again.
    ASSERT_TRUE (c.box.isPopupActive());
    image = c.paint();
    EXPECT_TRUE (isCut (image, 0, 0));
    EXPECT_FALSE (isCut (image, 0, 39));
    EXPECT_FALSE (isCut (image, 119, 39));

    // Closing the menu must bring the round corners back, so the shape follows the menu's state
    // and is not changed for good.
    c.box.hidePopup();
    image = c.paint();
    EXPECT_TRUE (isCut (image, 0, 39));
}

TEST (GxFastPresetComboLAFTest, TextFillsTheBoxAtTheBottom)
{
    GxFastPresetComboLAF look;
    GxLookedCombo c (look, 120, 40);
    auto* label = dynamic_cast<juce::Label*> (c.box.getChildComponent (0));
    ASSERT_NE (label, nullptr);

    // Unlike the tag combo's label, this one spans the full width and leaves no strip free at the
    // right.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredBottom);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 30.0f);
}

TEST (GxFastPresetComboLAFTest, MenuItemsAndTheirSize)
{
    GxFastPresetComboLAF look;
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 23.0f);

    int width = 0, height = 0;
    // The standard height passed is 0, meaning that none is given, and the look answers with its
    // own 30 px.
    look.getIdealPopupMenuItemSize ("16", false, 0, width, height);
    EXPECT_EQ (height, 30);
    EXPECT_EQ (width, (int) std::ceil (GxFonts::nexaBold (23.0f, 0.1f).getStringWidthFloat ("16")) + 30);

    const auto highlighted = gxPaintInto (
        100, 30,
        [&] (juce::Graphics& g) {
            look.drawPopupMenuItem (g, { 0, 0, 100, 30 }, false, true, true, false, false, "7", {}, nullptr, nullptr);
        });
    EXPECT_TRUE (gxColourNear (highlighted.getPixelAt (3, 3), GxColours::librarySelectedItem));
    EXPECT_GT (gxCountPixels (highlighted, { 1, 1, 98, 28 }, GxColours::whiteText, 8), 5);

    const auto ticked = gxPaintInto (
        100, 30,
        [&] (juce::Graphics& g) {
            look.drawPopupMenuItem (g, { 0, 0, 100, 30 }, false, true, false, true, false, "7", {}, nullptr, nullptr);
        });
    // The most opaque pixel is the text's colour only because this item is not highlighted; a fill
    // would be just as opaque and could be found first.
    EXPECT_TRUE (gxColourNear (gxStrongestPixel (ticked), GxColours::orangeControl));
}
