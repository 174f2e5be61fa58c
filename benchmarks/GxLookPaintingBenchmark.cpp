#include "GxGalleryLooks.h"

#include "gui/shell/GxInfoPanel.h"
#include "gui/shell/GxPaint.h"

#include <benchmark/benchmark.h>

namespace
{
/** Paints one look's control, at its size in a 1024 × 768 editor, into an image; the pictures and fonts are made
    before the timing starts, so a look that decodes or builds one while painting shows up here. */
void paintLook (benchmark::State& state)
{
    auto specimens = gxLookSpecimens();

    if ((int) specimens.size() != gxNumLookSpecimens)
    {
        state.SkipWithError ("gxNumLookSpecimens does not match the list");
        return;
    }

    auto& specimen = specimens[(size_t) state.range (0)];
    state.SetLabel (specimen.name.toStdString());

    auto& component = *specimen.component;
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void allLooks (benchmark::internal::Benchmark* benchmark)
{
    for (int i = 0; i < gxNumLookSpecimens; ++i)
        benchmark->Arg (i);
}

/** The information page of a 1024 × 768 editor, links included. */
void paintInfoPage (benchmark::State& state)
{
    GxInfoPanel page;
    page.setSize (1024, 712);
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

/** The background gradient over a whole 1024 × 768 editor. */
void paintBackgroundGradient (benchmark::State& state)
{
    juce::Component editor;
    editor.setSize (1024, 768);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        GxPaint::backgroundGradient (g, &editor);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
} // namespace

BENCHMARK (paintLook)->Apply (allLooks);
BENCHMARK (paintInfoPage);
BENCHMARK (paintBackgroundGradient);
