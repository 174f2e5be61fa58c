#include "engine/GxProcessor.h"
#include "gui/panels/GxExportPanel.h"
#include "gui/shell/GxEditor.h"

#include <benchmark/benchmark.h>

namespace
{
/** Opens a covering panel through the manager in a 1024 × 768 editor and paints the editor, as the first frame
    after a click on its button does; then closes it again. The target is well under 100 ms a round. */
void openCoveringPanel (benchmark::State& state)
{
    const auto panel = (GxEditorPanel) state.range (0);
    GxProcessor processor;
    std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
    editor->setSize (1024, 768);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    for (auto _ : state)
    {
        processor.manager.setCurrentEditorPanel (panel);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        processor.manager.setCurrentEditorPanel (GxEditorPanel::None);
        benchmark::DoNotOptimize (image.getPixelAt (512, 400));
    }

    state.SetLabel (panel == GxEditorPanel::Mixer              ? "mixer"
                    : panel == GxEditorPanel::SampleEditor     ? "sample editor"
                    : panel == GxEditorPanel::ArrayOfSequences ? "pads"
                                                               : "?");
}

/** The export panel's first frame once it is in place (the slide itself is a fixed 150 ms animation). */
void paintExportPanel (benchmark::State& state)
{
    GxProcessor processor;
    std::unique_ptr<GxEditor> editor (static_cast<GxEditor*> (processor.createEditor()));
    editor->setSize (1024, 768);
    auto& panel = editor->getExportPanel();
    panel.setBounds (0, 56, 1024, 712);
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
} // namespace

BENCHMARK (openCoveringPanel)
    ->Arg ((int) GxEditorPanel::Mixer)
    ->Arg ((int) GxEditorPanel::SampleEditor)
    ->Arg ((int) GxEditorPanel::ArrayOfSequences)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (paintExportPanel)->Unit (benchmark::kMillisecond);
