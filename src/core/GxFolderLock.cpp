#include "core/GxFolderLock.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
std::atomic<int> refusalForTesting { 0 };

enum class Try
{
    taken,
    busy,
    refused
};

Try tryLock (int descriptor)
{
    if (const auto refusal = refusalForTesting.load(); refusal != 0)
        return GxFolderLock::isRefusal (refusal) ? Try::refused : Try::busy;

    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return Try::taken;
        if (errno != EINTR)
            return GxFolderLock::isRefusal (errno) ? Try::refused : Try::busy;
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
    // pool give its thread back when another process holds on. A refusal is no holder: waiting cannot change it.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        const auto tried = tryLock (descriptor);
        isTaken = tried == Try::taken;
        isRefusedByFileSystem = tried == Try::refused;
        if (tried != Try::busy || juce::Time::getMillisecondCounter() >= deadline)
            return;
        juce::Thread::sleep (5);
    }
}

GxFolderLock::~GxFolderLock()
{
    // Closing the last descriptor of the open folder releases the lock.
    if (descriptor >= 0)
        ::close (descriptor);
}

bool GxFolderLock::isRefusal (int errorNumber) noexcept
{
#if ENOTSUP != EOPNOTSUPP
    if (errorNumber == ENOTSUP)
        return true;
#endif
    return errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS;
}

void GxFolderLock::refuseLocksForTesting (int errorNumber) noexcept
{
    refusalForTesting = errorNumber;
}
