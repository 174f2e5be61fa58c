#include "gui/shell/GxFrameClock.h"

namespace
{
int onWindowFrames = 0;

std::function<void()>& startedOnWindowFrames()
{
    static std::function<void()> callback;
    return callback;
}
} // namespace

int GxFrameClock::countOnWindowFrames() noexcept
{
    return onWindowFrames;
}

void GxFrameClock::setOnStartedOnWindowFrames (std::function<void()> callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    startedOnWindowFrames() = std::move (callback);
}

void GxFrameClock::setFrames (std::unique_ptr<juce::VBlankAttachment> newFrames)
{
    onWindowFrames += (newFrames != nullptr) - (frames != nullptr);
    frames = std::move (newFrames);
    if (frames != nullptr && startedOnWindowFrames() != nullptr)
        startedOnWindowFrames()();
}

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
        setFrames (std::make_unique<juce::VBlankAttachment> (&newAnchor, [this] { onFrame(); }));
    else
        startTimer (fallbackIntervalMs);
}

void GxFrameClock::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    setFrames (nullptr);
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
