/*
 * Builds a "TUNE" label, a bar slider for the value and an arrow button on either side of it. The
 * slider alone holds the value: both buttons go through step, which sets it with notification, so
 * a click reaches the slider's listeners just as a drag does. Nothing here touches a track.
 */
#include "gui/panels/GxTuneComponent.h"

#include "core/GxColours.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
std::unique_ptr<GxDrawableButton> makeStepButton (const juce::String& name, const juce::Drawable* normal,
                                                  const juce::Drawable* down)
{
    // The null is the mouse-over picture, for which the button falls back to the normal one.
    auto button = std::make_unique<GxDrawableButton> (name, juce::DrawableButton::ImageFitted);
    button->setImages (normal, nullptr, down);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button->imageMarginPercent = 35;
    return button;
}
} // namespace

GxTuneComponent::GxTuneComponent()
{
    auto& images = GxImages::images();

    // A bar slider's text box covers it: the look draws only the value.
    slider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    slider->setSliderSnapsToMousePosition (false);
    slider->setColour (juce::Slider::textBoxTextColourId, GxColours::whiteText);
    slider->setRange (-24.0, 24.0, 1.0);
    // Silent, because this is only the value shown until the owner sets one.
    slider->setValue (2.0, juce::dontSendNotification);
    slider->setLookAndFeel (&look);
    addAndMakeVisible (*slider);

    incButton = makeStepButton ("IncButton", images.incArrowInactive.get(), images.incArrowActive.get());
    decButton = makeStepButton ("DecButton", images.decArrowInactive.get(), images.decArrowActive.get());
    incButton->onClick = [this] { step (1); };
    decButton->onClick = [this] { step (-1); };
    addAndMakeVisible (*incButton);
    addAndMakeVisible (*decButton);
}

GxTuneComponent::~GxTuneComponent()
{
    // The slider only borrows the look, so the link is cut before either member is destroyed.
    slider->setLookAndFeel (nullptr);
}

void GxTuneComponent::step (int delta)
{
    const auto next = slider->getValue() + delta;
    // A step past the range is dropped, not clamped: at 24 a further step up gives 25, and no
    // listener is called.
    if (next >= slider->getMinimum() && next <= slider->getMaximum())
        slider->setValue (next, juce::sendNotificationSync);
}

void GxTuneComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto corner = h * 0.21f;

    juce::Path body;
    // Only the two right-hand corners are rounded; the left edge stays square.
    body.addRoundedRectangle (0.0f, 0.0f, w, h, corner, corner, false, true, false, true);
    g.setColour (GxColours::blueSmooth);
    g.fillPath (body);

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (h * 0.283f, 0.1f));
    g.drawText ("TUNE", juce::Rectangle<float> (w * 0.155f, 0.0f, w * 0.202f, h), juce::Justification::centredLeft,
                false);
}

void GxTuneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Each control is a square as high as the view. At 200 by 30 the down button starts at 87, the
    // value at 122 and the up button at 154.
    slider->setBounds ((int) ((float) w * 0.613f), 0, h, h);
    incButton->setBounds ((int) ((float) w * 0.772f), 0, h, h);
    decButton->setBounds ((int) ((float) w * 0.438f), 0, h, h);
}
