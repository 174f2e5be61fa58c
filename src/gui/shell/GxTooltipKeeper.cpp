#include "gui/shell/GxTooltipKeeper.h"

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
}

void GxTooltipKeeper::unwatch (juce::Component& component)
{
    component.removeMouseListener (this);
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
}

void GxTooltipKeeper::timerCallback()
{
    dropIfIdle (juce::Time::getMillisecondCounter());
}
