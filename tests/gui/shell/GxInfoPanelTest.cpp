/*
 * Checks a page that is itself one large button with a row of link buttons on top. A click on a
 * link has to open its address, and a click anywhere else has to reach the page's own listener,
 * which the tests take as the request to close. The fixture counts the page's clicks and swaps the
 * desktop launcher for one that records argument lists, so nothing is really opened. The painting
 * tests draw straight into images and count pixels near a given colour, and the last test covers
 * the launcher without the page.
 */
#include "gui/shell/GxInfoPanel.h"

#include "core/GxColours.h"
#include "gui/shell/GxDesktopLauncher.h"
#include "support/GxSyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
struct InfoClickCounter final : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

/** The page at the size it has in a 1024 × 768 editor, with launches recorded instead of run. */
struct InfoPanelFixture : testing::Test
{
    InfoPanelFixture()
    {
        page.setSize (1024, 712);
        // Hidden components neither take the mouse nor change their button state.
        page.setVisible (true);
        page.addListener (&pageClicks);
    }

    // The counter is declared after the page and so is destroyed first; it has to be unregistered
    // while both still exist.
    ~InfoPanelFixture() override { page.removeListener (&pageClicks); }

    /** Delivers a click to whatever component of the page lies under the point, as the mouse would. */
    void clickAt (juce::Point<int> point)
    {
        // Gives the deepest visible component under the point: a link if there is one, otherwise
        // the page itself.
        auto* target = page.getComponentAt (point);
        ASSERT_NE (target, nullptr);
        // The point is in page coordinates, while gxClick gets a position relative to the
        // component clicked.
        gxClick (*target, target->getLocalPoint (&page, point).toFloat());
    }

    std::vector<juce::StringArray> launches;
    GxDesktopLauncher::ScopedLauncher launcher { [this] (const juce::StringArray& arguments)
                                                 {
                                                     launches.push_back (arguments);
                                                     return true;
                                                 } };
    GxInfoPanel page;
    InfoClickCounter pageClicks;
};
} // namespace

TEST_F (InfoPanelFixture, LinksSitInOneRowOfEqualCells)
{
    // At 1024 wide the margins are 51, leaving 922 for six cells of 153. Each link is inset by 2
    // on both sides, so the first starts at 51 + 2 = 53, the next at 51 + 153 + 2 = 206, and each
    // is 153 - 4 = 149 wide.
    const int xs[] = { 53, 206, 359, 512, 665, 818 };

    for (int i = 0; i < GxInfoPanel::numLinks; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (page.getLink (i).getBounds(), juce::Rectangle<int> (xs[i], 291, 149, 130));
        EXPECT_TRUE (page.getLink (i).isVisible());
    }
}

TEST_F (InfoPanelFixture, RemainderOfTheRowStaysEmptyAtTheRight)
{
    // 1030 wide: margins of 51, a row of 928 and cells of 154, four pixels left over.
    page.setSize (1030, 712);

    for (int i = 0; i < GxInfoPanel::numLinks; ++i)
    {
        SCOPED_TRACE (i);
        // The last link spans 823 to 973 and its cell ends at 975, while the right margin starts
        // at 979: the four spare pixels lie between them and are not spread over the cells.
        EXPECT_EQ (page.getLink (i).getX(), 51 + 154 * i + 2);
        EXPECT_EQ (page.getLink (i).getWidth(), 150);
    }
}

TEST_F (InfoPanelFixture, LinksCarryTheirCaptionsAndAddresses)
{
    const char* captions[] = { "Manual", "Videos", "Support", "Website", "Forum", "Join Us" };
    juce::StringArray addresses;

    for (int i = 0; i < GxInfoPanel::numLinks; ++i)
    {
        EXPECT_EQ (page.getLink (i).getCaption(), captions[i]);
        EXPECT_TRUE (page.getLink (i).getUrl().toString (true).startsWith ("https://trommix.example/"));
        // Collects distinct addresses only, so six links of which two share one give five.
        addresses.addIfNotAlreadyThere (page.getLink (i).getUrl().toString (true));
    }

    EXPECT_EQ (page.getLink (0).getUrl(), page.getLink (2).getUrl()) << "Manual and Support share the help centre";
    EXPECT_EQ (addresses.size(), 5);
}

TEST_F (InfoPanelFixture, ClickOnALinkOpensItsPageAndLeavesThePageOpen)
{
    clickAt (page.getLink (4).getBounds().getCentre());

    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], juce::StringArray ({ "xdg-open", "https://trommix.example/forum" }));
    // The link takes the click itself, so the page's listener hears nothing.
    EXPECT_EQ (pageClicks.clicks, 0);
}

TEST_F (InfoPanelFixture, ClickInAGapOrElsewhereClosesThePage)
{
    // Link 1 ends at 206 + 149 = 355 and link 2 starts at 359, so x = 356 falls in the gap, which
    // belongs to the page.
    const auto between = juce::Point<int> (page.getLink (1).getRight() + 1, page.getLink (1).getBounds().getCentreY());
    const juce::Point<int> points[] = { between, { 20, 20 }, { 512, 700 }, { 1020, 350 } };

    for (const auto& p : points)
    {
        SCOPED_TRACE (testing::Message() << p.x << ", " << p.y);
        // Reset for each point, so every click has to be counted on its own.
        pageClicks.clicks = 0;
        clickAt (p);
        EXPECT_EQ (pageClicks.clicks, 1);
    }

    EXPECT_TRUE (launches.empty());
}

TEST_F (InfoPanelFixture, EmptyAddressOpensNothing)
{
    // Stands alone without the page, but the fixture's launcher would still record anything it
    // opened.
    GxInfoPanel::GxHyperlinkButton link ("Nowhere", juce::URL(), nullptr, nullptr);
    link.setSize (100, 100);
    link.setVisible (true);
    gxClick (link, { 50.0f, 50.0f });
    EXPECT_TRUE (launches.empty());
}

TEST_F (InfoPanelFixture, HoverSwapsTheIconAndColoursTheCaption)
{
    auto& link = page.getLink (0);
    // With a link 130 high the caption band covers rows 104 to 129 and the icon area, 0.8 of the
    // height, ends at 104, so the two do not overlap.
    const auto captionBand = juce::Rectangle<int> (0, link.getHeight() - 26, link.getWidth(), 26);
    const auto iconArea = juce::Rectangle<int> (0, 0, link.getWidth(), (int) (link.getHeight() * 0.8f));

    auto paint = [&] (bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, link.getWidth(), link.getHeight(), true);
        juce::Graphics g (image);
        // Painted directly with the hover state as an argument, so no mouse has to be over the
        // link.
        link.paintButton (g, highlighted, false);
        return image;
    };

    const auto normal = paint (false);
    const auto hover = paint (true);

    EXPECT_GT (gxCountPixelsNear (normal, captionBand, GxColours::whiteText), 10);
    EXPECT_EQ (gxCountPixelsNear (normal, captionBand, GxColours::orangeControl), 0);
    EXPECT_GT (gxCountPixelsNear (hover, captionBand, GxColours::orangeControl), 10);
    EXPECT_EQ (gxCountPixelsNear (hover, captionBand, GxColours::whiteText), 0);

    // The card itself does not change; only the picture in its top part does.
    EXPECT_EQ (normal.getPixelAt (3, 3), hover.getPixelAt (3, 3));
    EXPECT_TRUE (gxColoursNear (normal.getPixelAt (3, 3), GxColours::controlButtonBackground));
    int differing = 0;
    for (int y = iconArea.getY(); y < iconArea.getBottom(); y += 2)
        for (int x = iconArea.getX(); x < iconArea.getRight(); x += 2)
            differing += normal.getPixelAt (x, y) != hover.getPixelAt (x, y) ? 1 : 0;
    // Every second pixel each way is enough, since one difference proves the icon was swapped.
    EXPECT_GT (differing, 0);
}

TEST_F (InfoPanelFixture, PageIsOpaqueAndPaintsItsBackgroundAndTitle)
{
    EXPECT_TRUE (page.isOpaque());
    EXPECT_TRUE (page.getName().isEmpty());

    juce::Image image (juce::Image::ARGB, 1024, 712, true);
    {
        juce::Graphics g (image);
        page.paintButton (g, false, false);
    }

    EXPECT_TRUE (gxColoursNear (image.getPixelAt (5, 5), GxColours::controllerBackground));
    // The title line: the product in violet, the version in orange, on the same row.
    const auto titleBand = juce::Rectangle<int> (0, 21, 1024, 50);
    EXPECT_GT (gxCountPixelsNear (image, titleBand, GxColours::inactiveText), 10);
    EXPECT_GT (gxCountPixelsNear (image, titleBand, GxColours::orangeControl), 10);
    // The logo band is not empty.
    const auto logoBand = juce::Rectangle<int> (0, 627, 1024, 35);
    // A band with nothing painted on it would match in all 35840 pixels; any fewer means something
    // was drawn.
    EXPECT_LT (gxCountPixelsNear (image, logoBand, GxColours::controllerBackground, 2), 1024 * 35);
}

TEST (GxDesktopLauncherTest, TargetIsOneArgumentAndNeverAShellLine)
{
    const juce::String hostile = "/tmp/a folder; rm -rf ~ $(reboot) `x` 'q\"";
    // The text is full of characters a shell would act on. It has to come through unchanged as a
    // single list element after the program name.
    EXPECT_EQ (GxDesktopLauncher::argumentsFor (hostile), juce::StringArray ("xdg-open", hostile));

    std::vector<juce::StringArray> launches;
    {
        GxDesktopLauncher::ScopedLauncher launcher (
            [&] (const juce::StringArray& a)
            {
                launches.push_back (a);
                return false;
            });
        EXPECT_FALSE (GxDesktopLauncher::open ("")) << "nothing to open";
        EXPECT_TRUE (launches.empty());
        // The list tells the two refusals apart: an empty target never reaches the launcher, while
        // this one does and its false is passed on.
        EXPECT_FALSE (GxDesktopLauncher::open (hostile)) << "a launcher that fails is reported";
        ASSERT_EQ (launches.size(), 1u);
        EXPECT_EQ (launches[0][1], hostile);
    }
}
