/*
 * Tests the overlay that lays learn boxes over the editor's controls while MIDI learning is on.
 * The fixture builds a whole processor and editor; learning starts by a click on the header button
 * or directly at the learn manager, and the tests compare the boxes with the manager's state. A
 * box is addressed by its command id, which also indexes the manager's mappings and the command
 * table. Clicks are posted and need a pump, whereas the boxes follow setMappingComponent without
 * one.
 */
#include "gui/panels/GxMidiMappingPanel.h"

#include "engine/GxProcessor.h"
#include "gui/sequencer/GxHeaderPanel.h"
#include "gui/shell/GxEditor.h"
#include "gui/shell/GxPart.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using State = GxMidiLearnManager::MidiLearnAssignedState;

struct MidiMappingPanelTest : testing::Test
{
    // Runs before the members are destroyed, so the animated components still exist; true moves
    // them to their end positions.
    ~MidiMappingPanelTest() override { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    void startLearning()
    {
        part (editor->getHeader().learnButton).triggerClick();
        gxPumpPosted();
    }

    GxMidiMappingPanel& overlay() { return editor->getMidiMappingPanel(); }
    GxMidiLearnManager& learn() { return processor.manager.midiLearnManager; }

    // Declared first, so it is in force while the processor is built and until it is gone.
    const GxScopedWrapperType standalone { juce::AudioProcessor::wrapperType_Standalone };
    GxProcessor processor;
    // The test owns the editor, and it is declared after the processor so that it is deleted
    // first.
    std::unique_ptr<GxEditor> editor { static_cast<GxEditor*> (processor.createEditor()) };
};

bool isIn (int id, int first, int last)
{
    return id >= first && id <= last;
}

} // namespace

TEST_F (MidiMappingPanelTest, EveryBoxThatFoundItsControlCoversIt)
{
    auto& panel = overlay();
    startLearning();

    int resolved = 0;
    for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
    {
        auto& box = panel.getBox (id);
        if (box.target == nullptr)
        {
            EXPECT_TRUE (box.getBounds().isEmpty()) << id;
            continue;
        }
        ++resolved;
        EXPECT_EQ (box.target->getComponentID(), GxGlobal::midiCommands[(size_t) id].name) << id;
        EXPECT_EQ (box.getTooltip(), GxGlobal::midiCommands[(size_t) id].name) << id;
        const auto name = box.target->getComponentID();
        // Boxes for these controls are left out of the exact match, so they may differ in size or
        // place from their control.
        if (! name.startsWith ("Volume ") && ! name.contains ("Solo") && ! name.contains ("Mute"))
        {
            EXPECT_EQ (box.getBounds(), panel.getLocalArea (box.target, box.target->getLocalBounds())) << id;
        }
    }
    EXPECT_EQ (resolved, panel.getNumResolvedTargets());
    // Every learnable command has its control somewhere in the editor, hidden panels included.
    EXPECT_EQ (resolved, GxGlobal::numMidiCommands);
}

TEST_F (MidiMappingPanelTest, BoxesFollowThePanelCoveringTheGridWhenLearningStarts)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition shows no learn box for its sample controls";

    struct Case
    {
        GxEditorPanel panel;
        bool bankActive;
    };
    // The bank flag changes the expected result only with the sequences panel, so only there are
    // both values tried.
    const Case cases[] = { { GxEditorPanel::None, true },
                           { GxEditorPanel::Mixer, true },
                           { GxEditorPanel::SampleEditor, true },
                           { GxEditorPanel::ArrayOfSequences, true },
                           { GxEditorPanel::ArrayOfSequences, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (int) c.panel << " " << c.bankActive);
        processor.manager.setCurrentEditorPanel (c.panel);
        processor.manager.arrayOfRemixesManager.setActive (c.bankActive);
        gxPumpPosted();
        learn().setActive (true);
        gxPumpPosted();

        for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
        {
            // Ids outside the groups below stay visible whatever covers the grid. With the
            // sequences panel open, 89 to 106 and 117 to 124 take turns: the first group needs the
            // bank active, the second inactive.
            auto expected = true;
            if (id == 17 || id == 18 || id == 25 || isIn (id, 33, 72))
                expected = c.panel == GxEditorPanel::None;
            else if (isIn (id, 89, 106))
                expected = c.panel == GxEditorPanel::ArrayOfSequences && c.bankActive;
            else if (isIn (id, 117, 124))
                expected = c.panel == GxEditorPanel::ArrayOfSequences && ! c.bankActive;
            else if (isIn (id, 107, 116) || isIn (id, 129, 136))
                expected = c.panel == GxEditorPanel::Mixer;
            else if (id == 125 || id == 126)
                expected = c.panel == GxEditorPanel::SampleEditor;
            EXPECT_EQ (overlay().getBox (id).isVisible(), expected) << id;
        }
        // The boxes are checked for learning that starts with the panel already open, so learning
        // is switched off before the next case sets its panel.
        learn().setActive (false);
        gxPumpPosted();
    }
}

TEST_F (MidiMappingPanelTest, LearningShowsTheValueAndClearsThePreviousOwnerInTheSameStep)
{
    learn().mappings[40].parameterMapped = 7;
    // Makes command 12 wait for a note instead of a controller.
    learn().mappings[12].ccOrKeyMode = false;
    startLearning();
    auto& previous = overlay().getBox (40);
    EXPECT_EQ (previous.label.getText(), "7");
    EXPECT_TRUE (previous.removeButton.isVisible());

    auto& box = overlay().getBox (3);
    box.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (learn().mappingComponent.load(), 3);
    EXPECT_EQ (learn().assignState, State::AwaitControlChange);

    // Number 7 belonged to command 40 and moves to the picked box 3. No pump follows, so both
    // boxes have to be updated before the call returns.
    learn().setMappingComponent (7);
    EXPECT_EQ (box.label.getText(), "7");
    EXPECT_TRUE (box.label.isVisible());
    EXPECT_FALSE (previous.label.isVisible());
    EXPECT_FALSE (previous.hasMapping);
    EXPECT_TRUE (box.getToggleState()) << "the box stays picked for further learning";

    // A note command waits for a note and shows its name.
    auto& noteBox = overlay().getBox (12);
    noteBox.triggerClick();
    gxPumpPosted();
    EXPECT_FALSE (box.getToggleState());
    EXPECT_EQ (learn().assignState, State::AwaitNote);
    learn().setMappingComponent (60);
    EXPECT_EQ (noteBox.label.getText(), "C3");
}

TEST_F (MidiMappingPanelTest, RemoveButtonAndBackgroundClick)
{
    learn().mappings[5].parameterMapped = 9;
    learn().mappings[5].parameterKeyMapped = 61;
    startLearning();

    auto& box = overlay().getBox (5);
    box.triggerClick();
    gxPumpPosted();
    // One click has to clear the controller and the key mapping together.
    box.removeButton.triggerClick();
    gxPumpPosted();
    EXPECT_EQ (learn().mappings[5].parameterMapped.load(), GxMidiLearnManager::none);
    EXPECT_EQ (learn().mappings[5].parameterKeyMapped.load(), GxMidiLearnManager::none);
    EXPECT_FALSE (box.label.isVisible());
    EXPECT_FALSE (box.removeButton.isVisible());

    // A click on the overlay itself drops the pick, and learning goes back to waiting for a
    // control to be selected.
    overlay().triggerClick();
    gxPumpPosted();
    EXPECT_EQ (learn().mappingComponent.load(), GxMidiLearnManager::none);
    EXPECT_EQ (learn().assignState, State::SelectControl);
    for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
        EXPECT_FALSE (overlay().getBox (id).getToggleState()) << id;
}

TEST_F (MidiMappingPanelTest, ChangesWhileLearningIsOffShowNoHint)
{
    // Set directly, as if command 2 were picked, although learning was not started. Neither the
    // new mapping nor the removal may then move the state on from SelectControl.
    learn().mappingComponent = 2;
    learn().setMappingComponent (4);
    learn().removeAllMappings();
    gxPumpPosted();
    EXPECT_EQ (learn().assignState, State::SelectControl);
}
