// The framework's X window system is declared only with the X headers; this file is compiled on its own (never in a
// batch), so the switch comes before anything includes the framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/GxDisplayFrames.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace
{
/** The frame listeners of a window are the peer's own; the framework calls them only from its repaint timer. */
struct PeerFrameListeners : juce::ComponentPeer
{
    static void call (juce::ComponentPeer& peer)
    {
        (peer.*(&PeerFrameListeners::vBlankListeners)).call ([] (auto& listener) { listener.onVBlank(); });
    }
};

juce::Displays& writableDisplays()
{
    // The desktop hands its displays out read-only; they are its own copy of what the display server said.
    return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
}

/** The window's repaints, once the display server has taken its last picture (a picture still being copied would
    be drawn over). */
void paintPending (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (windowSystem == nullptr || window == 0)
    {
        peer.performAnyPendingRepaintsNow();
        return;
    }

    windowSystem->processPendingPaintsForWindow (window);
    if (windowSystem->getNumPaintsPendingForWindow (window) > 0)
        return;

    peer.performAnyPendingRepaintsNow();
    // A new picture goes to the display server now, not with the next request that happens to flush: the server
    // then says it has taken it well before the next frame. A flush with nothing to send still reads the server.
    if (windowSystem->getNumPaintsPendingForWindow (window) > 0)
        if (auto* display = windowSystem->getDisplay())
            juce::X11Symbols::getInstance()->xFlush (display);
}

/** Hands the display server's events that reading its answers took into the connection's queue to the framework.
    The framework reads events only when the connection has more to read: an event taken in with an answer, a key
    press say, would otherwise wait there until the server next sends something, however long that is. */
void dispatchQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    if (x11.xEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11.xConnectionNumber (display));
}
} // namespace

GxDisplayFrames::GxDisplayFrames()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& displays = writableDisplays();
    auto highest = 0.0;
    for (const auto& display : displays.displays)
        highest = std::max (highest, display.verticalFrequencyHz.value_or (0.0));
    if (highest >= 1.0)
        rateHz = highest;

    timer = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0)
        return;

    const auto intervalNs = (long) (1.0e9 / rateHz);
    itimerspec interval {};
    interval.it_interval.tv_sec = intervalNs / 1000000000L;
    interval.it_interval.tv_nsec = intervalNs % 1000000000L;
    interval.it_value = interval.it_interval;
    timerfd_settime (timer, 0, &interval, nullptr);
    juce::LinuxEventLoop::registerFdCallback (timer, [this] (int) { onTimer(); });

    for (auto& display : displays.displays)
    {
        givenRates.push_back (display.verticalFrequencyHz);
        display.verticalFrequencyHz = frameworkRateHz;
    }
}

GxDisplayFrames::~GxDisplayFrames()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (timer < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (timer);
    ::close (timer);

    // Only when the framework has not read the displays again since.
    auto& displays = writableDisplays();
    if (displays.displays.size() == (int) givenRates.size())
        for (int i = 0; i < displays.displays.size(); ++i)
            if (displays.displays.getReference (i).verticalFrequencyHz == frameworkRateHz)
                displays.displays.getReference (i).verticalFrequencyHz = givenRates[(size_t) i];
}

void GxDisplayFrames::onTimer()
{
    // The count of intervals gone by: frames missed while the thread was busy are not made up for.
    std::uint64_t expirations = 0;
    if (::read (timer, &expirations, sizeof (expirations)) < 0 && errno == EAGAIN)
        return;

    frameAllWindows();
}

void GxDisplayFrames::frameAllWindows()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (peer == nullptr)
            continue;

        PeerFrameListeners::call (*peer);
        // A listener may have closed its window, or others.
        if (juce::ComponentPeer::isValidPeer (peer))
            paintPending (*peer);
        i = std::min (i, juce::ComponentPeer::getNumPeers());
    }
    dispatchQueuedEvents();
}
