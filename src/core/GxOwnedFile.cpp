#include "core/GxOwnedFile.h"

#include "core/GxSafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <signal.h>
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

std::atomic<int> lockRefusalForTesting { 0 };
std::atomic<juce::int64> addedAgeForTesting { 0 };

int lockOf (int descriptor, int operation)
{
    if (const auto refusal = lockRefusalForTesting.load(); refusal != 0)
    {
        errno = refusal;
        return -1;
    }

    for (;;)
    {
        if (::flock (descriptor, operation | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// What a file system says when it cannot lock at all: a network drive whose lock service does not answer, or one
// without locks. Only EWOULDBLOCK says that another holds the lock.
bool isLockRefusal (int errorNumber) noexcept
{
    return errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS;
}

// Judged by the later of its modification and its entry's change, which no one can set back: a copy that keeps an
// old file's times still changes its entry. A time ahead of the clock (a network drive's own clock) counts as young.
bool isYoung (const struct stat& info)
{
    struct timespec now
    {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    const auto changed =
        std::max (GxFileIdentity::nanosecondsOf (info.st_mtim), GxFileIdentity::nanosecondsOf (info.st_ctim));
    const auto age = GxFileIdentity::nanosecondsOf (now) + addedAgeForTesting.load() * 1'000'000'000 - changed;
    return age < GxOwnedFile::youngSeconds * 1'000'000'000;
}

enum class LockState
{
    free,
    held,
    refused
};

struct LockCheck
{
    LockState state = LockState::held;
    bool isYoung = true;
};

LockCheck checkLock (const juce::File& file)
{
    // O_NONBLOCK: a fifo put in the place would otherwise hold the open until a writer comes.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Only a name that is not there proves nothing holds it; any other failure (no descriptors left, no permission)
    // keeps the file, as if owned.
    if (descriptor < 0)
        return { errno == ENOENT || errno == ENOTDIR ? LockState::free : LockState::held, true };

    // A shared lock leaves two checkers apart from each other; only an owner's exclusive lock stops it.
    LockCheck check;
    if (lockOf (descriptor, LOCK_SH) == 0)
        check.state = LockState::free;
    else if (isLockRefusal (errno))
        check.state = LockState::refused;

    struct stat info
    {};
    check.isYoung = ::fstat (descriptor, &info) != 0 || isYoung (info);
    ::close (descriptor);
    return check;
}

// A refused lock proves nothing: only what has been left alone for long goes on it.
bool mayGo (const LockCheck& check) noexcept
{
    return check.state == LockState::free || (check.state == LockState::refused && ! check.isYoung);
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

// What removeIfStill read where the file stood, through a descriptor held open while the file is moved aside.
struct InPlaceProof
{
    InPlaceProof() = default;
    InPlaceProof (const InPlaceProof&) = delete;
    InPlaceProof& operator= (const InPlaceProof&) = delete;

    ~InPlaceProof()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    // Reads the whole file (a folder is only a folder). False when it is not the one asked for, or was written
    // meanwhile.
    bool matches (const GxFileIdentity& identity)
    {
        const auto found = GxFileIdentity::ofDescriptor (descriptor);
        return found.has_value() && found->matches (identity) && ::fstat (descriptor, &info) == 0
               && (found->kind == GxFileIdentity::Kind::folder
                   || (found->size == (juce::int64) info.st_size
                       && found->modifiedNs == GxFileIdentity::nanosecondsOf (info.st_mtim)));
    }

    // What was moved is the very file read, untouched since. One mount, one moment: the device and number of the file
    // held open tell it (a number is not reused while it is open), its size and time a write through another
    // descriptor.
    bool isAt (const juce::File& moved) const
    {
        struct stat now
        {};
        struct stat atMoved
        {};
        return ::fstat (descriptor, &now) == 0 && ::lstat (moved.getFullPathName().toRawUTF8(), &atMoved) == 0
               && isSameFile (now, atMoved)
               && (S_ISDIR (now.st_mode)
                   || (now.st_size == info.st_size
                       && GxFileIdentity::nanosecondsOf (now.st_mtim) == GxFileIdentity::nanosecondsOf (info.st_mtim)));
    }

    int descriptor = -1;
    struct stat info
    {};
};

// Puts what was moved aside back where it was; when that place was taken meanwhile it stays under its private name,
// where nothing deletes it.
GxOwnedFile::Removal putBack (const juce::File& moved, const juce::File& place)
{
    (void) GxSafeFile::moveWithoutReplacing (moved, place);
    return GxOwnedFile::Removal::kept;
}

// What was just made but could not be locked, where the file system does lock. Still held by another after a while
// (EWOULDBLOCK), it is another's now and stays; on any other failure it goes, and the caller hears the lock's own
// cause.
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

GxOwnedFile::GxOwnedFile (juce::File file, int openDescriptor, bool isLockHeld) noexcept
    : path (std::move (file)), descriptor (openDescriptor), hasLock (isLockHeld)
{}

GxOwnedFile::~GxOwnedFile()
{
    release();
}

GxOwnedFile::GxOwnedFile (GxOwnedFile&& other) noexcept
    : path (std::move (other.path)), descriptor (std::exchange (other.descriptor, -1)), hasLock (other.hasLock)
{}

GxOwnedFile& GxOwnedFile::operator= (GxOwnedFile&& other) noexcept
{
    if (this != &other)
    {
        release();
        path = std::move (other.path);
        descriptor = std::exchange (other.descriptor, -1);
        hasLock = other.hasLock;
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

    // Where the file system refuses locks the file is written all the same: a clean-up keeps it while it is young.
    const auto isLocked = lockMade (descriptor) == 0;
    if (! isLocked && ! isLockRefusal (errno))
        return abandonMade (file, descriptor, false);
    if (! isStillAtPath (descriptor, file))
    {
        ::close (descriptor);
        errno = EEXIST;
        return {};
    }

    return { file, descriptor, isLocked };
}

GxOwnedFile GxOwnedFile::createFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    if (::mkdir (path, 0755) != 0)
        return {};

    const auto descriptor = ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return abandonMade (folder, descriptor, true);

    const auto isLocked = lockMade (descriptor) == 0;
    if (! isLocked && ! isLockRefusal (errno))
        return abandonMade (folder, descriptor, true);
    if (! isStillAtPath (descriptor, folder))
    {
        ::close (descriptor);
        errno = EEXIST;
        return {};
    }

    return { folder, descriptor, isLocked };
}

bool GxOwnedFile::isOwnedNow (const juce::File& file)
{
    return checkLock (file).state != LockState::free;
}

GxOwnedFile::Removal GxOwnedFile::removeIfStill (const juce::File& file, const GxFileIdentity& identity)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? Removal::absent : Removal::failed;

    // Read whole where it stands: a user's file saved over the path is never moved, and the moment aside below is
    // only a rename and a look at the open file, so another copy never finds the path empty for long.
    InPlaceProof proof;
    proof.descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (proof.descriptor < 0)
        return errno == ENOENT ? Removal::absent : Removal::kept;
    if (! proof.matches (identity) || ! mayGo (checkLock (file)))
        return Removal::kept;

    const auto moved = privateNameFor (file);
    if (! GxSafeFile::moveToFreshName (file, moved))
        return errno == ENOENT ? Removal::absent : Removal::failed;

    tellMovedAside (moved);

    // The move changed its entry, so a refused lock is judged by the age it had where it stood.
    const auto after = checkLock (moved);
    const auto mayBeOwned =
        after.state == LockState::held || (after.state == LockState::refused && isYoung (proof.info));
    if (mayBeOwned || ! proof.isAt (moved))
        return putBack (moved, file);

    // A folder goes only when empty again: whatever is in it now came after it was made.
    const auto isGone = identity.kind == GxFileIdentity::Kind::folder
                            ? ::rmdir (moved.getFullPathName().toRawUTF8()) == 0
                            : ::unlink (moved.getFullPathName().toRawUTF8()) == 0;
    return isGone ? Removal::removed : putBack (moved, file);
}

GxOwnedFile::Removal GxOwnedFile::removeHeld (const juce::File& file, int heldDescriptor)
{
    struct stat held
    {
    }, atPath {};
    if (heldDescriptor < 0 || ::fstat (heldDescriptor, &held) != 0 || ! S_ISREG (held.st_mode))
        return Removal::failed;
    if (::lstat (file.getFullPathName().toRawUTF8(), &atPath) != 0)
        return errno == ENOENT ? Removal::absent : Removal::failed;
    if (! isSameFile (held, atPath))
        return Removal::kept;

    const auto moved = privateNameFor (file);
    if (! GxSafeFile::moveToFreshName (file, moved))
        return errno == ENOENT ? Removal::absent : Removal::failed;

    tellMovedAside (moved);

    // Another file may have come to the path between the look and the move.
    struct stat atMoved
    {};
    if (::lstat (moved.getFullPathName().toRawUTF8(), &atMoved) != 0 || ! isSameFile (held, atMoved))
        return putBack (moved, file);
    return ::unlink (moved.getFullPathName().toRawUTF8()) == 0 ? Removal::removed : putBack (moved, file);
}

GxOwnedFile::Removal GxOwnedFile::removeAbandoned (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? Removal::absent : Removal::failed;
    const auto before = checkLock (file);
    if (! mayGo (before))
        return Removal::kept;

    const auto moved = privateNameFor (file);
    if (! GxSafeFile::moveToFreshName (file, moved))
        return errno == ENOENT ? Removal::absent : Removal::failed;

    tellMovedAside (moved);

    // Its owner may have locked it between the check and the move. Its name carries a tag of its own, so a plain
    // rename puts it back where a drive lacks the no-replace one: a copy would leave the owner writing a file that
    // is no longer there. The move changed its entry, so a refused lock is judged by what was seen before it.
    const auto after = checkLock (moved);
    if (after.state == LockState::held || (after.state == LockState::refused && before.state != LockState::refused))
    {
        (void) GxSafeFile::moveToFreshName (moved, file);
        return Removal::kept;
    }

    return deleteWhole (moved) ? Removal::removed : Removal::failed;
}

bool GxOwnedFile::mayBeRunning (juce::int64 processId)
{
    if (processId <= 0 || processId > std::numeric_limits<pid_t>::max())
        return false;

    // EPERM: it runs, as another user. /proc also shows what a signal cannot reach from a sandbox.
    if (::kill ((pid_t) processId, 0) == 0 || errno == EPERM)
        return true;
    return juce::File ("/proc/" + juce::String (processId)).exists();
}

void GxOwnedFile::refuseLocksForTesting (int errorNumber) noexcept
{
    lockRefusalForTesting = errorNumber;
}

void GxOwnedFile::ageFilesForTesting (juce::int64 seconds) noexcept
{
    addedAgeForTesting = seconds;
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
