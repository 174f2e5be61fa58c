/*
 * Draws a pill with an icon picked by the button's caption, and leaves the caption itself to
 * GxTextButtonLAF, styled in the constructor. Icon choice depends on the toggle state alone, so
 * holding the button down does not change it.
 */
#include "gui/shell/looks/GxPanelButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxPanelButtonLAF::GxPanelButtonLAF()
    : GxTextButtonLAF (
        { 35.6, GxColours::orangeControl, GxColours::sampleEditorText, GxTextLitWhen::toggled, 0.0f, 0, 8.0, 7.0 })
{}

void GxPanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto isOn = button.getToggleState();

    // The pill has to come before the icon, which is painted over it, and before the early return,
    // so that a button with another caption still gets its background.
    fillPill (g, button, GxColours::controlButtonBackground);

    const juce::Drawable* icon = nullptr;
    auto margin = 0.0f;

    if (showsWord (button, "MIXER"))
    {
        auto& images = GxImages::images();
        icon = isOn ? images.mixActive.get() : images.mixInactive.get();
        margin = percent (height, 31.5);
    }
    else if (showsWord (button, "EXPORT"))
    {
        icon = GxImages::get (isOn ? "exportactive_svg" : "exportinactive_svg");
        margin = percent (height, 30);
    }
    else
    {
        return;
    }

    // The icon's square is the button's shorter side, at the left end.
    const juce::Rectangle<float> area { percent (width, 7.1) + margin, margin,
                                        std::max (0.0f, (float) std::min (width, height) - 2.0f * margin),
                                        std::max (0.0f, (float) height - 2.0f * margin) };
    // A "MIXER" button 120 wide and 40 high has a margin of 12.6, so its icon starts at x 21.12
    // (8.52 + 12.6) and y 12.6 and measures 14.8 by 14.8 pixels.
    GxLookMetrics::drawPicture (g, icon, area);
}
