#include "core/GxFreedMemory.h"

#include <atomic>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
// Asked for once by the standalone program's start, then read from whichever thread lets memory go.
std::atomic<bool> isAskedFor { false };

// Set once by the standalone program's end; what is kept then is held from a pointer no destructor follows.
std::atomic<bool> isKeeping { false };
std::mutex keptLock;
std::vector<std::shared_ptr<const void>>* kept = nullptr;
} // namespace

void GxFreedMemory::keepUntilExitFromNowOn() noexcept
{
    isKeeping = true;
}

bool GxFreedMemory::isKeepingUntilExit() noexcept
{
    return isKeeping.load();
}

void GxFreedMemory::keep (std::shared_ptr<const void> held)
{
    const std::lock_guard<std::mutex> guard (keptLock);
    if (kept == nullptr)
        kept = new std::vector<std::shared_ptr<const void>>();
    kept->push_back (std::move (held));
}

void GxFreedMemory::giveBackFromNowOn() noexcept
{
    isAskedFor = true;
#if defined(__GLIBC__)
    // Small blocks freed by the million (a library's lists let go) would wait in the allocator's fast bins until the
    // next large request sweeps them all together, holding the allocator's lock the while: the message thread's next
    // allocation then waits a tenth of a second. Without fast bins each block joins its neighbours as it is freed.
    (void) mallopt (M_MXFAST, 0);
#endif
}

void GxFreedMemory::giveBack() noexcept
{
    if (isAskedFor)
        giveBackNow();
}

void GxFreedMemory::giveBackNow() noexcept
{
#if defined(__GLIBC__)
    static std::atomic<bool> isRunning { false };
    if (isRunning.exchange (true))
        return;
    (void) malloc_trim (0);
    isRunning = false;
#endif
}
