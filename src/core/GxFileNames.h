#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Names that come from outside (typed by the user, read from an index or an archive) and the files they may name.
    Any thread. */
namespace GxFileNames
{
/** juce::File (path), for the million paths of a library index: a path that starts with "/" and holds nothing juce
    would tidy ("./", "//", a closing "/") is taken as it stands, without juce's walks through its characters. */
juce::File fileOfPath (const juce::String& path);

/** True for a name that can only ever name a file directly inside a folder: not empty, not starting with "." (so
    neither "." nor ".." nor a hidden file), without "/" or "\" and without control characters. */
bool isPlainName (const juce::String& name);

/** The file called name + extension directly inside the folder, or an invalid juce::File when the name is not plain
    or would lead anywhere else. */
juce::File childInside (const juce::File& folder, const juce::String& name, const juce::String& extension = {});

/** What a drive lets a file name hold, by its file system. */
struct DriveNameRules
{
    /** As the drives made for the other desktop systems take names (FAT, exFAT, NTFS): none of " * / : < > ? \ |
        or control characters, no dot or space at the end, and at most 255 UTF-16 units. Otherwise a name holds
        anything but "/" and NUL, in at most 255 bytes. */
    bool isWindowsStyle = false;
};

/** The rules of a file system by its type as the system's mount table names it ("vfat", "exfat", "ntfs3",
    "fuseblk" for exFAT or NTFS through FUSE, "fuse.<driver>"). An unknown type takes the native rules. */
DriveNameRules rulesOfFileSystemType (const juce::String& type);

/** The rules of the drive that folder lies on, the nearest folder that exists standing for one that does not. Reads
    the system's mounts (GxDrivePresence, so tests may set them) and asks the drive for the folder's real path: on
    a pool thread, never on the message thread. */
DriveNameRules rulesOfFolder (const juce::File& folder);

/** True when the drive can hold a file of exactly this name. Drives through FUSE refuse a name they cannot hold
    with a cause that speaks of something else ("no such file", "not permitted"): a name is judged here, before it
    is written, so that the user hears which name it was. */
bool isAllowedOn (const juce::String& name, const DriveNameRules& rules);

/** Held by every writer that picks a free name in a shared folder and then writes it, from the choice until the
    file is in place, so that two jobs never pick the same name. */
juce::CriticalSection& uniqueNameLock();

/** Hands out free names in a folder the way juce::File::getNonexistentSibling does ("kick.wav", then "kick(2).wav",
    "kick(3).wav" ...), remembering the numbers it gave, so that thousands of equal names cost one look-up each
    rather than one per name given before. Not thread-safe; one per job. */
class UniqueNames final
{
public:
    explicit UniqueNames (const juce::File& folderToFill) : folder (folderToFill) {}

    /** The first name, starting from fileName, that names nothing in the folder. Numbers once skipped are not
        tried again. An invalid juce::File for a name that is not plain. */
    juce::File next (const juce::String& fileName);

private:
    const juce::File folder;
    std::map<juce::String, int> lastNumbers;
};
} // namespace GxFileNames
