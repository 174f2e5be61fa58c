/*
 * Builds a rounded strip with an on/off switch, a draggable count and two arrow buttons. The count
 * lives in the slider: a drag sets it there, and the arrows write to it with a synchronous
 * notification, so a listener on the slider hears both. paint() reads the slider's bounds to place
 * a circle, so it depends on the layout made in resized().
 */
#include "gui/control/GxInfinityComponent.h"

#include "core/GxColours.h"
#include "gui/shell/GxImages.h"

GxInfinityComponent::GxInfinityComponent()
{
    sliderLook.fontHeightPercent = 36.0f;
    auto& images = GxImages::images();

    onOffButton = std::make_unique<juce::DrawableButton> ("infinty Button", juce::DrawableButton::ImageFitted);
    // The fifth image is the one shown while the toggle is on.
    onOffButton->setImages (images.infinityInactive.get(), nullptr, nullptr, nullptr, images.infinityActive.get());
    onOffButton->setClickingTogglesState (true);
    onOffButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*onOffButton);

    countSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    countSlider->setLookAndFeel (&sliderLook);
    countSlider->setRange (1.0, 64.0, 1.0);
    countSlider->setValue (2.0, juce::dontSendNotification);
    // A drag moves the count on from its current value; with snapping, a press would make it jump
    // to the mouse.
    countSlider->setSliderSnapsToMousePosition (false);
    countSlider->setColour (juce::Slider::textBoxTextColourId, GxColours::whiteText);
    countSlider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*countSlider);

    const auto makeArrow = [this] (const char* name, const juce::Drawable* normal, const juce::Drawable* down)
    {
        auto arrow = std::make_unique<GxDrawableButton> (name, juce::DrawableButton::ImageFitted);
        arrow->setImages (normal, nullptr, down);
        arrow->imageMarginPercent = 29;
        // The parent only points at the arrow; the returned unique_ptr owns it, and moving that
        // pointer does not move the button.
        addAndMakeVisible (*arrow);
        return arrow;
    };
    plusButton = makeArrow ("IncButton", images.incArrowInactive.get(), images.incArrowActive.get());
    minusButton = makeArrow ("DecButton", images.decArrowInactive.get(), images.decArrowActive.get());

    plusButton->onClick = [this]
    {
        if (countSlider->getMaximum() > countSlider->getValue())
            countSlider->setValue (countSlider->getValue() + 1.0, juce::sendNotificationSync);
    };
    minusButton->onClick = [this]
    {
        if (countSlider->getValue() > countSlider->getMinimum())
            countSlider->setValue (countSlider->getValue() - 1.0, juce::sendNotificationSync);
    };
}

GxInfinityComponent::~GxInfinityComponent()
{
    // The slider only borrows sliderLook, so the link is cut while both still exist.
    countSlider->setLookAndFeel (nullptr);
}

void GxInfinityComponent::resized()
{
    // Each jmin() hands a part no more than the width still left. At 220 x 40 the arrows get 47 px
    // each, less margins of 6 px, the switch spans 43 to 123, and the slider is 40 px wide from
    // 139.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;

    const auto c = juce::jmin (w, (int) (0.218f * fw));
    const auto e = (int) (0.15f * (float) h);
    plusButton->setBounds (w - c + e, e, juce::jmax (0, c - 2 * e), juce::jmax (0, h - 2 * e));

    const auto d = juce::jmin (w - c, (int) (0.218f * fw));
    minusButton->setBounds (e, e, juce::jmax (0, d - 2 * e), juce::jmax (0, h - 2 * e));

    const auto r = w - c - d;
    const auto t = juce::jmin (r, (int) (0.3648f * fw));
    onOffButton->setBounds (d + (int) (-0.0199f * fw), 0, t, h);

    const auto u = juce::jmin (r - t, h);
    countSlider->setBounds (w - c - u + (int) (0.03f * fw), 0, u, h);
}

void GxInfinityComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * h);

    const auto dx = 0.197f * w;
    const auto dy = 0.06f * h;
    const auto innerHeight = juce::jmax (0.0f, h - 2.0f * dy);
    g.setColour (GxColours::headerBackground);
    g.fillRoundedRectangle (dx, dy, juce::jmax (0.0f, w - 2.0f * dx), innerHeight, 0.5f * innerHeight);

    // The slider is a child and paints later, so its number lands on this circle. With h = 40 the
    // circle is 32 px across, 4 px from the top.
    const auto s = 0.8f * h;
    const auto slider = countSlider->getBounds().toFloat();
    g.setColour (GxColours::controlButtonBackground);
    g.fillEllipse (slider.getX() + 0.0997f * slider.getWidth(), (h - s) / 2.0f, s, s);
}
