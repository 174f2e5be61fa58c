#include "core/GxFolderWatch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// What another copy's change does to a folder: a journal written, a file put in place by a rename, one removed.
constexpr juce::uint32 watchedEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

// The destructor's longest wait for the thread: one stuck adding a watch on a hung drive ends on its own later.
constexpr int stopWaitMs = 1000;
} // namespace

struct GxFolderWatch::Shared
{
    juce::Array<juce::File> folders;
    Callback callback;
    int wake = -1;
    std::atomic<bool> isStopping { false }, isWatching { false };
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;

    ~Shared()
    {
        if (wake >= 0)
            ::close (wake);
    }

    void run()
    {
        const auto descriptor = ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
        std::map<int, juce::File> watched;
        if (descriptor >= 0)
        {
            for (const auto& folder : folders)
                if (const auto id = ::inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(),
                                                         watchedEvents | IN_ONLYDIR);
                    id >= 0)
                    watched[id] = folder;
            isWatching = true;
            listen (descriptor, watched);
            ::close (descriptor);
        }

        const std::lock_guard<std::mutex> lock (mutex);
        hasEnded = true;
        ended.notify_all();
    }

    void listen (int descriptor, const std::map<int, juce::File>& watched)
    {
        alignas (inotify_event) char buffer[16384];
        while (! isStopping)
        {
            pollfd waits[2] = { { descriptor, POLLIN, 0 }, { wake, POLLIN, 0 } };
            if (::poll (waits, 2, -1) < 0 && errno != EINTR)
                return;
            if (isStopping)
                return;
            if ((waits[0].revents & POLLIN) == 0)
                continue;

            const auto got = ::read (descriptor, buffer, sizeof (buffer));
            for (ssize_t at = 0; got > 0 && at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                at += (ssize_t) (sizeof (inotify_event) + event->len);
                const auto folder = watched.find (event->wd);
                if (folder != watched.end() && event->len > 0 && ! isStopping)
                    callback (folder->second, juce::String::fromUTF8 (event->name));
            }
        }
    }
};

GxFolderWatch::GxFolderWatch (juce::Array<juce::File> folders, Callback callback) : shared (std::make_shared<Shared>())
{
    shared->folders = std::move (folders);
    shared->callback = std::move (callback);
    shared->wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->wake < 0)
        return;

    std::thread ([held = shared] { held->run(); }).detach();
}

GxFolderWatch::~GxFolderWatch()
{
    shared->isStopping = true;
    if (shared->wake < 0)
        return;

    const juce::uint64 one = 1;
    (void) ::write (shared->wake, &one, sizeof (one));
    std::unique_lock<std::mutex> lock (shared->mutex);
    shared->ended.wait_for (lock, std::chrono::milliseconds (stopWaitMs), [this] { return shared->hasEnded; });
}

bool GxFolderWatch::isWatching() const noexcept
{
    return shared->isWatching.load();
}
