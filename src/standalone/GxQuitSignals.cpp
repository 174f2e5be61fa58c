#include "standalone/GxQuitSignals.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<int> signalPipe { -1 };

void handleQuitSignal (int)
{
    // Only async-signal-safe work here: one byte into the pipe, errno kept for the interrupted code.
    const auto savedErrno = errno;
    if (const auto fd = signalPipe.load(); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

struct GxQuitSignals::SavedHandlers
{
    struct sigaction interrupt
    { }, terminate {}; };

GxQuitSignals::GxQuitSignals (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested)), saved (std::make_unique<SavedHandlers>())
{
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    signalPipe = pipeEnds[1];

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0],
                                              [this] (int fd)
                                              {
                                                  char buffer[16];
                                                  while (::read (fd, buffer, sizeof (buffer)) > 0)
                                                  {}
                                                  if (onQuit)
                                                      onQuit();
                                              });

    struct sigaction action
    {};
    action.sa_handler = handleQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, &saved->interrupt);
    sigaction (SIGTERM, &action, &saved->terminate);
}

GxQuitSignals::~GxQuitSignals()
{
    if (pipeEnds[0] < 0)
        return;

    sigaction (SIGINT, &saved->interrupt, nullptr);
    sigaction (SIGTERM, &saved->terminate, nullptr);
    signalPipe = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}
