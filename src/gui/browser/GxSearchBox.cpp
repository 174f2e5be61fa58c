/*
 * Reports every edit of the text field to the owner through onSearchTextChanged and draws the
 * frame and the placeholder around it. Typing and the clear button take the same path,
 * textField.onTextChange, so the owner sees both alike. resized must run before the text has its
 * proper font, as the font size follows the height.
 */
#include "gui/browser/GxSearchBox.h"

#include "core/GxColours.h"
#include "gui/browser/GxFileNameFilter.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxSearchBox::GxSearchBox()
{
    textField.setJustification (juce::Justification::centredLeft);
    textField.setBorder ({ 0, 0, 0, 0 });
    textField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textField.setColour (juce::TextEditor::textColourId, GxColours::whiteText);
    textField.setColour (juce::TextEditor::highlightColourId, GxColours::inactiveText);
    textField.setColour (juce::CaretComponent::caretColourId, GxColours::controllerInactive);
    // The true hands ownership of the filter to the text field, which deletes it.
    textField.setInputFilter (new GxFileNameFilter (GxFileNameFilter::nameCharacters), true);
    textField.onTextChange = [this]
    {
        if (onSearchTextChanged)
            onSearchTextChanged (textField.getText());
        repaint();
    };
    // The placeholder shows only while the field has no focus.
    textField.onFocusLost = [this] { repaint(); };
    addAndMakeVisible (textField);

    clearButton.setImages (GxImages::get ("close_svg"), nullptr, GxImages::get ("closedown_svg"));
    clearButton.imageMarginPercent = 35;
    // The true sends a change message, so clearing also reaches onSearchTextChanged, with an empty
    // string.
    clearButton.onClick = [this] { textField.setText ({}, true); };
    addAndMakeVisible (clearButton);
}

void GxSearchBox::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    g.setColour (GxColours::controllerActive);
    // The stroke is centred on its path; the inset of a full line width keeps it inside the
    // bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.05f * H), 0.46f * H, 0.05f * H);

    if (! textField.hasKeyboardFocus (true) && textField.isEmpty())
    {
        g.setFont (GxFonts::semibold (0.45f * H, 0.1f));
        g.drawText ("Search..", juce::Rectangle<float> (0.5f * H, 0.0f, juce::jmax (W - 0.5f * H, 0.0f), H),
                    juce::Justification::centredLeft, true);
    }
}

void GxSearchBox::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto s = juce::jmin (W, H);
    // The button is as wide as the box is high; a box narrower than that leaves the text field a
    // width of 0.
    clearButton.setBounds (W - s, 0, s, H);
    const auto x = (int) (0.45 * H);
    textField.setBounds (x, 0, juce::jmax (W - s - x, 0), H);
    textField.applyFontToAllText (GxFonts::semibold (0.5f * (float) H, 0.1f));
}
