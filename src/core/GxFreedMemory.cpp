#include "core/GxFreedMemory.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
// Asked for once by the standalone program's start, then read from whichever thread lets memory go.
std::atomic<bool> isAskedFor { false };
} // namespace

void GxFreedMemory::giveBackFromNowOn() noexcept
{
    isAskedFor = true;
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
