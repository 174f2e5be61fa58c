#include "core/GxModulePin.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace
{
bool isLoaded (const char* path)
{
    auto* handle = dlopen (path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose (handle);
    return true;
}
} // namespace

// A host unloads the module while a thread of it still runs: pinned, the code stays and the thread ends in it; not
// pinned, the module goes with the host's last handle.
TEST (GxModulePinTest, APinnedModuleOutlivesItsHostsUnloadAndItsThreadsEndInIt)
{
    const auto* path = GX_MODULE_PIN_PROBE;

    auto* handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    dlclose (handle);
    EXPECT_FALSE (isLoaded (path)) << "an unpinned module stayed: the check below proves nothing";

    handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    auto* keepLoaded = reinterpret_cast<bool (*)()> (dlsym (handle, "gxProbeKeepLoaded"));
    auto* leaveThread = reinterpret_cast<void (*) (std::atomic<bool>*)> (dlsym (handle, "gxProbeLeaveThread"));
    ASSERT_TRUE (keepLoaded != nullptr && leaveThread != nullptr);
    EXPECT_TRUE (keepLoaded());

    static std::atomic<bool> done { false };
    leaveThread (&done);
    dlclose (handle);
    EXPECT_TRUE (isLoaded (path));
    ASSERT_TRUE (gxPumpUntil ([] { return done.load(); }));
    // The thread's last steps run in the module: unmapped, they would end the process here.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (isLoaded (path));
}

// In a program the code is the executable's: nothing is pinned, and asking again does no more.
TEST (GxModulePinTest, AProgramHasNoModuleToPin)
{
    EXPECT_FALSE (GxModulePin::keepLoaded());
    EXPECT_FALSE (GxModulePin::keepLoaded());
}
