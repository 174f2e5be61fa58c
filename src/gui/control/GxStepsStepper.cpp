/*
 * Edits a step count through two repeating arrows or a vertical drag, and sends each result to the
 * controls manager by way of apply(). Mouse events of the arrows also reach this component,
 * because it listens to them: mouseDown() opens an undo action, the clicks or drag moves fall
 * inside it, and mouseUp() closes it. The upper limit is read from the manager at each change, so
 * it follows the current sequence length.
 */
#include "gui/control/GxStepsStepper.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

#include <cmath>

GxStepsStepper::StepperButton::StepperButton (int firstRepeat, int repeatInterval)
    : juce::DrawableButton (juce::String(), juce::DrawableButton::ImageFitted),
      firstRepeatMs (firstRepeat),
      repeatIntervalMs (repeatInterval)
{
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    // While held, the button clicks again after the first delay and then at the interval, running
    // onClick each time.
    setRepeatSpeed (firstRepeatMs, repeatIntervalMs);
}

juce::Rectangle<float> GxStepsStepper::StepperButton::getImageBounds() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The inset comes from the width on both axes, so a low button can run out of height: 30 x 15
    // gives an inset of 8.52 and a height clamped to 0.
    const auto c = 0.284f * w;
    return { c, c, juce::jmax (0.0f, w - 2.0f * c), juce::jmax (0.0f, h - 2.0f * c) };
}

GxStepsStepper::GxStepsStepper (GxManager& managerToUse) : manager (managerToUse)
{
    auto& images = GxImages::images();

    minusButton = std::make_unique<StepperButton> (300, 80);
    minusButton->setImages (images.decArrowInactive.get(), nullptr, images.decArrowActive.get());
    // JUCE does not pass a child's mouse events to its parent, so the undo bracket needs this
    // listener.
    minusButton->addMouseListener (this, false);
    addAndMakeVisible (*minusButton);

    plusButton = std::make_unique<StepperButton> (500, 80);
    plusButton->setImages (images.incArrowInactive.get(), nullptr, images.incArrowActive.get());
    plusButton->addMouseListener (this, false);
    addAndMakeVisible (*plusButton);

    minusButton->onClick = [this]
    {
        // Without this check, 0 - 1 would wrap to 255 in the cast in apply().
        if (count > 0)
            apply (count - 1);
        repaint();
    };
    plusButton->onClick = [this]
    {
        if (count < manager.sequenceLength.load())
            apply (count + 1);
        repaint();
    };
}

GxStepsStepper::~GxStepsStepper()
{
    plusButton->removeMouseListener (this);
    minusButton->removeMouseListener (this);
}

void GxStepsStepper::apply (int newCount)
{
    // The cast needs a value from 0 to 255; callers keep it between 0 and the sequence length.
    count = (juce::uint8) newCount;
    manager.controlsManager.stepsCountChanged (count);
}

juce::Rectangle<int> GxStepsStepper::getValueZone() const noexcept
{
    // A strip as wide as the component is high stays free at the left for the icon. At 120 x 30
    // the zone starts at x = 33 and is 84 px wide.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto m = (int) (0.03f * (float) w);
    const auto r = h;
    const auto area = juce::jmax (0, juce::jmax (0, w - 2 * m) - r);
    return { m + r, m, area, juce::jmax (0, h - 2 * m) };
}

void GxStepsStepper::resized()
{
    const auto w = getWidth();
    const auto zone = getValueZone();
    const auto area = zone.getWidth();
    // With that 84 px zone each arrow is 25 px wide, minus from 45 and plus from 92, leaving 70 to
    // 92 for the number.
    const auto b = (int) (0.30f * (float) area);

    minusButton->setBounds ((int) (0.10f * (float) w) + zone.getX(), zone.getY(), juce::jmin (area, b),
                            zone.getHeight());
    const auto plusWidth = juce::jmin (area - juce::jmin (area, b), b);
    plusButton->setBounds (zone.getX() + area - plusWidth, zone.getY(), plusWidth, zone.getHeight());

    // The lower limit of 1 keeps the division in mouseDrag() valid at zero width.
    dragHeight = juce::jmax (1.0f, 2.0f * (float) w);
}

void GxStepsStepper::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == minusButton.get() || e.eventComponent == plusButton.get())
    {
        manager.actionManager.beginAction();
        return;
    }
    if (e.eventComponent != this || ! getValueZone().contains (e.getPosition()))
        return;

    // The count decides which steps carry the parameter, so a drag is one undo step like a press.
    dragging = true;
    // Each move is measured from this start value, so rounding does not add up during the drag.
    dragStartCount = count;
    manager.actionManager.beginAction();
}

void GxStepsStepper::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || e.eventComponent != this)
        return;

    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const auto length = (int) manager.sequenceLength.load();
    // Upward is positive, and ceil() makes the directions differ. With length 16 and dragHeight
    // 240, 1 px up already gives +1, while going down takes 15 px to reach -1.
    const auto delta = (int) std::ceil ((float) -dy * (float) length / dragHeight);
    apply (juce::jlimit (0, length, dragStartCount + delta));
    repaint();
}

void GxStepsStepper::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // A press outside the zone opened no action, so there may be nothing to close. For an arrow,
    // JUCE runs the button's own release and its onClick before this listener, so that click is
    // still inside the action.
    if (manager.actionManager.isActionOpen())
        manager.actionManager.endAction();
}

void GxStepsStepper::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * h);

    const auto inset = 0.07f * h;
    g.setColour (GxColours::headerBackground);
    g.fillRoundedRectangle (0.33f * w + inset, inset,
                            juce::jmax (0.0f, juce::jmax (0.0f, w - 2.0f * inset) - 0.33f * w),
                            juce::jmax (0.0f, h - 2.0f * inset), 0.5f * h);

    // The shift centres the number between the arrows: at width 120 the centre moves from 60 to
    // 81, the middle of the gap from 70 to 92.
    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.371f * h, 0.1f));
    g.drawFittedText (juce::String (count),
                      getLocalBounds().translated (juce::roundToInt (0.171f * w), juce::roundToInt (0.019f * h)),
                      juce::Justification::centred, 1);

    const auto c = 0.27f * h;
    if (auto* icon = GxImages::images().stepsIcon.get())
        icon->drawWithin (
            g, { 0.03f * w + c, c, juce::jmax (0.0f, juce::jmin (w, h) - 2.0f * c), juce::jmax (0.0f, h - 2.0f * c) },
            juce::RectanglePlacement::centred, 1.0f);
}
