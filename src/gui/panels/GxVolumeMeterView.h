#pragma once

#include "engine/GxManager.h"
#include "gui/shell/GxBackgroundImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GxProcessor;

/** Two bars showing the output level of a track (channel 0..7) or of the main output (channel 9), each easing
    half-way toward the audio thread's latest peak every 20 ms. One clock ticks every meter of the process in turn,
    at the frames of the window a meter lies in (a GxFrameClock): timers of their own would each wake the timer
    thread and the message loop apart. The clock stops once no meter shows a bar or reads a peak, and the engine's
    outputStartedSounding starts it again. A meter that is not on screen only drops its levels to 0, so it rises
    from silence when it comes back, and repaints nothing; one that is on screen repaints only itself, and only when
    a bar changes by a pixel or more.

    Message thread only; the peaks are atomics the audio thread writes, read without a lock. */
class GxVolumeMeterView final : public juce::Component, private GxManager::Listener
{
public:
    static constexpr juce::uint8 masterChannel = 9;

    GxVolumeMeterView (GxManager&, juce::uint8 channel);
    ~GxVolumeMeterView() override;

    /** Makes the meter fill its own ground with the window's background gradient, kept as an image, and be opaque.
        For a meter with nothing but that ground beneath it (the mixer's): a tick then repaints the moving bars
        alone, and nothing below the meter paints again. */
    void setPaintsGround (bool);

    void paint (juce::Graphics&) override;

    /** The time in which a bar eases half-way toward its peak. */
    static constexpr double nominalTickMs = 20.0;

    /** What each tick does, with whether the meter is on screen and the time since the last tick; called by the
        clock. */
    void tick (bool onScreen, double elapsedMs = nominalTickMs);

    float getLeftLevel() const noexcept { return leftLevel; }
    float getRightLevel() const noexcept { return rightLevel; }

    /** Repaints asked for by ticks so far. */
    int getRepaintCount() const noexcept { return repaints; }

    /** Ticks every meter, as the clock does at each interval. */
    static void tickAll();

    /** Whether the clock that ticks the meters runs now. */
    static bool isClockRunning();

private:
    class Clock;

    /** Ticks; whether the meter still has something to show. */
    bool clockTicked (double elapsedMs);
    void outputStartedSounding() override;

    /** Visible, and every parent too, inside a window on the desktop: isShowing() without its question to the
        display server (whether the window is minimised), which every meter would ask at every tick. */
    bool isVisibleInWindow() const noexcept;
    /** Left and right readings now. */
    std::pair<float, float> readPeaks() const noexcept;
    int barHeight (float level) const noexcept;
    /** The column a bar at the given share of the width may cover, in whole pixels. */
    juce::Rectangle<int> barColumn (float xShare) const noexcept;
    /** What a bar's move from one height to another changes on screen; empty when it does not move. */
    juce::Rectangle<int> changedArea (float xShare, int oldHeight, int newHeight) const noexcept;

    GxManager& manager;
    GxProcessor* const processor;
    const juce::uint8 channel;
    const bool isMaster;

    float rightLevel = 0.0f, leftLevel = 0.0f;
    int repaints = 0;

    bool paintsGround = false;
    GxBackgroundImage ground;

    juce::SharedResourcePointer<Clock> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxVolumeMeterView)
};
