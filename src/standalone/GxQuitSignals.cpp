#include "standalone/GxQuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int signalPipe[2] { -1, -1 };

void handleQuitSignal (int)
{
    // Only async-signal-safe work here: one byte into the pipe, errno kept for the interrupted code. A full pipe
    // already holds a request, so a failed write loses nothing.
    const auto savedErrno = errno;
    if (const auto fd = signalPipe[1]; fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}

bool installOnce()
{
    if (::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }

    struct sigaction action
    {};
    action.sa_handler = handleQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGINT, &action, nullptr);
    ::sigaction (SIGTERM, &action, nullptr);

    // A launcher may hand over both blocked; a blocked signal would otherwise wait unseen for ever.
    sigset_t quitSignals;
    sigemptyset (&quitSignals);
    sigaddset (&quitSignals, SIGINT);
    sigaddset (&quitSignals, SIGTERM);
    ::pthread_sigmask (SIG_UNBLOCK, &quitSignals, nullptr);
    return true;
}
} // namespace

bool GxQuitSignals::install()
{
    // Made once, whichever thread asks first.
    static const bool installed = installOnce();
    return installed;
}

GxQuitSignals::GxQuitSignals (std::function<void()> onQuitRequested) : onQuit (std::move (onQuitRequested))
{
    if (! install())
        return;

    watchedFd = signalPipe[0];
    juce::LinuxEventLoop::registerFdCallback (watchedFd,
                                              [this] (int fd)
                                              {
                                                  char buffer[16];
                                                  while (::read (fd, buffer, sizeof (buffer)) > 0)
                                                  {}
                                                  if (onQuit)
                                                      onQuit();
                                              });
}

GxQuitSignals::~GxQuitSignals()
{
    if (watchedFd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (watchedFd);
}
