#include "gui/shell/GxTooltipKeeper.h"

#include <algorithm>
#include <type_traits>

namespace
{
constexpr int idleCheckIntervalMs = 1000;
}

GxTooltipKeeper::~GxTooltipKeeper()
{
    stopTimer();
}

void GxTooltipKeeper::watch (juce::Component& component)
{
    component.addMouseListener (this, true);
    // Text editors made later (list rows, popups) start the poll again; the window's frames, which come anyway,
    // look out for it at no cost of their own.
    frameWatches.push_back (
        { &component, std::make_unique<juce::VBlankAttachment> (&component, [this] { stopPollingWhileResting(); }) });
    stopPollingWhileResting();
}

void GxTooltipKeeper::unwatch (juce::Component& component)
{
    component.removeMouseListener (this);
    frameWatches.erase (std::remove_if (frameWatches.begin(), frameWatches.end(),
                                        [&] (const auto& w) { return w.first == &component; }),
                        frameWatches.end());
}

void GxTooltipKeeper::stopPollingWhileResting()
{
    if (window == nullptr && isDesktopPollingMouse())
        stopDesktopMousePolling();
}

void GxTooltipKeeper::mouseActivity()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastActivityMs = juce::Time::getMillisecondCounter();
    if (window != nullptr)
        return;

    window = std::make_unique<juce::TooltipWindow> (nullptr, tipDelayMs);
    startTimer (idleCheckIntervalMs);
}

void GxTooltipKeeper::dropIfIdle (juce::uint32 nowMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A tip on show stays until the mouse moves, as it would with a window kept for good.
    if (window == nullptr || window->isVisible() || nowMs - lastActivityMs < (juce::uint32) idleMs)
        return;

    stopTimer();
    window.reset();
    stopDesktopMousePolling();
}

// The cast below reaches the desktop's private base; were it ever not a base, it would reinterpret the object.
static_assert (std::is_base_of_v<juce::Timer, juce::Desktop>, "the desktop's pointer poll is its own timer");

namespace
{
/** The desktop's pointer poll: a private base, which only a cast reaches. */
juce::Timer& desktopPointerPoll()
{
    return *(juce::Timer*) &juce::Desktop::getInstance(); // NOLINT: inaccessible base on purpose
}
} // namespace

void GxTooltipKeeper::stopDesktopMousePolling()
{
    // Every juce::TextEditor listens to the whole desktop's mouse for as long as it exists, hidden or not, and the
    // desktop then asks the display server where the pointer is ten times a second. Those listeners only want
    // presses, which arrive as events anyway; the poll serves the tooltips alone. The desktop starts it again at
    // the next mouse event over any window of ours.
    desktopPointerPoll().stopTimer();
}

bool GxTooltipKeeper::isDesktopPollingMouse()
{
    return desktopPointerPoll().isTimerRunning();
}

void GxTooltipKeeper::timerCallback()
{
    dropIfIdle (juce::Time::getMillisecondCounter());
}
