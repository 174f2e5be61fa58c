#include "gui/shell/GxFrameClock.h"

GxFrameClock::GxFrameClock (std::function<void()> onFrameToUse) : onFrame (std::move (onFrameToUse))
{}

GxFrameClock::~GxFrameClock()
{
    stop();
}

void GxFrameClock::start (juce::Component& newAnchor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (anchor == &newAnchor && (frames != nullptr || newAnchor.getPeer() == nullptr))
        return;

    stop();
    anchor = &newAnchor;
    if (newAnchor.getPeer() != nullptr)
        frames = std::make_unique<juce::VBlankAttachment> (&newAnchor, [this] { onFrame(); });
    else
        startTimer (fallbackIntervalMs);
}

void GxFrameClock::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    frames.reset();
    anchor = nullptr;
}

void GxFrameClock::timerCallback()
{
    // An anchor put in a window since the start moves over to the window's frames.
    if (anchor != nullptr && anchor->getPeer() != nullptr)
        start (*anchor);

    // The callback may stop the clock, or start it anew: nothing of the clock is used after it.
    onFrame();
}
