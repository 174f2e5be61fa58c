#include "core/GxModulePin.h"

#include <dlfcn.h>

bool GxModulePin::keepLoaded() noexcept
{
    static const bool isPinned = []
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<const void*> (&GxModulePin::keepLoaded), &info) == 0 || info.dli_fname == nullptr)
            return false;

        // Only the module already loaded (an executable is not found by its path), marked never to be unmapped; the
        // reference this takes is never given back.
        return dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    return isPinned;
}
