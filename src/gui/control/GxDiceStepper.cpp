/*
 * Edits the two ends of a step parameter's range, by arrow clicks or by vertical drags on the MIN
 * and MAX boxes. Both paths limit the new value first, then pass it to setMax or setMin, which
 * store it and tell the listeners. The component also listens to the mouse on its own arrows, so
 * mouseDown opens one undo action for an arrow or a box and mouseUp closes it. resized lays out
 * the boxes that paint draws and mouseDown hit-tests, and sets the scale for mouseDrag.
 */
#include "gui/control/GxDiceStepper.h"

#include "core/GxColours.h"
#include "core/GxLook.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

#include <cmath>

namespace
{
const juce::StringArray sharpNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

GxDiceStepper::StepperButton::StepperButton (const juce::String& name, int firstRepeat, int repeatInterval)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted),
      firstRepeatMs (firstRepeat),
      repeatIntervalMs (repeatInterval)
{
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setRepeatSpeed (firstRepeatMs, repeatIntervalMs);
}

juce::Rectangle<float> GxDiceStepper::StepperButton::getImageBounds() const
{
    // Both insets come from the width, so a 20 by 40 arrow has insets of 7 and a 6 by 26 picture;
    // a height below 0.7 of the width gives an empty picture, not a negative one.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto p = 0.35f * w;
    return { p, p, juce::jmax (0.0f, w - 2.0f * p), juce::jmax (0.0f, h - 2.0f * p) };
}

GxDiceStepper::GxDiceStepper (GxManager& managerToUse, GxSequencerMode stepperMode)
    : mode (stepperMode),
      lower (GxGlobal::diceRange[stepperMode].min),
      upper (GxGlobal::diceRange[stepperMode].max),
      manager (managerToUse)
{
    auto& images = GxImages::images();
    const auto make = [this] (const char* name, const juce::Drawable* normal, const juce::Drawable* down, int first)
    {
        auto button = std::make_unique<StepperButton> (name, first, 80);
        button->setImages (normal, nullptr, down);
        addAndMakeVisible (*button);
        // Routes arrow presses to mouseDown and mouseUp here. JUCE calls the button before its
        // listeners, so the click made on release still falls inside the undo action that mouseUp
        // then closes.
        button->addMouseListener (this, false);
        return button;
    };

    maxDec = make ("maxDec", images.decArrowInactive.get(), images.decArrowActive.get(), 300);
    maxInc = make ("maxInc", images.incArrowInactive.get(), images.incArrowActive.get(), 300);
    minDec = make ("minDec", images.decArrowInactive.get(), images.decArrowActive.get(), 300);
    minInc = make ("minInc", images.incArrowInactive.get(), images.incArrowActive.get(), 500);

    maxDec->onClick = [this]
    {
        // Held arrows repeat this same handler, so the check stops a long press at min. setMax
        // does not redraw, hence the repaint.
        if (max > min)
            setMax (max - 1);
        repaint();
    };
    maxInc->onClick = [this]
    {
        if (max < upperLimitOfMax())
            setMax (max + 1);
        repaint();
    };
    minDec->onClick = [this]
    {
        if (min > lower)
            setMin (min - 1);
        repaint();
    };
    minInc->onClick = [this]
    {
        if (min < max)
            setMin (min + 1);
        repaint();
    };
}

GxDiceStepper::~GxDiceStepper()
{
    // The arrows are members and outlive this body, so they can still be reached to drop their
    // pointer to this component.
    for (auto* b : { minInc.get(), minDec.get(), maxInc.get(), maxDec.get() })
        b->removeMouseListener (this);
}

int GxDiceStepper::upperLimitOfMax() const noexcept
{
    // Read afresh on each call, so a new sequence length applies to the next edit; a max already
    // stored is not lowered here.
    return mode == GxSequencerMode::Steps ? (int) manager.sequenceLength.load() : upper;
}

void GxDiceStepper::setMax (int value)
{
    // Nothing is limited here, callers must do it. The value is stored before the call, so a
    // listener reading max sees the new one.
    max = value;
    listeners.call ([this] (Listener& l) { l.maxChanged (mode, max); });
}

void GxDiceStepper::setMin (int value)
{
    min = value;
    listeners.call ([this] (Listener& l) { l.minChanged (mode, min); });
}

bool GxDiceStepper::isOwnButton (const juce::Component* c) const noexcept
{
    return c == maxDec.get() || c == maxInc.get() || c == minDec.get() || c == minInc.get();
}

void GxDiceStepper::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (isOwnButton (e.eventComponent))
    {
        manager.actionManager.beginAction();
        return;
    }
    // The boxes are in this component's coordinates, so only its own events may be tested against
    // them.
    if (e.eventComponent != this)
        return;

    const auto position = e.getPosition();
    if (maxBox.contains (position))
        draggingMax = true;
    else if (minBox.contains (position))
        draggingMax = false;
    else
        return;

    // A drag moves the range of every selected track, which the next pattern is drawn from: one undo step.
    dragging = true;
    dragStartValue = draggingMax ? max : min;
    manager.actionManager.beginAction();
}

void GxDiceStepper::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging || e.eventComponent != this)
        return;

    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Scaled by the mode's whole bounds, also for Steps at length 16; the ceiling makes the first pixel up count.
    const auto delta = (int) std::ceil ((float) -dy * (float) (upper - lower) / dragHeight);
    // Counted from the value at the press, so rounding does not add up over a drag. With bounds 12
    // apart and a width of 120, one pixel up gives ceil(0.1) = 1, while going down takes 10 pixels
    // to reach -1.
    const auto v = dragStartValue + delta;

    if (draggingMax)
        setMax (v < min ? min : juce::jmin (v, upperLimitOfMax()));
    else
        setMin (v < lower ? lower : juce::jmin (v, max));
}

void GxDiceStepper::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    dragging = false;
    // A press beside both boxes opened no action, so there may be none to end.
    if (manager.actionManager.isActionOpen())
        manager.actionManager.endAction();
}

void GxDiceStepper::resized()
{
    const auto w = getWidth();
    const auto fw = (float) w;
    const auto m = (int) (0.01f * fw);
    const auto innerW = juce::jmax (0, w - 2 * m);
    const auto innerH = juce::jmax (0, getHeight() - 2 * m);
    const auto e = (int) (0.23f * fw);
    const auto f = (int) (0.26f * fw);
    const auto r = juce::jmax (0, innerW - e);
    const auto a = juce::jmin (r, f);
    // At a width of 210, the MIN box spans 50 to 104 and the MAX box 154 to 208; the gaps to their
    // left hold the captions. Each arrow takes 16 pixels of its box, leaving 22 in the middle to
    // drag.
    minBox = { m + e, m, a, innerH };
    const auto b = juce::jmin (r - a, f);
    maxBox = { m + e + r - b, m, b, innerH };

    const auto s = (int) (0.30f * (float) a);
    const auto place = [&] (juce::Component& button, juce::Rectangle<int> box, bool atLeft)
    {
        const auto width = juce::jmin (box.getWidth(), s);
        button.setBounds (atLeft ? box.getX() : box.getRight() - width, m, width, box.getHeight());
    };
    place (*maxDec, maxBox, true);
    place (*maxInc, maxBox, false);
    place (*minDec, minBox, true);
    place (*minInc, minBox, false);

    // This is the width, despite the name; the minimum of 1 keeps mouseDrag from dividing by zero.
    dragHeight = juce::jmax (1.0f, fw);
}

void GxDiceStepper::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * h);

    g.setColour (GxColours::controlBackground);
    for (auto box : { minBox, maxBox })
        g.fillRoundedRectangle (box.toFloat(), 0.5f * (float) box.getHeight());

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (0.40f * h, 0.1f));
    const auto captionShift = (int) (-0.22f * (float) getWidth());
    g.drawText ("MIN", minBox.translated (captionShift, 0), juce::Justification::centred, true);
    g.drawText ("MAX", maxBox.translated (captionShift, 0), juce::Justification::centred, true);

    const auto valueShift = (int) (0.063f * h);
    g.drawFittedText (valueText (mode, min), minBox.translated (0, valueShift), juce::Justification::centred, 1);
    g.drawFittedText (valueText (mode, max), maxBox.translated (0, valueShift), juce::Justification::centred, 1);
}

juce::String GxDiceStepper::valueText (GxSequencerMode mode, int value)
{
    switch (mode)
    {
        case GxSequencerMode::Pitch:
            // A negative value would index before the first name. Within the range, 0 gives "C-2"
            // and 127 gives "G8".
            if (value < 0 || value > 127)
                return {};
            return sharpNames[value % 12] + juce::String (value / 12 - 2);
        case GxSequencerMode::Density:
            return juce::String (GxGlobal::densityValues[(size_t) juce::jlimit (0, GxGlobal::numDensities - 1, value)]);
        case GxSequencerMode::Pan:
            // Limited before the narrowing, as 200 would otherwise wrap to -56.
            return GxLook::getStringForPan ((signed char) juce::jlimit (-128, 127, value));
        case GxSequencerMode::Steps:
        case GxSequencerMode::Flam:
        case GxSequencerMode::Volume:
        default:
            return juce::String (value);
    }
}
