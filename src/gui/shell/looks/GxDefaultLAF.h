#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of every editor component without a look of its own: plain text buttons as dark pills whose text turns
    orange while pressed or on, text editors, progress bars, tabs, the standalone window's title bar, and the
    framework's alert windows (the file dialogs' questions) in our faces and colours.

    Holds no state; sizes come from the drawn component. Message thread only, inside paint calls. */
class GxDefaultLAF : public juce::LookAndFeel_V4
{
public:
    GxDefaultLAF();

    /** Every plain button is the same dark pill; the colour and state arguments are not used. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The display face at 45 % of the button's own height; the height argument is not used. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** The text's width in the face a button of that height draws, plus one height for the round ends. Alert
        windows size their buttons with it before the buttons have a height of their own. */
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;

    /** The popup colours and an outline; the icon inside the room the window keeps left of its text, clear of the
        edge, and the title and message beside it. Paints every pixel: the window is opaque. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** Where drawAlertBox puts an alert's icon, in the window's own coordinates. */
    static juce::Rectangle<float> getAlertIconArea();

    /** Our semibold face at the framework's alert sizes (18, 15 and 13 px), which its layout is measured for. */
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    /** A rounded bar filled with the accent gradient up to the progress; a negative (indeterminate) progress shows
        an empty bar. The text is never drawn. */
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    /** A caret that blinks only while its editor has the focus, so idle editors wake nothing. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    /** The window's name centred (or on the left), white in the active window and grey otherwise; no icon. */
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

    /** Negative: neighbouring tabs stand apart by a fifth of the tab depth. */
    int getTabButtonOverlap (int tabDepth) override;

    /** Three times the tab depth. */
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDefaultLAF)
};
