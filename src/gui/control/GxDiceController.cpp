/*
 * Draws and runs the dice-mode selector. A click on a mode button only sets the mode in the
 * manager; the change returns through diceModeChanged, which sets the toggles and starts a timer
 * that turns the pointer. The timer calls advanceSweep, which moves shownAngle towards
 * targetAngle, and paint reads nothing but shownAngle. Because the display hangs on the manager's
 * callback, a mode set elsewhere shows in the same way as a click.
 */
#include "gui/control/GxDiceController.h"

#include "core/GxColours.h"
#include "core/GxComponentsIDs.h"
#include "gui/shell/GxImages.h"

#include <functional>

namespace
{
constexpr int sweepInterval = 20;

struct ModeButtonSpec
{
    GxDiceMode mode;
    const char* normal;
    const char* on;
    float offsetY;
    const juce::String* id;
};
} // namespace

GxDiceController::GxDiceButton::GxDiceButton() : juce::Button (juce::String())
{}

void GxDiceController::GxDiceButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto x = (w - h) / 2.0f;

    g.setColour (GxColours::controlButtonBackground);
    g.fillEllipse (x, 0.0f, h, h);

    // The jmax calls below keep the inner disc from getting a negative size.
    const auto m = 0.065f * h;
    const juce::Rectangle<float> inner (x + m, m, juce::jmax (0.0f, h - 2.0f * m), juce::jmax (0.0f, h - 2.0f * m));

    auto centre = GxColours::gradientRight;
    if (shouldDrawButtonAsDown)
    {
        // Each channel moves a tenth of the way to white, truncated as integer colour maths would.
        const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((255 - c) / 1.1f)); };
        centre = juce::Colour (lighten (centre.getRed()), lighten (centre.getGreen()), lighten (centre.getBlue()),
                               centre.getAlpha());
    }
    const auto rim = GxColours::gradientLeft.withMultipliedSaturation (1.1f);
    // The gradient's end point lies a tenth in from the corner, about 0.57 of the width from the
    // centre. The disc's radius is 0.5, so its edge stops a little short of the full rim colour.
    const auto edge = inner.getTopLeft() + juce::Point<float> (0.1f * inner.getWidth(), 0.1f * inner.getWidth());
    g.setGradientFill (juce::ColourGradient (centre, inner.getCentre(), rim, edge, true));
    g.fillEllipse (inner);
}

GxDiceController::GxDiceController (GxManager& managerToUse) : manager (managerToUse)
{
    // Both angles start at the current mode, so the pointer opens in place without a sweep.
    shownAngle = angleOf (manager.diceMode.load());
    targetAngle = shownAngle;
    setOpaque (true);

    diceButton = std::make_unique<GxDiceButton>();
    addAndMakeVisible (*diceButton);
    diceButton->setComponentID (GxComponentsIDs::globalDice);

    const ModeButtonSpec specs[] = {
        { GxDiceMode::Pure, "randominactive_svg", "randomactive_svg", 14.0f, &GxComponentsIDs::dicePure },
        { GxDiceMode::Remix, "remixinactive_svg", "remixactive_svg", -10.0f, &GxComponentsIDs::diceRemix },
        { GxDiceMode::Smart, "smartbuttoninactive_svg", "smartbuttonactive_svg", 14.0f, &GxComponentsIDs::diceSmart },
    };

    for (const auto& spec : specs)
    {
        // The mode's value is the array index, which resized and diceModeChanged rely on too.
        auto& button = modeButtons[(size_t) spec.mode];
        button = std::make_unique<GxDrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
        button->imageMarginPercent = 28;
        button->imageOffsetPercent = { 0.0f, spec.offsetY };
        // The last image is for a button pressed while on: it shows the inactive picture as press
        // feedback.
        button->setImages (GxImages::get (spec.normal), nullptr, nullptr, nullptr, GxImages::get (spec.on), nullptr,
                           GxImages::get (spec.normal));
        button->setToggleState (manager.diceMode.load() == spec.mode, juce::dontSendNotification);
        button->onClick = [this, mode = spec.mode] { manager.setDiceMode (mode); };
        addAndMakeVisible (*button);
        button->setComponentID (*spec.id);
    }

    // Registered last, since diceModeChanged uses all three mode buttons.
    manager.addListener (this);
}

GxDiceController::~GxDiceController()
{
    manager.removeListener (this);
}

float GxDiceController::angleOf (GxDiceMode mode) noexcept
{
    switch (mode)
    {
        case GxDiceMode::Pure:
            return -juce::MathConstants<float>::pi / 4.0f;
        case GxDiceMode::Smart:
            return juce::MathConstants<float>::pi / 4.0f;
        case GxDiceMode::Remix:
        default:
            return 0.0f;
    }
}

void GxDiceController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = juce::jmin (h, (int) (0.70f * (float) h));
    const auto s = (int) (0.15f * (float) w);
    diceButton->setBounds (s, h - d, juce::jmax (0, w - 2 * s), d);

    // Remix takes what the two truncated side widths leave, so no gap opens: a width of 200 gives
    // 66, 68 and 66.
    const auto p = juce::jmin (w, (int) (0.33f * (float) w));
    const auto q = juce::jmin (w - p, (int) (0.33f * (float) w));
    modeButtons[GxDiceMode::Pure]->setBounds (0, 0, p, h - d);
    modeButtons[GxDiceMode::Smart]->setBounds (w - q, 0, q, h - d);
    modeButtons[GxDiceMode::Remix]->setBounds (p, 0, w - p - q, h - d);
}

void GxDiceController::paint (juce::Graphics& g)
{
    // Filled before the rotation is added, so the opaque background covers the whole component at
    // every angle.
    g.fillAll (GxColours::controlBackground);

    const auto dice = diceButton->getBounds();
    const auto pivot =
        juce::Point<float> ((float) (dice.getX() + dice.getWidth() / 2), (float) (dice.getY() + dice.getHeight() / 2));
    g.addTransform (juce::AffineTransform::rotation (shownAngle, pivot.x, pivot.y));

    const auto w = (float) getWidth();
    if (auto* pointer = GxImages::get ("pointerup_svg"))
        pointer->drawWithin (g, { 0.44f * w, 0.22f * w, 0.12f * w, 0.06f * w }, juce::RectanglePlacement::centred,
                             1.0f);
}

void GxDiceController::diceModeChanged (GxDiceMode mode)
{
    for (size_t i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setToggleState ((size_t) mode == i, juce::dontSendNotification);

    targetAngle = angleOf (mode);
    // Exact comparison works here because a finished sweep assigns targetAngle itself.
    if (std::equal_to<float>() (targetAngle, shownAngle))
        return;

    // The step is fixed for the whole sweep, so the pointer arrives after five equal ticks.
    step = (targetAngle - shownAngle) * 0.2f;
    // A change during a sweep starts again from the angle now shown. Pure to Smart is 90 degrees,
    // so each tick turns 18.
    ticksLeft = 5;
    startTimer (sweepInterval);
}

void GxDiceController::advanceSweep()
{
    shownAngle += step;
    // Five rounded steps may stop a hair short of the target: the fifth tick lands on it.
    if (--ticksLeft <= 0 || (step > 0.0f && shownAngle >= targetAngle) || (step < 0.0f && shownAngle <= targetAngle))
    {
        shownAngle = targetAngle;
        stopTimer();
    }
    repaint();
}
