/*
 * Drives the whole plug-in editor through its own buttons and checks where its panels end up,
 * which of them show and what is stored. The fixture pairs one processor with one editor; a test
 * clicks, lets the message loop run until the slides have finished, then reads bounds, toggle
 * states and the manager. Two kinds of panel are kept apart: extra panels that slide in from the
 * top or the side, and covering panels that lie over the sequencer as the manager directs. Several
 * tests replace the editor while the processor lives on, to see what survives. Painting, the
 * process-wide look and the device list are tested near the end.
 */
#include "gui/shell/GxEditor.h"

#include "core/GxColours.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxProcessor.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/control/GxControlPanel.h"
#include "gui/panels/GxExportPanel.h"
#include "gui/panels/GxMidiMappingPanel.h"
#include "gui/panels/GxPadsPanel.h"
#include "gui/shell/GxPopupView.h"
#include "gui/panels/GxSampleEditorPanel.h"
#include "gui/panels/GxSettingsPanel.h"
#include "gui/panels/GxVolumeMixerPanel.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/sequencer/GxHeaderPanel.h"
#include "gui/sequencer/GxSequencerPanel.h"
#include "gui/sequencer/GxTrackStepView.h"
#include "gui/sequencer/GxTrackView.h"
#include "gui/shell/GxInfoPanel.h"
#include "gui/shell/GxMask.h"
#include "gui/shell/GxPart.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxSyntheticMouse.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// These helpers look the button up through the editor on each call, so they stay usable after a
// test has replaced the editor. A reference they returned does not outlive the editor it came
// from.
juce::Button& infoButton (GxEditor& e)
{
    return part (e.getHeader().infoButton);
}
juce::Button& settingsButton (GxEditor& e)
{
    return part (e.getHeader().settingsButton);
}
juce::Button& learnButton (GxEditor& e)
{
    return part (e.getHeader().learnButton);
}
juce::Button& presetNameButton (GxEditor& e)
{
    return part (part (e.getHeader().presetController).presetNameButton);
}
juce::Button& saveButton (GxEditor& e)
{
    return part (part (e.getHeader().presetController).saveButton);
}
juce::Button& exportButton (GxEditor& e)
{
    return part (e.getControlPanel().exportButton);
}

/** A processor with its editor, and the editor's sliding panels waited for. */
struct EditorFixture : testing::Test
{
    ~EditorFixture() override
    {
        // Animations hold the panels; none may outlive the editor.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    }

    /** Clicks as the mouse would, but without a window: the click arrives from the message loop. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts the click, so the handlers run inside the pump below. Slides
        // they start may still be moving when this returns.
        button.triggerClick();
        gxPumpPosted();
    }

    // Asks the desktop's one shared animator, so a slide or resize of any component counts, not
    // just the editor's own.
    static bool settled() { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }

    void clickAndSettle (juce::Button& button)
    {
        click (button);
        // A timeout here leaves only this helper; the test goes on and its next checks run against
        // unfinished positions.
        ASSERT_TRUE (gxPumpUntil (settled));
    }

    // Declared before the editor and so destroyed after it. The editor works on this processor's
    // manager and must be gone first.
    GxProcessor processor;
    std::unique_ptr<GxEditor> editor { static_cast<GxEditor*> (processor.createEditor()) };
};

using Rect = juce::Rectangle<int>;
} // namespace

TEST_F (EditorFixture, ProcessorMakesTheEditorAtTheStoredSize)
{
    EXPECT_TRUE (processor.hasEditor());
    ASSERT_NE (editor, nullptr);
    // Nothing has been stored yet in a fresh processor, so this is the size it starts with. Most
    // expected bounds below are worked out from it.
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 1024, 768));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
}

TEST_F (EditorFixture, ChildrenFollowTheWorkedLayoutAtTwoSizes)
{
    struct Case
    {
        int w, h;
        juce::Component* child;
        Rect bounds;
    };

    auto& e = *editor;
    // The header takes 7.4 % of the height, cut to whole pixels: 768 gives 56 and leaves 712 for a
    // panel. A side panel parks one full width to the right, at x = 1024; a top panel parks its
    // own height above its open place, at 56 - 712 = -656. At 615 the same steps give 45, 570 and
    // -525.
    const Rect parkedSide1024 (1024, 56, 1024, 712), parkedTop1024 (0, -656, 1024, 712);
    // Neighbours overlap on purpose of the numbers: at 1024 x 768 the control panel ends at 304
    // while the sequencer starts at 299, and the sequencer ends at 719 while the bottom panel
    // starts at 702. Which of two is in front therefore matters as well.
    const Case cases[] = {
        { 1024, 768, &e.getMask(), { 5, 0, 1014, 763 } },
        { 1024, 768, &e.getPopupLayer(), { 0, 56, 1024, 712 } },
        { 1024, 768, &e.getHeader(), { 5, 0, 1014, 56 } },
        { 1024, 768, &e.getControlPanel(), { 5, 56, 1014, 248 } },
        { 1024, 768, &e.getBottomPanel(), { 12, 702, 1000, 68 } },
        { 1024, 768, &e.getSequencerPanel(), { 5, 299, 1014, 420 } },
        { 1024, 768, &e.getSettingsPanel(), parkedSide1024 },
        { 1024, 768, &e.getExportPanel(), parkedSide1024 },
        { 1024, 768, &e.getInfoPanel(), parkedTop1024 },
        { 1024, 768, &e.getLibraryPanel(), parkedTop1024 },
        { 1024, 768, &e.getMixerPanel(), { 5, 270, 1014, 440 } },
        { 1024, 768, &e.getSampleEditorPanel(), { 5, 270, 1014, 440 } },
        { 1024, 768, &e.getPadsPanel(), { 5, 270, 1014, 440 } },
        { 1024, 768, &e.getMidiMappingPanel(), { 0, 56, 1024, 712 } },
        { 1024, 768, &e.getExterior(), { 0, 0, 1024, 768 } },
        { 820, 615, &e.getMask(), { 4, 0, 812, 611 } },
        { 820, 615, &e.getHeader(), { 4, 0, 812, 45 } },
        { 820, 615, &e.getControlPanel(), { 4, 45, 812, 198 } },
        { 820, 615, &e.getBottomPanel(), { 9, 563, 802, 54 } },
        { 820, 615, &e.getSequencerPanel(), { 4, 239, 812, 336 } },
        { 820, 615, &e.getMixerPanel(), { 4, 216, 812, 353 } },
        { 820, 615, &e.getPadsPanel(), { 4, 216, 812, 353 } },
        { 820, 615, &e.getSettingsPanel(), { 820, 45, 820, 570 } },
        { 820, 615, &e.getLibraryPanel(), { 0, -525, 820, 570 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << "x" << c.h << " " << c.child->getName() << " "
                                         << c.bounds.toString());
        e.setSize (c.w, c.h);
        EXPECT_EQ (c.child->getBounds(), c.bounds);
    }
}

TEST (GxEditorProportionTest, PopupLayerStartsAPixelHigherOnlyAtFourHeights)
{
    // The popup layer's top is computed in double precision, the header's height in single precision.
    std::vector<int> differing;
    // Walks whole heights across a wide range, so that a change in how either value is rounded
    // shows up as a longer or shorter list.
    for (int h = 100; h <= 2400; ++h)
    {
        const auto header = GxEditor::proportion (h, 7.4f);
        const auto popup = GxEditor::popupTop (h);
        ASSERT_GE (popup, header - 1) << h;
        ASSERT_LE (popup, header) << h;
        if (popup != header)
            differing.push_back (h);
    }
    // At these heights 7.4 % is a whole number, and the last bit decides. For 1000 the header
    // reaches 74, while the double result falls just short and is cut to 73.
    EXPECT_EQ (differing, (std::vector<int> { 500, 1000, 1500, 2000 }));
    EXPECT_EQ (GxEditor::popupTop (1000), 73);
    // The cut goes toward zero for negative shares too: -0.7 % of 768 is -5.376 and becomes -5,
    // not -6.
    EXPECT_EQ (GxEditor::proportion (768, -0.7f), -5);
}

TEST_F (EditorFixture, ResizesKeepFourToThreeWithinTheLimits)
{
    struct Case
    {
        Rect asked, expected;
    };
    // The limits are a quarter and three times the first size of 1024 x 768, so both ends are
    // themselves four to three. A size inside them that already fits the ratio passes unchanged.
    const Case cases[] = {
        { { 0, 0, 100, 100 }, { 0, 0, 256, 192 } },
        { { 0, 0, 9000, 9000 }, { 0, 0, 3072, 2304 } },
        { { 0, 0, 2048, 1536 }, { 0, 0, 2048, 1536 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.toString());
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getBounds(), c.expected);
    }
}

TEST_F (EditorFixture, EveryResizeIsStoredAndTheNextEditorOpensWithIt)
{
    // setSize does not go through the size limits, while setBoundsConstrained below does; both
    // routes have to store the result.
    editor->setSize (820, 615);
    EXPECT_EQ (processor.manager.getEditorWidth(), 820);
    EXPECT_EQ (processor.manager.getEditorHeight(), 615);

    editor->setBoundsConstrained ({ 0, 0, 2048, 1536 });
    EXPECT_EQ (processor.manager.getEditorWidth(), 2048);
    EXPECT_EQ (processor.manager.getEditorHeight(), 1536);

    // The old editor has to go first. With the second reset alone, its argument would be evaluated
    // before the old editor was deleted, and two editors would exist at once.
    editor.reset();
    editor.reset (static_cast<GxEditor*> (processor.createEditor()));
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 2048, 1536));
}

TEST_F (EditorFixture, StoredSizeOutsideTheRatioOpensUnchangedAndSnapsOnTheNextResize)
{
    editor.reset();
    // 1000 : 700 is wider than four to three. Opening takes the stored size as it is; the ratio is
    // applied only when a constrained resize follows.
    processor.manager.setEditorSize (1000, 700);
    editor.reset (static_cast<GxEditor*> (processor.createEditor()));
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 1000, 700));

    editor->setBoundsConstrained ({ 0, 0, 1100, 700 });
    // Compared by cross multiplication, so that no division rounds: 1024 * 3 and 768 * 4 are both
    // 3072.
    EXPECT_EQ (editor->getWidth() * 3, editor->getHeight() * 4) << editor->getBounds().toString();
}

TEST_F (EditorFixture, CollapseTogglesBetweenTwoSizes)
{
    struct Case
    {
        int fromW, fromH, toW, toH;
    };
    // 1024 x 768 goes down to 820 x 615, and the other two sizes go to 1024 x 768. A size that is
    // neither of the pair, such as 1200 x 900, thus joins it at the larger end.
    const Case cases[] = { { 1024, 768, 820, 615 }, { 820, 615, 1024, 768 }, { 1200, 900, 1024, 768 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fromW << "x" << c.fromH);
        editor->setSize (c.fromW, c.fromH);
        processor.manager.setCollapsed();
        // The editor is resized by an animation, so its bounds and the stored size are read only
        // once that has ended.
        ASSERT_TRUE (gxPumpUntil (settled));
        EXPECT_EQ (editor->getBounds(), Rect (0, 0, c.toW, c.toH));
        EXPECT_EQ (processor.manager.getEditorWidth(), c.toW);
        EXPECT_EQ (processor.manager.getEditorHeight(), c.toH);
    }
}

TEST_F (EditorFixture, AButtonClickEndsARunningCollapseAtItsTarget)
{
    processor.manager.setCollapsed();
    // Makes sure the resize is still under way; had it finished already, the check after the click
    // would prove nothing.
    ASSERT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (editor.get()));

    click (infoButton (*editor));
    // Read without waiting: the click itself has to put the editor at its target size, since the
    // panel it opens is laid out from that size.
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 820, 615));
}

TEST_F (EditorFixture, InfoButtonOpensThenClosesTheInfoPanel)
{
    clickAndSettle (infoButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelInfo);
    EXPECT_TRUE (infoButton (*editor).getToggleState());
    EXPECT_EQ (editor->getInfoPanel().getBounds(), Rect (0, 56, 1024, 712));

    // The same button closes what it opened. The panel returns to its parked place above the
    // window and the toggle state goes out with it.
    clickAndSettle (infoButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
    EXPECT_FALSE (infoButton (*editor).getToggleState());
    EXPECT_EQ (editor->getInfoPanel().getBounds(), Rect (0, -656, 1024, 712));
}

TEST_F (EditorFixture, OpeningAnotherPanelSlidesTheOpenOneOutAtTheSameTime)
{
    clickAndSettle (presetNameButton (*editor));
    EXPECT_EQ (editor->getLibraryPanel().getBounds(), Rect (0, 56, 1024, 712));

    // Clicks without settling, so that both slides can be seen running: settings on its way in and
    // the library on its way out.
    click (settingsButton (*editor));
    auto& animator = juce::Desktop::getInstance().getAnimator();
    EXPECT_TRUE (animator.isAnimating (&editor->getSettingsPanel()));
    EXPECT_TRUE (animator.isAnimating (&editor->getLibraryPanel()));
    ASSERT_TRUE (gxPumpUntil (settled));
    EXPECT_EQ (editor->getLibraryPanel().getBounds(), Rect (0, -656, 1024, 712));
    // A parked panel is not hidden, it merely lies elsewhere. Its lower edge is at -656 + 712 =
    // 56, so it still reaches into the header's strip, and the header has to be in front of it.
    EXPECT_TRUE (editor->getLibraryPanel().isVisible());

    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelSettings);
    EXPECT_EQ (editor->getSettingsPanel().getBounds(), Rect (0, 56, 1024, 712));
    EXPECT_FALSE (presetNameButton (*editor).getToggleState());
    EXPECT_TRUE (settingsButton (*editor).getToggleState());
}

TEST_F (EditorFixture, SaveOpensTheLibraryWithItsOverlayAndThenOnlyTogglesTheOverlay)
{
    // The overlay belongs to the library panel and stays the same object throughout, so the
    // reference holds across the clicks below.
    auto& overlay = part (editor->getLibraryPanel().savePresetPanel);

    clickAndSettle (saveButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelLibrary);
    EXPECT_TRUE (presetNameButton (*editor).getToggleState());
    EXPECT_TRUE (overlay.isVisible());

    // With the library already open, the save button leaves the panel in place and switches the
    // overlay alone.
    clickAndSettle (saveButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelLibrary);
    EXPECT_FALSE (overlay.isVisible());

    clickAndSettle (saveButton (*editor));
    EXPECT_TRUE (overlay.isVisible());

    // Opening the library from its name button shows the list, not the overlay.
    clickAndSettle (presetNameButton (*editor));
    // The click before this one closed the library while its overlay was showing. Opening it again
    // by name must put the overlay away.
    clickAndSettle (presetNameButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelLibrary);
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (EditorFixture, TheLibraryFollowsItsLanesOnlyWhileItIsOpen)
{
    // The transport runs, so an open library has lanes to follow.
    processor.playhead.setPlaying (true);
    auto& library = editor->getLibraryPanel();
    EXPECT_FALSE (library.isFollowingLanes()) << "a parked library keeps the message thread waking";

    // Opened from its name button or by the save button, it follows; closed, or pushed out by another panel, it
    // stops.
    struct Way
    {
        const char* name;
        std::function<juce::Button&()> open, close;
    };
    // The ways run in turn on one editor, and each of the first two leaves the library parked for
    // the next. The third leaves the settings open, so it has to stay last unless that panel is
    // closed too.
    const Way ways[] = {
        { "name button", [this]() -> juce::Button& { return presetNameButton (*editor); },
          [this]() -> juce::Button& { return presetNameButton (*editor); } },
        { "save button", [this]() -> juce::Button& { return saveButton (*editor); },
          [&library]() -> juce::Button& { return part (library.closeButton); } },
        { "settings over it", [this]() -> juce::Button& { return presetNameButton (*editor); },
          [this]() -> juce::Button& { return settingsButton (*editor); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        clickAndSettle (way.open());
        EXPECT_TRUE (library.isFollowingLanes());
        clickAndSettle (way.close());
        EXPECT_FALSE (library.isFollowingLanes());
    }
}

TEST_F (EditorFixture, SampleButtonsOpenTheLibraryAndLightThePresetName)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition's sample buttons are inert";

    auto& controls = editor->getControlPanel();
    juce::Button* buttons[] = { &part (controls.allSampleButton), &part (controls.sampleButtons[0]),
                                &part (controls.sampleButtons[7]) };

    for (auto* button : buttons)
    {
        SCOPED_TRACE (button->getName());
        clickAndSettle (*button);
        EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelLibrary);
        EXPECT_TRUE (presetNameButton (*editor).getToggleState());
        EXPECT_EQ (editor->getLibraryPanel().getBounds(), Rect (0, 56, 1024, 712));

        // A second click on the same button closes the library again, so each button of the list
        // starts from a closed state.
        clickAndSettle (*button);
        EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
        EXPECT_FALSE (presetNameButton (*editor).getToggleState());
    }
}

TEST_F (EditorFixture, ExportPanelComesWithTheMaskAndTheMaskClosesIt)
{
    clickAndSettle (exportButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelExport);
    EXPECT_TRUE (editor->getMask().isVisible());
    EXPECT_TRUE (exportButton (*editor).getToggleState());
    EXPECT_EQ (editor->getExportPanel().getBounds(), Rect (0, 56, 1024, 712));

    // The mask is a button in its own right: clicking it closes the export panel and hides the
    // mask with it.
    clickAndSettle (editor->getMask());
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
    EXPECT_FALSE (editor->getMask().isVisible());
    EXPECT_FALSE (exportButton (*editor).getToggleState());
    EXPECT_EQ (editor->getExportPanel().getBounds(), Rect (1024, 56, 1024, 712));

    // The mask never shows for another panel.
    clickAndSettle (infoButton (*editor));
    EXPECT_FALSE (editor->getMask().isVisible());
}

TEST_F (EditorFixture, ClosingButtonsOfEachPanelCloseIt)
{
    struct Case
    {
        juce::Button* opener;
        juce::Button* closer;
        juce::Component* panel;
        Rect parked;
    };
    auto& e = *editor;
    // The info panel is its own closing button. Info and library park above the window, settings
    // and export to its right, so the parked place also tells which way a panel slides.
    const Case cases[] = {
        { &infoButton (e), &e.getInfoPanel(), &e.getInfoPanel(), { 0, -656, 1024, 712 } },
        { &settingsButton (e),
          &part (e.getSettingsPanel().closeButton),
          &e.getSettingsPanel(),
          { 1024, 56, 1024, 712 } },
        { &presetNameButton (e),
          &part (e.getLibraryPanel().closeButton),
          &e.getLibraryPanel(),
          { 0, -656, 1024, 712 } },
        { &exportButton (e), &part (e.getExportPanel().closeButton), &e.getExportPanel(), { 1024, 56, 1024, 712 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opener->getName());
        clickAndSettle (*c.opener);
        EXPECT_NE (e.getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
        clickAndSettle (*c.closer);
        EXPECT_EQ (e.getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
        EXPECT_EQ (c.panel->getBounds(), c.parked);
        EXPECT_FALSE (c.opener->getToggleState());
    }
}

TEST_F (EditorFixture, ClosingFromThePanelClearsThePlayingMarksButTheHeaderButtonDoesNot)
{
    auto& grid = editor->getSequencerPanel();
    // Marks one cell in each row by hand, without running the transport, so a mark can only
    // disappear if closing a panel clears it.
    const auto markEveryRow = [&grid]
    {
        for (auto& row : grid.rows)
            part (row).getCell (3).playing = true;
    };
    const auto marked = [&grid]
    {
        int count = 0;
        for (auto& row : grid.rows)
            count += part (row).getCell (3).playing ? 1 : 0;
        return count;
    };

    struct Case
    {
        juce::Button* opener;
        juce::Button* closer;
        int marksLeft;
    };
    auto& e = *editor;
    // There are eight rows with one mark each, so a count of 8 means untouched and 0 means
    // cleared. Closing by the header's button keeps the marks; the panel's own closer or the mask
    // clears them.
    const Case cases[] = {
        { &infoButton (e), &infoButton (e), 8 },
        { &infoButton (e), &e.getInfoPanel(), 0 },
        { &settingsButton (e), &part (e.getSettingsPanel().closeButton), 0 },
        { &presetNameButton (e), &part (e.getLibraryPanel().closeButton), 0 },
        { &exportButton (e), &part (e.getExportPanel().closeButton), 0 },
        { &exportButton (e), &e.getMask(), 0 },
        { &exportButton (e), &exportButton (e), 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.opener->getName() << " closed by " << c.closer->getName());
        clickAndSettle (*c.opener);
        // Set after the panel has opened, so that the closing click alone is measured. Each case
        // marks afresh, as an earlier one may have cleared the rows.
        markEveryRow();
        clickAndSettle (*c.closer);
        EXPECT_EQ (e.getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
        EXPECT_EQ (marked(), c.marksLeft);
    }
}

TEST_F (EditorFixture, AClickAfterAnAuditionLeavesItsEndToTheAudioThread)
{
    // No device runs, so no audio thread: a click that waited for one to end the audition would hold the window.
    GxTempFolder folder;
    auto& player = processor.manager.samplePlayer;
    ASSERT_TRUE (gxWriteSilentWav (folder / "long.wav", 44100));
    player.play (folder / "long.wav");
    // play does not make the file sound at once, so the loop runs until the player reports it.
    // Without this wait the click could come before there is an audition to end.
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));

    click (infoButton (*editor));

    // Returned with the audition still marked as sounding: nothing waited for the block that ends it.
    EXPECT_TRUE (player.isPlaying());

    // From here the test stands in for the audio thread: it prepares the player and asks for one
    // block, which is where the stop requested by the click takes effect.
    juce::AudioBuffer<float> block (2, 512);
    player.prepareToPlay (512, 44100.0);
    player.renderNextBlock (block, 0, 512);
    EXPECT_FALSE (player.isPlaying());

    // A later audition is not cut short by the stop that came before it.
    player.play (folder / "long.wav");
    ASSERT_TRUE (gxPumpUntil ([&] { return player.isPlaying(); }));
    player.renderNextBlock (block, 0, 512);
    EXPECT_TRUE (player.isPlaying());
    player.releaseResources();
    // The click above only started the info panel's slide, so it is given time to end before the
    // fixture goes.
    ASSERT_TRUE (gxPumpUntil (settled));
}

TEST_F (EditorFixture, HidingTheSettingsInAnyWayWritesTheMidiMappings)
{
    const auto mappings = GxStorage::getInstance().appDataFolder.getChildFile ("MidiMappings.gxx");
    auto& e = *editor;

    // Three ways to leave the settings: the button that opened them, another panel taking their
    // place, and the panel's own close button. The cast gives the list one pointer type, which the
    // deduction of its element type needs.
    for (auto* closer :
         { &settingsButton (e), &infoButton (e), (juce::Button*) &part (e.getSettingsPanel().closeButton) })
    {
        SCOPED_TRACE (closer->getName());
        // Deleted before each round, so that finding the file afterwards proves a new write and
        // not one left by the previous closer.
        mappings.deleteFile();
        clickAndSettle (settingsButton (e));
        EXPECT_FALSE (mappings.existsAsFile()) << "opening writes nothing";
        clickAndSettle (*closer);
        EXPECT_TRUE (mappings.existsAsFile());
    }
}

TEST_F (EditorFixture, ClosingTheEditorWithTheSettingsOpenWritesTheMidiMappings)
{
    const auto mappings = GxStorage::getInstance().appDataFolder.getChildFile ("MidiMappings.gxx");
    clickAndSettle (settingsButton (*editor));
    // Removed once the panel is open, so the file found at the end must have been written while
    // the editor was being destroyed.
    mappings.deleteFile();

    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    editor.reset();
    EXPECT_TRUE (mappings.existsAsFile());
}

TEST_F (EditorFixture, LearnButtonShowsTheOverlayWhileMidiLearnIsOn)
{
    auto& learn = processor.manager.midiLearnManager;

    // The learn button opens an extra panel like the others, but also switches MIDI learn on in
    // the manager. Panel, flag and toggle state have to change together.
    clickAndSettle (learnButton (*editor));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelMidiLearn);
    EXPECT_TRUE (learn.isActive.load());
    EXPECT_TRUE (editor->getMidiMappingPanel().isVisible());
    EXPECT_TRUE (learnButton (*editor).getToggleState());

    // Another panel ends MIDI learn first.
    clickAndSettle (infoButton (*editor));
    // The overlay lies over the area below the header and is shown or hidden rather than slid
    // away, so visibility is checked here instead of a parked place.
    EXPECT_FALSE (learn.isActive.load());
    EXPECT_FALSE (editor->getMidiMappingPanel().isVisible());
    EXPECT_FALSE (learnButton (*editor).getToggleState());
}

TEST_F (EditorFixture, HeaderFrameAndPopupsStayAboveEverySlidingPanel)
{
    auto& e = *editor;
    // Children with a higher index are painted later and lie in front, so comparing indexes
    // compares depth.
    const auto indexOf = [&e] (juce::Component& child) { return e.getIndexOfChildComponent (&child); };

    for (auto* sliding : { (juce::Component*) &e.getInfoPanel(), (juce::Component*) &e.getSettingsPanel(),
                           (juce::Component*) &e.getExportPanel(), (juce::Component*) &e.getLibraryPanel(),
                           (juce::Component*) &e.getMidiMappingPanel() })
    {
        SCOPED_TRACE (sliding->getName());
        // The checks form one chain: sliding panel, frame, header, popup layer, from back to
        // front. A panel inserted at another depth could cover the header while it slides through
        // the header's strip.
        EXPECT_GT (indexOf (e.getExterior()), indexOf (*sliding));
        EXPECT_GT (indexOf (e.getHeader()), indexOf (e.getExterior()));
        EXPECT_GT (indexOf (e.getPopupLayer()), indexOf (e.getHeader()));
    }
    // These two overlap, as the sequencer reaches below the top of the bottom panel, so the bottom
    // panel has to be in front to receive its clicks.
    EXPECT_GT (indexOf (e.getBottomPanel()), indexOf (e.getSequencerPanel()));
}

TEST_F (EditorFixture, ResizingPlacesTheOpenPanelOpenAndKeepsTheOthersParked)
{
    clickAndSettle (settingsButton (*editor));
    // The header is now 45 high, so the open panel sits at y = 45 while the others move to parked
    // places for the new size: x = 820 at the side, y = 45 - 570 = -525 above.
    editor->setSize (820, 615);

    EXPECT_EQ (editor->getSettingsPanel().getBounds(), Rect (0, 45, 820, 570));
    EXPECT_EQ (editor->getExportPanel().getBounds(), Rect (820, 45, 820, 570));
    EXPECT_EQ (editor->getInfoPanel().getBounds(), Rect (0, -525, 820, 570));
}

TEST_F (EditorFixture, CoveringPanelFollowsTheManager)
{
    auto& grid = editor->getSequencerPanel();
    auto& controls = editor->getControlPanel();
    auto& manager = processor.manager;

    struct Case
    {
        GxEditorPanel panel;
        juce::Component* cover;
        juce::Button* toggle;
        // What remains of the grid under a cover: the step rows with their row buttons and meters,
        // the buttons that select, solo and mute a track, and the grid component as a whole.
        bool rowsShown, trackButtonsShown, gridShown;
    };
    // The mixer leaves nothing of the grid in sight, so the grid goes altogether.
    const Case cases[] = {
        { GxEditorPanel::Mixer, &editor->getMixerPanel(), &part (controls.mixerButton), false, false, false },
        { GxEditorPanel::SampleEditor, &editor->getSampleEditorPanel(), &part (controls.sampleEditButton), false, true,
          true },
        { GxEditorPanel::ArrayOfSequences, &editor->getPadsPanel(), &part (controls.arrayOfSequencesButton), false,
          false, true },
        { GxEditorPanel::None, nullptr, nullptr, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.panel);
        manager.setCurrentEditorPanel (c.panel);

        // At most one cover shows at a time. For None the expected pointer is null and equals no
        // panel, so all three must be hidden, and likewise the three toggle buttons below.
        for (auto* cover :
             { (juce::Component*) &editor->getMixerPanel(), (juce::Component*) &editor->getSampleEditorPanel(),
               (juce::Component*) &editor->getPadsPanel() })
            EXPECT_EQ (cover->isVisible(), cover == c.cover);
        for (auto* toggle :
             { (juce::Button*) &part (controls.mixerButton), (juce::Button*) &part (controls.sampleEditButton),
               (juce::Button*) &part (controls.arrayOfSequencesButton) })
            EXPECT_EQ (toggle->getToggleState(), toggle == c.toggle);

        // isVisible reports a component's own flag and ignores its parents. Under the mixer the
        // rows must therefore be switched off themselves, even though the whole grid is hidden.
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ (part (grid.rows[i]).isVisible(), c.rowsShown);
            EXPECT_EQ (part (grid.erase[i]).isVisible(), c.rowsShown);
            EXPECT_EQ (part (grid.lock[i]).isVisible(), c.rowsShown);
            EXPECT_EQ (part (grid.drag[i]).isVisible(), c.rowsShown);
            EXPECT_EQ (part (grid.meters[i]).isVisible(), c.rowsShown);
            EXPECT_EQ (part (grid.selector[i]).isVisible(), c.trackButtonsShown);
            EXPECT_EQ (part (grid.solo[i]).isVisible(), c.trackButtonsShown);
            EXPECT_EQ (part (grid.mute[i]).isVisible(), c.trackButtonsShown);
        }
        EXPECT_EQ (part (grid.dots[0]).isVisible(), c.rowsShown);
        EXPECT_EQ (grid.isVisible(), c.gridShown);
        // The range bar and the all button belong to the control panel, not to the grid, yet they
        // come and go with the rows.
        EXPECT_EQ (part (controls.rangeBar).isVisible(), c.rowsShown);
        EXPECT_EQ (part (controls.allButton).isVisible(), c.rowsShown);
    }
}

TEST_F (EditorFixture, NewEditorShowsTheStoredCoveringPanelAtOnce)
{
    editor.reset();
    // Set while no editor exists, so no change can be announced to one; the new editor has to read
    // the state as it is built.
    processor.manager.setCurrentEditorPanel (GxEditorPanel::Mixer);
    editor.reset (static_cast<GxEditor*> (processor.createEditor()));

    EXPECT_TRUE (editor->getMixerPanel().isVisible());
    EXPECT_FALSE (part (editor->getSequencerPanel().rows[0]).isVisible());
    // A covering panel does not count as an extra panel, so the editor can show the mixer and
    // still have nothing slid in.
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
}

TEST_F (EditorFixture, SampleEditorWithAllTracksSelectedLeavesItsControlsAlone)
{
    auto& sampleEditor = editor->getSampleEditorPanel();
    // Gives the lock a known state. Track 0 stands for all tracks, and opening the sample editor
    // must then leave that state as it is.
    part (sampleEditor.lockButton).setEnabled (true);

    processor.manager.setSelectedTrack (0);
    processor.manager.setCurrentEditorPanel (GxEditorPanel::SampleEditor);
    EXPECT_TRUE (part (sampleEditor.lockButton).isEnabled());

    // With a track whose slot is empty, its lock is disabled.
    processor.manager.setCurrentEditorPanel (GxEditorPanel::None);
    // Chosen while the sample editor is closed, so that opening it is what brings its controls in
    // line with the track.
    processor.manager.setSelectedTrack (3);
    processor.manager.setCurrentEditorPanel (GxEditorPanel::SampleEditor);
    EXPECT_FALSE (part (sampleEditor.lockButton).isEnabled());
}

TEST_F (EditorFixture, PopupQueuedBeforeTheEditorShowsWhenItOpens)
{
    editor.reset();
    auto& popups = processor.manager.getPopupController();
    // The queue belongs to the manager, not to the editor, so a popup can be added while there is
    // nothing to show it.
    popups.add (GxPopupType::PresetLoadFailed, "Broken");

    editor.reset (static_cast<GxEditor*> (processor.createEditor()));
    auto& layer = editor->getPopupLayer();
    EXPECT_EQ (layer.getParentComponent(), editor.get());
    EXPECT_TRUE (layer.isVisible());
    // Confirms the type before the next line relies on it with an unchecked cast.
    ASSERT_NE (dynamic_cast<GxPopupView*> (&layer), nullptr);
    EXPECT_EQ (static_cast<GxPopupView&> (layer).getNumPopups(), 1);

    // The view goes with the editor; the queue keeps the popup for the next one.
    editor.reset();
    EXPECT_EQ (popups.getNumPopups(), 1);
}

TEST_F (EditorFixture, FramePaintsItsBandForAnyRepaintThatReachesIt)
{
    auto& frame = editor->getExterior();

    // Small repaints: in a rounded corner of the hole, on the band's edges, and wholly inside the hole.
    struct Case
    {
        juce::Rectangle<int> clip;
        juce::Point<int> band;
    };
    // Each clip is paired with one point of the band that lies inside it. The first covers x from
    // 2 to 13 and y from 54 to 65 and is probed at (6, 59).
    const Case cases[] = { { { 2, 54, 12, 12 }, { 6, 59 } },
                           { { 1008, 750, 16, 18 }, { 1017, 760 } },
                           { { 0, 300, 6, 10 }, { 2, 305 } },
                           { { 500, 760, 30, 8 }, { 512, 766 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.clip.toString());
        juce::Image image (juce::Image::ARGB, 1024, 768, true);
        {
            // The graphics object ends with this block, so its drawing is complete before the
            // pixels are read.
            juce::Graphics g (image);
            g.reduceClipRegion (c.clip);
            frame.paintEntireComponent (g, false);
        }
        EXPECT_TRUE (gxColoursNear (image.getPixelAt (c.band.x, c.band.y), GxColours::editorBackground));
    }
}

TEST_F (EditorFixture, FramePaintsOnlyTheBandAroundTheRoundedWindow)
{
    auto& frame = editor->getExterior();
    // Both start as true, so the call has to clear them. The frame spans the whole editor and lies
    // in front of the panels; if it took clicks, nothing below the header would get any.
    bool clicks = true, childClicks = true;
    frame.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    juce::Image image (juce::Image::ARGB, 1024, 768, true);
    {
        juce::Graphics g (image);
        frame.paintEntireComponent (g, false);
    }

    // Inner window (4.096, 56.832, 1015.808, 707.072), corners of 12.3.
    struct Case
    {
        int x, y;
        bool band;
    };
    // (6, 59) lies inside the inner rectangle but outside its rounded corner: the corner's centre
    // is near (16.4, 69.1), and the pixel's centre is about 13.8 away, more than 12.3. (1012, 760)
    // is about 10.2 from its corner's centre and so belongs to the hole.
    const Case cases[] = { { 2, 400, true },   { 512, 20, true }, { 1021, 400, true },
                           { 512, 766, true }, { 6, 59, true },   { 512, 400, false },
                           { 20, 70, false },  { 8, 400, false }, { 1012, 760, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << "," << c.y);
        const auto pixel = image.getPixelAt (c.x, c.y);
        // The image starts out transparent, so an alpha of 0 shows that the frame painted nothing
        // at that point, not even a faint edge.
        if (c.band)
            EXPECT_TRUE (gxColoursNear (pixel, GxColours::editorBackground)) << pixel.toDisplayString (true);
        else
            EXPECT_EQ (pixel.getAlpha(), 0);
    }
}

TEST (GxEditorLookTest, BothEditorsLendTheirLookToTheProcessThePlugInOnlyWhileItIsOpen)
{
    {
        // The windows the framework opens on its own (file dialogs, their questions) take the process's default.
        GxProcessor processor;
        std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
        EXPECT_EQ (&editor->getLookAndFeel(), &editor->getDefaultLook());
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->getDefaultLook());
        // Kept for its address alone. The look goes with the editor, so after the reset the
        // pointer is compared and not followed.
        const auto* look = &editor->getDefaultLook();
        editor.reset();
        EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    }
    {
        // Made before the processor, so that the processor is built as a standalone one, and
        // destroyed after it.
        const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
        GxProcessor processor;
        std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->getDefaultLook());

        // Has no parent and no look of its own, so it falls back on the process's default, as a
        // window opened outside the editor would.
        juce::Component elsewhere;
        EXPECT_EQ (&elsewhere.getLookAndFeel(), &editor->getDefaultLook());

        const auto* look = &editor->getDefaultLook();
        editor.reset();
        EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
    }
}

TEST (GxEditorSettingsTest, OpeningSettingsRefillsTheDeviceListEvenWithNoDeviceOpen)
{
    const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    GxProcessor processor;
    std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
    auto& settings = editor->getSettingsPanel();
    auto& combo = part (settings.audioDeviceCombo);

    // A device manager that was never opened: there is no current device to compare against.
    juce::AudioDeviceManager devices;
    settings.deviceManager = &devices;
    // Leftovers in the list, in the selection and in the type names. Each has to be gone after the
    // panel opens, which shows a full refill and not mere additions.
    combo.addItem ("stale", 500);
    combo.setSelectedId (500);
    settings.deviceTypeNames.add ("stale");

    // Changed behind the panel's back, so the channel combo can only show 5 if opening the
    // settings reads it again.
    processor.manager.midiManager.inputChannel = 5;
    part (settings.tabs).setCurrentTabIndex (3);

    part (editor->getHeader().settingsButton).triggerClick();
    gxPumpPosted();
    // The scan runs on the pool; it ends before the device manager goes.
    ASSERT_TRUE (gxPumpUntil ([&] { return ! settings.isScanningDevices(); }, 20000));

    // The expected names come from the same device manager, so the test holds on a machine with no
    // audio devices at all.
    juce::StringArray typeNames;
    for (auto* type : devices.getAvailableDeviceTypes())
        typeNames.add (type->getTypeName());
    EXPECT_EQ (settings.deviceTypeNames, typeNames);

    for (int i = 0; i < combo.getNumItems(); ++i)
    {
        const auto id = combo.getItemId (i);
        // Item ids are laid out in blocks of 48 for each device type, starting from 1: ids 1 to 48
        // belong to type 0 and 49 to 96 to type 1, so id 50 gives 49 / 48 = 1.
        const auto type = (id - 1) / 48;
        // Has to be an ASSERT, as the next line uses the value as an index.
        ASSERT_LT (type, typeNames.size()) << id;
        EXPECT_TRUE (devices.getAvailableDeviceTypes()[type]->getDeviceNames (false).contains (combo.getItemText (i)));
    }
    // An id of 0 means that nothing is selected, which is right with no device open and also shows
    // that the stale choice is gone.
    EXPECT_EQ (combo.getSelectedId(), 0);

    EXPECT_EQ (part (settings.ccChannelCombo).getSelectedItemIndex(), 5);
    EXPECT_TRUE (part (settings.lockMidiOutputsButton).isVisible());

    // There is no fixture here to do this: the settings panel may still be sliding, and the
    // animation must not outlive the editor.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
}
