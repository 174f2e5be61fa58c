#pragma once

#include <juce_core/juce_core.h>

#include <sys/mount.h>

/** A small tmpfs mounted over a folder for the object's lifetime, for tests of a disk that fills up or becomes
    read-only; mounted() is
    false where the process may not mount one (it must run as root), and such tests skip themselves. */
class GxSmallFileSystem final
{
public:
    /** size as mount takes it: "4m", "1m", "512k". */
    explicit GxSmallFileSystem (const juce::File& folderToCover, const juce::String& size = "4m")
        : folder (folderToCover)
    {
        (void) folder.createDirectory();
        const auto options = "size=" + size + ",mode=0755";
        isMounted =
            ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, options.toRawUTF8())
            == 0;
    }

    ~GxSmallFileSystem()
    {
        if (isMounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool mounted() const noexcept { return isMounted; }

    /** Remounts it read-only or writable again, as a drive that stops taking changes; false when that failed. */
    bool setReadOnly (bool isReadOnly)
    {
        const auto flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (isReadOnly ? MS_RDONLY : 0);
        return isMounted
               && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", (unsigned long) flags, nullptr) == 0;
    }

private:
    juce::File folder;
    bool isMounted = false;

    JUCE_DECLARE_NON_COPYABLE (GxSmallFileSystem)
};
