#include "gui/shell/looks/GxDiceSliderLAF.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

void GxDiceSliderLAF::DiceSliderTextBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{}

void GxDiceSliderLAF::DiceSliderTextBox::resized()
{
    if (auto* textEditor = getCurrentTextEditor())
    {
        // A little taller than the box, so that the editor's glyphs are not cut at its edges.
        const auto reach = (int) GxLookMetrics::percent (getHeight(), 3);
        textEditor->setBounds (0, -reach, std::max (0, getWidth()), std::max (0, getHeight() + 2 * reach));
    }
}

juce::TextEditor* GxDiceSliderLAF::DiceSliderTextBox::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification (juce::Justification::centred);
    textEditor->setIndents (textEditor->getLeftIndent(), 0);
    textEditor->setColour (juce::CaretComponent::caretColourId, GxColours::whiteText);
    return textEditor;
}

juce::Font GxDiceSliderLAF::getLabelFont (juce::Label& label)
{
    return GxFonts::nexaBold ((float) label.getHeight() * fontHeightPercent * 0.01f, 0.1f);
}

void GxDiceSliderLAF::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider&)
{}

juce::Label* GxDiceSliderLAF::createSliderTextBox (juce::Slider& slider)
{
    auto box = std::make_unique<DiceSliderTextBox>();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    box->setColour (juce::TextEditor::textColourId, GxColours::whiteText);
    box->setColour (juce::TextEditor::highlightedTextColourId, GxColours::whiteText);
    box->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The label colours its editor's text last, from the look's editing colour when it has none of its own, which
    // would write in the look's pure white.
    box->setColour (juce::Label::textWhenEditingColourId, GxColours::whiteText);

    // A bar slider listens to its text box's mouse events, so the box keeping the wheel to itself is not enough: the
    // slider would still turn it into a value change. With its wheel off the slider hands it to its parent instead.
    slider.setScrollWheelEnabled (false);
    return box.release();
}
