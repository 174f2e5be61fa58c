#pragma once

#include "engine/GxManager.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The dice block of the control strip: the three dice-mode buttons (pure, remix, smart), the big dice under them
    and a pointer that turns about the dice's centre towards the active mode. The owner listens to the big dice;
    the mode buttons set the manager's dice mode, and the toggles and the pointer follow the manager. A mode change
    sweeps the pointer in five 20 ms steps, repainting only this block. Message thread only. */
class GxDiceController final : public juce::Component, private juce::Timer, private GxManager::Listener
{
public:
    /** The big dice: a disc with a radial gradient, lighter at the centre while held. */
    class GxDiceButton final : public juce::Button
    {
    public:
        GxDiceButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDiceButton)
    };

    explicit GxDiceController (GxManager& manager);
    ~GxDiceController() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The angle of a mode's pointer, radians, clockwise from straight up. */
    static float angleOf (GxDiceMode mode) noexcept;

    float getShownAngle() const noexcept { return shownAngle; }
    bool isSweeping() const noexcept { return isTimerRunning(); }

    /** One tick of the pointer's sweep (the timer's callback). */
    void advanceSweep();

    std::unique_ptr<GxDiceButton> diceButton;
    /** Pure, remix and smart, in GxDiceMode order. */
    std::array<std::unique_ptr<GxDrawableButton>, 3> modeButtons;

private:
    void timerCallback() override { advanceSweep(); }
    void diceModeChanged (GxDiceMode mode) override;

    GxManager& manager;
    float shownAngle = 0.0f;
    float step = 0.0f;
    float targetAngle = 0.0f;
    int ticksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDiceController)
};
