#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Hears of changes in a few folders: the callback is called with the name of each file made, written, moved or
    removed in one of them, whichever running copy (of this process or another) made the change.

    Every watch of the process shares one kernel notification instance (inotify) and one thread, which sleeps until
    the kernel reports a change: plug-in instances in numbers would otherwise run out of the few instances the kernel
    grants each user. Where the kernel will not watch a folder (no instance or watch granted), or the folder lies on a
    file system that never tells of changes made on other machines (NFS, SMB, FUSE), the thread also looks at that
    folder every couple of seconds and calls back for every file whose name, size, time or identity changed. When the
    kernel's queue overflows, the thread calls back for every file of every folder, since any may have changed. A
    watched folder removed and made again is watched again, and every file then in it is told of.

    The thread never holds this object: the destructor only takes this watch off the shared list and waits for a
    callback running now, never for the thread, so a folder on a drive that stopped answering never holds up its
    owner; once the destructor has returned the callback is never called again.

    The callback runs on the watch thread; it must post what it does to the thread that owns the work. Any thread
    may make and destroy one. */
class GxFolderWatch final
{
public:
    using Callback = std::function<void (const juce::File& folder, const juce::String& fileName)>;

    GxFolderWatch (juce::Array<juce::File> folders, Callback callback);
    ~GxFolderWatch();

    /** True once every folder that exists is watched or looked at (tests wait for it before changing anything). */
    [[nodiscard]] bool isWatching() const noexcept;

    /** How long the thread waits between two looks at a folder it cannot trust the kernel to tell of. */
    static constexpr int lookIntervalMs = 2000;

    /** For tests only: while errorNumber is not 0, the kernel refuses every notification instance and every watch
        with it (EMFILE, ENOSPC), as for a user who has used up the kernel's allowance. */
    static void refuseWatchesForTesting (int errorNumber) noexcept;

    /** For tests only: while set, every folder counts as lying on a network file system. */
    static void treatFoldersAsRemoteForTesting (bool isRemote) noexcept;

    /** For tests only: the watch thread acts as if the kernel's queue had overflowed, once. */
    static void overflowForTesting() noexcept;

private:
    // One watch's folders and callback, as the shared thread holds them; and the process's one notification instance
    // with that thread.
    struct Subscription;
    class Hub;

    std::shared_ptr<Subscription> subscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFolderWatch)
};
