/*
 * Draws a pad by making the button its own look-and-feel, so JUCE's drawing calls return to the
 * same object. Colours depend on the pad's kind, on isLit and, for a remix pad, on the manager's
 * current slot. That slot does not pass through setLit, so whoever learns of its change must
 * repaint the pads.
 */
#include "gui/panels/GxPadButton.h"

#include "core/GxColours.h"
#include "engine/GxArrayOfRemixesManager.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"

GxPadButton::GxPadButton (juce::uint8 indexToUse, GxManager& managerToUse, bool trackPad)
    : juce::TextButton (trackPad ? juce::String (indexToUse + 1) : juce::String()),
      index (indexToUse),
      isTrackPad (trackPad),
      manager (managerToUse)
{
    setLookAndFeel (this);
    setWantsKeyboardFocus (false);
}

GxPadButton::~GxPadButton()
{
    // The look-and-feel base is destroyed before the button base, which must not be left pointing
    // at it.
    setLookAndFeel (nullptr);
}

void GxPadButton::setLit (bool lit)
{
    if (lit == isLit)
        return;
    isLit = lit;
    repaint();
}

void GxPadButton::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool, bool down)
{
    auto colour = GxColours::controlButtonBackground.withMultipliedAlpha (0.5f);
    if (isLit && isTrackPad)
        colour = down ? GxColours::gradientRight : GxColours::gradientRight.withMultipliedAlpha (0.5f);
    else if (isLit)
        colour = manager.arrayOfRemixesManager.currentSlot.load() == index
                     ? GxColours::orangeControl
                     : GxColours::orangeControl.withMultipliedAlpha (0.5f);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto m = std::min (w, h);
    // The pad stays square in any bounds: at 120 by 100, m is 100 and side is 100 - 5.4 = 94.6,
    // centred.
    const auto side = m - 2.0f * (h * 0.027f);

    g.setColour (colour);
    g.fillRoundedRectangle (juce::Rectangle<float> (side, side).withCentre ({ w * 0.5f, h * 0.5f }), m * 0.05f);
}

juce::Font GxPadButton::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return GxFonts::nexaBold ((float) buttonHeight * 0.145f, 0.1f);
}

void GxPadButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (! isTrackPad)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setFont (getTextButtonFont (button, getHeight()));
    g.setColour (isLit ? GxColours::whiteText : GxColours::creditsGrayText);
    g.drawFittedText (getButtonText(), juce::Rectangle<float> (w * 0.115f, h * 0.081f, w, h).toNearestInt(),
                      juce::Justification::topLeft, 1);
}
