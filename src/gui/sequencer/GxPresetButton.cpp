/*
 * Paints one preset slot and runs two animations on a single timer: a glow started by startGlow,
 * and a pulse that follows the playhead's beat while the slot is lit. The timer callback works out
 * both colours and paintButton only reads them. The timer runs only while needsFrames asks for it,
 * which is checked again whenever a glow starts, the button's state changes or the transport
 * reports a change.
 */
#include "gui/sequencer/GxPresetButton.h"

#include "core/GxColours.h"
#include "engine/GxPlayhead.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxLookMetrics.h"

// Both gradients serve as colour tables from 0 to 1, read in timerCallback; neither is used as a
// fill.
GxPresetButton::GxPresetButton (GxPlayhead& playheadToUse)
    : playhead (playheadToUse),
      pulseColour (GxColours::orangeControl),
      pulseGradient (GxColours::gradientLeft, 0.0f, 0.0f, GxColours::gradientRight, 1.0f, 0.0f, false),
      glowGradient (juce::Colours::transparentBlack, 0.0f, 0.0f, GxColours::whiteText, 1.0f, 0.0f, false)
{
    playhead.addListener (this);
}

GxPresetButton::~GxPresetButton()
{
    playhead.removeListener (this);
}

// Calling this during a glow starts it again at full strength.
void GxPresetButton::startGlow()
{
    glowLevel = 1.0f;
    runFramesWhileNeeded();
}

bool GxPresetButton::needsFrames() const
{
    // A lit slot of a stopped transport keeps one colour: it needs no frames.
    return glowLevel > 0.0f || (getToggleState() && playhead.playing.load());
}

void GxPresetButton::runFramesWhileNeeded()
{
    // A running timer is left alone, since starting it again would put off its next frame.
    if (! needsFrames())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (20);
}

void GxPresetButton::transportChanged (bool)
{
    // One step at once: a slot lit when the transport stops takes its still colour.
    timerCallback();
    runFramesWhileNeeded();
}

double GxPresetButton::getBeatPhase() const
{
    const auto position = playhead.position.load();
    const auto tempo = playhead.tempo.load();
    // A stopped transport, a position before the first sample or a tempo of zero all count as the
    // start of a beat. The tempo check also guards the division below.
    if (! playhead.playing.load() || position < 1 || tempo <= 0.0)
        return 0.0;

    // At a tempo of 120 and 48000 samples per second a beat lasts 24000 samples; position 60000 is
    // then 2.5 beats in, a phase of 0.5.
    const auto samplesPerBeat = 60.0 / tempo * playhead.sampleRate.load();
    const auto beats = (double) position / samplesPerBeat;
    return beats - std::floor (beats);
}

void GxPresetButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    const auto corner = GxLookMetrics::exactPercentOf (w, 20.0f);
    const auto isEmptySlot = getButtonText() == "+";

    juce::Colour body;
    // The order matters: a press wins over everything, and an empty slot stays unfilled even when
    // it is toggled on.
    if (shouldDrawButtonAsDown)
        body = GxColours::gradientRight;
    else if (isEmptySlot)
        body = juce::Colours::transparentBlack;
    else if (getToggleState())
        body = pulseColour;
    else
        body = GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80);

    g.setColour (body);
    g.fillRoundedRectangle (area, corner);

    // Painted over the body but before the plus sign or the number, so that these stay readable.
    if (! glowColour.isTransparent())
    {
        g.setColour (glowColour);
        g.fillRoundedRectangle (area, corner);
    }

    // The plus is drawn as two crossing bars inside a dashed outline; the "+" text itself is never
    // painted.
    if (isEmptySlot)
    {
        juce::Path outline;
        outline.addRoundedRectangle (area.reduced (GxLookMetrics::exactPercentOf (h, 3.2f)),
                                     GxLookMetrics::exactPercentOf (w, 16.0f));
        juce::Path dashed;
        const float dashes[] = { 2.8f, 2.8f };
        juce::PathStrokeType (GxLookMetrics::exactPercentOf (h, 2.0f)).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (GxColours::controlBackground);
        g.fillPath (dashed);

        const auto centre = area.getCentre();
        g.fillRect (
            juce::Rectangle<float> (GxLookMetrics::exactPercentOf (w, 40.0f), GxLookMetrics::exactPercentOf (h, 4.5f))
                .withCentre (centre));
        g.fillRect (
            juce::Rectangle<float> (GxLookMetrics::exactPercentOf (h, 4.5f), GxLookMetrics::exactPercentOf (w, 40.0f))
                .withCentre (centre));
        return;
    }

    g.setFont (GxFonts::nexaBold (GxLookMetrics::exactPercentOf (w, 37.0f), 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawText (getButtonText(), juce::Rectangle<float> (GxLookMetrics::exactPercentOf (w, 2.5f), 0.0f, w, h),
                juce::Justification::centred, true);
}

// JUCE calls this when the toggle state changes even with dontSendNotification, which is how the
// bottom panel lights a slot. Hovering and pressing lead here too.
void GxPresetButton::buttonStateChanged()
{
    // A glow started by a long press runs to its end on an unlit slot too.
    if (! getToggleState())
        pulseColour = GxColours::orangeControl;
    else if (! playhead.playing.load())
        timerCallback(); // a slot lit while stopped takes its still colour now, and needs no frames after

    runFramesWhileNeeded();
}

void GxPresetButton::timerCallback()
{
    const auto oldGlow = glowColour;
    const auto oldPulse = pulseColour;

    // Each frame takes 0.04 off, so a glow lasts about 25 frames of 20 ms, roughly half a second.
    if (glowLevel > 0.0f)
    {
        glowColour = glowGradient.getColourAtPosition (glowLevel);
        glowLevel -= 0.04f;
    }
    else
    {
        glowColour = juce::Colours::transparentBlack;
    }

    // The sine turns the phase into a swing without a jump at the beat: phase 0 gives the
    // gradient's left colour, 0.5 its right colour, and towards 1 it returns to the left. A
    // stopped transport has phase 0, so the still colour is the left one.
    if (getToggleState())
        pulseColour = pulseGradient.getColourAtPosition (std::sin (getBeatPhase() * juce::MathConstants<double>::pi));

    // Frames that leave both colours as they were cost no repaint.
    if (glowColour != oldGlow || pulseColour != oldPulse)
        repaint();

    if (! needsFrames())
        stopTimer();
}
