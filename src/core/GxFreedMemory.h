#pragma once

#include <memory>
#include <type_traits>
#include <utility>

/** Hands the memory the process has freed back to the system, after a whole library's lists or the peak of a read or
    checkpoint of one were let go. The allocator keeps what is freed for reuse; after a read of a large library that
    is most of what the process holds, and it stays held for good while the program runs.

    Only once the standalone program's start has asked for it: inside a host the memory is the host's to manage, and
    its threads would wait on the allocator meanwhile. The allocator's locks are taken one arena at a time while it
    runs, so it is called from background threads only, never the message thread or the audio thread. One runs at a
    time; a call while one runs is dropped, as that one gives back what was freed before it too. */
namespace GxFreedMemory
{
/** From now on giveBack() gives memory back. For the standalone program's start, before any library exists. */
void giveBackFromNowOn() noexcept;

/** Gives freed memory back, once giveBackFromNowOn() was called. Any thread but the message and audio threads. */
void giveBack() noexcept;

/** Gives freed memory back at once, whatever was asked; for giveBack() and its tests. */
void giveBackNow() noexcept;

/** From now on, what keepUntilExit() is handed is never freed. For the standalone program's end, once its window
    has gone and only the teardown is left: the system takes the whole process's memory back at once as it ends,
    where freeing a library of a million entries one entry at a time holds the quit for a second. Never inside a
    host, which goes on running after a plug-in goes. */
void keepUntilExitFromNowOn() noexcept;

/** True once keepUntilExitFromNowOn() was called. Any thread. */
[[nodiscard]] bool isKeepingUntilExit() noexcept;

/** Holds what it is handed until the process ends (kept reachable, never destroyed). Any thread. */
void keep (std::shared_ptr<const void> held);

/** Once keepUntilExitFromNowOn() was called, takes held (moved in) to keep until the process ends, so that nothing
    of it is freed; otherwise does nothing, and the caller's own end frees it as ever. For what a library holds by
    the million, as its owner goes. Any thread. */
template <typename Held>
void keepUntilExit (Held&& held)
{
    if (isKeepingUntilExit())
        keep (std::make_shared<const std::decay_t<Held>> (std::forward<Held> (held)));
}
} // namespace GxFreedMemory
