#pragma once

#include "core/GxGlobal.h"
#include "gui/shell/looks/GxDiceSliderLAF.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** The fixed-value editor of the dice panel: a value dragged vertically or typed, a decrement and an increment
    button, and the caption "FIXED". The texts follow the mode (note names, hits per step, pan sides). The owner sets
    the mode and range and listens to the slider. Message thread only. */
class GxFixedRangeStepper final : public juce::Component
{
public:
    GxFixedRangeStepper();
    ~GxFixedRangeStepper() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The value a typed text stands for in a mode, before the slider limits it; nothing for a text that names no
        value (the slider then keeps its value). Pitch takes note names ("C3" is 60, "db3" 61) and plain numbers,
        limited to 0..127; Pan "C", "L7", "R7" or a number; Density the hits per step (5 selects 6 hits, index 4);
        the others a leading number. */
    static std::optional<int> valueFromText (GxSequencerMode mode, const juce::String& text);

    GxDiceSliderLAF sliderLookAndFeel;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<GxDrawableButton> incButton;
    std::unique_ptr<GxDrawableButton> decButton;
    GxSequencerMode mode = GxSequencerMode::Pitch;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFixedRangeStepper)
};

/** The fixed-range switch: a thumb at the left when on, at the right when off. */
class GxControlToggle final : public juce::Button
{
public:
    GxControlToggle();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxControlToggle)
};
