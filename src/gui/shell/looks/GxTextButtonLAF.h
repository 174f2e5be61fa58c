#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Which state of a button lights its text. */
enum class GxTextLitWhen
{
    toggled,       // the toggle state alone
    held,          // while held down alone
    toggledOrHeld, // either
};

/** What a text button look states about its text: the display face's height, the two colours and the state that
    switches between them, and how far the text may be squeezed before it is shortened. */
struct GxTextButtonStyle
{
    /** Text height in percent of the button's own height. */
    double fontPercent = 43.0;
    juce::Colour textOn, textOff;
    GxTextLitWhen litWhen = GxTextLitWhen::toggledOrHeld;
    /** The least horizontal squeeze of fitted text; 0 leaves JUCE's own default. */
    float minimumTextScale = 0.0f;
    /** Pixels between the button's edges and its text area. */
    int textInset = 0;
    /** Moves the text area, keeping its size, by these percentages of the button's width and height. */
    double textShiftX = 0.0, textShiftY = 0.0;
};

/** The drawing shared by our text button looks: the display face sized by the button's height, the colour of its
    state, the text fitted on one line and centred in its area. A look derived from it states its style and, where
    it differs, its background, text area or font rule. Message thread only. */
class GxTextButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit GxTextButtonLAF (GxTextButtonStyle);

    /** Draws nothing unless a look adds a background. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at textHeight; the height argument is not used. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Sets the font and the colour of the state, then draws the label. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

protected:
    /** The text height of this button in pixels: fontPercent of its height unless a look has its own rule. */
    virtual float textHeight (const juce::TextButton&) const;

    /** The colour of the text in the button's state. */
    virtual juce::Colour textColour (const juce::TextButton&, bool isHeldDown) const;

    /** Where fitted text is centred: the button less the style's inset, moved by its shift, unless a look has its
        own rule. */
    virtual juce::Rectangle<int> textArea (const juce::TextButton&) const;

    /** Draws the text with the font and colour already set: fitted on one line, centred in textArea. */
    virtual void drawCaption (juce::Graphics&, juce::TextButton&) const;

    /** Fills the whole button as a pill whose corner radius is half its height. */
    static void fillPill (juce::Graphics&, const juce::Button&, juce::Colour);

    /** A share of a length by the interface's rounding rule: a whole percentage multiplies in single precision, any
        other in double. */
    static float share (int length, double percentage);

    /** True when the button's text contains the word. */
    static bool showsWord (const juce::Button&, const char* word);

    GxTextButtonStyle style;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTextButtonLAF)
};
