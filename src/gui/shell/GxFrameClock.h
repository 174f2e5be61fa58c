#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Calls a function once per frame while it runs, for animations. Its frames are those of the window its anchor
    component lies in: the window's own repaint clock drives them, so the clock wakes the program no more often
    than the window does anyway, and what a frame repaints is drawn in that same frame. While the anchor is in no
    window the frames come from a timer every fallbackIntervalMs instead, until the anchor reaches one.

    The anchor must outlive the clock's run: stop the clock, or start it on another anchor, before the anchor goes.
    Message thread only. */
class GxFrameClock final : private juce::Timer
{
public:
    explicit GxFrameClock (std::function<void()> onFrame);
    ~GxFrameClock() override;

    /** Runs the clock on the frames of anchor's window; a running clock moves over to the new anchor. */
    void start (juce::Component& anchor);
    void stop();

    bool isRunning() const noexcept { return anchor != nullptr; }
    /** Whether the frames come from a window (false while stopped or on the timer). */
    bool isOnWindowFrames() const noexcept { return frames != nullptr; }
    juce::Component* getAnchor() const noexcept { return anchor; }

    /** How many clocks of the process run on a window's frames now. */
    static int countOnWindowFrames() noexcept;

    /** Sets what is called whenever a clock starts on a window's frames (null for nothing): a frame source that
        slows down while nothing moves hears there that something will. */
    static void setOnStartedOnWindowFrames (std::function<void()>);

    static constexpr int fallbackIntervalMs = 20;

private:
    void timerCallback() override;
    void setFrames (std::unique_ptr<juce::VBlankAttachment>);

    std::function<void()> onFrame;
    juce::Component* anchor = nullptr;
    std::unique_ptr<juce::VBlankAttachment> frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFrameClock)
};
