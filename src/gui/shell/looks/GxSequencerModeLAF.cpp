#include "gui/shell/looks/GxSequencerModeLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

namespace
{
bool isSyncButton (const juce::Button& button)
{
    return button.getButtonText().contains ("SYNC");
}
} // namespace

void GxSequencerModeLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    juce::Rectangle<float> pill;
    if (isSyncButton (button))
    {
        // The SYNC pill sits in the header, where a lower and slightly left-shifted pill lines up with its labels.
        const auto side = percent (width, 5.67);
        pill = { side - percent (width, 1.61), percent (height, 24.11), std::max (0.0f, (float) width - 2.0f * side),
                 std::max (0.0f, percent (height, 44.6)) };
    }
    else
    {
        pill = button.getLocalBounds().toFloat().reduced (percent (height, 2.58));
    }

    g.setColour (button.getToggleState() ? GxColours::gradientLeft : GxColours::controlBackground);
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);
}

void GxSequencerModeLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto fontHeight = isSyncButton (button) ? percent (height, 17.5) : percent (height, 38);

    g.setFont (GxFonts::nexaBold (fontHeight, 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawFittedText (button.getButtonText(), { (int) percent (width, 2), (int) -percent (height, 2.7), width, height },
                      juce::Justification::centred, 1, 0.8f);
}
