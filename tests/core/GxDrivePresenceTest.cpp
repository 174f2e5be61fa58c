#include "core/GxDrivePresence.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>

namespace
{
using Place = GxDrivePresence::Place;

const char* nameOf (Place place)
{
    return place == Place::there ? "there" : place == Place::away ? "away" : "gone";
}

/** A disk with a stand-in mount parent "media" holding a mounted drive, a drive's folder left behind and an
    unplugged drive; a mount point the system lists, not mounted; a folder on a disk that stays; and places whose
    stat fails with an error a root process never meets otherwise. */
class GxDrivePresenceTest : public ::testing::Test
{
protected:
    GxDrivePresenceTest()
    {
        for (const auto* folder : { "media/Mounted/Kit", "media/LeftBehind", "fstab", "local/Kit" })
            EXPECT_TRUE ((root / folder).createDirectory().wasOk());
        for (const auto* file : { "media/Mounted/Kit/kick.wav", "local/Kit/kick.wav", "local/plain.txt" })
            EXPECT_TRUE ((root / file).create().wasOk());

        link ("media/Unplugged/Kit/kick.wav", "local/linked.wav");
        link ("media/Unplugged/Samples", "local/LinkedFolder");
        link ("local/Kit/deleted.wav", "local/dead.wav");
        link ("media/Mounted/Kit", "local/ToMounted");
        link ("local/loop.wav", "local/loop.wav");
    }

    void link (const char* target, const char* linkPath) const
    {
        EXPECT_TRUE ((root / target).createSymbolicLink (root / linkPath, false)) << linkPath;
    }

    GxDrivePresence presence()
    {
        GxDrivePresence::Mounts mounts { { path ("media") }, { path ("fstab/Data") }, { path ("media/Mounted") }, {} };
        return GxDrivePresence (std::move (mounts),
                                [this] (const juce::String& at, bool followLinks)
                                {
                                    ++probes[at];
                                    if (const auto error = failing.find (at); error != failing.end())
                                        return GxDrivePresence::Status { error->second };
                                    return GxDrivePresence::statusOnDisk (at, followLinks);
                                });
    }

    juce::String path (const char* relative) const { return (root / relative).getFullPathName(); }

    GxTempFolder root;
    std::map<juce::String, int> failing { { path ("local/Locked"), EACCES },
                                          { path ("local/Kit/broken.wav"), EIO },
                                          { path ("local/Stale"), ESTALE } };
    std::map<juce::String, int> probes;
};
} // namespace

TEST_F (GxDrivePresenceTest, TellsADriveThatIsAwayFromAFolderDeletedFromADiskThatIsThere)
{
    struct Case
    {
        const char* name;
        const char* file;
        Place expected;
    };

    const Case cases[] = {
        { "a file there", "local/Kit/kick.wav", Place::there },
        { "a file there through a linked folder", "local/ToMounted/kick.wav", Place::there },
        { "a file deleted from a folder that is there", "local/Kit/gone.wav", Place::gone },
        { "a folder deleted from a disk that is there", "local/Deleted/kick.wav", Place::gone },
        { "a folder deleted from a mounted drive", "media/Mounted/Deleted/kick.wav", Place::gone },
        { "a folder where a file was", "local/Kit", Place::gone },
        { "a file where a folder was", "local/plain.txt/kick.wav", Place::gone },
        { "an unplugged drive", "media/Unplugged/Kit/kick.wav", Place::away },
        { "a drive whose folder stayed behind", "media/LeftBehind/Kit/kick.wav", Place::away },
        { "a listed mount point not mounted", "fstab/Data/Kit/kick.wav", Place::away },
        { "a link to an unplugged drive", "local/linked.wav", Place::away },
        { "a file in a folder linked to an unplugged drive", "local/LinkedFolder/Kit/kick.wav", Place::away },
        { "a link to a file deleted from a disk that is there", "local/dead.wav", Place::gone },
        { "a link to itself", "local/loop.wav", Place::gone },
        { "a folder the disk refuses to search", "local/Locked/kick.wav", Place::away },
        { "a file the disk cannot read", "local/Kit/broken.wav", Place::away },
        { "a stale mount on the way up", "local/Stale/Kit/kick.wav", Place::away },
    };

    auto drives = presence();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (nameOf (drives.ofFile (root / c.file)), nameOf (c.expected));
    }
}

// A drive plugged back in between two looks, at a file or at its folder: missing at the first, found at the next.
// A take-back that took the file for gone would drop the record of a file it never removed, which would then stay
// for good.
TEST_F (GxDrivePresenceTest, APlaceFoundAMomentAfterItWasMissingIsNeverGone)
{
    const auto file = root / "local/Kit/kick.wav";
    const auto folder = file.getParentDirectory();
    for (const auto& missingFirst : { juce::Array<juce::File> { file }, juce::Array<juce::File> { file, folder } })
    {
        SCOPED_TRACE (missingFirst.size() == 1 ? "the file comes between two looks" : "so does its folder");
        std::map<juce::String, int> looks;
        GxDrivePresence presence ({ { path ("media") }, {}, { path ("media/Mounted") }, {} },
                                  [&] (const juce::String& at, bool followLinks)
                                  {
                                      if (missingFirst.contains (juce::File (at)) && looks[at]++ == 0)
                                          return GxDrivePresence::Status { ENOENT };
                                      return GxDrivePresence::statusOnDisk (at, followLinks);
                                  });
        EXPECT_STRNE (nameOf (presence.ofFile (file)), "gone");
        // The last of them was found at a later look: the moment the drive came back fell inside this answer.
        EXPECT_GE (looks[missingFirst.getLast().getFullPathName()], 2);
    }
}

TEST_F (GxDrivePresenceTest, FoldersAnswerForThemselves)
{
    struct Case
    {
        const char* folder;
        Place expected;
    };

    const Case cases[] = {
        { "local/Kit", Place::there },
        { "local/ToMounted", Place::there },
        { "local/plain.txt", Place::gone },
        { "local/Deleted", Place::gone },
        { "media/Mounted/Loops", Place::gone },
        { "media/Unplugged", Place::away },
        { "media/Unplugged/Loops", Place::away },
        { "local/LinkedFolder", Place::away },
        { "local/Locked", Place::away },
    };

    auto drives = presence();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        EXPECT_STREQ (nameOf (drives.ofFolder (root / c.folder)), nameOf (c.expected));
    }
}

TEST_F (GxDrivePresenceTest, AMissingFolderIsAskedAboutOnceForAllItsFiles)
{
    auto drives = presence();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (drives.ofFile (root / ("media/Unplugged/Kit/s" + juce::String (i) + ".wav")), Place::away);

    EXPECT_EQ (probes[path ("media/Unplugged/Kit")], 2); // stat, then lstat on the way up
    EXPECT_EQ (probes[path ("media")], 1);
}

TEST (GxDrivePresenceMountsTest, ReadsMountPointsFromTheSystemsTables)
{
    const juce::String fstab = "# <file system> <mount point> <type>\n"
                               "UUID=1 / ext4 defaults 0 1\n"
                               "  # /commented out\n"
                               "UUID=2 /mnt/My\\040Drive/ exfat noauto 0 0\n"
                               "UUID=3 none swap sw 0 0\n"
                               "short\n";
    const juce::String mountInfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                   "30 22 8:17 / /media/user/Back\\134slash rw - vfat /dev/sdb1 rw\n";

    const auto mounts = GxDrivePresence::mountsOf (fstab, mountInfo, { "/media/user" });

    EXPECT_EQ (mounts.parents, std::vector<juce::String> { "/media/user" });
    EXPECT_EQ (mounts.listed, (std::vector<juce::String> { "/", "/mnt/My Drive" }));
    EXPECT_EQ (mounts.mounted, (std::set<juce::String> { "/", "/media/user/Back\\slash" }));

    // This system's own tables read: the root is always mounted.
    EXPECT_EQ (GxDrivePresence::systemMounts().mounted.count ("/"), 1u);
}

namespace
{
/** A disk holding a share mounted at a folder in the home, a root that stays mounted with network shares inside it,
    and a drive: each place's file system is remembered while all are there, then the share is unmounted (its empty
    folder stays), one network share leaves its root and places are deleted from what stays. */
class GxDrivePresenceFileSystemTest : public ::testing::Test
{
protected:
    using FileSystem = GxDrivePresence::Mounts::FileSystem;

    GxDrivePresenceFileSystemTest()
    {
        for (const auto* file :
             { "home/share/Kit/kick.wav", "home/share/one.wav", "gvfs/smb-share:a/Kit/kick.wav",
               "gvfs/smb-share:b/Kit/kick.wav", "gvfs/smb-share:b/Kit/gone.wav", "drive/Kit/kick.wav",
               "drive/Kit/gone.wav", "drive/Deleted/kick.wav", "local/Kit/gone.wav" })
            EXPECT_TRUE ((root / file).create().wasOk()) << file;

        share = { real ("home/share"), "fuse.sshfs", "user@host:/samples" };
        shares = { real ("gvfs"), "fuse.gvfsd-fuse", "gvfsd-fuse" };
        drive = { real ("drive"), "exfat", "/dev/disk/by-uuid/drive" };
    }

    /** Mount points are compared with the places' paths as the kernel resolves them. */
    juce::String real (const char* relative) const
    {
        return std::filesystem::canonical ((root / relative).getFullPathName().toStdString()).string();
    }

    GxDrivePresence presence (std::vector<FileSystem> fileSystems) const
    {
        return GxDrivePresence (GxDrivePresence::Mounts { {}, {}, {}, std::move (fileSystems) },
                                &GxDrivePresence::statusOnDisk);
    }

    GxTempFolder root;
    const FileSystem disk { "/", "ext4", "/dev/disk/by-uuid/disk" };
    FileSystem share, shares, drive;
};
} // namespace

TEST_F (GxDrivePresenceFileSystemTest, APlaceIsGoneOnlyWhenTheFileSystemItWasOnIsThereAndThePlaceIsNot)
{
    struct Case
    {
        const char* name;
        const char* file;
        Place expected;
    };

    const Case cases[] = {
        { "a share mounted in the home, unmounted, its empty folder left", "home/share/Kit/kick.wav", Place::away },
        { "a file in the mount folder of that share", "home/share/one.wav", Place::away },
        { "a network share gone from a root that stays mounted", "gvfs/smb-share:a/Kit/kick.wav", Place::away },
        { "a file deleted from a network share that is there", "gvfs/smb-share:b/Kit/gone.wav", Place::gone },
        { "a file there on a network share", "gvfs/smb-share:b/Kit/kick.wav", Place::there },
        { "a folder deleted from a drive that is there", "drive/Deleted/kick.wav", Place::gone },
        { "a file deleted from a folder on a drive that is there", "drive/Kit/gone.wav", Place::gone },
        { "a file deleted from a folder on the disk", "local/Kit/gone.wav", Place::gone },
    };

    // Seen while everything is there.
    auto seen = presence ({ disk, share, shares, drive });
    std::map<juce::String, juce::String> remembered;
    for (const auto& c : cases)
        remembered[c.file] = seen.fileSystemOfFile (root / c.file);
    EXPECT_NE (remembered["home/share/Kit/kick.wav"], remembered["local/Kit/gone.wav"]);
    EXPECT_NE (remembered["drive/Kit/gone.wav"], remembered["local/Kit/gone.wav"]);
    EXPECT_EQ (seen.fileSystemOfFolder (root / "drive"), remembered["drive/Kit/gone.wav"]) << "a mount point";

    EXPECT_TRUE ((root / "home/share/Kit").deleteRecursively() && (root / "home/share/one.wav").deleteFile());
    EXPECT_TRUE ((root / "gvfs/smb-share:a").deleteRecursively());
    EXPECT_TRUE ((root / "drive/Deleted").deleteRecursively());
    for (const auto* file : { "gvfs/smb-share:b/Kit/gone.wav", "drive/Kit/gone.wav", "local/Kit/gone.wav" })
        EXPECT_TRUE ((root / file).deleteFile());

    auto now = presence ({ disk, shares, drive });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (remembered[c.file].isEmpty());
        EXPECT_STREQ (nameOf (now.ofFile (root / c.file, remembered[c.file])), nameOf (c.expected));
    }

    // Another drive mounted where the remembered one was: the remembered one is away.
    auto other = presence ({ disk, shares, { drive.point, "exfat", "/dev/disk/by-uuid/other" } });
    EXPECT_EQ (other.ofFile (root / "drive/Deleted/kick.wav", remembered["drive/Deleted/kick.wav"]), Place::away);
    EXPECT_EQ (other.ofFolder (root / "drive/Deleted", seen.fileSystemOfFolder (root / "drive")), Place::away);

    // Nothing remembered (an index of an earlier version): a folder in the home is no place where drives appear.
    EXPECT_EQ (now.ofFile (root / "home/share/Kit/kick.wav"), Place::gone);
}

TEST (GxDrivePresenceMountsTest, ReadsEachMountedFileSystemsTypeAndSource)
{
    const juce::String mountInfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                   "40 22 0:50 / /home/user/My\\040Share rw,nosuid shared:7 - fuse.sshfs u@h:/x rw\n"
                                   "short line\n";

    const auto mounts = GxDrivePresence::mountsOf ({}, mountInfo, {});

    ASSERT_EQ (mounts.fileSystems.size(), 2u);
    EXPECT_EQ (mounts.fileSystems[1].point, "/home/user/My Share");
    EXPECT_EQ (mounts.fileSystems[1].type, "fuse.sshfs");
    EXPECT_EQ (mounts.fileSystems[1].source, "u@h:/x");

    // The identity written for a place keeps the space inside the mount point apart from the fields.
    auto drives = GxDrivePresence (mounts, &GxDrivePresence::statusOnDisk);
    EXPECT_EQ (drives.fileSystemOfFolder (juce::File ("/")), "/ ext4 /dev/sda1");
    EXPECT_TRUE (GxDrivePresence::isNetworkOrFuse ("/home/user/My\\040Share fuse.sshfs u@h:/x"));
    EXPECT_FALSE (GxDrivePresence::isNetworkOrFuse ("/media/user/Stick fuseblk /dev/sdb1"));
}

TEST_F (GxDrivePresenceFileSystemTest, OnlyAFileSystemKnownForCertainProvesAPlaceGoneAndAnotherOneHidesIt)
{
    // A stick mounted at its own folder, with a folder deleted from it and one still there.
    EXPECT_TRUE ((root / "stick/Kit").createDirectory().wasOk() && (root / "stick/Loops").createDirectory().wasOk());
    const auto point = real ("stick");
    const auto stick = [&point] (const char* type, const char* source, const char* id = "") {
        return FileSystem { point, type, source, id };
    };

    struct Case
    {
        const char* name;
        FileSystem remembered, now;
        Place deleted, stillThere;
    };

    const Case cases[] = {
        { "a drive named by its UUID", stick ("vfat", "/dev/disk/by-uuid/A"), stick ("vfat", "/dev/disk/by-uuid/A"),
          Place::gone, Place::there },
        { "another drive at the same device node", stick ("vfat", "/dev/sdb1"), stick ("vfat", "/dev/sdb1"),
          Place::away, Place::there },
        { "a drive named by the kernel's id", stick ("ext4", "/dev/sdb1", "fsid:a"),
          stick ("ext4", "/dev/sdb1", "fsid:a"), Place::gone, Place::there },
        { "another drive with an id of its own", stick ("ext4", "/dev/sdb1", "fsid:a"),
          stick ("ext4", "/dev/sdb1", "fsid:b"), Place::away, Place::away },
        { "an id noted only now", stick ("ext4", "/dev/sdb1"), stick ("ext4", "/dev/sdb1", "fsid:a"), Place::away,
          Place::there },
        { "the stick gone, its empty folder left on the disk", stick ("vfat", "/dev/disk/by-uuid/A"), disk, Place::away,
          Place::away },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE ((root / "stick/Kit").createDirectory().wasOk());
        const auto remembered = presence ({ disk, c.remembered }).fileSystemOfFolder (root / "stick/Kit");
        EXPECT_EQ (presence ({ disk, c.remembered }).fileSystemOfFolder (root / "stick/Loops"), remembered);
        EXPECT_TRUE ((root / "stick/Kit").deleteRecursively());

        auto now = presence ({ disk, c.now });
        EXPECT_STREQ (nameOf (now.ofFolder (root / "stick/Kit", remembered)), nameOf (c.deleted));
        EXPECT_STREQ (nameOf (now.ofFile (root / "stick/Kit/kick.wav", remembered)), nameOf (c.deleted));
        EXPECT_STREQ (nameOf (now.ofFolder (root / "stick/Loops", remembered)), nameOf (c.stillThere));
    }

    // The empty mount folder goes too: the stick's root stays away.
    const auto remembered =
        presence ({ disk, stick ("vfat", "/dev/disk/by-uuid/A") }).fileSystemOfFolder (root / "stick");
    EXPECT_EQ (presence ({ disk }).ofFolder (root / "stick", remembered), Place::away);
    EXPECT_TRUE ((root / "stick").deleteRecursively());
    EXPECT_EQ (presence ({ disk }).ofFolder (root / "stick", remembered), Place::away);
}

TEST_F (GxDrivePresenceFileSystemTest, AFileSystemThatDoesNotAnswerIsAwayHoldsOneThreadAndTellsWhenItAnswers)
{
    // The drive's mount point hangs when asked; the disk answers. Shared with the question's thread, which
    // outlives the presences while the drive hangs.
    struct Drive
    {
        juce::WaitableEvent answers { true };
        std::atomic<int> asked { 0 }, told { 0 };
    };
    const auto hung = std::make_shared<Drive>();
    const auto point = drive.point;
    const auto probe = [hung, point] (const juce::String& path, bool followLinks)
    {
        if (path.startsWith (point))
        {
            ++hung->asked;
            hung->answers.wait (-1);
        }
        return GxDrivePresence::statusOnDisk (path, followLinks);
    };
    const auto presenceAsking = [&] {
        return GxDrivePresence (GxDrivePresence::Mounts { {}, {}, {}, { disk, drive } }, probe);
    };
    // Places as the mount table names them: the paths of the index are placed on their file systems as written.
    const juce::File kick (real ("drive/Kit/kick.wav")), local (real ("local/Kit/gone.wav"));
    const juce::StringArray paths { kick.getFullPathName(), local.getFullPathName() };

    // Two reads, one after the other: the second asks the hung drive no more.
    for (int read = 0; read < 2; ++read)
    {
        SCOPED_TRACE (read);
        auto presence = presenceAsking();
        presence.leaveOutUnanswering (paths, 50, [hung] { ++hung->told; });
        EXPECT_EQ (presence.ofFile (kick), Place::away);
        EXPECT_EQ (presence.ofFolder (juce::File (point)), Place::away);
        EXPECT_EQ (presence.ofFile (local), Place::there);
        EXPECT_EQ (hung->asked.load(), 1);
    }

    hung->answers.signal();
    EXPECT_TRUE (gxPumpUntil ([&] { return hung->told.load() == 2; }, 30000));
    auto answered = presenceAsking();
    answered.leaveOutUnanswering (paths, 30000, {});
    EXPECT_EQ (answered.ofFile (kick), Place::there);
}

TEST_F (GxDrivePresenceFileSystemTest, AMountPointListedItselfIsAskedOnItsOwnDriveNotItsFolders)
{
    // The drive hangs; its mount point is listed beside a sibling folder of the disk, and after it, the sibling's
    // file: each place is placed on its own file system however the paths share their folders.
    struct Drive
    {
        juce::WaitableEvent answers { true };
        std::atomic<int> told { 0 };
    };
    const auto hung = std::make_shared<Drive>();
    const auto point = drive.point;
    const auto probe = [hung, point] (const juce::String& path, bool followLinks)
    {
        if (path.startsWith (point))
            hung->answers.wait (-1);
        return GxDrivePresence::statusOnDisk (path, followLinks);
    };
    GxDrivePresence presence (GxDrivePresence::Mounts { {}, {}, {}, { disk, drive } }, probe);
    const juce::StringArray paths { real ("local"), point, real ("local/Kit/gone.wav"), real ("drive/Kit/kick.wav") };

    presence.leaveOutUnanswering (paths, 50, [hung] { ++hung->told; });
    EXPECT_EQ (presence.ofFolder (juce::File (point)), Place::away);
    EXPECT_EQ (presence.ofFile (juce::File (real ("drive/Kit/kick.wav"))), Place::away);
    EXPECT_EQ (presence.ofFolder (juce::File (real ("local"))), Place::there);

    hung->answers.signal();
    EXPECT_TRUE (gxPumpUntil ([&] { return hung->told.load() == 1; }, 30000));
}
