#include "core/GxFreedMemory.h"

#include "core/GxHosting.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void GxFreedMemory::giveBack() noexcept
{
    if (gxIsStandaloneProgram())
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
