#include "core/GxFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
bool tryLock (int descriptor)
{
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
} // namespace

GxFolderLock::GxFolderLock (const juce::File& folder, int timeoutMs)
    : descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (descriptor < 0)
    {
        isTaken = true;
        return;
    }

    // flock has no timeout of its own; short sleeps keep the wait within the caller's bound and let a caller on the
    // pool give its thread back when another process holds on.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (! (isTaken = tryLock (descriptor)) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
}

GxFolderLock::~GxFolderLock()
{
    // Closing the last descriptor of the open folder releases the lock.
    if (descriptor >= 0)
        ::close (descriptor);
}
