#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A picture button whose picture sits in a square centred in the button: its side is the button's height less a
    margin at the top and at the bottom, so buttons of one height show pictures of one size whatever their width.

    Owners set the public fields right after construction; a changed field shows at the next layout or paint.
    Message thread only. */
class GxDrawableButton : public juce::DrawableButton
{
public:
    GxDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle buttonStyle);

    /** Margin above and below the picture, in percent of the button's height. */
    int imageMarginPercent = 38;

    /** Shift of the picture: x in percent of the button's width, y in percent of its height. */
    juce::Point<float> imageOffsetPercent;

    /** Told at a press, before the button reacts to it. */
    std::function<void()> onMouseDown;

    /** Told at a release, before the button reacts to it (and so before it is clicked). */
    std::function<void()> onMouseUp;

    /** Sets the pictures from the embedded images by name; a null name leaves that state without its own picture. */
    void setImagesNamed (const char* normal, const char* down, const char* normalOn = nullptr);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The square the picture is fitted into; it may reach outside a button narrower than it is high. */
    juce::Rectangle<float> getImageBounds() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDrawableButton)
};
