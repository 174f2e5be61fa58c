/*
 * Checks what the default look draws by painting into transparent images and reading pixels, and
 * does the same for the translucent GxMask button. Some tests paint a whole component through
 * paintOf, so that JUCE picks the look's methods; others call one draw method directly to control
 * its arguments. The fixture gives each test its own look, which outlives the components in the
 * test body. Only the alert window test asks for a display, and it is skipped when the X server
 * could not be prepared.
 */
#include "gui/shell/looks/GxDefaultLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxBareXServer.h"
#include "gui/shell/GxMask.h"
#include "support/GxSyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
// Before the framework first connects to the display.
const bool xServerReady = gxPrepareBareXServer();

/** Paints a component with its look into an image of its size. */
juce::Image paintOf (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

struct DefaultLookFixture : testing::Test
{
    GxDefaultLAF look;
};
} // namespace

TEST_F (DefaultLookFixture, TextButtonsAreDarkPillsWithOrangeTextWhenPressedOrOn)
{
    struct Case
    {
        const char* what;
        bool toggled, down;
        juce::Colour text;
    };
    const Case cases[] = {
        { "off", false, false, GxColours::inactiveText },
        { "pressed", false, true, GxColours::orangeControl },
        { "on, not pressed", true, false, GxColours::orangeControl },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button ("MIXER");
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 160, 40);
        // The button's own colour must have no effect: the background is expected in
        // controlButtonBackground, not yellow.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::yellow);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

        const auto image = paintOf (button);
        // The text colour this state must not use. Finding none of it shows that the text is drawn
        // in one colour, not that the right one merely occurs somewhere.
        const auto other = c.text == GxColours::orangeControl ? GxColours::inactiveText : GxColours::orangeControl;

        // (12, 20) is left of the centred text at mid height. With a radius of 20 the corner
        // circle is centred at (20, 20), about 26 px from the middle of pixel (1, 1), which stays
        // empty.
        EXPECT_TRUE (gxColoursNear (image.getPixelAt (12, 20), GxColours::controlButtonBackground));
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "corners are round by half the height";
        EXPECT_GT (gxCountPixelsNear (image, image.getBounds(), c.text), 10);
        EXPECT_EQ (gxCountPixelsNear (image, image.getBounds(), other), 0);
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (DefaultLookFixture, TextButtonFontIsFortyFivePercentOfTheButton)
{
    juce::TextButton button ("X");
    button.setSize (100, 40);
    // 45 % of the 40 px height is 18; the 999 passed as height must be ignored.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 999).getHeight(), 18.0f);
}

TEST_F (DefaultLookFixture, ProgressBarFillsTheGradientUpToTheProgress)
{
    struct Case
    {
        double progress;
        bool leftFilled, rightFilled;
    };
    // JUCE uses values outside 0 to 1 for progress of unknown length; here -1 must draw an empty
    // track, as 0 does. At 0.5 the fill ends near x = 100, between the two sampled pixels at 10
    // and 190.
    const Case cases[] = { { 0.0, false, false }, { -1.0, false, false }, { 0.5, true, false }, { 1.0, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        // The bar keeps a reference to this variable, so it has to be declared before the bar and
        // live longer.
        double progress = c.progress;
        juce::ProgressBar bar (progress);
        bar.setLookAndFeel (&look);
        bar.setBounds (0, 0, 200, 50);

        // The size arguments are not the bar's: the look draws at the bar's own size.
        juce::Image image (juce::Image::ARGB, 200, 50, true);
        {
            // The context lives only in this block, so drawing is finished before the pixels are
            // read.
            juce::Graphics g (image);
            look.drawProgressBar (g, bar, 20, 5, c.progress, "50%");
        }

        const auto left = image.getPixelAt (10, 25);
        const auto right = image.getPixelAt (190, 25);
        EXPECT_TRUE (gxColoursNear (left, c.leftFilled ? GxColours::gradientLeft : GxColours::sliderInactive, 6));
        EXPECT_TRUE (gxColoursNear (right, c.rightFilled ? GxColours::gradientRight : GxColours::sliderInactive, 6));
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 40) << "rounded corners";
        bar.setLookAndFeel (nullptr);
    }
}

TEST_F (DefaultLookFixture, TextEditorBackgroundUsesTheEditorsOwnColour)
{
    juce::TextEditor editor;
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::teal);
    juce::Image image (juce::Image::ARGB, 300, 30, true);
    {
        juce::Graphics g (image);
        look.fillTextEditorBackground (g, 300, 30, editor);
    }
    EXPECT_TRUE (gxColoursNear (image.getPixelAt (150, 15), juce::Colours::teal));
}

TEST_F (DefaultLookFixture, TitleBarShowsTheNameCentredGreyWhenInactiveAndShortensIt)
{
    juce::DocumentWindow window ("Trommix 3", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    // The window is created without being put on the desktop, so it cannot be active. The grey
    // text expected below depends on that.
    ASSERT_FALSE (window.isActiveWindow());

    auto paintTitle = [&] (int w, int titleX, int titleW)
    {
        juce::Image image (juce::Image::ARGB, w, 30, true);
        juce::Graphics g (image);
        look.drawDocumentWindowTitleBar (window, g, w, 30, titleX, titleW, nullptr, false);
        return image;
    };

    const auto wide = paintTitle (600, 0, 600);
    EXPECT_TRUE (gxColoursNear (wide.getPixelAt (2, 2), GxColours::editorBackground));
    EXPECT_GT (gxCountPixelsNear (wide, { 200, 0, 200, 30 }, GxColours::greyText), 10);
    EXPECT_EQ (gxCountPixelsNear (wide, wide.getBounds(), GxColours::whiteText), 0);
    EXPECT_EQ (gxCountPixelsNear (wide, { 0, 0, 200, 30 }, GxColours::greyText), 0) << "centred";

    // A title space too narrow for the name keeps the text inside it.
    const auto narrow = paintTitle (600, 100, 40);
    // The title space covers x 100 to 139. The areas that must be empty end at 98 and begin at
    // 141, which leaves a pixel of slack on either side.
    EXPECT_GT (gxCountPixelsNear (narrow, { 100, 0, 40, 30 }, GxColours::greyText), 0);
    EXPECT_EQ (gxCountPixelsNear (narrow, { 141, 0, 459, 30 }, GxColours::greyText), 0);
    EXPECT_EQ (gxCountPixelsNear (narrow, { 0, 0, 99, 30 }, GxColours::greyText), 0);

    juce::Image empty (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (empty);
        look.drawDocumentWindowTitleBar (window, g, 0, 30, 0, 0, nullptr, false);
    }
    EXPECT_EQ (empty.getPixelAt (5, 5).getAlpha(), 0);
}

TEST_F (DefaultLookFixture, TabsAreThreeDepthsWideAndAFifthApart)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("MIDI Outputs", juce::Colours::black, -1);
    auto* tab = bar.getTabButton (0);

    struct Case
    {
        int depth, overlap, width;
    };
    // The overlap is minus a fifth of the depth in whole pixels, 24 / 5 giving 4 and 7 / 5 giving
    // 1; being negative, it makes a gap between tabs. The width is three depths: 3 x 7 = 21.
    const Case cases[] = { { 30, -6, 90 }, { 24, -4, 72 }, { 7, -1, 21 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.depth);
        EXPECT_EQ (look.getTabButtonOverlap (c.depth), c.overlap);
        EXPECT_EQ (look.getTabButtonBestWidth (*tab, c.depth), c.width);
    }
}

TEST_F (DefaultLookFixture, FrontTabIsLighterThanTheOthers)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&look);
    bar.addTab ("Inputs", juce::Colours::black, -1);
    bar.addTab ("Outputs", juce::Colours::black, -1);
    bar.setCurrentTabIndex (0);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        auto* tab = bar.getTabButton (i);
        tab->setSize (120, 40);
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        {
            juce::Graphics g (image);
            // Both tabs are drawn as hovered and pressed, so only being in front or not may decide
            // their colour.
            look.drawTabButton (*tab, g, true, true);
        }
        EXPECT_TRUE (
            gxColoursNear (image.getPixelAt (4, 36), i == 0 ? GxColours::editorBackground : GxColours::inactiveTab));
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "top corners are round";
        EXPECT_EQ (image.getPixelAt (0, 39).getAlpha(), 255) << "bottom corners are square";
        EXPECT_GT (gxCountPixelsNear (image, image.getBounds(), GxColours::whiteText), 10);
    }

    bar.setLookAndFeel (nullptr);
}

TEST_F (DefaultLookFixture, WidgetBackgroundOfTheSchemeIsTheEditorColour)
{
    EXPECT_EQ (
        look.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::UIColour::widgetBackground),
        GxColours::editorBackground);
}

TEST_F (DefaultLookFixture, TheFileDialogsQuestionFitsItsButtonTextsAndKeepsItsIconInside)
{
    if (! xServerReady)
        GTEST_SKIP() << "an alert window needs a display";

    // The file dialog asks through the default look, which the standalone program makes ours.
    struct AsDefault
    {
        explicit AsDefault (juce::LookAndFeel& l) { juce::LookAndFeel::setDefaultLookAndFeel (&l); }
        ~AsDefault() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    } asDefault (look);

    // Destruction runs backwards: the alert goes first, then asDefault restores JUCE's own default
    // look, and last the fixture's look, so nothing refers to a look that is gone.
    const std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (
        "File already exists",
        "There's already a file called: /home/someone/Documents/My Walk Pack.tmpack\n\nAre you sure you want to "
        "overwrite it?",
        "Overwrite", "Cancel", {}, juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    // Stops here unless both buttons exist, because the loop below checks only the buttons it
    // finds.
    ASSERT_EQ (alert->getNumButtons(), 2);
    const auto bounds = alert->getLocalBounds();

    for (auto* child : alert->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            SCOPED_TRACE (button->getButtonText());
            const auto font = look.getTextButtonFont (*button, button->getHeight());
            // Half the button's height is spare width, a quarter at either side: a button 28 px
            // high needs 14 px more than its text.
            EXPECT_GE ((float) button->getWidth(),
                       font.getStringWidthFloat (button->getButtonText()) + (float) button->getHeight() * 0.5f)
                << "room for the text between the round ends";
            EXPECT_TRUE (bounds.contains (button->getBounds()));
        }
    }

    // Painted as the window paints itself: the warning sign whole, clear of the window's edge.
    const auto painted = paintOf (*alert);
    // Counted once without the outer 6 px and once in full; equal counts mean that no orange
    // touches that border, so the icon is not cut off.
    const auto sign = gxCountPixelsNear (painted, bounds.reduced (6), GxColours::orangeControl);
    EXPECT_GT (sign, 200);
    EXPECT_EQ (gxCountPixelsNear (painted, bounds, GxColours::orangeControl), sign) << "none at the edge";

    // The title and message stand beside the icon, not over it.
    const auto iconRight = (int) std::ceil (GxDefaultLAF::getAlertIconArea().getRight());
    EXPECT_GT (gxCountPixelsNear (painted, bounds.withTrimmedLeft (iconRight), GxColours::whiteText), 100);
    EXPECT_EQ (gxCountPixelsNear (painted, bounds.withWidth (iconRight).reduced (2), GxColours::whiteText), 0);
}

TEST (GxMaskTest, MaskIsEquallyTranslucentWhateverItsColour)
{
    GxMask mask;
    EXPECT_EQ (mask.getName(), "mask");
    mask.setSize (50, 50);

    juce::Image image (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (image);
        mask.paintButton (g, true, true);
    }

    const auto pixel = image.getPixelAt (25, 25);
    // 0x4c is 76 of 255, about 30 %. Colours stored multiplied by that alpha are read back with
    // small rounding errors, hence the tolerance of 2 below.
    EXPECT_EQ (pixel.getAlpha(), 0x4c);
    EXPECT_TRUE (gxColoursNear (pixel, GxColours::popupBackground.withAlpha ((juce::uint8) 0x4c), 2));

    int clicks = 0;
    mask.setVisible (true);
    mask.onClick = [&] { ++clicks; };
    // The count is read right after this call, so the click has to reach onClick before gxClick
    // returns.
    gxClick (mask, { 10.0f, 10.0f });
    EXPECT_EQ (clicks, 1);
}
