#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

/** The tooltip window, kept only while the mouse is in use over a watched component. A tooltip window polls the
    mouse several times a second for as long as it exists, and makes the desktop poll it too, so it is made at the
    first mouse event over a watched component and dropped once the mouse has rested for idleMs with no tip
    showing. A tip appears tipDelayMs after the mouse comes to rest over a component that has one. Dropping the
    window also stops the desktop's pointer poll, which other components' global mouse listeners would keep going.

    One keeper serves every editor of the process: share it through juce::SharedResourcePointer. Message thread
    only. */
class GxTooltipKeeper final : private juce::MouseListener, private juce::Timer
{
public:
    GxTooltipKeeper() = default;
    ~GxTooltipKeeper() override;

    /** Watches the mouse over component and everything inside it; call unwatch before the component goes. While
        the mouse rests, the keeper also stops the desktop's pointer poll that text editors start, at the frames of
        the component's window. */
    void watch (juce::Component& component);
    void unwatch (juce::Component& component);

    /** Makes the window if there is none, and counts the mouse's rest from now. Every mouse event over a watched
        component calls this. */
    void mouseActivity();

    /** Drops the window if no tip shows and the mouse has rested for idleMs by nowMs (a
        juce::Time::getMillisecondCounter reading). The keeper asks this itself once a second while the window
        exists. */
    void dropIfIdle (juce::uint32 nowMs);

    /** Whether the desktop polls the pointer now; it does while any global mouse listener exists, unless the
        keeper stopped it when it dropped the window. */
    static bool isDesktopPollingMouse();

    /** The window, or null while the mouse rests. */
    juce::TooltipWindow* getWindow() const noexcept { return window.get(); }

    static constexpr int tipDelayMs = 700;
    static constexpr int idleMs = 3000;

private:
    void mouseEnter (const juce::MouseEvent&) override { mouseActivity(); }
    void mouseMove (const juce::MouseEvent&) override { mouseActivity(); }
    void mouseDown (const juce::MouseEvent&) override { mouseActivity(); }
    void mouseDrag (const juce::MouseEvent&) override { mouseActivity(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { mouseActivity(); }
    void timerCallback() override;
    static void stopDesktopMousePolling();
    void stopPollingWhileResting();

    std::unique_ptr<juce::TooltipWindow> window;
    std::vector<std::pair<juce::Component*, std::unique_ptr<juce::VBlankAttachment>>> frameWatches;
    juce::uint32 lastActivityMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTooltipKeeper)
};
