#pragma once

#include "core/GxGlobal.h"
#include "core/GxTrackBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One step of one track in the grid: a dot showing whether the step is active, locked, inside the track's range
    and playing, and in the value modes the step's value between two small arrows. It takes no mouse input: its row
    edits the step and sets the fields below, then repaints the cell. Message thread only. */
class GxTrackStepView final : public juce::Component
{
public:
    /** Shows the given step of a track, which owns it and outlives the cell. */
    GxTrackStepView (const GxTrackBase::Step& step, juce::uint8 index);

    void paint (juce::Graphics& g) override;

    /** The text a value mode shows for a step; empty in Steps mode. */
    static juce::String getValueText (const GxTrackBase::Step& step, GxSequencerMode mode);

    const GxTrackBase::Step& step;
    const juce::uint8 index;
    bool inRange = true;
    bool sampleLoaded = false;
    bool playing = false;
    juce::uint8 sequenceLength = 16;
    GxSequencerMode mode = GxSequencerMode::Steps;

private:
    void paintSteps (juce::Graphics& g, juce::Rectangle<float> dot, float alpha, juce::Colour lockColour);
    void paintValue (juce::Graphics& g, juce::Rectangle<float> dot, float alpha, juce::Colour lockColour);
    // The up and down arrows around a value's dot.
    void paintSteppers (juce::Graphics& g, juce::Rectangle<float> dot, float alpha);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackStepView)
};
