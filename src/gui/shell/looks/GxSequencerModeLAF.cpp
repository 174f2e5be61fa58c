/*
 * Paints a toggle's pill in one of two shapes and leaves the text to GxTextButtonLAF. The button's
 * text selects both the pill's shape and the text height through the same word test, so a changed
 * caption can change the whole look.
 */
#include "gui/shell/looks/GxSequencerModeLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxSequencerModeLAF::GxSequencerModeLAF()
    : GxTextButtonLAF ({ 38.0, GxColours::whiteText, GxColours::whiteText, GxTextLitWhen::toggled, 0.8f, 0, 2.0, -2.7 })
{}

void GxSequencerModeLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    juce::Rectangle<float> pill;
    if (showsWord (button, "SYNC"))
    {
        // The SYNC pill sits in the header, where a lower and slightly left-shifted pill lines up with its labels.
        const auto side = percent (width, 5.67);
        // A width of 100 gives side margins of 5.67, so the pill is 88.66 wide and starts at 4.06
        // after the shift to the left.
        pill = { side - percent (width, 1.61), percent (height, 24.11), std::max (0.0f, (float) width - 2.0f * side),
                 std::max (0.0f, percent (height, 44.6)) };
    }
    else
    {
        pill = button.getLocalBounds().toFloat().reduced (percent (height, 2.58));
    }

    g.setColour (button.getToggleState() ? GxColours::gradientLeft : GxColours::controlBackground);
    // Half of the pill's own height as radius makes the ends full half circles in both shapes.
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
}

float GxSequencerModeLAF::textHeight (const juce::TextButton& button) const
{
    return showsWord (button, "SYNC") ? share (button.getHeight(), 17.5) : GxTextButtonLAF::textHeight (button);
}
