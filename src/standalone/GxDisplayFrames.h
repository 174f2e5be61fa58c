#pragma once

#include "standalone/GxStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** Gives the program's windows their frames from a timer descriptor in the message loop, in place of the
    framework's repaint timer. The framework ticks every window from its timer thread by a posted message, and its
    thread is woken again when the message has run: a handful of thread switches at every frame, for as long as a
    window is open, playing or not. The descriptor wakes the message thread alone, once a frame.

    At each frame, every window's frame listeners run (what juce::VBlankAttachment hears), then its repaints are
    painted once the display has taken the window's last picture, as the framework's timer does. A new picture is
    sent at once, so that the display has taken it by the next frame; events that come in with the display's answers
    are handed on to the framework in the same frame, as nothing else would make it read them.

    The framework's timer keeps running at once a second: the displays' refresh rates are set to 1 Hz while the
    frames are taken over, and given back afterwards. It still frees a window's paint buffer after a few seconds
    without a paint.

    A display change makes the framework read the displays again, and its timer then runs at the display's rate too
    until the frames are next taken over; windows are painted as before, only at the old cost.

    Message thread only; one at a time, made before any window and gone after the last. */
class GxDisplayFrames final
{
public:
    GxDisplayFrames();
    ~GxDisplayFrames();

    /** Frames a second: the highest refresh rate among the displays when the frames were taken over. */
    double getRateHz() const noexcept { return rateHz; }

    /** Whether the timer descriptor could be made; without it the framework's own timer stays in charge. */
    bool isRunning() const noexcept { return timer >= 0; }

    /** One frame for every window: their listeners, then their repaints. */
    static void frameAllWindows();

    /** The refresh rate the framework's timer is slowed to. */
    static constexpr double frameworkRateHz = 1.0;

private:
    void onTimer();

    double rateHz = GxStandaloneWindow::commonRefreshRateHz;
    int timer = -1;
    std::vector<std::optional<double>> givenRates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDisplayFrames)
};
