#include "core/GxOwnedFile.h"

#include "core/GxSafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String removalSuffix (".gxremoving");
constexpr int tagLength = 32;

bool isSameFile (const struct stat& a, const struct stat& b) noexcept
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockOf (int descriptor, int operation)
{
    for (;;)
    {
        if (::flock (descriptor, operation | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// What was just made is unlocked until this: a checker's shared lock of that moment (another copy asking whether it
// is owned) ends at once, so it is waited out rather than taken for another owner.
int lockMade (int descriptor)
{
    for (int tries = 0; tries < 50; ++tries)
    {
        if (lockOf (descriptor, LOCK_EX) == 0)
            return 0;
        if (errno != EWOULDBLOCK)
            return -1;
        juce::Thread::sleep (2);
    }
    return -1;
}

// The descriptor when it still names what is at the path: a clean-up that found the name unlocked in the moment
// between its making and its locking may have moved it aside (and then put it back on finding it locked).
bool isStillAtPath (int descriptor, const juce::File& path)
{
    for (int tries = 0; tries < 50; ++tries)
    {
        struct stat own
        {
        }, atPath {};
        if (::fstat (descriptor, &own) != 0)
            return false;
        if (::lstat (path.getFullPathName().toRawUTF8(), &atPath) == 0 && isSameFile (own, atPath))
            return true;
        if (own.st_nlink == 0)
            return false;
        juce::Thread::sleep (2);
    }

    return false;
}

std::function<void (const juce::File&)> afterMoveAside;

void tellMovedAside (const juce::File& moved)
{
    if (afterMoveAside)
        afterMoveAside (moved);
}

juce::File privateNameFor (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileName() + "." + GxOwnedFile::uniqueTag() + removalSuffix);
}

// The name a private removal name was made from; empty for any other name.
juce::String originalNameOf (const juce::String& privateName)
{
    const auto minimum = 1 + 1 + 1 + tagLength + removalSuffix.length();
    if (! privateName.startsWithChar ('.') || ! privateName.endsWith (removalSuffix) || privateName.length() < minimum)
        return {};

    const auto stem = privateName.substring (1, privateName.length() - removalSuffix.length());
    const auto tag = stem.getLastCharacters (tagLength);
    if (! tag.containsOnly ("0123456789abcdef") || stem[stem.length() - tagLength - 1] != '.')
        return {};
    return stem.dropLastCharacters (tagLength + 1);
}

bool deleteWhole (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    if (! S_ISDIR (info.st_mode))
        return ::unlink (file.getFullPathName().toRawUTF8()) == 0;
    return file.deleteRecursively (false);
}

// Puts what was moved aside back where it was; when that place was taken meanwhile it stays under its private name,
// where nothing deletes it.
GxOwnedFile::Removal putBack (const juce::File& moved, const juce::File& place)
{
    (void) GxSafeFile::moveWithoutReplacing (moved, place);
    return GxOwnedFile::Removal::kept;
}

// What was just made but could not be locked. Still held by another after a while (EWOULDBLOCK), it is another's
// now and stays; any other failure (a file system without locks) would leave it kept for ever as if owned, so it
// goes, and the caller hears the lock's own cause.
GxOwnedFile abandonMade (const juce::File& made, int descriptor, bool isFolder)
{
    const auto cause = errno;
    if (descriptor >= 0)
        ::close (descriptor);
    if (cause == EWOULDBLOCK)
    {
        errno = EEXIST;
        return {};
    }

    const auto* path = made.getFullPathName().toRawUTF8();
    (void) (isFolder ? ::rmdir (path) : ::unlink (path));
    errno = cause;
    return {};
}
} // namespace

GxOwnedFile::GxOwnedFile (juce::File file, int openDescriptor) noexcept
    : path (std::move (file)), descriptor (openDescriptor)
{}

GxOwnedFile::~GxOwnedFile()
{
    release();
}

GxOwnedFile::GxOwnedFile (GxOwnedFile&& other) noexcept
    : path (std::move (other.path)), descriptor (std::exchange (other.descriptor, -1))
{}

GxOwnedFile& GxOwnedFile::operator= (GxOwnedFile&& other) noexcept
{
    if (this != &other)
    {
        release();
        path = std::move (other.path);
        descriptor = std::exchange (other.descriptor, -1);
    }
    return *this;
}

void GxOwnedFile::release()
{
    // Closing the only descriptor of the open file releases its lock.
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}

juce::String GxOwnedFile::uniqueTag()
{
    unsigned char bytes[tagLength / 2] {};
    size_t filled = 0;
    while (filled < sizeof (bytes))
    {
        const auto count = ::getrandom (bytes + filled, sizeof (bytes) - filled, 0);
        if (count > 0)
            filled += (size_t) count;
        else if (errno != EINTR)
            break;
    }

    // The system's source does not fail on Linux once booted; should it, the framework's generator seeded from the
    // time still keeps two runs apart in all but theory.
    if (filled < sizeof (bytes))
        for (auto& byte : bytes)
            byte = (unsigned char) juce::Random::getSystemRandom().nextInt (256);

    return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
}

GxOwnedFile GxOwnedFile::createFile (const juce::File& file)
{
    const auto descriptor =
        ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return {};

    if (lockMade (descriptor) != 0)
        return abandonMade (file, descriptor, false);
    if (! isStillAtPath (descriptor, file))
    {
        ::close (descriptor);
        errno = EEXIST;
        return {};
    }

    return { file, descriptor };
}

GxOwnedFile GxOwnedFile::createFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    if (::mkdir (path, 0755) != 0)
        return {};

    const auto descriptor = ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0 || lockMade (descriptor) != 0)
        return abandonMade (folder, descriptor, true);
    if (! isStillAtPath (descriptor, folder))
    {
        ::close (descriptor);
        errno = EEXIST;
        return {};
    }

    return { folder, descriptor };
}

bool GxOwnedFile::isOwnedNow (const juce::File& file)
{
    // O_NONBLOCK: a fifo put in the place would otherwise hold the open until a writer comes.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Only a name that is not there proves nothing holds it; any other failure (no descriptors left, no permission)
    // keeps the file, as if owned.
    if (descriptor < 0)
        return errno != ENOENT && errno != ENOTDIR;

    // A shared lock leaves two checkers apart from each other; only an owner's exclusive lock stops it. Any other
    // failure keeps the file, as if owned.
    const auto isFree = lockOf (descriptor, LOCK_SH) == 0;
    ::close (descriptor);
    return ! isFree;
}

GxOwnedFile::Removal GxOwnedFile::removeIfStill (const juce::File& file, const GxFileIdentity& identity)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? Removal::absent : Removal::failed;

    const auto moved = privateNameFor (file);
    if (! GxSafeFile::moveToFreshName (file, moved))
        return errno == ENOENT ? Removal::absent : Removal::failed;

    tellMovedAside (moved);
    const auto found = GxFileIdentity::of (moved);
    if (! found.has_value() || ! found->matches (identity) || isOwnedNow (moved))
        return putBack (moved, file);

    // A folder goes only when empty again: whatever is in it now came after it was made.
    const auto isGone = identity.kind == GxFileIdentity::Kind::folder
                            ? ::rmdir (moved.getFullPathName().toRawUTF8()) == 0
                            : ::unlink (moved.getFullPathName().toRawUTF8()) == 0;
    return isGone ? Removal::removed : putBack (moved, file);
}

GxOwnedFile::Removal GxOwnedFile::removeAbandoned (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? Removal::absent : Removal::failed;
    if (isOwnedNow (file))
        return Removal::kept;

    const auto moved = privateNameFor (file);
    if (! GxSafeFile::moveToFreshName (file, moved))
        return errno == ENOENT ? Removal::absent : Removal::failed;

    tellMovedAside (moved);

    // Its owner may have locked it between the check and the move. Its name carries a tag of its own, so a plain
    // rename puts it back where a drive lacks the no-replace one: a copy would leave the owner writing a file that
    // is no longer there.
    if (isOwnedNow (moved))
    {
        (void) GxSafeFile::moveToFreshName (moved, file);
        return Removal::kept;
    }

    return deleteWhole (moved) ? Removal::removed : Removal::failed;
}

void GxOwnedFile::setAfterMoveAsideForTesting (std::function<void (const juce::File&)> hook)
{
    afterMoveAside = std::move (hook);
}

int GxOwnedFile::restoreInterruptedRemovals (const juce::File& folder)
{
    int restored = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*" + removalSuffix, juce::File::findFilesAndDirectories))
    {
        const auto moved = entry.getFile();
        const auto original = originalNameOf (moved.getFileName());
        if (original.isNotEmpty() && GxSafeFile::moveWithoutReplacing (moved, folder.getChildFile (original)))
            ++restored;
    }
    return restored;
}
