#pragma once

#include "engine/GxPlayhead.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One quick-preset slot of the bar: "+" for an empty slot, its number for a filled one. While lit it pulses with
    the beat; after a long-press save a white glow fades out over half a second. Only this button repaints while it
    pulses or glows, and its timer runs only then: a slot lit while the transport is stopped keeps one colour.
    Message thread only. */
class GxPresetButton final : public juce::TextButton, private juce::Timer, private GxPlayhead::Listener
{
public:
    explicit GxPresetButton (GxPlayhead& playhead);
    ~GxPresetButton() override;

    /** Starts the fading glow of a long-press save. */
    void startGlow();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

    /** One 20 ms step of the pulse and the glow, repainting the button when its colours changed; public for tests,
        which cannot wait for the timer. */
    void timerCallback() override;

    /** The body colour of the lit slot. */
    juce::Colour getPulseColour() const noexcept { return pulseColour; }
    float getGlowLevel() const noexcept { return glowLevel; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

private:
    /** The playhead's place within the current beat, 0 to 1; 0 while stopped. */
    double getBeatPhase() const;
    /** Glowing, or lit while the transport runs. */
    bool needsFrames() const;
    void runFramesWhileNeeded();
    void transportChanged (bool playing) override;

    GxPlayhead& playhead;
    juce::Colour pulseColour;
    juce::ColourGradient pulseGradient;
    float glowLevel = 0.0f;
    juce::ColourGradient glowGradient;
    juce::Colour glowColour { juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetButton)
};
