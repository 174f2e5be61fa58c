#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of value sliders that show nothing but their text box: the user drags or types in the box.

    The owner attaches the look with setLookAndFeel and may change fontHeightPercent at any time; the next paint uses
    it. Message thread only. */
class GxDiceSliderLAF : public juce::LookAndFeel_V4
{
public:
    GxDiceSliderLAF() = default;

    /** Height of the text box's font in percent of the text box's height. */
    float fontHeightPercent = 36.0f;

    /** The text box of these sliders: centred white text, no outline, and wheel movements change nothing. */
    class DiceSliderTextBox : public juce::Label
    {
    public:
        DiceSliderTextBox() = default;

        /** Ignores the wheel, so that scrolling a panel past the box never changes its value. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        /** Lets an open editor reach 3 % of the height above and below the box. */
        void resized() override;

    protected:
        /** The framework's editor, centred, with no top indent and a white caret. */
        juce::TextEditor* createEditorComponent() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceSliderTextBox)
    };

    /** The display face at fontHeightPercent of the label's height; it is the font of the slider's text box. */
    juce::Font getLabelFont (juce::Label&) override;

    /** Draws nothing: no track, no thumb, no background. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** A new DiceSliderTextBox, owned by the caller, coloured for editing in place. Turns the slider's wheel off, so
        that a wheel movement over the box changes nothing and goes on to the slider's parent. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDiceSliderLAF)
};
