#include "core/GxSafeFile.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxFileIdentity.h"
#include "core/GxOwnedFile.h"
#include "core/GxXmlValues.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// The temporary of "name" is ".name.<tag>.gxtmp": it keeps no extension that a folder scan looks for. Its writer holds
// its lock while it lives; earlier versions named their process instead of a tag ("<pid>-<count>-<random>").
const juce::String temporarySuffix (".gxtmp");

bool isTemporaryName (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
        return false;

    const auto stem = name.dropLastCharacters (temporarySuffix.length());
    const auto tag = stem.fromLastOccurrenceOf (".", false, false);
    if (stem == tag || tag.isEmpty())
        return false;
    if (tag.length() == 32 && tag.containsOnly ("0123456789abcdef"))
        return true;

    const auto processId = tag.upToFirstOccurrenceOf ("-", false, false);
    return tag.containsChar ('-') && processId.isNotEmpty() && processId.containsOnly ("0123456789")
           && processId.length() <= 9;
}

// Earlier versions never lock their temporaries, so an unlocked one of theirs may be written now: it stays while a
// process of the id it names runs. Only their tags hold a "-".
bool mayBeAbandoned (const juce::String& name)
{
    if (! isTemporaryName (name))
        return false;

    const auto tag = name.dropLastCharacters (temporarySuffix.length()).fromLastOccurrenceOf (".", false, false);
    return ! tag.containsChar ('-')
           || ! GxOwnedFile::mayBeRunning (tag.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue());
}

// Passes at most limit bytes on to the stream it wraps; one more byte fails the write, and nothing past the limit
// reaches the file.
class LimitedStream final : public juce::OutputStream
{
public:
    LimitedStream (juce::OutputStream& destination, size_t byteLimit) : out (destination), limit (byteLimit) {}

    bool exceeded() const noexcept { return isOver; }

    void flush() override { out.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) written; }

    bool write (const void* data, size_t numBytes) override
    {
        if (isOver || numBytes > limit - written)
        {
            isOver = true;
            return false;
        }

        written += numBytes;
        return out.write (data, numBytes);
    }

private:
    juce::OutputStream& out;
    const size_t limit;
    size_t written = 0;
    bool isOver = false;
};

std::atomic<bool> isNoReplaceRenameMissing { false };
std::atomic<int> moveFailureForTesting { 0 };
std::atomic<int> modeFailureForTesting { 0 };
std::atomic<int> timesFailureForTesting { 0 };

int setMode (int descriptor, mode_t mode)
{
    if (const auto failure = modeFailureForTesting.load(); failure != 0)
    {
        errno = failure;
        return -1;
    }

    return ::fchmod (descriptor, mode);
}

int setTimes (int descriptor, const struct timespec (&times)[2])
{
    if (const auto failure = timesFailureForTesting.load(); failure != 0)
    {
        errno = failure;
        return -1;
    }

    return ::futimens (descriptor, times);
}

int renameWithoutReplacing (const char* source, const char* target)
{
    if (isNoReplaceRenameMissing.load())
    {
        errno = EINVAL;
        return -1;
    }

    return ::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE);
}

int hardLink (const char* source, const char* target)
{
    if (isNoReplaceRenameMissing.load())
    {
        errno = EPERM;
        return -1;
    }

    return ::link (source, target);
}

// exFAT and FAT refuse the flag with EINVAL; older kernels and some network file systems lack the call.
bool lacksNoReplaceRename (int errorNumber)
{
    return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
}

// Hard links are refused for folders, on file systems without them, and for files of other users where links are
// protected; none of these says the name is taken.
bool lacksHardLink (int errorNumber)
{
    return errorNumber == EPERM || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS || errorNumber == EINVAL
           || errorNumber == EMLINK;
}

std::function<void (const juce::File&, GxSafeFile::ClaimStep)>& claimStepHook()
{
    static std::function<void (const juce::File&, GxSafeFile::ClaimStep)> hook;
    return hook;
}

void reach (GxSafeFile::ClaimStep step, const char* target)
{
    if (const auto& hook = claimStepHook(); hook != nullptr)
        hook (juce::File (juce::CharPointer_UTF8 (target)), step);
}

// Compared while the claim is held open: a file system that numbers files per mount (exFAT, FAT) keeps an open
// file's number, and no other file can be given it meanwhile.
bool isStillClaim (int descriptor, const char* target)
{
    struct stat held
    {};
    struct stat named
    {};
    return ::fstat (descriptor, &held) == 0 && ::lstat (target, &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

bool copyBytes (int from, int to)
{
    std::vector<char> buffer ((size_t) 1 << 16);

    for (;;)
    {
        const auto numRead = ::read (from, buffer.data(), buffer.size());
        if (numRead == 0)
            return true;
        if (numRead < 0 && errno != EINTR)
            return false;

        for (ssize_t done = 0; done < numRead;)
        {
            const auto numWritten = ::write (to, buffer.data() + done, (size_t) (numRead - done));
            if (numWritten < 0 && errno != EINTR)
                return false;
            done += juce::jmax ((ssize_t) 0, numWritten);
        }
    }
}

// The claim goes again only while it is still ours: a file that replaced it meanwhile has other bytes or another
// time, and GxOwnedFile moves it to a private name and checks it there before it deletes anything.
void removeClaim (int descriptor, const char* target)
{
    const auto error = errno;
    const juce::File file { juce::String (juce::CharPointer_UTF8 (target)) };

    if (const auto identity = GxFileIdentity::of (file); identity.has_value() && isStillClaim (descriptor, target))
        (void) GxOwnedFile::removeIfStill (file, *identity);

    errno = error;
}

// Fills the claimed file with the source's bytes, its permissions and its times, so that it keeps the identity the
// source had.
bool fillClaim (int descriptor, const char* source, const struct stat& sourceInfo, const char* target)
{
    const auto in = ::open (source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;

    const auto isCopied = copyBytes (in, descriptor);
    ::close (in);
    if (! isCopied || ::fsync (descriptor) != 0)
        return false;

    reach (GxSafeFile::ClaimStep::filled, target);

    // The bytes are what matters, and they are safe now. A FUSE FAT driver has no fchmod (ENOSYS), the kernel's FAT
    // refuses a mode it cannot hold (EPERM) unless mounted "quiet", and such drives keep times their own way: the
    // permissions and times are kept where the drive takes them, and a placement that needs the time reads it back.
    (void) setMode (descriptor, sourceInfo.st_mode & 07777);
    const struct timespec times[2] = { sourceInfo.st_atim, sourceInfo.st_mtim };
    (void) setTimes (descriptor, times);
    return true;
}

// Where the file system can neither rename without replacing nor link (exFAT, FAT), the name is claimed by creating
// the file exclusively, which every file system does atomically, and the bytes are written into the claimed file
// while it is held open. Nothing is renamed over a path that another may have written: a save landing on the name
// meanwhile is found by the check and kept, and the move fails as on a taken name.
bool copyThroughClaim (const char* source, const struct stat& sourceInfo, const char* target)
{
    const auto descriptor = ::open (target, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;

    reach (GxSafeFile::ClaimStep::claimed, target);

    if (! fillClaim (descriptor, source, sourceInfo, target))
    {
        removeClaim (descriptor, target);
        ::close (descriptor);
        return false;
    }

    const auto isOurs = isStillClaim (descriptor, target);
    ::close (descriptor);
    if (! isOurs)
    {
        errno = EEXIST;
        return false;
    }

    ::unlink (source);
    return true;
}

// A folder claims its name with an empty folder, which a rename may replace: one that anyone filled meanwhile is
// refused (ENOTEMPTY), and one put in its place is told by the descriptor held on the claim.
bool moveFolderThroughClaim (const char* source, const char* target)
{
    if (::mkdir (target, 0700) != 0)
        return false;

    const auto descriptor = ::open (target, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;

    reach (GxSafeFile::ClaimStep::claimed, target);

    if (! isStillClaim (descriptor, target))
    {
        ::close (descriptor);
        errno = EEXIST;
        return false;
    }

    if (std::rename (source, target) == 0)
    {
        ::close (descriptor);
        return true;
    }

    const auto error = errno;
    if (isStillClaim (descriptor, target))
        (void) ::rmdir (target);
    ::close (descriptor);
    errno = error;
    return false;
}

bool moveThroughClaim (const char* source, const char* target)
{
    struct stat sourceInfo
    {};
    if (::lstat (source, &sourceInfo) != 0)
        return false;

    if (S_ISDIR (sourceInfo.st_mode))
        return moveFolderThroughClaim (source, target);

    if (! S_ISREG (sourceInfo.st_mode))
    {
        errno = EOPNOTSUPP;
        return false;
    }

    return copyThroughClaim (source, sourceInfo, target);
}

// The names setAside gives the copies of one file: "name.unreadable.ext" is copy 1, "name.unreadable(n).ext" copy n.
class SetAsideNames final
{
public:
    explicit SetAsideNames (const juce::File& file)
        : folder (file.getParentDirectory()),
          prefix (file.getFileNameWithoutExtension() + ".unreadable"),
          extension (file.getFileExtension())
    {}

    juce::File fileOf (juce::int64 number) const
    {
        const auto tag = number == 1 ? juce::String() : "(" + juce::String (number) + ")";
        return folder.getChildFile (prefix + tag + extension);
    }

    // The copy's number of a name exactly as fileOf makes it, or 0 for any other name.
    juce::int64 numberOf (const juce::String& name) const
    {
        if (name.length() < prefix.length() + extension.length() || ! name.startsWith (prefix)
            || ! name.endsWith (extension))
            return 0;

        const auto tag = name.substring (prefix.length(), name.length() - extension.length());
        if (tag.isEmpty())
            return 1;

        // At most 18 digits: every such number fits, and none of ours has more.
        const auto digits = tag.substring (1, tag.length() - 1);
        if (! tag.startsWithChar ('(') || ! tag.endsWithChar (')') || digits.isEmpty() || digits.length() > 18
            || ! digits.containsOnly ("0123456789") || digits.startsWithChar ('0'))
            return 0;

        const auto number = digits.getLargeIntValue();
        return number >= 2 ? number : 0;
    }

    // Every entry of the folder that bears such a name, of any kind, newest (highest number) first.
    std::vector<std::pair<juce::int64, juce::File>> entries() const
    {
        std::vector<std::pair<juce::int64, juce::File>> found;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (const auto number = numberOf (entry.getFile().getFileName()); number > 0)
                found.emplace_back (number, entry.getFile());

        std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
        return found;
    }

    // Removes all but the newest keep copies; only regular files count, as setAside makes nothing else.
    void removeAllButNewest (int keep) const
    {
        int kept = 0;
        for (const auto& [number, file] : entries())
        {
            struct stat info
            {};
            if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
                continue;

            if (kept < keep)
                ++kept;
            else
                ::unlink (file.getFullPathName().toRawUTF8());
        }
    }

private:
    const juce::File folder;
    const juce::String prefix, extension;
};

// What a symbolic link at path holds; empty when it holds nothing readable.
std::string linkTargetOf (const std::string& path)
{
    std::string target (PATH_MAX, '\0');
    const auto length = ::readlink (path.c_str(), target.data(), target.size());
    if (length <= 0 || (size_t) length >= target.size())
        return {};

    target.resize ((size_t) length);
    return target;
}

// The file at path, with its folder taken as the kernel takes it: the framework would drop a ".." lexically, which
// differs from the kernel's after a link.
juce::File physicalFileOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    const auto folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
    const auto name = juce::String::fromUTF8 (path.c_str() + slash + 1);

    auto* const real = ::realpath (folder.c_str(), nullptr);
    if (real == nullptr)
        return juce::File (juce::String::fromUTF8 (folder.c_str())).getChildFile (name);

    const juce::File realFolder (juce::String::fromUTF8 (real));
    std::free (real);
    return realFolder.getChildFile (name);
}

/** Removes a temporary file after a failed step, leaving errno as that step set it: the caller tells the user why
    the write failed, and the clean-up's own look-ups must not speak for it. */
void removeKeepingCause (const juce::File& temporary)
{
    const auto cause = errno;
    temporary.deleteFile();
    errno = cause;
}
} // namespace

GxFileFailure GxSafeFile::failureOf (int errorNumber) noexcept
{
    switch (errorNumber)
    {
        case 0:
            return GxFileFailure::none;
        case ENOSPC:
        case EDQUOT:
            return GxFileFailure::diskFull;
        // A rename onto a folder, or of a folder onto a file, is refused with EISDIR: that name is taken too.
        case EEXIST:
        case ENOTEMPTY:
        case EISDIR:
            return GxFileFailure::nameTaken;
        case EROFS:
            return GxFileFailure::readOnly;
        // A folder the user may not write, or a file the system will not let go.
        case EPERM:
        case EACCES:
            return GxFileFailure::noPermission;
        // What exFAT and FAT say of a name with ":", "?" or "*" in it, or of bytes their names cannot hold, and what
        // any drive says of a name too long for it.
        case EINVAL:
        case ENAMETOOLONG:
        case EILSEQ:
            return GxFileFailure::badName;
        // What this file system cannot do: a file too large for it, too many links, a move to another disk.
        case ENOSYS:
        case EOPNOTSUPP:
        case EXDEV:
        case EFBIG:
        case EMLINK:
            return GxFileFailure::refused;
        case ENOENT:
        case ENOTDIR:
            return GxFileFailure::missing;
        default:
            return GxFileFailure::other;
    }
}

bool GxSafeFile::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

    if (const auto failure = moveFailureForTesting.load(); failure != 0)
    {
        errno = failure;
        return false;
    }

    if (renameWithoutReplacing (source, target) == 0)
        return true;

    if (! lacksNoReplaceRename (errno))
        return false;

    // A link fails on a taken name just the same.
    if (hardLink (source, target) == 0)
    {
        ::unlink (source);
        return true;
    }

    if (! lacksHardLink (errno))
        return false;

    return moveThroughClaim (source, target);
}

bool GxSafeFile::moveToFreshName (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
    if (renameWithoutReplacing (source, target) == 0)
        return true;
    if (! lacksNoReplaceRename (errno))
        return false;
    return std::rename (source, target) == 0;
}

void GxSafeFile::pretendNoReplaceRenameMissingForTesting (bool isMissing) noexcept
{
    isNoReplaceRenameMissing = isMissing;
}

void GxSafeFile::setClaimStepHookForTesting (std::function<void (const juce::File&, ClaimStep)> hook)
{
    claimStepHook() = std::move (hook);
}

void GxSafeFile::failMovesForTesting (int errorNumber) noexcept
{
    moveFailureForTesting = errorNumber;
}

void GxSafeFile::failClaimAttributesForTesting (int modeError, int timesError) noexcept
{
    modeFailureForTesting = modeError;
    timesFailureForTesting = timesError;
}

bool GxSafeFile::writeIndexXml (const juce::XmlElement& document, const juce::File& target)
{
    return write (target,
                  [&document] (juce::OutputStream& out)
                  {
                      LimitedStream limited (out, GxXmlValues::maxIndexBytes);
                      document.writeTo (limited, juce::XmlElement::TextFormat());
                      return ! limited.exceeded();
                  });
}

juce::File GxSafeFile::setAside (const juce::File& file)
{
    // A link stays in place: writes through it then make a fresh file where it leads, beside the copy.
    const auto resolved = resolvedTarget (file);
    if (resolved == juce::File() || ! resolved.existsAsFile())
        return {};

    const SetAsideNames names (resolved);
    const auto existing = names.entries();
    auto number = existing.empty() ? juce::int64 (1) : existing.front().first + 1;

    // Numbered above the newest, so a name is taken only when another copy of the program sets aside at once.
    for (int attempt = 0; attempt < 100; ++attempt, ++number)
    {
        const auto candidate = names.fileOf (number);

        if (moveWithoutReplacing (resolved, candidate))
        {
            names.removeAllButNewest (maxSetAsideCopies);
            return candidate;
        }

        if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR)
            return {};
    }

    return {};
}

std::unique_ptr<juce::XmlElement> GxSafeFile::readIndexOrSetAside (const juce::File& file, const juce::String& rootTag,
                                                                   juce::File& keptAs)
{
    keptAs = juce::File();

    auto index = GxXmlValues::parseIndexFile (file);
    if (index != nullptr && index->getTagName().equalsIgnoreCase (rootTag))
        return index;

    if (isRegularFile (file))
    {
        const auto kept = setAside (file);
        keptAs = kept != juce::File() ? kept : file;
    }

    return nullptr;
}

bool GxSafeFile::writeXml (const juce::XmlElement& document, const juce::File& target)
{
    return write (target,
                  [&document] (juce::OutputStream& out)
                  {
                      document.writeTo (out, juce::XmlElement::TextFormat());
                      return true;
                  });
}

bool GxSafeFile::write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    // A link (into a synced folder, say) replaced by a plain file would leave where it leads without changes.
    const auto target = resolvedTarget (file);
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    const auto temporary = claimTemporaryFor (target);
    if (! temporary.isHeld())
        return false;

    auto succeeded = false;
    {
        GxCheckedFileStream out (temporary.getDescriptor());
        succeeded = out.openedOk() && writeContent (out) && out.finish();
    }

    if (! succeeded)
    {
        removeKeepingCause (temporary.getFile());
        return false;
    }

    // Held until the rename: no clean-up takes a finished temporary in the moment before it goes into place.
    return replace (temporary.getFile(), target);
}

juce::File GxSafeFile::temporaryFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + "." + GxOwnedFile::uniqueTag() + temporarySuffix);
}

GxOwnedFile GxSafeFile::claimTemporaryFor (const juce::File& target)
{
    // A tag is never taken twice; a second try only covers a clean-up's move in the moment before the lock.
    for (int tries = 0; tries < 3; ++tries)
        if (auto temporary = GxOwnedFile::createFile (temporaryFor (target)); temporary.isHeld() || errno != EEXIST)
            return temporary;
    return {};
}

bool GxSafeFile::replace (const juce::File& temporary, const juce::File& target)
{
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    removeKeepingCause (temporary);
    return false;
}

juce::File GxSafeFile::resolvedTarget (const juce::File& file)
{
    if (file == juce::File())
        return {};

    auto path = file.getFullPathName().toStdString();

    // The kernel gives up after 40 links in a row as well.
    for (int hops = 0; hops <= 40; ++hops)
    {
        struct stat info
        {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return hops == 0 ? file : physicalFileOf (path);

        const auto target = linkTargetOf (path);
        if (target.empty())
            return {};

        path = target.front() == '/' ? target : path.substr (0, path.rfind ('/')) + "/" + target;
    }

    return {};
}

int GxSafeFile::removeAbandonedTemporaries (const juce::File& folder)
{
    int removed = 0;

    // Ours are hidden files, which the iterator includes unless told otherwise.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*" + temporarySuffix, juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (mayBeAbandoned (file.getFileName()) && GxOwnedFile::removeAbandoned (file) == GxOwnedFile::Removal::removed)
            ++removed;
    }

    return removed;
}

bool GxSafeFile::isRegularFile (const juce::File& file)
{
    struct stat info
    {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
