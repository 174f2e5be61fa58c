#include "gui/shell/GxDrawableButton.h"

#include "gui/shell/GxImages.h"

GxDrawableButton::GxDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle buttonStyle)
    : juce::DrawableButton (name, buttonStyle)
{
    // A picture button in the "on" state shows its on-picture, never a filled background behind it.
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

void GxDrawableButton::setImagesNamed (const char* normal, const char* down, const char* normalOn)
{
    setImages (GxImages::get (normal), nullptr, down != nullptr ? GxImages::get (down) : nullptr, nullptr,
               normalOn != nullptr ? GxImages::get (normalOn) : nullptr);
}

void GxDrawableButton::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown)
        onMouseDown();

    juce::DrawableButton::mouseDown (e);
}

void GxDrawableButton::mouseUp (const juce::MouseEvent& e)
{
    if (onMouseUp)
        onMouseUp();

    juce::DrawableButton::mouseUp (e);
}

juce::Rectangle<float> GxDrawableButton::getImageBounds() const
{
    const int width = getWidth();
    const int height = getHeight();

    // The margin is an integer product scaled afterwards, and the centring offset an integer division: pictures
    // then land on the same fractions of a pixel in every button of a row.
    const float margin = (float) (height * imageMarginPercent) * 0.01f;
    const float side = juce::jmax ((float) height - 2.0f * margin, 0.0f);
    const float x = (float) ((width - height) / 2) + margin + imageOffsetPercent.x * (float) width * 0.01f;
    const float y = margin + imageOffsetPercent.y * (float) height * 0.01f;

    return { x, y, side, side };
}
