#include "library/packs/GxPlacement.h"

#include "core/GxDrivePresence.h"
#include "core/GxOwnedFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each retry follows another file taking the name just chosen; a few in a row already mean a copy racing this one
// name by name, and the bound keeps such a race from running for ever.
constexpr int maxTries = 50;

std::function<bool (const juce::File&, const juce::File&)>& moveForTesting()
{
    static std::function<bool (const juce::File&, const juce::File&)> move;
    return move;
}

// FAT keeps times to two seconds, and a file system's clock may run a tick behind the one read here.
constexpr juce::int64 timeSlackNs = 2'000'000'000;

bool existsAtAll (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

juce::int64 nowNs()
{
    struct timespec now
    {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return (juce::int64) now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

/** True when the file's first bytes are all of part's bytes. */
bool startsWith (const juce::File& file, const juce::File& part, juce::int64 partSize)
{
    juce::FileInputStream whole (file), start (part);
    if (! whole.openedOk() || ! start.openedOk() || whole.getTotalLength() < partSize)
        return false;

    juce::HeapBlock<char> a (65536), b (65536);
    for (juce::int64 left = partSize; left > 0;)
    {
        const auto chunk = (int) juce::jmin (left, (juce::int64) 65536);
        if (start.read (a, chunk) != chunk || whole.read (b, chunk) != chunk || std::memcmp (a, b, (size_t) chunk) != 0)
            return false;
        left -= chunk;
    }

    return true;
}

// What a move that claimed its name by making it left there: made since the placing began, holding the start of the
// staged file's bytes, or none, or all of them under the time of the copy (a drive that refuses to take the staged
// file's time).
bool isHalfMoved (const juce::File& place, const GxFileIdentity& found, const GxFileIdentity& recorded,
                  const juce::File& staged, juce::int64 beganNs)
{
    if (found.kind != GxFileIdentity::Kind::file || beganNs <= 0 || found.modifiedNs < beganNs - timeSlackNs)
        return false;

    if (found.size == recorded.size && found.contentHash == recorded.contentHash)
        return true;

    return found.size == 0 || (staged.existsAsFile() && startsWith (staged, place, found.size));
}

// A drive that refuses to take the staged file's time (FAT) gives the copy the time it was made: the file placed is
// then known by that time, once its bytes are read back and found to be the ones placed.
void learnTimeKept (const juce::File& target, GxFileIdentity& identity)
{
    struct stat info
    {};
    if (identity.kind != GxFileIdentity::Kind::file || ::lstat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return;

    const auto placedNs = GxFileIdentity::nanosecondsOf (info.st_mtim);
    if (std::llabs (placedNs - identity.modifiedNs) <= timeSlackNs)
        return;

    if (const auto placed = GxFileIdentity::of (target);
        placed.has_value() && placed->size == identity.size && placed->contentHash == identity.contentHash)
        identity.modifiedNs = placed->modifiedNs;
}

// The file system of the folder a file goes to, read where the folder is (or will be made): a place missing later is
// gone only when that file system is there and the place is not.
juce::String fileSystemFor (GxDrivePresence& presence, const juce::File& target)
{
    auto folder = target.getParentDirectory();
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return presence.fileSystemOfFolder (folder);
}

// Taking back a file is done when it went, when another file holds its place, or when it is missing from a drive that
// is there; a drive away (unplugged) or one that refused leaves it to a later take-back.
bool isMissingForGood (GxDrivePresence& presence, const juce::File& place, const juce::String& fileSystem)
{
    struct stat info
    {};
    if (::lstat (place.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT)
        return false;
    return presence.ofFile (place, fileSystem) == GxDrivePresence::Place::gone;
}

std::optional<GxFileIdentity> identityIn (const juce::XmlElement& entry)
{
    return GxFileIdentity::fromString (entry.getStringAttribute ("identity"));
}

/** The places the record names, each with its entry. A removal stopped half way hid the file it was checking: it is
    the pack's only when it comes back to be checked again, so what such removals hid in those folders goes back
    first. */
std::vector<std::pair<juce::File, const juce::XmlElement*>> placesRestoredIn (const juce::XmlElement& list)
{
    std::vector<std::pair<juce::File, const juce::XmlElement*>> places;
    std::set<juce::File> folders;

    for (const auto* file : list.getChildWithTagNameIterator ("File"))
        if (const auto path = file->getStringAttribute ("path"); juce::File::isAbsolutePath (path))
        {
            places.emplace_back (juce::File (path), file);
            folders.insert (juce::File (path).getParentDirectory());
        }

    for (const auto& folder : folders)
        (void) GxOwnedFile::restoreInterruptedRemovals (folder);
    return places;
}
} // namespace

GxPlacement::GxPlacement (const juce::File& recordToWrite, const juce::String& packNameToRecord)
    : record (recordToWrite), packName (packNameToRecord)
{}

int GxPlacement::add (const juce::File& staged, const juce::File& target, NameChooser another,
                      std::optional<GxFileIdentity> identity)
{
    files.push_back ({ staged, target, std::move (another), std::move (identity), {}, false });
    return (int) files.size() - 1;
}

void GxPlacement::makeFolder (const juce::File& folder)
{
    foldersToMake.addIfNotAlreadyThere (folder);
}

bool GxPlacement::begin()
{
    for (auto& file : files)
        if (! file.identity.has_value())
            file.identity = GxFileIdentity::of (file.staged);

    GxDrivePresence presence;
    for (auto& file : files)
        file.fileSystem = fileSystemFor (presence, file.target);

    beganNs = nowNs();
    if (! writeRecord())
        return false;

    for (const auto& folder : foldersToMake)
    {
        if (folder.isDirectory())
            continue;

        errno = 0;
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
        // A rename, a link and a copy into a claimed name all keep the size, the bytes and the times: the identity
        // recorded holds for the file in its place.
        if (moveOnce (file, errorNumber))
        {
            if (file.identity.has_value())
                learnTimeKept (file.target, *file.identity);
            file.isPlaced = true;
            return true;
        }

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

bool GxPlacement::restaged (int n)
{
    files[(size_t) n].identity = GxFileIdentity::of (files[(size_t) n].staged);
    return writeRecord();
}

juce::Array<juce::File> GxPlacement::undo()
{
    juce::Array<juce::File> kept;
    GxDrivePresence presence;

    for (auto& file : files)
    {
        if (! file.isPlaced)
            continue;

        using Removal = GxOwnedFile::Removal;
        const auto removal =
            file.identity.has_value() ? GxOwnedFile::removeIfStill (file.target, *file.identity) : Removal::kept;
        if ((removal == Removal::kept || removal == Removal::failed) && existsAtAll (file.target))
            kept.add (file.target);

        // What a drive refused, or a drive away, still holds the file placed: the record of it stays.
        file.isPlaced = removal == Removal::failed
                        || (removal == Removal::absent && ! isMissingForGood (presence, file.target, file.fileSystem));
    }

    // Only when empty: anything put there since stays, with its folder.
    for (int i = madeFolders.size(); --i >= 0;)
        (void) ::rmdir (madeFolders.getReference (i).getFullPathName().toRawUTF8());
    madeFolders.clear();

    return kept;
}

bool GxPlacement::isTakenBack() const
{
    return std::none_of (files.begin(), files.end(), [] (const Placed& file) { return file.isPlaced; });
}

bool GxPlacement::undoRecorded (const juce::File& record, const std::function<bool (const juce::String&)>& isPackKept)
{
    const auto list = GxXmlValues::parseFile (record);
    if (list == nullptr || isPackKept (list->getStringAttribute ("pack")))
        return true;

    const auto beganNs = list->getStringAttribute ("began").getLargeIntValue();
    const auto places = placesRestoredIn (*list);
    GxDrivePresence presence;
    auto isDone = true;

    for (const auto& [place, entry] : places)
    {
        const auto recorded = identityIn (*entry);
        if (! recorded.has_value())
            continue;

        auto found = GxFileIdentity::of (place);
        if (! found.has_value())
        {
            // Missing from a drive that is away: for a later start.
            if (! existsAtAll (place))
            {
                isDone = isDone && isMissingForGood (presence, place, entry->getStringAttribute ("fileSystem"));
                continue;
            }

            // Missing a moment ago and there now: its drive was plugged back in meanwhile, and it is read again.
            // One that stays unreadable is not proven the pack's, and stays.
            found = GxFileIdentity::of (place);
            if (! found.has_value())
                continue;
        }

        const auto staged = entry->getStringAttribute ("staged");
        if ((found->matches (*recorded)
             || (juce::File::isAbsolutePath (staged)
                 && isHalfMoved (place, *found, *recorded, juce::File (staged), beganNs)))
            && GxOwnedFile::removeIfStill (place, *found) == GxOwnedFile::Removal::failed)
            isDone = false;
    }

    for (const auto* folder : list->getChildWithTagNameIterator ("Folder"))
        if (const auto path = folder->getStringAttribute ("path"); juce::File::isAbsolutePath (path))
            if (const juce::File made (path); made.isDirectory() && ! made.isSymbolicLink())
                (void) ::rmdir (path.toRawUTF8());

    return isDone;
}

void GxPlacement::setMoveForTesting (std::function<bool (const juce::File&, const juce::File&)> move)
{
    moveForTesting() = std::move (move);
}

bool GxPlacement::writeRecord()
{
    juce::XmlElement list ("Placing");
    list.setAttribute ("pack", packName);
    list.setAttribute ("began", juce::String (beganNs));

    // Each place is named before anything is made there, so that a stop at any moment of a move leaves a record of
    // it.
    for (const auto& file : files)
    {
        auto* entry = list.createNewChildElement ("File");
        entry->setAttribute ("path", file.target.getFullPathName());
        entry->setAttribute ("staged", file.staged.getFullPathName());
        entry->setAttribute ("identity", file.identity.has_value() ? file.identity->toString() : juce::String());
        entry->setAttribute ("fileSystem", file.fileSystem);
    }

    for (const auto& folder : foldersToMake)
        list.createNewChildElement ("Folder")->setAttribute ("path", folder.getFullPathName());

    const auto folder = record.getParentDirectory();
    errno = 0;
    if ((! folder.isDirectory() && folder.createDirectory().failed()) || ! GxSafeFile::writeXml (list, record))
        return fail (folder, errno);

    return true;
}

bool GxPlacement::fail (const juce::File& folder, int errorNumber)
{
    failure = GxSafeFile::failureOf (errorNumber);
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
    errorNumber = moved ? 0 : errno;
    return moved;
}
