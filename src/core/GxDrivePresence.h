#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

/** Tells, for a file or folder the library remembers, whether it is there, away (on a drive or mount that is absent
    now and may come back) or gone (deleted from a disk that is there).

    A missing place is away when, walking up from it to the nearest folder that exists, the disk answers with an error
    other than "no such file", "not a folder" or a loop of links (an I/O error, a stale or unreachable mount, a folder
    it may not search); when it lies on a mount point the system lists (/etc/fstab) that is not mounted now; or when
    the nearest existing folder is where drives appear: a mount parent (/media, /media/<user>, /run/media/<user>, /mnt)
    or a folder directly inside one on which nothing is mounted (a drive's mount folder left behind when it went). A
    link that leads nowhere counts as the place of its target, at any point of the path. Everything else missing is
    gone: its folder, or the nearest one up, is there on a disk that is there.

    Where it cannot tell, the rule keeps: what was deleted inside a plain folder that sits directly in a mount parent
    counts as away, since that folder cannot be told from a drive's mount folder left behind.

    One instance serves one pass over many entries: each folder's answer is kept, and the system's mounts are read
    once, when the first missing place needs them. Not shared between threads; any thread but the audio thread. */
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
        missing from a folder that is there, unless it is a link whose target is away. */
    Place ofFile (const juce::File& file);

    /** there for a folder (reached through links or not); gone for a file in its stead. */
    Place ofFolder (const juce::File& folder);

    /** The disk's answer for a path, as the default probe gives it. */
    static Status statusOnDisk (const juce::String& path, bool followLinks);

    /** The mounts of the texts of an fstab and a mountinfo file, with the mount parents given. Lines that are
        comments or too short are skipped; octal escapes ("\040" for a space) are decoded. */
    static Mounts mountsOf (const juce::String& fstab, const juce::String& mountInfo,
                            std::vector<juce::String> parents);

    /** The mounts of this system, read from /etc/fstab and /proc/self/mountinfo. */
    static Mounts systemMounts();

    /** Makes every instance built from now on use these mounts in place of the system's; nullopt goes back to the
        system's. Tests cannot unplug a drive: a temporary folder named as a mount parent stands in. */
    static void useMountsForTesting (std::optional<Mounts> mounts);

private:
    Place ofMissing (const juce::String& path, int linksFollowed);
    bool isWhereDrivesAppear (const juce::String& folder);
    bool isOnListedMountNotMounted (const juce::String& path);
    const Mounts& knownMounts();

    std::optional<Mounts> mounts;
    Probe probe;
    std::unordered_map<juce::String, Place> folders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDrivePresence)
};
