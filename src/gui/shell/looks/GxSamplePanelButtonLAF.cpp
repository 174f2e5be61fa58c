#include "gui/shell/looks/GxSamplePanelButtonLAF.h"

#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxSamplePanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                   bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * cornerWidthPercent * 0.01f,
                               (float) height * cornerHeightPercent * 0.01f, curveTopLeft, curveTopRight,
                               curveBottomLeft, curveBottomRight);
    g.setColour (isOn ? GxColours::orangeSmooth : GxColours::blueSmooth);
    g.fillPath (shape);

    if (! showPlayImage)
        return;

    // The light picture only while held down: a toggled PREVIEW keeps the muted one.
    auto& images = GxImages::images();
    const auto* picture = shouldDrawButtonAsDown ? images.samplePlay.get() : images.samplePlayDown.get();
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) height, (float) height)
                          .reduced (percent (height, 22.3))
                          .translated (percent (width, 61.3), 0.0f);
    GxLookMetrics::drawPicture (g, picture, area);
}

juce::Font GxSamplePanelButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold ((float) button.getHeight() * fontHeightPercent * 0.01f, 0.1f);
}

void GxSamplePanelButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                             bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();
    const auto x = (int) ((float) width * textOffsetPercent * 0.01f);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (isOn ? textOnColour : textOffColour);
    g.drawFittedText (button.getButtonText(), { x, 0, width, button.getHeight() }, juce::Justification::centred, 1,
                      0.8f);
}
