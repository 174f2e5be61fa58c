#pragma once

/** Keeps the code of the module this is built into (the plug-in's shared object) loaded until the process ends.

    Threads are left behind on purpose where a drive may never answer (a listing, a drive check, a late read), and
    others end a moment after their owner. A host unloads a plug-in once its last instance is gone; a thread of ours
    still running then would run code that is no longer there, and take the host down with it. Pinned, a host's
    unload only gives up its handle: the code and its static objects stay until the process ends.

    In a program, where the code is the executable's own, it does nothing. Any thread; the work is done once. */
class GxModulePin final
{
public:
    /** True once the module is pinned; false where there is no module to pin. */
    static bool keepLoaded() noexcept;

    GxModulePin() = delete;
};
