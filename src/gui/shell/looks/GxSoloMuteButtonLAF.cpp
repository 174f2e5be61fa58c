/*
 * Paints a round toggle in two variants on top of GxTextButtonLAF. The two constructor flags first
 * select the text style handed to the base and are then kept as constants for the background and
 * the caption, so an instance never changes its variant. The background comes before the letter,
 * which puts the mixer's dot beneath it; a sequencer-row button that is off gets no background.
 */
#include "gui/shell/looks/GxSoloMuteButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

namespace
{
GxTextButtonStyle soloMuteTextStyle (bool isSolo, bool isMixerStyle)
{
    const auto lit =
        isMixerStyle ? GxColours::whiteText : (isSolo ? GxColours::orangeControl : GxColours::gradientRight);
    // Lighting the text by the toggle alone matches the background, which ignores a press as well.
    return { isMixerStyle ? 38.3 : 36.9, lit, GxColours::inactiveText, GxTextLitWhen::toggled };
}
} // namespace

GxSoloMuteButtonLAF::GxSoloMuteButtonLAF (bool solo, bool mixerStyle)
    : GxTextButtonLAF (soloMuteTextStyle (solo, mixerStyle)), isSolo (solo), isMixerStyle (mixerStyle)
{}

void GxSoloMuteButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                bool)
{
    const auto height = button.getHeight();
    const auto bounds = button.getLocalBounds().toFloat();
    const auto dot = bounds.reduced (percent (height, 18.6));

    if (button.getToggleState())
    {
        // This rectangle is not painted; it only sets the reach of the glow, which fades out at
        // the distance from its centre to its corner. In a square row button of 40 pixels the
        // inset is 8.72 and the glow ends about 16 pixels from the centre; the mixer's smaller
        // inset carries it to about 20.3, just past the edge.
        const auto inner = bounds.reduced (percent (height, isMixerStyle ? 14.1 : 21.8));
        g.setGradientFill (juce::ColourGradient (GxColours::orangeControl.withAlpha ((juce::uint8) 0x40),
                                                 inner.getCentre(), juce::Colours::transparentBlack, inner.getTopLeft(),
                                                 true));
        g.fillEllipse (bounds);

        if (isMixerStyle)
        {
            // Since the mixer's lit text is white for both kinds, the dot is what tells solo from
            // mute here.
            g.setColour (isSolo ? GxColours::orangeControl : GxColours::gradientRight);
            g.fillEllipse (dot);
        }
    }
    else if (isMixerStyle)
    {
        g.setColour (GxColours::sliderInactive);
        g.fillEllipse (dot);
    }
}

void GxSoloMuteButtonLAF::drawCaption (juce::Graphics& g, juce::TextButton& button) const
{
    const auto height = button.getHeight();
    const auto x = isMixerStyle ? 0.6f : 0.0f;
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (x, percent (height, 2.3), (float) button.getWidth(), (float) height),
                juce::Justification::centred, true);
}
