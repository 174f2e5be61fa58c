/*
 * Places two captions in the left and right halves of a button and paints the switch picture
 * between them. The toggle state alone selects the picture and the caption colours.
 */
#include "gui/panels/GxMidiToggle.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxMidiToggle::GxMidiToggle (const juce::String& first, const juce::String& second)
    : juce::Button ({}), firstLabel ({}, first), secondLabel ({}, second)
{
    setClickingTogglesState (true);
    firstLabel.setJustificationType (juce::Justification::centredLeft);
    secondLabel.setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &firstLabel, &secondLabel })
    {
        // A label would otherwise take the clicks that must reach the button beneath.
        label->setInterceptsMouseClicks (false, false);
        label->setBorderSize ({});
        addAndMakeVisible (*label);
    }
}

void GxMidiToggle::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto first = std::min (w, (int) ((float) w * 0.5f));
    const auto second = std::min (w - first, (int) ((float) w * 0.5f));
    firstLabel.setBounds (0, 0, first, h);
    // The shift moves the right-aligned half: with w = 210 and an offset of -5, the shift
    // truncates to -10 and x is 210 - 10 - 105 = 95. The offset is read only here, so a change
    // shows at the next layout.
    secondLabel.setBounds (w + (int) ((float) w * (float) secondCaptionOffset * 0.01f) - second, 0, second, h);
    for (auto* label : { &firstLabel, &secondLabel })
        label->setFont (GxFonts::nexaBold ((float) h * 0.274f, 0.1f));
}

void GxMidiToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto showsOn = getToggleState();
    const auto* picture = showsOn ? GxImages::images().toggleOn.get() : GxImages::get ("toggleOFFRed_svg");

    if (picture != nullptr)
        picture->drawWithin (g, { 0.293f * w, 0.29f * h, 0.314f * w, 0.42f * h }, juce::RectanglePlacement::centred,
                             1.0f);

    // JUCE reacts only when a colour really differs, so setting it while painting does not cause
    // endless repaints.
    firstLabel.setColour (juce::Label::textColourId, showsOn ? GxColours::whiteText : GxColours::headerTextButton);
    secondLabel.setColour (juce::Label::textColourId, showsOn ? GxColours::headerTextButton : GxColours::whiteText);
}
