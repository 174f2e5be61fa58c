#pragma once

#include "standalone/GxStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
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

    Each window's top component gets a GxRepaintGatherer, which holds its repaints until the frame and hands them
    on with those that lie close together made one. It also says when a repaint arrives: once nothing has been
    painted for restAfterMs, no GxFrameClock runs and no window has come or gone, the frames slow to restRateHz,
    and the first repaint or clock brings them back at once. There is no rest before the first window. A window
    the display server alone asks to repaint (uncovered by another, with no compositor), or one opened at rest by
    nothing that repaints, is painted at the next frame, slow or not.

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

    /** Whether the frames come at restRateHz now. */
    bool isResting() const noexcept { return resting; }

    /** One frame for every window: their listeners, then their repaints. Returns whether any window painted or
        still waits for the display to take its last picture. */
    bool frameAllWindows();

    /** The refresh rate the framework's timer is slowed to. */
    static constexpr double frameworkRateHz = 1.0;
    /** The frames a second while nothing moves: a window the display server asks to repaint waits no longer. */
    static constexpr double restRateHz = 10.0;
    static constexpr int restAfterMs = 250;

private:
    void onTimer();
    /** Runs the descriptor at the given rate, its first frame after firstNs. */
    void setPace (double frameRateHz, long firstNs);
    void wake();

    double rateHz = GxStandaloneWindow::commonRefreshRateHz;
    int timer = -1;
    std::vector<std::optional<double>> givenRates;
    // Gatherers hold repaints back only while this lives.
    const std::shared_ptr<const int> deliverer = std::make_shared<const int> (0);
    bool resting = false, inFrame = false;
    int quietFrames = 0, knownWindows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDisplayFrames)
};
