/*
 * Draws one segment with an optional play picture and supplies the text hooks that GxTextButtonLAF
 * calls. The base's drawButtonText asks for textHeight, textColour and textArea in turn, and the
 * overrides answer from the public members, so a changed member counts at the next paint. Of the
 * style passed to the base, only the smallest text scale of 0.8 still takes effect.
 */
#include "gui/shell/looks/GxSamplePanelButtonLAF.h"

#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

// The style's colours and height stand unused: the public members, which the owner may change, take their place.
GxSamplePanelButtonLAF::GxSamplePanelButtonLAF()
    : GxTextButtonLAF ({ 29.3, GxColours::orangeControl, GxColours::inactiveText, GxTextLitWhen::toggledOrHeld, 0.8f })
{}

void GxSamplePanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                   bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto isOn = shouldDrawButtonAsDown || button.getToggleState();

    juce::Path shape;
    // Both corner sizes are shares of the height, so equal percentages give circular corners at
    // whatever width: 30 pixels at 21 % give 6.3 each way.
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
    // Starts from a square as tall as the button, so the inset is the same on all four sides. In a
    // button of 100 by 30 the picture is about 16.6 wide and starts near x = 68.
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) height, (float) height)
                          .reduced (percent (height, 22.3))
                          .translated (percent (width, 61.3), 0.0f);
    GxLookMetrics::drawPicture (g, picture, area);
}

float GxSamplePanelButtonLAF::textHeight (const juce::TextButton& button) const
{
    return (float) button.getHeight() * fontHeightPercent * 0.01f;
}

juce::Colour GxSamplePanelButtonLAF::textColour (const juce::TextButton& button, bool isHeldDown) const
{
    return isHeldDown || button.getToggleState() ? textOnColour : textOffColour;
}

juce::Rectangle<int> GxSamplePanelButtonLAF::textArea (const juce::TextButton& button) const
{
    // Only the left edge moves and the width stays, so the centre of the text shifts by the full
    // offset. The cast drops the fraction: -10 % of 95 is -9.5 and moves the text 9 pixels left.
    return { (int) ((float) button.getWidth() * textOffsetPercent * 0.01f), 0, button.getWidth(), button.getHeight() };
}
