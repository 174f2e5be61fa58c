#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

/** The lock another copy of the program takes on an index's folder, held by the test through an open of its own (a
    lock of another open file description, as another process's would be). release() lets it go; a watchdog does so
    after a generous time, so that a call that waits for the lock ends, and wasReleasedByWatchdog() shows the wait. */
class GxHeldFolderLock final
{
public:
    explicit GxHeldFolderLock (const juce::File& folder, int watchdogMs = 30000)
        : descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        isHeld = descriptor >= 0 && ::flock (descriptor, LOCK_EX) == 0;
        watchdog = std::thread (
            [this, watchdogMs]
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (! released.wait_for (lock, std::chrono::milliseconds (watchdogMs), [this] { return isReleased; }))
                {
                    isReleasedByWatchdog = true;
                    letGo();
                }
            });
    }

    ~GxHeldFolderLock()
    {
        release();
        watchdog.join();
    }

    /** True when the lock was taken. */
    bool holds() const { return isHeld; }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            letGo();
        }
        released.notify_all();
    }

    bool wasReleasedByWatchdog()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return isReleasedByWatchdog;
    }

private:
    // Called with the mutex held.
    void letGo()
    {
        if (isReleased)
            return;
        isReleased = true;
        if (descriptor >= 0)
            ::close (descriptor);
    }

    const int descriptor;
    bool isHeld = false;
    std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    bool isReleasedByWatchdog = false;
    std::thread watchdog;

    JUCE_DECLARE_NON_COPYABLE (GxHeldFolderLock)
};
