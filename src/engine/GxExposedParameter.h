#pragma once

#include "engine/GxControlsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** One of the values a plug-in host can automate: the master volume (index 0), and the volume (1..8), pan (9..16)
    and step length (17..24) of the tracks 1..8. It keeps no value of its own: it maps between the host's normalised
    0..1 and the model value, which stays in the manager and the tracks.

    Names are "Master Volume", "T1 Volume" .. "T8 Volume", "T1 Pan" .. "T8 Pan", "T1 Quantization" ..
    "T8 Quantization"; IDs are letter-first ("masterVolume", "t1Volume", "t1Pan", "t1Quantization" ...) because a
    wrapper may not tell IDs made of digits apart, and they never change.

    The host sets a value on any thread, the audio thread included: the change goes to the controls manager's
    setters marked as coming from the host, so nothing is sent back. Normalised values outside 0..1 are read as the
    nearest edge; a value that is not a number changes nothing. The system's own changes reach the host through the
    controls manager. The processor owns every parameter. */
class GxControlsManager::ExposedParameter final : public juce::AudioProcessorParameterWithID
{
public:
    /** Index 0..numParameters - 1; the name, ID and default follow from it. */
    ExposedParameter (GxControlsManager& owner, juce::uint8 index);

    static constexpr int numParameters = 1 + 3 * GxGlobal::numTracks;

    /** The model value now, normalised. Any thread; reading a track holds its lock briefly. */
    float getValue() const override;

    /** Writes the model from the host: master volume v, track volume v, pan round (v * 100 - 50), step length
        round (v * 11), rounding ties to even. Any thread. */
    void setValue (float newValue) override;

    float getDefaultValue() const override;

    /** The whole name, whatever the maximum length. */
    juce::String getName (int maximumLength) const override;

    /** 101 positions for a pan (one per pan value), 12 for a step length, the framework's default otherwise. */
    int getNumSteps() const override;

    /** True for the pans and step lengths. */
    bool isDiscrete() const override;

    /** Volumes and pans as numbers with two decimals ("0.90", "-50.00"), step lengths as their labels ("1/16"). */
    juce::String getText (float value, int maximumLength) const override;

    /** The inverse of getText: the number at the start of the text, or the step-length label ignoring case; 0 when
        there is none. */
    float getValueForText (const juce::String& text) const override;

    /** Through it the parameter reaches the manager and the tracks. */
    GxControlsManager& owner;
    /** Which value the parameter stands for, and its position among the processor's parameters. */
    const juce::uint8 index;
    /** The normalised value of the model's own default. */
    const float defaultValue;

    /** Set by an editor that opened the host's change gesture itself (a volume drag) until it closes it; while it
        is set, the controls manager sends each value without a gesture of its own. Message thread. */
    std::atomic<bool> inGesture { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExposedParameter)
};
