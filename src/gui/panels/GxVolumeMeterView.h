#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;
class GxProcessor;

/** Two bars showing the output level of a track (channel 0..7) or of the main output (channel 9), each easing
    half-way toward the audio thread's latest peak at every 20 ms tick. A meter that is not on screen only drops its
    levels to 0, so it rises from silence when it comes back, and repaints nothing; one that is on screen repaints
    only itself, and only when a bar changes by a pixel or more.

    Message thread only; the peaks are atomics the audio thread writes, read without a lock. */
class GxVolumeMeterView final : public juce::Component, private juce::Timer
{
public:
    static constexpr juce::uint8 masterChannel = 9;

    GxVolumeMeterView (GxManager&, juce::uint8 channel);

    void paint (juce::Graphics&) override;

    /** What each tick does, with whether the meter is on screen; called by the timer. */
    void tick (bool onScreen);

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }

    /** Repaints asked for by ticks so far. */
    int getRepaintCount() const noexcept { return repaints; }

private:
    void timerCallback() override;

    /** Left and right readings now. */
    std::pair<float, float> readPeaks() const noexcept;
    int barHeight (float level) const noexcept;

    GxManager& manager;
    GxProcessor* const processor;
    const juce::uint8 channel;
    const bool isMaster;

    float rightLevel = 0.0f, leftLevel = 0.0f;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeMeterView)
};
