#include "core/GxTrack.h"
#include "engine/GxProcessor.h"
#include "support/GxScopedWrapperType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

// A host opens and closes the editor as often as it likes; the engine goes on and undo starts afresh.
TEST (GxPluginEditorTest, ReopeningTheEditorKeepsThePatternAndEmptiesUndo)
{
    const GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    GxProcessor processor;
    auto& track = processor.manager.getTrack (3);
    auto& history = processor.manager.actionManager;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);

        // The edit of the round before, made under the previous editor, can no longer be undone.
        history.undo();
        for (int s = 0; s < round; ++s)
            EXPECT_TRUE (track.steps[(size_t) s].active) << s;

        // One undoable edit per round, on a step of its own.
        history.beginAction();
        GxTrackBase::Step step;
        step.active = true;
        step.pitch = (juce::uint8) (40 + round);
        track.setStep ((juce::uint8) round, step);
        history.endAction();

        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    history.undo();
    EXPECT_EQ (history.getUndoDepth(), 0);
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_TRUE (track.steps[(size_t) s].active);
        EXPECT_EQ (track.steps[(size_t) s].pitch, 40 + s);
    }
}
