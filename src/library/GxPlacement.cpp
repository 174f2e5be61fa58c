/*
 * Moves staged files to their final places without replacing what is there, and can take them
 * back, in the same run or later from a record on disk. The caller adds files and folders, then
 * calls begin(), which writes the record before it makes a folder, and then place() for each file.
 * The record names each target with the identity of the file meant for it, and is written again
 * whenever a target or an identity changes. undo() works from memory, undoRecorded() from the
 * record alone; both delete a file only while its identity still matches.
 */
#include "library/GxPlacement.h"

#include "core/GxXmlValues.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each retry follows another file taking the name just chosen; a few in a row already mean a copy racing this one
// name by name, and the bound keeps such a race from running for ever.
constexpr int maxTries = 50;

// Shared by every placement in the process; while it is empty, moveOnce() makes the real move.
std::function<bool (const juce::File&, const juce::File&)>& moveForTesting()
{
    static std::function<bool (const juce::File&, const juce::File&)> move;
    return move;
}

// Uses lstat, so a symbolic link whose target is missing still counts as something holding the
// name.
bool existsAtAll (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

GxPlacement::GxPlacement (const juce::File& recordToWrite, const juce::String& packNameToRecord)
    : record (recordToWrite), packName (packNameToRecord)
{}

// The number returned is what place() and restaged() take. The identity stays blank until begin()
// reads it, so files are added before that call.
int GxPlacement::add (const juce::File& staged, const juce::File& target, NameChooser another)
{
    files.push_back ({ staged, target, std::move (another), {}, false });
    return (int) files.size() - 1;
}

void GxPlacement::makeFolder (const juce::File& folder)
{
    foldersToMake.addIfNotAlreadyThere (folder);
}

bool GxPlacement::begin()
{
    // Taken while the files are still staged: a rename keeps device, inode, size and modification
    // time, so the same identity fits the file once it is at its target.
    for (auto& file : files)
        file.identity = identityOf (file.staged);

    if (! writeRecord())
        return false;

    for (const auto& folder : foldersToMake)
    {
        // A folder that was already there is not noted as made, so undo() leaves it even when it
        // is empty.
        if (folder.isDirectory())
            continue;

        errno = 0;
        // Makes one level only, so an outer folder has to be added before the folders inside it.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0)
            return fail (folder, errno);
        madeFolders.add (folder);
    }

    return true;
}

bool GxPlacement::place (int n)
{
    auto& file = files[(size_t) n];

    for (int attempt = 0; attempt < maxTries; ++attempt)
    {
        auto errorNumber = 0;
        if (moveOnce (file, errorNumber))
        {
            file.isPlaced = true;

            // A file system that can only copy gives the file a new identity; the record must know it, or a later
            // start would never take the file back.
            if (const auto placed = identityOf (file.target); placed != file.identity)
            {
                file.identity = placed;
                (void) writeRecord();
            }
            return true;
        }

        // Only a taken name is worth another try, and only with a chooser to ask; any other
        // failure would meet the next name as well.
        if (GxSafeFile::failureOf (errorNumber) != GxFileFailure::nameTaken || file.another == nullptr)
            return fail (file.target.getParentDirectory(), errorNumber);

        const auto next = file.another (file.target);
        if (next == juce::File())
            return fail (file.target.getParentDirectory(), errorNumber);

        // Recorded before the move, so that a stop after it still finds the file by its new place.
        file.target = next;
        if (! writeRecord())
            return false;
    }

    return fail (file.target.getParentDirectory(), EEXIST);
}

// For a staged file that was written again after begin(): its old identity would no longer match,
// and neither undo could take the file back.
bool GxPlacement::restaged (int n)
{
    files[(size_t) n].identity = identityOf (files[(size_t) n].staged);
    return writeRecord();
}

juce::Array<juce::File> GxPlacement::undo()
{
    juce::Array<juce::File> kept;

    for (auto& file : files)
    {
        if (! file.isPlaced)
            continue;

        // Removal also fails when the file is already gone, so only a place still occupied, by a
        // changed file for instance, is reported as kept.
        if (! removeIfStill (file.target, file.identity) && existsAtAll (file.target))
            kept.add (file.target);
        file.isPlaced = false;
    }

    // Only when empty: anything put there since stays, with its folder.
    for (int i = madeFolders.size(); --i >= 0;)
        (void) ::rmdir (madeFolders.getReference (i).getFullPathName().toRawUTF8());
    madeFolders.clear();

    return kept;
}

void GxPlacement::undoRecorded (const juce::File& record, const std::function<bool (const juce::String&)>& isPackKept)
{
    const auto list = GxXmlValues::parseFile (record);
    // A pack that counts as kept leaves everything in place, and so does a record that cannot be
    // parsed.
    if (list == nullptr || isPackKept (list->getStringAttribute ("pack")))
        return;

    for (const auto* file : list->getChildWithTagNameIterator ("File"))
    {
        const auto path = file->getStringAttribute ("path");
        const auto number = [file] (const char* name)
        { return (juce::uint64) file->getStringAttribute (name).getLargeIntValue(); };
        const Identity identity { number ("device"), number ("inode"), number ("size"), number ("modified") };

        // An entry whose file was never moved does no harm here: nothing is at its path, or
        // something with another identity, which stays.
        if (juce::File::isAbsolutePath (path))
            (void) removeIfStill (juce::File (path), identity);
    }

    for (const auto* folder : list->getChildWithTagNameIterator ("Folder"))
        if (const auto path = folder->getStringAttribute ("path"); juce::File::isAbsolutePath (path))
            if (const juce::File made (path); made.isDirectory() && ! made.isSymbolicLink())
                (void) ::rmdir (path.toRawUTF8());
}

void GxPlacement::setMoveForTesting (std::function<bool (const juce::File&, const juce::File&)> move)
{
    moveForTesting() = std::move (move);
}

GxPlacement::Identity GxPlacement::identityOf (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    // Whole nanoseconds in one number: 5 s and 7 ns give 5000000007, so two writes within one
    // second can still be told apart.
    const auto modified = (juce::uint64) info.st_mtim.tv_sec * 1000000000u + (juce::uint64) info.st_mtim.tv_nsec;
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::uint64) info.st_size, modified };
}

bool GxPlacement::removeIfStill (const juce::File& file, const Identity& identity)
{
    // Checked just before: whatever holds the place now and is not the file placed there belongs to someone else.
    return identity.isValid() && identityOf (file) == identity && ::unlink (file.getFullPathName().toRawUTF8()) == 0;
}

bool GxPlacement::writeRecord()
{
    juce::XmlElement list ("Placing");
    list.setAttribute ("pack", packName);

    for (const auto& file : files)
    {
        auto* entry = list.createNewChildElement ("File");
        entry->setAttribute ("path", file.target.getFullPathName());
        // Written as decimal text, because a double would round large 64-bit values and the
        // comparison would then fail.
        entry->setAttribute ("device", juce::String (file.identity.device));
        entry->setAttribute ("inode", juce::String (file.identity.inode));
        entry->setAttribute ("size", juce::String (file.identity.size));
        entry->setAttribute ("modified", juce::String (file.identity.modified));
    }

    for (const auto& folder : foldersToMake)
        list.createNewChildElement ("Folder")->setAttribute ("path", folder.getFullPathName());

    const auto folder = record.getParentDirectory();
    // Cleared first, so that a failure that sets no errno is not reported with one left over from
    // an earlier call.
    errno = 0;
    if ((! folder.isDirectory() && folder.createDirectory().failed()) || ! GxSafeFile::writeXml (list, record))
        return fail (folder, errno);

    return true;
}

bool GxPlacement::fail (const juce::File& folder, int errorNumber)
{
    failure = GxSafeFile::failureOf (errorNumber);
    // A failure without a usable errno still has to read as a failure, so it never stays at none.
    if (failure == GxFileFailure::none)
        failure = GxFileFailure::other;
    failedFolder = folder;
    return false;
}

bool GxPlacement::moveOnce (Placed& file, int& errorNumber) const
{
    errno = 0;
    const auto& move = moveForTesting();
    const auto moved =
        move != nullptr ? move (file.staged, file.target) : GxSafeFile::moveWithoutReplacing (file.staged, file.target);
    // A move set for testing has to set errno when it returns false, since place() decides from it
    // whether to try another name.
    errorNumber = moved ? 0 : errno;
    return moved;
}
