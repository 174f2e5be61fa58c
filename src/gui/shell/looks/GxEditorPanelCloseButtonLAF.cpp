/*
 * Paints a button as a filled disc with a close picture over it, swapping the picture while the
 * button is held.
 */
#include "gui/shell/looks/GxEditorPanelCloseButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

void GxEditorPanelCloseButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (GxColours::sliderInactive);
    g.fillEllipse (bounds);

    auto& images = GxImages::images();
    // Insetting by 37.2 % of the height on each side leaves 25.6 % for the picture, about 10
    // pixels in a 40 pixel button.
    GxLookMetrics::drawPicture (g, shouldDrawButtonAsDown ? images.closeDown.get() : images.close.get(),
                                bounds.reduced (GxLookMetrics::percent (button.getHeight(), 37.2)));
}
