/*
 * Draws a button's text from a fixed style and lets derived looks replace single steps. JUCE
 * paints the background and then calls drawButtonText, which sets the font by way of textHeight,
 * sets the colour from textColour and ends in drawCaption, which places the text by textArea.
 */
#include "gui/shell/looks/GxTextButtonLAF.h"

#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

using GxLookMetrics::percent;

GxTextButtonLAF::GxTextButtonLAF (GxTextButtonStyle s) : style (s)
{}

// Left empty, so a look that does not override it shows its text without JUCE's default button
// shape.
void GxTextButtonLAF::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{}

juce::Font GxTextButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return GxFonts::nexaBold (textHeight (button), 0.1f);
}

void GxTextButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (textColour (button, shouldDrawButtonAsDown));
    drawCaption (g, button);
}

float GxTextButtonLAF::textHeight (const juce::TextButton& button) const
{
    return share (button.getHeight(), style.fontPercent);
}

juce::Colour GxTextButtonLAF::textColour (const juce::TextButton& button, bool isHeldDown) const
{
    const auto isToggled = button.getToggleState();
    // The last branch takes the remaining case, in which either a toggle or a press lights the
    // text.
    const auto isLit = style.litWhen == GxTextLitWhen::toggled ? isToggled
                       : style.litWhen == GxTextLitWhen::held  ? isHeldDown
                                                               : isToggled || isHeldDown;
    return isLit ? style.textOn : style.textOff;
}

juce::Rectangle<int> GxTextButtonLAF::textArea (const juce::TextButton& button) const
{
    // The inset shrinks the area on all sides, then the shift moves it by whole pixels. Fractions
    // are dropped: -2.7 % of a height of 30 is -0.81 and moves nothing.
    const auto area = button.getLocalBounds().reduced (style.textInset);
    return area.translated ((int) share (button.getWidth(), style.textShiftX),
                            (int) share (button.getHeight(), style.textShiftY));
}

void GxTextButtonLAF::drawCaption (juce::Graphics& g, juce::TextButton& button) const
{
    g.drawFittedText (button.getButtonText(), textArea (button), juce::Justification::centred, 1,
                      style.minimumTextScale);
}

float GxTextButtonLAF::share (int length, double percentage)
{
    // The rule every look's bounds follow, so that a style keeps the pixels of the code it replaced.
    const auto whole = (int) percentage;
    // A percentage without a fraction is passed on as an int and another one as a double: 46.0
    // goes in as 46, while 36.9 stays as it is.
    return (double) whole == percentage ? percent (length, whole) : percent (length, percentage);
}

bool GxTextButtonLAF::showsWord (const juce::Button& button, const char* word)
{
    // The match is case-sensitive and accepts the word within a longer text, so "SYNC ON" counts
    // and "Sync" does not.
    return button.getButtonText().contains (word);
}

void GxTextButtonLAF::fillPill (juce::Graphics& g, const juce::Button& button, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), percent (button.getHeight(), 50));
}
