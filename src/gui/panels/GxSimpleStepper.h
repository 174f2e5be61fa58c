#pragma once

#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A note stepper of the settings rows: the note name between a "-" and a "+" button, 0 ("C-2") to 127 ("G8").
    The value bar may also be dragged; the owner hears the buttons through onChange and the drag through the slider.
    Message thread only. */
class GxSimpleStepper final : public juce::Component
{
public:
    GxSimpleStepper();
    ~GxSimpleStepper() override;

    /** "C-2" for 0, "C3" for 60, "G8" for 127; empty outside 0..127. */
    static juce::String noteName (int note);

    void resized() override;

    /** Called after a +/- click changed the value; not at the ends of the range. */
    std::function<void()> onChange;

    GxDiceSliderLAF look;
    juce::Slider slider { juce::Slider::LinearBarVertical, juce::Slider::NoTextBox };
    GxDrawableButton incButton { "IncButtonStepper", juce::DrawableButton::ImageFitted };
    GxDrawableButton decButton { "DecButtonStepper", juce::DrawableButton::ImageFitted };

private:
    void step (int delta);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSimpleStepper)
};
