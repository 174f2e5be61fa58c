#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor's caret that blinks only while its editor has the keyboard focus.

    JUCE's own caret keeps its blink timer running in every editor once the editor has been laid out, focused or
    not, hidden or not: each preset row's rename field alone would wake the message thread twice a second. This
    one draws the same and blinks at the same rate, but stops its timer as soon as the editor loses the focus (the
    editor moves its caret on every focus change). Message thread only. */
class GxFocusCaret final : public juce::CaretComponent
{
public:
    /** The owner is the text editor the caret belongs to; nullptr shows the caret always, as JUCE's does. */
    explicit GxFocusCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** Whether the blink timer runs. */
    bool isBlinking() const noexcept { return blink.isTimerRunning(); }

private:
    class Blink final : public juce::Timer
    {
    public:
        explicit Blink (GxFocusCaret& caretToBlink) : caret (caretToBlink) {}
        void timerCallback() override { caret.blinkStep(); }

    private:
        GxFocusCaret& caret;
    };

    bool shouldBeShown() const;
    void blinkStep();

    juce::Component* const owner;
    Blink blink { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFocusCaret)
};
