#include "gui/shell/GxPaint.h"

namespace GxPaint
{
void backgroundGradient (juce::Graphics& g, const juce::Component* component)
{
    if (component == nullptr)
        return;

    const auto* top = component->getTopLevelComponent();
    const int width = top->getWidth();
    const int height = top->getHeight();

    // The first point lies above the top edge, so the light end of the gradient shows at the top right.
    const juce::Point<float> start ((float) (width * 68) * 0.01f, (float) (height * -25) * 0.01f);
    const juce::Point<float> end ((float) width, (float) height);

    const auto localStart = component->getLocalPoint (top, start);
    const auto localEnd = component->getLocalPoint (top, end);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff26273f), localStart, juce::Colour (0xff11111e), localEnd, false));
    g.fillRect (component->getLocalBounds());
}

juce::Point<int> shadowOffsetForWindow (int windowWidth, int windowHeight)
{
    // The percent factor is the single-precision 0.01 of every other proportion of the interface.
    const double percent = (double) 0.01f;
    return { (int) ((double) windowWidth * 0.1 * percent), (int) ((double) windowHeight * 0.5 * percent) };
}
} // namespace GxPaint
