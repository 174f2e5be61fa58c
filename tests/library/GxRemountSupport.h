#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

/** Gives the file a new number with the same bytes and times, as unplugging and plugging back an exFAT or FAT drive
    does; with isFat, its time kept to FAT's two seconds. */
inline void gxRenumberAsARemountDoes (const juce::File& file, bool isFat = false)
{
    struct stat before
    {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);
    const auto copy = file.getSiblingFile (".renumbered");
    ASSERT_TRUE (file.copyFileTo (copy));

    struct timespec times[2] = { before.st_atim, before.st_mtim };
    if (isFat)
        times[1] = { times[1].tv_sec & ~(time_t) 1, 0 };
    ASSERT_EQ (::utimensat (AT_FDCWD, copy.getFullPathName().toRawUTF8(), times, 0), 0);
    ASSERT_TRUE (copy.moveFileTo (file));

    struct stat after
    {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0);
    ASSERT_NE (after.st_ino, before.st_ino);
}

/** A folder on a drive that can be unplugged and plugged back: a backing folder bound over it while plugged in.
    Unplugged, the folder is empty (as a mount folder stays when a stick goes) while the backing folder keeps the
    files. mounted() is false where the process may not mount (it must run as root), and such tests skip
    themselves. */
class GxUnpluggableFolder final
{
public:
    GxUnpluggableFolder (const juce::File& folderToCover, const juce::File& backingFolder)
        : folder (folderToCover), backing (backingFolder)
    {
        (void) folder.createDirectory();
        (void) backing.createDirectory();
        isPlugged = plugBack();
    }

    ~GxUnpluggableFolder() { (void) unplug(); }

    bool mounted() const noexcept { return isPlugged; }

    /** Takes the drive away at once, whatever is open on it. */
    bool unplug()
    {
        if (! isPlugged)
            return false;
        isPlugged = ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH) != 0;
        return ! isPlugged;
    }

    bool plugBack()
    {
        isPlugged = isPlugged
                    || ::mount (backing.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8(), nullptr,
                                MS_BIND, nullptr)
                           == 0;
        return isPlugged;
    }

private:
    const juce::File folder, backing;
    bool isPlugged = false;

    JUCE_DECLARE_NON_COPYABLE (GxUnpluggableFolder)
};
