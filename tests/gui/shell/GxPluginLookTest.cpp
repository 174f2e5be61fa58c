/*
 * Checks which look JUCE uses by default while plug-in editors open and close, and whether windows
 * that open outside an editor wear it too. The default look belongs to the whole process, so the
 * tests watch it through the framework's global accessor rather than through one editor. The
 * window test needs a display, which is prepared during static initialisation, and pumps the
 * message loop until each window has appeared or gone.
 */
#include "core/GxColours.h"
#include "engine/GxProcessor.h"
#include "gui/browser/GxChooser.h"
#include "gui/browser/GxSaveDialogSupport.h"
#include "gui/shell/GxBareXServer.h"
#include "gui/shell/looks/GxDefaultLAF.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Before the framework first connects to the display.
const bool displayForPluginWindows = gxPrepareBareXServer();

// Casting the address gives null for any other look, where casting the reference would throw.
bool defaultLookIsOurs()
{
    return dynamic_cast<GxDefaultLAF*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

/** A plug-in processor, as a host loads it. */
struct PluginLookFixture : testing::Test
{
    // Declared before the processor so that the wrapper type is already set when the processor is
    // constructed, and stays until it has been destroyed.
    const GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    GxProcessor processor;
};
} // namespace

TEST_F (PluginLookFixture, OurLookIsTheDefaultWhileAnyEditorIsOpenAndNotAfter)
{
    // Two instances of the plug-in in one host, their editors closed in either order.
    struct Case
    {
        const char* name;
        bool firstClosesFirst;
    };
    const Case cases[] = { { "first opened closes first", true }, { "last opened closes first", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Kept as an address because the last check wants this very object back, not just a look
        // of the same class.
        auto* const before = &juce::LookAndFeel::getDefaultLookAndFeel();
        GxProcessor other;
        std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
        EXPECT_TRUE (defaultLookIsOurs());
        std::unique_ptr<juce::AudioProcessorEditor> second (other.createEditor());
        EXPECT_TRUE (defaultLookIsOurs());

        (c.firstClosesFirst ? first : second).reset();
        EXPECT_TRUE (defaultLookIsOurs());
        // Names the pointer that still holds an editor: if first was reset above, this is second.
        // Resetting through it closes the last editor.
        auto& open = c.firstClosesFirst ? second : first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &open->getLookAndFeel()) << "the open editor's own";

        open.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before) << "the process gets its own default back";
    }
}

TEST_F (PluginLookFixture, TheFileDialogAndItsQuestionsWearOurLook)
{
    if (! displayForPluginWindows)
        GTEST_SKIP() << "the framework's windows need a display";

    const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // The file dialog opens as a window of its own, outside the editor.
    GxTempFolder folder;
    std::unique_ptr<juce::FileChooser> holder;
    GxChooser::launch (holder, "Export pack Walk..", folder / "Walk", "*.tmpack", GxChooser::saveFlags, nullptr,
                       [] (const juce::URL&) {});
    ASSERT_TRUE (gxPumpUntil ([] { return gxOpenWindowOf<juce::FileChooserDialogBox>() != nullptr; }));
    auto* dialog = gxOpenWindowOf<juce::FileChooserDialogBox>();
    EXPECT_NE (dynamic_cast<GxDefaultLAF*> (&dialog->getLookAndFeel()), nullptr);
    EXPECT_EQ (dialog->getBackgroundColour(), GxColours::popupBackground);
    // Letting go of the chooser closes its dialog, and the wait that follows confirms this before
    // the next window is opened.
    holder.reset();
    ASSERT_TRUE (gxPumpUntil ([] { return gxOpenWindowOf<juce::FileChooserDialogBox>() == nullptr; }));

    // A question the framework asks on its own ("Couldn't create the folder!", say): its warning sign whole, inside.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("New Folder")
                                      .withMessage ("Couldn't create the folder!")
                                      .withButton ("OK"),
                                  nullptr);
    ASSERT_TRUE (gxPumpUntil ([] { return gxOpenWindowOf<juce::AlertWindow>() != nullptr; }));
    auto* alert = gxOpenWindowOf<juce::AlertWindow>();
    EXPECT_NE (dynamic_cast<GxDefaultLAF*> (&alert->getLookAndFeel()), nullptr);

    juce::Image painted (juce::Image::ARGB, alert->getWidth(), alert->getHeight(), true);
    {
        juce::Graphics g (painted);
        // Passing true ignores the window's own alpha, so the colours are painted at full
        // strength.
        alert->paintEntireComponent (g, true);
    }
    const auto bounds = painted.getBounds();
    const auto sign = gxCountPixelsNear (painted, bounds.reduced (6), GxColours::orangeControl);
    EXPECT_GT (sign, 200);
    // The first count leaves out a border 6 pixels wide and this one includes it, so a single
    // orange pixel in the border would make the two differ.
    EXPECT_EQ (gxCountPixelsNear (painted, bounds, GxColours::orangeControl), sign) << "none at the edge";

    alert->exitModalState (0);
    ASSERT_TRUE (gxPumpUntil ([] { return gxOpenWindowOf<juce::AlertWindow>() == nullptr; }));
}
