// The framework's X window system is declared only with the X headers; this file is compiled on its own (never in a
// batch), so the switch comes before anything includes the framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/GxDisplayFrames.h"

#include "gui/shell/GxFrameClock.h"
#include "standalone/GxRepaintGatherer.h"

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

/** The window's repaints, the gathered ones first, once the display server has taken its last picture (a picture
    still being copied would be drawn over). Returns whether a picture went out or is still on its way. */
bool paintPending (juce::ComponentPeer& peer)
{
    auto* gatherer = dynamic_cast<GxRepaintGatherer*> (peer.getComponent().getCachedComponentImage());
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (windowSystem == nullptr || window == 0)
    {
        const auto hadRepaints = gatherer != nullptr && gatherer->hasRepaints();
        if (gatherer != nullptr)
            gatherer->deliver();
        peer.performAnyPendingRepaintsNow();
        return hadRepaints;
    }

    windowSystem->processPendingPaintsForWindow (window);
    if (windowSystem->getNumPaintsPendingForWindow (window) > 0)
        return true;

    if (gatherer != nullptr)
        gatherer->deliver();
    peer.performAnyPendingRepaintsNow();
    if (windowSystem->getNumPaintsPendingForWindow (window) == 0)
        return false;

    // A new picture goes to the display server now, not with the next request that happens to flush: the server
    // then says it has taken it well before the next frame. A flush with nothing to send still reads the server.
    if (auto* display = windowSystem->getDisplay())
        juce::X11Symbols::getInstance()->xFlush (display);
    return true;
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

    setPace (rateHz, (long) (1.0e9 / rateHz));
    juce::LinuxEventLoop::registerFdCallback (timer, [this] (int) { onTimer(); });
    GxFrameClock::setOnStartedOnWindowFrames ([this] { wake(); });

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

    GxFrameClock::setOnStartedOnWindowFrames (nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (timer);
    ::close (timer);

    // What the gatherers hold goes to the windows; once this is gone they let every repaint through.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (auto* gatherer = dynamic_cast<GxRepaintGatherer*> (peer->getComponent().getCachedComponentImage()))
                gatherer->deliver();

    // Only when the framework has not read the displays again since.
    auto& displays = writableDisplays();
    if (displays.displays.size() == (int) givenRates.size())
        for (int i = 0; i < displays.displays.size(); ++i)
            if (displays.displays.getReference (i).verticalFrequencyHz == frameworkRateHz)
                displays.displays.getReference (i).verticalFrequencyHz = givenRates[(size_t) i];
}

void GxDisplayFrames::setPace (double frameRateHz, long firstNs)
{
    constexpr long nsPerSecond = 1000000000L;
    const auto intervalNs = (long) (1.0e9 / frameRateHz);
    itimerspec pace {};
    pace.it_interval.tv_sec = intervalNs / nsPerSecond;
    pace.it_interval.tv_nsec = intervalNs % nsPerSecond;
    pace.it_value.tv_sec = firstNs / nsPerSecond;
    pace.it_value.tv_nsec = firstNs % nsPerSecond;
    timerfd_settime (timer, 0, &pace, nullptr);
}

void GxDisplayFrames::wake()
{
    quietFrames = 0;
    if (! resting || timer < 0)
        return;

    resting = false;
    // A repaint made between frames is painted as soon as what made it has gone back to the message loop; one made
    // by a frame's listener is painted in that same frame.
    setPace (rateHz, inFrame ? (long) (1.0e9 / rateHz) : 1000L);
}

void GxDisplayFrames::onTimer()
{
    // The count of intervals gone by: frames missed while the thread was busy are not made up for.
    std::uint64_t expirations = 0;
    if (::read (timer, &expirations, sizeof (expirations)) < 0 && errno == EAGAIN)
        return;

    // A window new since the last frame has painted nothing yet, and its repaints reach its peer before it has a
    // gatherer: at start-up, or a menu opened at rest, it must not wait for a slow frame. The clocks are counted
    // after the frame, since a listener may stop its clock in it.
    const auto windows = juce::ComponentPeer::getNumPeers();
    const auto newWindows = windows != knownWindows;
    knownWindows = windows;
    if (frameAllWindows() || newWindows || windows == 0 || GxFrameClock::countOnWindowFrames() > 0)
    {
        wake();
        return;
    }

    ++quietFrames;
    if (! resting && quietFrames >= (int) (rateHz * restAfterMs / 1000.0))
    {
        resting = true;
        setPace (restRateHz, (long) (1.0e9 / restRateHz));
    }
}

bool GxDisplayFrames::frameAllWindows()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> framing (inFrame, true);
    auto painted = false;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (peer == nullptr)
            continue;

        // Before the listeners, whose repaints it gathers too.
        GxRepaintGatherer::attachTo (peer->getComponent(), deliverer, [this] { wake(); });
        PeerFrameListeners::call (*peer);
        // A listener may have closed its window, or others.
        if (juce::ComponentPeer::isValidPeer (peer))
            painted = paintPending (*peer) || painted;
        i = std::min (i, juce::ComponentPeer::getNumPeers());
    }
    dispatchQueuedEvents();
    return painted;
}
