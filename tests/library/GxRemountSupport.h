#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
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
