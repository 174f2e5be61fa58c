/*
 * Keeps a note number in the slider, which holds the only copy of the value, and draws it by name
 * between two arrow buttons. Both buttons go through step(), which writes the slider first and
 * then calls onChange, so a handler reads the new value there.
 */
#include "gui/panels/GxSimpleStepper.h"

#include "engine/GxMidiManager.h"
#include "gui/shell/GxImages.h"

GxSimpleStepper::GxSimpleStepper()
{
    look.fontHeightPercent = 36.0f;

    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 0, 0);
    slider.setRange (0.0, 127.0, 1.0);
    slider.textFromValueFunction = [] (double value) { return noteName (juce::roundToInt (value)); };
    slider.valueFromTextFunction = [] (const juce::String& text)
    { return (double) GxMidiManager::keyNameToNumber (text); };
    slider.setLookAndFeel (&look);
    addAndMakeVisible (slider);

    auto& images = GxImages::images();
    incButton.setImages (images.incArrowInactive.get(), nullptr, images.incArrowActive.get());
    decButton.setImages (images.decArrowInactive.get(), nullptr, images.decArrowActive.get());
    for (auto* button : { &incButton, &decButton })
    {
        button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        button->imageMarginPercent = 40;
        addAndMakeVisible (*button);
    }
    incButton.onClick = [this] { step (1); };
    decButton.onClick = [this] { step (-1); };
}

GxSimpleStepper::~GxSimpleStepper()
{
    slider.setLookAndFeel (nullptr);
}

juce::String GxSimpleStepper::noteName (int note)
{
    // A negative note would give a negative remainder and read before the table.
    if (note < 0 || note > 127)
        return {};
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 61 gives index 1 and octave 5 - 2 = 3, hence "C#3".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

void GxSimpleStepper::step (int delta)
{
    const auto value = slider.getValue();
    const auto next = value + delta;
    if (next < slider.getMinimum() || next > slider.getMaximum())
        return;

    // Silent, so that a click reaches the owner once, through onChange, and not through the
    // slider's callbacks too.
    slider.setValue (next, juce::dontSendNotification);
    if (onChange)
        onChange();
}

void GxSimpleStepper::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // A square of side h, centred and then shifted right: at 100 x 20 it starts at 40 + 5 = 45.
    slider.setBounds ((w - h) / 2 + (int) (0.052f * (float) w), 0, h, h);
    const auto inc = std::min (w, (int) (0.218f * (float) w));
    incButton.setBounds (w - inc, 0, inc, h);
    decButton.setBounds (0, 0, std::min (w - inc, (int) (0.218f * (float) w)), h);
}
