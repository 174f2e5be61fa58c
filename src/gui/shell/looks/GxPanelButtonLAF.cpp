#include "gui/shell/looks/GxPanelButtonLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

void GxPanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto isOn = button.getToggleState();

    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), percent (height, 50));

    const auto& text = button.getButtonText();
    const juce::Drawable* icon = nullptr;
    auto margin = 0.0f;

    if (text.contains ("MIXER"))
    {
        auto& images = GxImages::images();
        icon = isOn ? images.mixActive.get() : images.mixInactive.get();
        margin = percent (height, 31.5);
    }
    else if (text.contains ("EXPORT"))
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
    GxLookMetrics::drawPicture (g, icon, area);
}

juce::Font GxPanelButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (percent (button.getHeight(), 35.6), 0.1f);
}

void GxPanelButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    g.setFont (getTextButtonFont (button, height));
    g.setColour (button.getToggleState() ? GxColours::orangeControl : GxColours::sampleEditorText);
    g.drawFittedText (button.getButtonText(), { (int) percent (width, 8), (int) percent (height, 7), width, height },
                      juce::Justification::centred, 1);
}
