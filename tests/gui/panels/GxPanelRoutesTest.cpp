/*
 * Opens and closes panels on a complete editor and checks that the visible panel and the recorded
 * state agree. The covering panels are named to the manager, and their close buttons must set it
 * back to none. The export panel is instead opened by a button and recorded by the editor itself
 * as an extra panel, with an animation to wait for.
 */
#include "engine/GxProcessor.h"
#include "gui/control/GxControlPanel.h"
#include "gui/panels/GxExportPanel.h"
#include "gui/panels/GxPadsPanel.h"
#include "gui/panels/GxSampleEditorPanel.h"
#include "gui/panels/GxVolumeMixerPanel.h"
#include "gui/shell/GxEditor.h"
#include "gui/shell/GxPart.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct RoutesFixture : testing::Test
{
    // The desktop's animator is shared by the whole process. This body runs before the members are
    // destroyed, so a slide still running is ended while its component exists.
    ~RoutesFixture() override { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        gxPumpPosted();
    }

    GxProcessor processor;
    // Member order matters here: the editor comes after the processor that made it, and so is
    // destroyed first.
    std::unique_ptr<GxEditor> editor { static_cast<GxEditor*> (processor.createEditor()) };
    GxManager& manager = processor.manager;
};
} // namespace

TEST_F (RoutesFixture, EachCoveringPanelOpensThroughTheManagerAndItsCloseButtonClosesIt)
{
    struct Case
    {
        GxEditorPanel panel;
        juce::Component* view;
        juce::Button* close;
    };
    const Case cases[] = {
        { GxEditorPanel::Mixer, &editor->getMixerPanel(), editor->getMixerPanel().closeButton.get() },
        { GxEditorPanel::SampleEditor, &editor->getSampleEditorPanel(),
          editor->getSampleEditorPanel().closeButton.get() },
        { GxEditorPanel::ArrayOfSequences, &editor->getPadsPanel(), editor->getPadsPanel().closeButton.get() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.panel);
        manager.setCurrentEditorPanel (c.panel);
        EXPECT_TRUE (c.view->isVisible());
        // The three panels share one rectangle: 5 + 1014 leaves a margin of 5 on the right of an
        // editor 1024 wide.
        EXPECT_EQ (c.view->getBounds(), juce::Rectangle<int> (5, 270, 1014, 440));

        click (*c.close);
        EXPECT_EQ (manager.getCurrentEditorPanel(), GxEditorPanel::None);
        EXPECT_FALSE (c.view->isVisible());
    }
}

TEST_F (RoutesFixture, TheExportPanelOpensFromItsButtonAndClosesFromItsOwn)
{
    click (part (editor->getControlPanel().exportButton));
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelExport);
    // The panel slides into place, so its bounds are final only once the animator is idle.
    EXPECT_TRUE (gxPumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    EXPECT_EQ (editor->getExportPanel().getBounds(), juce::Rectangle<int> (0, 56, 1024, 712));

    // Only the recorded state is checked, at once. The fixture's destructor ends whatever slide
    // the closing starts.
    click (*editor->getExportPanel().closeButton);
    EXPECT_EQ (editor->getCurrentExtraPanel(), GxEditor::ExtraPanelNone);
}

TEST_F (RoutesFixture, OpeningTheSampleEditorAppliesItsEnablingRule)
{
    auto& panel = editor->getSampleEditorPanel();
    manager.setSelectedTrack (2);
    // Selection counts from one and getTrack from zero, so this is the selected track 2.
    manager.getTrack (1).sample.setLockParams (true);
    manager.setCurrentEditorPanel (GxEditorPanel::SampleEditor);

    // No sample: nothing to edit, nothing to lock.
    EXPECT_FALSE (panel.fadeInSlider->isEnabled());
    EXPECT_FALSE (panel.tuneControl->isEnabled());
    // A lock on a track that has a sample leaves this button enabled. Here the missing sample
    // disables it as well.
    EXPECT_FALSE (panel.lockButton->isEnabled());
}
