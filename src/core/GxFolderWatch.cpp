#include "core/GxFolderWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
// What another copy's change does to a folder: a journal written, a file put in place by a rename, one removed; and
// the folder itself removed or moved away, after which it is looked for until it is there again.
constexpr juce::uint32 watchedEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

std::atomic<int> watchRefusal { 0 };
std::atomic<bool> remoteForTesting { false };
std::atomic<bool> overflowPending { false };

using Clock = std::chrono::steady_clock;

/** True where the kernel never tells of a change another machine made: the network file systems, and FUSE, whose
    servers are often remote. */
bool isOnRemoteFileSystem (const juce::File& folder)
{
    if (remoteForTesting)
        return true;

    struct statfs info
    {};
    if (::statfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // The kernel's magic numbers of NFS, SMB, CIFS, SMB2, FUSE, 9P, Ceph and AFS.
    switch ((unsigned long) (unsigned int) info.f_type)
    {
        case 0x6969UL:
        case 0x517BUL:
        case 0xFF534D42UL:
        case 0xFE534D42UL:
        case 0x65735546UL:
        case 0x01021997UL:
        case 0x00C36400UL:
        case 0x5346414FUL:
            return true;
        default:
            return false;
    }
}

/** What a look at a file can tell of a change: a rename into place keeps the size and may keep the time (coarse on
    network file systems), but not the identity. */
struct FileLook
{
    juce::int64 size = 0, modifiedNs = 0;
    juce::uint64 identity = 0;

    bool operator== (const FileLook&) const = default;
};

/** The files of a folder by name (the file system's own bytes). */
using Snapshot = std::map<std::string, FileLook>;

Snapshot lookAt (const juce::File& folder)
{
    Snapshot found;
    auto* stream = ::opendir (folder.getFullPathName().toRawUTF8());
    if (stream == nullptr)
        return found;

    const auto descriptor = ::dirfd (stream);
    while (const auto* entry = ::readdir (stream))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info
        {};
        if (::fstatat (descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            found[name] = { (juce::int64) info.st_size,
                            (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec,
                            (juce::uint64) info.st_ino };
    }
    ::closedir (stream);
    return found;
}

/** The names made, changed or gone between two looks. */
std::vector<std::string> differences (const Snapshot& before, const Snapshot& now)
{
    std::vector<std::string> names;
    for (const auto& [name, look] : now)
        if (const auto was = before.find (name); was == before.end() || ! (was->second == look))
            names.push_back (name);
    for (const auto& [name, look] : before)
        if (now.count (name) == 0)
            names.push_back (name);
    return names;
}
} // namespace

//==============================================================================
struct GxFolderWatch::Subscription
{
    juce::Array<juce::File> folders;
    Callback callback;
    std::atomic<bool> isWatching { false };

    /** Calls back unless the owner has gone. Watch thread. */
    void tell (const juce::File& folder, const juce::String& fileName)
    {
        const std::lock_guard<std::mutex> hold (callLock);
        if (callback)
            callback (folder, fileName);
    }

    /** No call after this returns; one running now finishes first. Owner's thread. */
    void end()
    {
        const std::lock_guard<std::mutex> hold (callLock);
        callback = nullptr;
    }

private:
    std::mutex callLock;
};

//==============================================================================
class GxFolderWatch::Hub final
{
public:
    /** The process's one hub. It lives as long as its thread or the process. */
    static std::shared_ptr<Hub> get()
    {
        static const auto hub = std::make_shared<Hub>();
        return hub;
    }

    Hub() : wake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void add (std::shared_ptr<Subscription> subscription)
    {
        const std::lock_guard<std::mutex> hold (lock);
        subscriptions.push_back (std::move (subscription));
        isChanged = true;
        if (isRunning)
        {
            wakeUp();
            return;
        }
        isRunning = true;
        std::thread ([hub = get()] { hub->run(); }).detach();
    }

    void remove (const std::shared_ptr<Subscription>& subscription)
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::erase (subscriptions, subscription);
        isChanged = true;
        wakeUp();
    }

    void wakeUp()
    {
        const juce::uint64 one = 1;
        if (wake >= 0)
            (void) ::write (wake, &one, sizeof (one));
    }

private:
    struct Place;
    struct Watcher;
    using Subscriptions = std::vector<std::shared_ptr<Subscription>>;

    void run();
    /** The subscriptions when they changed since the last call; false when none is left and the thread ends. */
    [[nodiscard]] bool takeChanges (std::optional<Subscriptions>& changed);

    std::mutex lock;
    Subscriptions subscriptions;
    bool isRunning = false, isChanged = false;
    // Never closed: the hub lives until the process ends.
    const int wake;
};

/** A watched folder, as the thread alone keeps it. */
struct GxFolderWatch::Hub::Place
{
    juce::File folder;
    Subscriptions listeners;
    int watch = -1;
    bool isRemote = false;
    // What the folder held at the last look; kept while it is looked at, or while it is missing (empty), so that
    // every file of a folder made again is told of.
    std::optional<Snapshot> seen;

    bool needsLooks() const noexcept { return watch < 0 || isRemote; }

    void tell (const std::string& name) const
    {
        const auto fileName = juce::String::fromUTF8 (name.c_str());
        for (const auto& listener : listeners)
            listener->tell (folder, fileName);
    }

    void tellAll (const std::vector<std::string>& names) const
    {
        for (const auto& name : names)
            tell (name);
    }
};

/** The notification instance, the watches and the looks: watch thread only. */
struct GxFolderWatch::Hub::Watcher
{
    int instance = -1;
    std::map<juce::String, Place> places;
    std::map<int, juce::StringArray> pathsOfWatch;
    Clock::time_point nextLook = Clock::now();

    ~Watcher()
    {
        if (instance >= 0)
            ::close (instance);
    }

    void tryInstance()
    {
        if (instance >= 0)
            return;
        instance = watchRefusal != 0 ? -1 : ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    }

    void tryWatch (const juce::String& path, Place& place)
    {
        if (instance < 0 || watchRefusal != 0 || place.watch >= 0)
            return;
        place.watch = ::inotify_add_watch (instance, path.toRawUTF8(), watchedEvents | IN_ONLYDIR);
        if (place.watch >= 0)
            pathsOfWatch[place.watch].addIfNotAlreadyThere (path);
    }

    void unwatch (const juce::String& path, Place& place)
    {
        if (place.watch < 0)
            return;
        auto& paths = pathsOfWatch[place.watch];
        paths.removeString (path);
        // Two paths to one folder share its watch.
        if (paths.isEmpty())
        {
            pathsOfWatch.erase (place.watch);
            (void) ::inotify_rm_watch (instance, place.watch);
        }
        place.watch = -1;
    }

    /** Watches what the subscriptions ask for, and nothing else. */
    void follow (const Subscriptions& subscriptions)
    {
        std::map<juce::String, Subscriptions> wanted;
        for (const auto& subscription : subscriptions)
            for (const auto& folder : subscription->folders)
                wanted[folder.getFullPathName()].push_back (subscription);

        for (auto place = places.begin(); place != places.end();)
        {
            if (wanted.count (place->first) > 0)
            {
                ++place;
                continue;
            }
            unwatch (place->first, place->second);
            place = places.erase (place);
        }

        tryInstance();
        for (auto& [path, listeners] : wanted)
        {
            auto [entry, isNew] = places.try_emplace (path);
            entry->second.listeners = std::move (listeners);
            if (isNew)
                begin (path, entry->second);
        }

        for (const auto& subscription : subscriptions)
            subscription->isWatching = true;
    }

    void begin (const juce::String& path, Place& place)
    {
        place.folder = juce::File (path);
        place.isRemote = isOnRemoteFileSystem (place.folder);
        tryWatch (path, place);
        if (! place.folder.isDirectory())
            place.seen = Snapshot();
        else if (place.needsLooks())
            place.seen = lookAt (place.folder);
    }

    /** How long poll() may sleep: for ever, unless a folder waits for a look. */
    int msToNextLook() const
    {
        const auto anyLooked =
            instance < 0
            || std::any_of (places.begin(), places.end(), [] (const auto& entry) { return entry.second.needsLooks(); });
        if (! anyLooked)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (nextLook - Clock::now()).count();
        return (int) juce::jlimit<juce::int64> (0, lookIntervalMs, left);
    }

    void lookIfDue()
    {
        if (Clock::now() < nextLook)
            return;
        nextLook = Clock::now() + std::chrono::milliseconds (lookIntervalMs);

        // The kernel may grant now what it refused before (another program let go of its instances).
        tryInstance();
        for (auto& [path, place] : places)
            if (place.needsLooks())
                look (path, place);
    }

    void look (const juce::String& path, Place& place)
    {
        if (! place.folder.isDirectory())
        {
            if (place.seen.has_value())
                place.tellAll (differences (*place.seen, {}));
            place.seen = Snapshot();
            return;
        }

        tryWatch (path, place);
        auto now = lookAt (place.folder);
        if (place.seen.has_value())
            place.tellAll (differences (*place.seen, now));
        // A folder watched again needs no more looks: the kernel tells of what comes after this one.
        if (place.needsLooks())
            place.seen = std::move (now);
        else
            place.seen.reset();
    }

    /** Any file of any watched folder may have changed unheard. */
    void overflowed()
    {
        for (auto& [path, place] : places)
            if (place.watch >= 0)
            {
                std::vector<std::string> names;
                for (const auto& [name, look] : lookAt (place.folder))
                    names.push_back (name);
                place.tellAll (names);
            }
    }

    /** The kernel dropped a watch (its folder removed or unmounted) or the folder moved away: it is looked for
        until it is there again, and every file then in it is told of. */
    void lost (int watch)
    {
        const auto paths = pathsOfWatch.find (watch);
        if (paths == pathsOfWatch.end())
            return;
        for (const auto& path : paths->second)
            if (auto place = places.find (path); place != places.end())
            {
                place->second.watch = -1;
                place->second.seen = Snapshot();
            }
        pathsOfWatch.erase (paths);
        (void) ::inotify_rm_watch (instance, watch);
        nextLook = Clock::now() + std::chrono::milliseconds (lookIntervalMs);
    }

    void readEvents()
    {
        alignas (inotify_event) char buffer[16384];
        for (;;)
        {
            const auto got = ::read (instance, buffer, sizeof (buffer));
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                at += (ssize_t) (sizeof (inotify_event) + event->len);
                take (*event);
            }
        }
    }

    void take (const inotify_event& event)
    {
        if ((event.mask & IN_Q_OVERFLOW) != 0)
            return overflowed();
        if ((event.mask & (IN_IGNORED | IN_MOVE_SELF)) != 0)
            return lost (event.wd);
        if (event.len == 0)
            return;
        if (const auto paths = pathsOfWatch.find (event.wd); paths != pathsOfWatch.end())
            for (const auto& path : paths->second)
                if (const auto place = places.find (path); place != places.end())
                    place->second.tell (event.name);
    }
};

bool GxFolderWatch::Hub::takeChanges (std::optional<Subscriptions>& changed)
{
    const std::lock_guard<std::mutex> hold (lock);
    if (subscriptions.empty())
    {
        isRunning = false;
        return false;
    }
    if (std::exchange (isChanged, false))
        changed = subscriptions;
    return true;
}

void GxFolderWatch::Hub::run()
{
    Watcher watcher;
    for (;;)
    {
        std::optional<Subscriptions> changed;
        if (! takeChanges (changed))
            return;
        if (changed.has_value())
            watcher.follow (*changed);
        if (overflowPending.exchange (false))
            watcher.overflowed();

        // Without a wake-up the thread could not hear of a watch added or ended: it looks every moment instead.
        const auto timeout = wake >= 0 ? watcher.msToNextLook() : 100;
        pollfd waits[2] = { { wake, POLLIN, 0 }, { watcher.instance, POLLIN, 0 } };
        if (::poll (waits, watcher.instance >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        juce::uint64 count = 0;
        if ((waits[0].revents & POLLIN) != 0)
            (void) ::read (wake, &count, sizeof (count));
        if (watcher.instance >= 0 && (waits[1].revents & POLLIN) != 0)
            watcher.readEvents();
        watcher.lookIfDue();
    }
}

//==============================================================================
GxFolderWatch::GxFolderWatch (juce::Array<juce::File> folders, Callback callback)
    : subscription (std::make_shared<Subscription>())
{
    subscription->folders = std::move (folders);
    subscription->callback = std::move (callback);
    Hub::get()->add (subscription);
}

GxFolderWatch::~GxFolderWatch()
{
    Hub::get()->remove (subscription);
    subscription->end();
}

bool GxFolderWatch::isWatching() const noexcept
{
    return subscription->isWatching.load();
}

void GxFolderWatch::refuseWatchesForTesting (int errorNumber) noexcept
{
    watchRefusal = errorNumber;
}

void GxFolderWatch::treatFoldersAsRemoteForTesting (bool isRemote) noexcept
{
    remoteForTesting = isRemote;
}

void GxFolderWatch::overflowForTesting() noexcept
{
    overflowPending = true;
    Hub::get()->wakeUp();
}
