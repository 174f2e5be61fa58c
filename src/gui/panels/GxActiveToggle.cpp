/*
 * Two captions take the left and right halves of a toggling button, which paints the switch
 * picture for its state between them. The layout is set in resized(), while paintButton() picks
 * picture and caption colours from the toggle state each time.
 */
#include "gui/panels/GxActiveToggle.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxActiveToggle::GxActiveToggle() : juce::Button ({})
{
    setClickingTogglesState (true);
    onLabel.setJustificationType (juce::Justification::centredLeft);
    offLabel.setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &onLabel, &offLabel })
    {
        // The captions are children lying over the button, so without this they would take the
        // clicks meant to flip it.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
}

void GxActiveToggle::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto onWidth = std::min (w, (int) (0.5f * (float) w));
    // Both halves round down: a width of 101 gives two captions of 50, the right one starting at
    // 51.
    const auto offWidth = std::min (w - onWidth, (int) (0.5f * (float) w));
    onLabel.setBounds (0, 0, onWidth, h);
    offLabel.setBounds (w - offWidth, 0, offWidth, h);
    for (auto* label : { &onLabel, &offLabel })
        label->setFont (GxFonts::nexaBold (0.37f * (float) h, 0.1f));
}

void GxActiveToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto showsOn = getToggleState();
    auto& images = GxImages::images();
    const auto& picture = showsOn ? images.toggleOn : images.toggleOff;

    // For 100 by 40 the picture gets a box of 76.8 by 16.8 at (6.6, 11.6), shifted left of centre
    // by 5% of the width.
    picture->drawWithin (
        g, { 0.29f * h - 0.05f * w, 0.29f * h, std::max (0.0f, w - 0.58f * h), std::max (0.0f, h - 0.58f * h) },
        juce::RectanglePlacement::centred, 1.0f);

    onLabel.setColour (juce::Label::textColourId, showsOn ? GxColours::whiteText : GxColours::headerTextButton);
    offLabel.setColour (juce::Label::textColourId, showsOn ? GxColours::headerTextButton : GxColours::whiteText);
}
