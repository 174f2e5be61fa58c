/*
 * Ties a caret's blinking to its owner's focus: each caret move decides whether the timer runs,
 * and each timer step checks the same condition again before toggling visibility.
 */
#include "gui/shell/GxFocusCaret.h"

namespace
{
// JUCE's own caret's blink period, so a focused editor looks as it always did.
constexpr int caretBlinkMs = 380;
} // namespace

GxFocusCaret::GxFocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner)
{}

void GxFocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    const auto shown = shouldBeShown();
    if (shown)
        blink.startTimer (caretBlinkMs);
    else
        blink.stopTimer();

    setVisible (shown);
    setBounds (characterArea.withWidth (2));
}

bool GxFocusCaret::shouldBeShown() const
{
    return owner == nullptr
           || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
}

void GxFocusCaret::blinkStep()
{
    // A modal component can block the owner without moving the caret, so the timer must end itself
    // here.
    if (! shouldBeShown())
    {
        blink.stopTimer();
        setVisible (false);
        return;
    }

    setVisible (! isVisible());
}
