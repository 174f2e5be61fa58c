#pragma once

#include "core/GxGlobal.h"
#include "core/GxListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The range editor of one step parameter: a MIN and a MAX box, each with a decrement and an increment button that
    repeat while held, and each dragged vertically. It writes no model: every new bound goes to its listeners (the
    dice panel), which apply it and write the shown range back. A press of a button, or a drag of a box, is one
    undo step however many values it passes. Message thread only. */
class GxDiceStepper final : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void maxChanged (GxSequencerMode mode, int value) = 0;
        virtual void minChanged (GxSequencerMode mode, int value) = 0;
    };

    /** An arrow whose picture is inset by 35 % of its width on every side, and whose repeat timing can be read. */
    class StepperButton final : public juce::DrawableButton
    {
    public:
        StepperButton (const juce::String& name, int firstRepeatMs, int repeatIntervalMs);
        juce::Rectangle<float> getImageBounds() const override;

        const int firstRepeatMs;
        const int repeatIntervalMs;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepperButton)
    };

    GxDiceStepper (GxManager& manager, GxSequencerMode mode);
    ~GxDiceStepper() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The highest value max may take: the sequence length for Steps, the mode's upper limit otherwise. */
    int upperLimitOfMax() const noexcept;

    /** The text of a value of a mode: note names for Pitch (60 is "C3"; outside 0..127 empty), hits per step for
        Density, "L7", "C", "R7" for Pan, plain numbers otherwise. */
    static juce::String valueText (GxSequencerMode mode, int value);

    const GxSequencerMode mode;
    const int lower;
    const int upper;
    int min = 0;
    int max = 0;

    std::unique_ptr<StepperButton> maxDec, maxInc, minDec, minInc;

    juce::Rectangle<int> getMaxBox() const noexcept { return maxBox; }
    juce::Rectangle<int> getMinBox() const noexcept { return minBox; }

private:
    bool isOwnButton (const juce::Component* c) const noexcept;
    void setMax (int value);
    void setMin (int value);

    GxManager& manager;
    bool dragging = false;
    bool draggingMax = false;
    int dragStartValue = 0;
    float dragHeight = 1.0f;
    juce::Rectangle<int> maxBox, minBox;
    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDiceStepper)
};
