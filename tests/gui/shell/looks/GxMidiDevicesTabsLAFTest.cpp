/*
 * Draws single tabs of a real tab bar into transparent images and judges the look by the pixels
 * read back, next to direct calls for a tab's width, overlap and font. A LookedTabs borrows the
 * look without owning it, so each test declares the look first and lets it outlive the bar. The
 * front tab has to be chosen on the bar before painting, because the drawing call takes no
 * argument for it. A tab behind the front one stays transparent, so the backdrop against which ink
 * is measured changes with that choice.
 */
#include "GxLookTestSupport.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/looks/GxMidiDevicesTabsLAF.h"
#include "support/GxScopedWrapperType.h"

namespace
{
/** The settings panel's tab bar: its four tabs, or three without "MIDI Inputs" as in the plug-in. */
struct LookedTabs
{
    LookedTabs (juce::LookAndFeel& look, bool withMidiInputs)
    {
        bar.setLookAndFeel (&look);
        juce::StringArray names { "MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs" };
        // The other tabs move down one place: index 0 is then "Fixed Notes Inputs", a picture tab,
        // and "MIDI Outputs" is index 1.
        if (! withMidiInputs)
            names.remove (0);
        for (const auto& name : names)
            bar.addTab (name, juce::Colours::transparentBlack, -1);
        // Sized once all tabs exist, since paintTab takes the size of its image from the laid-out
        // buttons.
        bar.setSize (600, 30);
    }

    // The framework expects that no component still refers to a look when the look is destroyed.
    ~LookedTabs() { bar.setLookAndFeel (nullptr); }

    // Calls the look directly with hover and press both false, so only the tab's place and front
    // state can change the result. The index must name an existing tab, as the button pointer is
    // used unchecked.
    juce::Image paintTab (int index)
    {
        auto* button = bar.getTabButton (index);
        return gxPaintInto (button->getWidth(), button->getHeight(),
                            [&] (juce::Graphics& g) { bar.getLookAndFeel().drawTabButton (*button, g, false, false); });
    }

    juce::TabbedButtonBar bar { juce::TabbedButtonBar::TabsAtTop };
};
} // namespace

TEST (GxMidiDevicesTabsLAFTest, TabLengthDependsOnTheProgram)
{
    GxMidiDevicesTabsLAF look;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("MIDI Outputs", juce::Colours::transparentBlack, -1);
    auto& button = *bar.getTabButton (0);

    {
        // Each wrapper type lives in its own block, so the two never overlap and the same button
        // is measured under both.
        GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (look.getTabButtonBestWidth (button, 30), 94);
    }
    {
        GxScopedWrapperType plugin (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (look.getTabButtonBestWidth (button, 30), 120);
    }
    EXPECT_EQ (look.getTabButtonOverlap (30), 0);
    EXPECT_FLOAT_EQ (look.getTabButtonFont (button, 40.0f).getHeight(), 10.0f);
}

TEST (GxMidiDevicesTabsLAFTest, OnlyTheFrontTabIsFilledAndOnlyTheFirstHasARoundedCorner)
{
    GxMidiDevicesTabsLAF look;
    LookedTabs tabs (look, true);

    struct Case
    {
        int front, index;
        bool isFilled, isCornerCut;
    };
    const Case cases[] = {
        { 0, 0, true, true },   { 0, 2, false, false }, { 2, 2, true, false },
        { 2, 0, false, false }, { 1, 1, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "front " << c.front << ", tab " << c.index);
        tabs.bar.setCurrentTabIndex (c.front, false);
        const auto image = tabs.paintTab (c.index);
        const auto w = image.getWidth();

        // Along the top edge, past any title or picture.
        const auto edge = image.getPixelAt (w - 2, 1);
        if (c.isFilled)
            EXPECT_TRUE (gxColourNear (edge, GxColours::controlButtonBackground));
        else
            EXPECT_EQ (edge.getAlpha(), 0);

        if (c.isFilled)
        {
            // Checked for filled tabs only: an unfilled one is transparent at (0, 0) whatever its
            // corner, so isCornerCut is not read for it.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() < 0x40, c.isCornerCut);
        }
    }
}

TEST (GxMidiDevicesTabsLAFTest, FirstTabCornerRadiusIsTwentyPercentOfTheHeight)
{
    GxMidiDevicesTabsLAF look;
    LookedTabs tabs (look, true);
    tabs.bar.setCurrentTabIndex (0, false);
    const auto image = tabs.paintTab (0);

    // A 6 px radius on a 30 px tab: the pixel at (1, 1) lies wholly outside the curve, the one at (3, 0) partly,
    // and the curve ends before (7, 0) and (0, 7).
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 0x20);
    EXPECT_EQ (image.getPixelAt (7, 0).getAlpha(), 0xff);
    EXPECT_EQ (image.getPixelAt (0, 7).getAlpha(), 0xff);
    EXPECT_LT (image.getPixelAt (3, 0).getAlpha(), 0xff);

    // An 8 px wide tab limits the radius to 4 px: the curve then ends before (4, 0), and (2, 1) lies inside it.
    tabs.bar.getTabButton (0)->setSize (8, 30);
    const auto narrow = tabs.paintTab (0);
    EXPECT_LT (narrow.getPixelAt (0, 0).getAlpha(), 0x20);
    EXPECT_GT (narrow.getPixelAt (2, 1).getAlpha(), 0xc0);
    // With the 6 px radius of the full-width tab the curve would still shave (5, 0) and (0, 5);
    // full alpha there shows the limit of half the width, 8 / 2 = 4.
    EXPECT_EQ (narrow.getPixelAt (5, 0).getAlpha(), 0xff);
    EXPECT_EQ (narrow.getPixelAt (0, 5).getAlpha(), 0xff);
}

TEST (GxMidiDevicesTabsLAFTest, FixedNoteTabsShowPicturesAndOtherTabsTheirTitles)
{
    GxMidiDevicesTabsLAF look;

    for (const auto standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        LookedTabs tabs (look, standalone);

        for (const auto front : { false, true })
        {
            for (auto index = 0; index < tabs.bar.getNumTabs(); ++index)
            {
                const auto name = tabs.bar.getTabNames()[index];
                SCOPED_TRACE (testing::Message() << name << (front ? ", front" : ", behind"));
                // To put a tab behind, its right neighbour is brought to the front; the last one
                // wraps round, so with four tabs index 3 makes tab 0 the front one.
                tabs.bar.setCurrentTabIndex (front ? index : (index + 1) % tabs.bar.getNumTabs(), false);

                const auto image = tabs.paintTab (index);
                const auto backdrop = front ? GxColours::controlButtonBackground : juce::Colours::transparentBlack;
                // Below the first tab's rounded corner, which is not ink.
                const auto ink =
                    gxInkBounds (image.getClippedImage ({ 0, 7, image.getWidth(), image.getHeight() - 7 }), backdrop)
                        .translated (0, 7);
                // Stops here because an empty rectangle has width 0 and would pass the picture
                // check below.
                ASSERT_FALSE (ink.isEmpty());

                if (name.startsWith ("Fixed Notes"))
                {
                    // A picture in a square band of the tab's middle height, not a title across the tab.
                    EXPECT_LT (ink.getWidth(), image.getHeight());
                }
                else
                {
                    EXPECT_GT (ink.getWidth(), image.getHeight());
                    // The ink was moved back down by the 7 cropped rows, so it fits the uncropped
                    // image here.
                    EXPECT_GT (gxCountPixels (image, ink, GxColours::whiteText, 8), 10);
                }
            }
        }
    }
}
