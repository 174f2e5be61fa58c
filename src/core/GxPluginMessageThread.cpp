#include "core/GxPluginMessageThread.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Wakes the serving loop when its thread is asked to end or when JUCE's set of watched descriptors changes. Both
    calls may come from other threads: they only write to an eventfd. */
class GxMessageLoopWaker final : public juce::Thread::Listener, public juce::LinuxEventLoopInternal::Listener
{
public:
    GxMessageLoopWaker() : fd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    ~GxMessageLoopWaker() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isValid() const noexcept { return fd >= 0; }
    int getFd() const noexcept { return fd; }

    void exitSignalSent() override { wake(); }

    void fdCallbacksChanged() override
    {
        descriptorsChanged = true;
        wake();
    }

    /** Empties the eventfd; whether the watched descriptors changed since the last call. */
    bool drain() noexcept
    {
        eventfd_t value = 0;
        [[maybe_unused]] const auto result = ::eventfd_read (fd, &value);
        return descriptorsChanged.exchange (false);
    }

private:
    void wake() noexcept { [[maybe_unused]] const auto result = ::eventfd_write (fd, 1); }

    const int fd;
    std::atomic<bool> descriptorsChanged { false };
};

/** JUCE's watched descriptors, then the waker's last. */
void gxWatchDescriptors (std::vector<pollfd>& fds, int wakerFd)
{
    fds.clear();
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        fds.push_back ({ fd, POLLIN, 0 });
    fds.push_back ({ wakerFd, POLLIN, 0 });
}

enum class GxServedDescriptors
{
    same,
    changed,
    failed
};

/** Sleeps until a descriptor is ready, then hands each ready one of JUCE's to its handler. A descriptor closed
    behind JUCE's back would wake the loop forever, so it is no longer watched. */
GxServedDescriptors gxServeReadyDescriptors (std::vector<pollfd>& fds, GxMessageLoopWaker& waker)
{
    if (::poll (fds.data(), (nfds_t) fds.size(), -1) < 0)
        return errno == EINTR ? GxServedDescriptors::same : GxServedDescriptors::failed;

    bool changed = false;
    for (auto& pfd : fds)
    {
        const auto ready = std::exchange (pfd.revents, 0);
        if (ready == 0)
            continue;

        if (pfd.fd == waker.getFd())
            changed = waker.drain() || changed;
        else if ((ready & POLLNVAL) != 0)
            pfd.fd = -1; // poll skips negative descriptors
        else
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (pfd.fd);
    }
    return changed ? GxServedDescriptors::changed : GxServedDescriptors::same;
}
} // namespace

bool GxPluginMessageThread::serveUntilExit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* thread = juce::Thread::getCurrentThread();
    if (thread == nullptr || thread->getThreadName() != juceThreadName)
        return false;

    // A request that arrives while the loop is served is handed to it by that same loop.
    static thread_local bool serving = false;
    if (serving)
        return false;

    GxMessageLoopWaker waker;
    if (! waker.isValid())
        return false;

    serving = true;
    thread->addListener (&waker);
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (waker);

    // Should the kernel refuse to wait, JUCE's own loop takes over again.
    std::vector<pollfd> fds;
    gxWatchDescriptors (fds, waker.getFd());
    for (auto served = GxServedDescriptors::same;
         served != GxServedDescriptors::failed && ! thread->threadShouldExit();)
    {
        served = gxServeReadyDescriptors (fds, waker);
        if (served == GxServedDescriptors::changed)
            gxWatchDescriptors (fds, waker.getFd());
    }

    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (waker);
    thread->removeListener (&waker);
    serving = false;
    return true;
}

void GxPluginMessageThread::serveLater()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([] { serveUntilExit(); });
}
