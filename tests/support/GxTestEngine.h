#pragma once

#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The least juce::AudioProcessor that can own a playhead: it lends its callback lock and nothing else. Stereo out,
    no input, like the real processor; tests that watch a host's calls derive from it. */
class GxTestProcessor : public juce::AudioProcessor
{
public:
    GxTestProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {}

    const juce::String getName() const override { return "GxTestProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** A whole engine for model tests: a processor lending its lock, the playhead and the manager with its tracks. */
struct GxTestEngine
{
    GxTestProcessor processor;
    GxPlayhead playhead { processor };
    GxManager manager { &processor, playhead };
};
