/*
 * Paints a button as a single arrow picture, chosen from four by direction and by whether the
 * button is held down. The toggle state plays no part.
 */
#include "gui/shell/looks/GxShiftButtonLAF.h"

#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxShiftButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool shouldDrawButtonAsDown)
{
    auto& images = GxImages::images();
    const juce::Drawable* arrow = nullptr;
    if (isLeft)
        arrow = shouldDrawButtonAsDown ? images.decArrowActive.get() : images.decArrowInactive.get();
    else
        arrow = shouldDrawButtonAsDown ? images.incArrowActive.get() : images.incArrowInactive.get();

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto margin = percent (height, 34.1);
    // The shift moves the area without resizing it. A left button of 40 by 20 has a margin of 6.82
    // and a shift of -10, so its arrow area starts at -3.18.
    const auto shift = isLeft ? -percent (width, 25) : percent (width, 25);

    // The margin follows the height, so in a narrow button twice the margin can exceed the width;
    // the area is then empty instead of negative.
    GxLookMetrics::drawPicture (g, arrow,
                                { shift + margin, margin, std::max (0.0f, (float) width - 2.0f * margin),
                                  std::max (0.0f, (float) height - 2.0f * margin) });
}
