#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GxManager;

/** The steps-count editor of the Density and Flam modes: how many steps get a density (or a flam). A count from 0
    to the sequence length, with minus and plus buttons that repeat while held and a vertical drag in the value
    zone; every change goes to the controls manager. One press or one drag is one undo step. Message thread only. */
class GxStepsStepper final : public juce::Component
{
public:
    /** An arrow whose picture is inset by 28.4 % of its width, and whose repeat timing can be read. */
    class StepperButton final : public juce::DrawableButton
    {
    public:
        StepperButton (int firstRepeatMs, int repeatIntervalMs);
        juce::Rectangle<float> getImageBounds() const override;

        const int firstRepeatMs;
        const int repeatIntervalMs;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepperButton)
    };

    explicit GxStepsStepper (GxManager& manager);
    ~GxStepsStepper() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The zone a drag starts in, right of the icon. */
    juce::Rectangle<int> getValueZone() const noexcept;

    GxManager& manager;
    juce::uint8 count = 0;
    std::unique_ptr<StepperButton> minusButton;
    std::unique_ptr<StepperButton> plusButton;

private:
    void apply (int newCount);

    bool dragging = false;
    int dragStartCount = 0;
    float dragHeight = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStepsStepper)
};
