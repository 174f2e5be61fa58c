#pragma once

#include "core/GxStringHash.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

/** Tells, for a file or folder the library remembers, whether it is there, away (on a drive or mount that is absent
    now and may come back) or gone (deleted from a disk that is there).

    A place is gone only when the file system it was on is there and the place is not. So the library remembers, for
    each place it sees, the file system it lies on (fileSystemOf), and a missing place is away when the nearest folder
    that exists, walking up from it, lies on another file system than the one remembered: a drive unplugged from its
    mount folder, a share unmounted from a folder in the home. Where that file system is a network or FUSE one and the
    nearest folder is its root, the place is away as well: such roots (the desktop's network shares) stay mounted
    while the shares inside them come and go.

    A file system is known for certain only by an id of its own: a block device named by its file system's UUID
    (/dev/disk/by-uuid), or, where the device has no such name, the id the kernel derives from that UUID (ext2, ext3,
    ext4, btrfs). Another drive mounted from the same device node at the same point looks the same otherwise: a place
    missing from a file system not known for certain is away, never gone. And a place found there on another file
    system than the one remembered (the empty mount folder a drive left behind) is away as well: it is never taken
    for the place on the drive.

    A missing place is away too when, on the way up, the disk answers with an error other than "no such file", "not a
    folder" or a loop of links (an I/O error, a stale or unreachable mount, a folder it may not search), or when it
    lies on a mount point the system lists (/etc/fstab) that is not mounted now. A link that leads nowhere counts as
    the place of its target, at any point of the path.

    For a place with no file system remembered (an index written by an earlier version), the older rule holds: away
    when the nearest existing folder is where drives appear, a mount parent (/media, /media/<user>,
    /run/media/<user>, /mnt) or a folder directly inside one on which nothing is mounted; gone otherwise.

    One instance serves one pass over many entries: each folder's answer is kept, and the system's mounts are read
    once, when the first place needs them. Not shared between threads; any thread but the audio thread. */
class GxDrivePresence final
{
public:
    enum class Place : juce::uint8
    {
        there,
        away,
        gone
    };

    /** Where drives appear on this system. Paths are absolute, without a trailing "/". */
    struct Mounts
    {
        /** Folders in which a plugged-in drive gets a folder of its own. */
        std::vector<juce::String> parents;
        /** Mount points the system lists, mounted or not. */
        std::vector<juce::String> listed;
        /** Mount points in use now. */
        std::set<juce::String> mounted;

        /** The file systems mounted now, in mount order: a later one at the same point hides an earlier one. */
        struct FileSystem
        {
            juce::String point, type, source;
            /** The file system's own id where the source does not name it by its UUID and the kernel derives a
                stable one from it; empty otherwise. */
            juce::String id {};
        };
        std::vector<FileSystem> fileSystems;
    };

    /** What the disk says of one path. */
    struct Status
    {
        /** 0, or the errno of the failed stat. */
        int error = 0;
        bool isFile = false, isFolder = false, isLink = false;
    };

    /** Asks the disk about a path: stat when followLinks, lstat otherwise. */
    using Probe = std::function<Status (const juce::String& path, bool followLinks)>;

    /** The system's mounts (or those set for testing) and the disk itself. */
    GxDrivePresence();

    GxDrivePresence (Mounts mounts, Probe probe);

    /** there for a regular file (reached through links or not); gone for anything else in its stead, or for a file
        missing from a folder that is there, unless it is a link whose target is away. fileSystem is what
        fileSystemOfFile said when the file was last seen; empty when nothing is remembered. */
    Place ofFile (const juce::File& file, const juce::String& fileSystem = {});

    /** there for a folder (reached through links or not); gone for a file in its stead. fileSystem as for ofFile,
        from fileSystemOfFolder. */
    Place ofFolder (const juce::File& folder, const juce::String& fileSystem = {});

    /** The file system a file that is there lies on, reached through its links: its mount point, type and source
        (a block device by its stable name when the system has one), then its id where Mounts::FileSystem has one.
        Kept across restarts and remounts, unlike the device numbers of network and FUSE mounts. Empty when it cannot
        be told. */
    juce::String fileSystemOfFile (const juce::File& file);

    /** The file system a folder that is there lies on; a mount point is on the file system mounted there. */
    juce::String fileSystemOfFolder (const juce::File& folder);

    /** Asks, each on a thread of its own, whether the file systems that hold the paths answer (their mount points,
        as the mount table places the paths), and waits for each answer at most waitMs from the moment its thread asks. From then on, every
        place on a file system that has not answered counts as away without the disk being asked. A file system still
        asked by an earlier call, of any instance, counts as not answering at once: one that hangs holds one thread
        however often it is asked. whenAnswered runs, on that thread, once a question counted as unanswered returns. */
    void leaveOutUnanswering (const juce::StringArray& paths, int waitMs, std::function<void()> whenAnswered);

    /** True for a file system identity of a network or FUSE mount, inside whose root shares may come and go. */
    static bool isNetworkOrFuse (const juce::String& fileSystem);

    /** True when two identities may name one file system: all they tell is alike (one written before ids were
        noted has none). */
    static bool isSameFileSystem (const juce::String& remembered, const juce::String& seen);

    /** True when the identity tells its file system apart from any other that could be mounted in its place: a
        share or a virtual file system by its source, a block device by its UUID or id. */
    static bool isKnownForCertain (const juce::String& fileSystem);

    /** The disk's answer for a path, as the default probe gives it. */
    static Status statusOnDisk (const juce::String& path, bool followLinks);

    /** The mounts of the texts of an fstab and a mountinfo file, with the mount parents given. Lines that are
        comments or too short are skipped; octal escapes ("\040" for a space) are decoded. */
    static Mounts mountsOf (const juce::String& fstab, const juce::String& mountInfo,
                            std::vector<juce::String> parents);

    /** The mounts of this system, read from /etc/fstab and /proc/self/mountinfo; block devices named by
        /dev/disk/by-uuid where a link there leads to them, and given the kernel's id where none does and the id is
        derived from the file system's UUID. */
    static Mounts systemMounts();

    /** Makes every instance built from now on use these mounts in place of the system's; nullopt goes back to the
        system's. Tests cannot unplug a drive: a temporary folder named as a mount parent stands in. */
    static void useMountsForTesting (std::optional<Mounts> mounts);

private:
    Place ofMissing (const juce::String& path, int linksFollowed, const juce::String& fileSystem);
    Place ofFolder (const juce::File& folder, const juce::String& fileSystem, bool checksFileSystem);
    /** there, or away when the place found lies on another file system than the one remembered. */
    Place ofFound (const juce::String& seen, const juce::String& fileSystem);
    /** The place of what is missing below a folder that exists. */
    Place ofMissingBelow (const juce::String& folder, const juce::String& fileSystem);
    /** The identity of the file system mounted nearest above a path without links. */
    juce::String fileSystemAt (const juce::String& realPath);
    bool isWhereDrivesAppear (const juce::String& folder);
    bool isOnListedMountNotMounted (const juce::String& path);
    const Mounts& knownMounts();
    /** The mount point nearest above a path, as written. */
    juce::String mountPointOf (const juce::String& path);
    /** mountPointOf each path, each point once. */
    std::set<juce::String> mountPointsOf (const juce::StringArray& paths);

    std::optional<Mounts> mounts;
    Probe probe;
    // Keyed by path and remembered file system.
    GxStringMap<Place> folders;
    // Keyed by the real path of a folder.
    GxStringMap<juce::String> fileSystemsOfFolders;
    // Mount points that did not answer in time.
    std::set<juce::String> unanswering;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDrivePresence)
};
