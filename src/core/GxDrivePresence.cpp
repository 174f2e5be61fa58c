#include "core/GxDrivePresence.h"

#include "core/GxMountQuestions.h"

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace
{
// The kernel gives up after as many links in one path; a longer chain is a loop, which no drive brings back.
constexpr int maxLinksFollowed = 40;

// A loop of links is no drive away either: plugging one in never mends it.
bool meansMissing (int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

juce::String parentPathOf (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash <= 0 ? juce::String ("/") : path.substring (0, slash);
}

bool isAtOrInside (const juce::String& path, const juce::String& folder)
{
    if (! path.startsWith (folder))
        return false;
    return path.length() == folder.length() || folder == "/" || path[folder.length()] == '/';
}

// fstab and mountinfo write a space in a path as "\040", and so on for tabs, newlines and backslashes.
juce::String decodedMountPath (const juce::String& field)
{
    juce::String path;
    for (int i = 0; i < field.length(); ++i)
    {
        if (field[i] == '\\')
        {
            if (const auto digits = field.substring (i + 1, i + 4);
                digits.length() == 3 && digits.containsOnly ("01234567"))
            {
                const auto value = (digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0');
                path << juce::String::charToString ((juce::juce_wchar) value);
                i += 3;
                continue;
            }
        }
        path << juce::String::charToString (field[i]);
    }

    while (path.length() > 1 && path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);
    return path;
}

// The field at index of every line that has one and is no comment, decoded: absolute paths only, so "none" and
// "swap" fall out.
std::vector<juce::String> mountPathsOf (const juce::String& text, int index)
{
    std::vector<juce::String> paths;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trimStart().startsWithChar ('#'))
            continue;
        const auto fields = juce::StringArray::fromTokens (line, " \t", {});
        if (fields.size() > index)
            if (auto path = decodedMountPath (fields[index]); path.startsWithChar ('/'))
                paths.push_back (std::move (path));
    }
    return paths;
}

// Fields of a file system's identity are kept as mountinfo writes them, so that a space inside one cannot be taken
// for the space between them.
juce::String encodedField (const juce::String& field)
{
    juce::String encoded;
    for (const auto c : field)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            encoded << "\\" << juce::String ((int) c / 64) << juce::String ((int) c / 8 % 8)
                    << juce::String ((int) c % 8);
        else
            encoded << juce::String::charToString (c);
    }
    return encoded;
}

juce::String realPathOf (const juce::String& path)
{
    char* resolved = ::realpath (path.toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    const auto real = juce::String::fromUTF8 (resolved);
    ::free (resolved);
    return real;
}

// Mounts that stand for a share rather than a disk: their roots may stay while what is inside comes and goes, and
// their device numbers change with each mount.
bool isNetworkOrFuseType (const juce::String& type)
{
    // Plain text, never destroyed: drive checks run on threads that may outlive the program's static objects.
    static constexpr const char* network[] = { "nfs", "nfs4", "cifs",      "smb3",   "smbfs", "ncpfs", "9p",
                                               "afs", "ceph", "glusterfs", "lustre", "davfs", "autofs" };
    // fuseblk is a disk read through FUSE (NTFS, exFAT): a disk like any other.
    return std::any_of (std::begin (network), std::end (network), [&type] (const char* name) { return type == name; })
           || type == "fuse" || type.startsWith ("fuse.");
}

// mountinfo: "id parent major:minor root point options [optional fields...] - type source super-options".
std::vector<GxDrivePresence::Mounts::FileSystem> fileSystemsOf (const juce::String& mountInfo)
{
    std::vector<GxDrivePresence::Mounts::FileSystem> found;
    for (const auto& line : juce::StringArray::fromLines (mountInfo))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", {});
        const auto separator = fields.indexOf ("-");
        if (fields.size() < 5 || separator < 5 || separator + 2 >= fields.size())
            continue;
        if (auto point = decodedMountPath (fields[4]); point.startsWithChar ('/'))
            found.push_back ({ std::move (point), decodedMountPath (fields[separator + 1]),
                               decodedMountPath (fields[separator + 2]) });
    }
    return found;
}

// A drive's device node may be named otherwise at its next plugging (sdb1, then sdc1); its file system's UUID stays.
void nameDevicesStably (std::vector<GxDrivePresence::Mounts::FileSystem>& fileSystems)
{
    std::map<juce::String, juce::String> stableNames;
    for (const auto& link :
         juce::File ("/dev/disk/by-uuid")
             .findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (const auto device = realPathOf (link.getFullPathName()); device.isNotEmpty())
            stableNames.emplace (device, link.getFullPathName());

    for (auto& fileSystem : fileSystems)
        if (fileSystem.source.startsWith ("/dev/"))
            if (const auto stable = stableNames.find (realPathOf (fileSystem.source)); stable != stableNames.end())
                fileSystem.source = stable->second;
}

// These derive the id statfs gives from the file system's UUID; others from the device number, which another drive
// plugged in at the same device shares.
void noteStableIds (std::vector<GxDrivePresence::Mounts::FileSystem>& fileSystems)
{
    static constexpr const char* idFromUuid[] = { "ext2", "ext3", "ext4", "btrfs" };
    const auto isIdFromUuid = [] (const juce::String& type)
    {
        return std::any_of (std::begin (idFromUuid), std::end (idFromUuid),
                            [&type] (const char* name) { return type == name; });
    };
    std::set<juce::String> points;

    // Only the file system mounted last at a point answers there.
    for (auto fileSystem = fileSystems.rbegin(); fileSystem != fileSystems.rend(); ++fileSystem)
    {
        if (! points.insert (fileSystem->point).second || ! isIdFromUuid (fileSystem->type)
            || ! fileSystem->source.startsWith ("/dev/") || fileSystem->source.startsWith ("/dev/disk/by-uuid/"))
            continue;

        struct statfs info
        {};
        if (::statfs (fileSystem->point.toRawUTF8(), &info) != 0)
            continue;
        const auto id = ((juce::uint64) (juce::uint32) info.f_fsid.__val[0] << 32)
                        | (juce::uint64) (juce::uint32) info.f_fsid.__val[1];
        if (id != 0)
            fileSystem->id = "fsid:" + juce::String::toHexString ((juce::int64) id);
    }
}

// The fields of a file system's identity: point, type, source and, where there is one, id.
juce::StringArray fieldsOf (const juce::String& fileSystem)
{
    return juce::StringArray::fromTokens (fileSystem, " ", {});
}

juce::String linkTargetOf (const juce::String& link)
{
    char buffer[4096];
    const auto length = ::readlink (link.toRawUTF8(), buffer, sizeof (buffer));
    if (length <= 0 || (size_t) length >= sizeof (buffer))
        return {};

    const auto target = juce::String::fromUTF8 (buffer, (int) length);
    return juce::File (parentPathOf (link)).getChildFile (target).getFullPathName();
}

GxMountQuestions& mountQuestions()
{
    // Never destroyed: a drive may be checked after the program has begun to end.
    static auto* questions = new GxMountQuestions();
    return *questions;
}

std::mutex testingMountsLock;
std::optional<GxDrivePresence::Mounts> testingMounts;

/** The user's login name, looked up once. The lookup JUCE offers shares one buffer among all threads, and drives
    are checked on several at once. */
juce::String loginName()
{
    static const juce::String name = []
    {
        passwd entry {};
        passwd* found = nullptr;
        std::vector<char> buffer (16384);
        if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            return juce::String::fromUTF8 (found->pw_name);
        return juce::String();
    }();
    return name;
}
} // namespace

GxDrivePresence::GxDrivePresence() : probe (&GxDrivePresence::statusOnDisk)
{
    const std::lock_guard<std::mutex> guard (testingMountsLock);
    mounts = testingMounts;
}

GxDrivePresence::GxDrivePresence (Mounts mountsToUse, Probe probeToUse)
    : mounts (std::move (mountsToUse)), probe (std::move (probeToUse))
{}

void GxDrivePresence::leaveOutUnanswering (const juce::StringArray& paths, int waitMs,
                                           std::function<void()> whenAnswered)
{
    const auto points = mountPointsOf (paths);

    // A question another read asked already is waited for, not asked again: it gets no second thread to hang in.
    std::vector<std::pair<juce::String, std::shared_ptr<GxMountQuestions::Question>>> asked;
    for (const auto& point : points)
    {
        auto isNew = false;
        asked.emplace_back (point, mountQuestions().put (
                                       point, [ask = probe, point] { ask (point, true); }, isNew));
    }

    for (const auto& [point, question] : asked)
        if (! GxMountQuestions::waitFor (*question, waitMs, whenAnswered))
            unanswering.insert (point);

    if (unanswering.empty())
        return;
    probe = [ask = std::move (probe), this] (const juce::String& path, bool followLinks)
    { return unanswering.count (mountPointOf (path)) > 0 ? Status { ETIMEDOUT } : ask (path, followLinks); };
}

std::set<juce::String> GxDrivePresence::mountPointsOf (const juce::StringArray& paths)
{
    // A library holds a million files in a few hundred folders, and a file lies where its folder does unless it is
    // a mount point itself: the mounts are searched once per folder rather than once per file. The folders are
    // views into the paths, which outlive the loop.
    GxStringSet pointsThemselves;
    for (const auto& mounted : knownMounts().fileSystems)
        pointsThemselves.insert (mounted.point);

    std::set<juce::String> points;
    std::unordered_set<std::string_view> foldersSeen;
    for (const auto& path : paths)
    {
        const auto* bytes = path.toRawUTF8();
        const auto* slash = std::strrchr (bytes, '/');
        if (slash == nullptr || pointsThemselves.count (path) > 0)
            points.insert (mountPointOf (path));
        else if (foldersSeen.insert (std::string_view (bytes, (size_t) (slash - bytes))).second)
            points.insert (mountPointOf (parentPathOf (path)));
    }
    return points;
}

juce::String GxDrivePresence::mountPointOf (const juce::String& path)
{
    juce::String nearest = "/";
    for (const auto& mounted : knownMounts().fileSystems)
        if (isAtOrInside (path, mounted.point) && mounted.point.length() > nearest.length())
            nearest = mounted.point;
    return nearest;
}

GxDrivePresence::Place GxDrivePresence::ofFile (const juce::File& file, const juce::String& fileSystem)
{
    const auto& path = file.getFullPathName();
    const auto status = probe (path, true);
    const auto ofFileFound = [&]
    { return ofFound (fileSystem.isEmpty() ? juce::String() : fileSystemOfFile (file), fileSystem); };

    if (status.error == 0)
        return status.isFile ? ofFileFound() : Place::gone;
    if (! meansMissing (status.error))
        return Place::away;

    // Files mostly share a few folders: a folder that is not there answers for all of its files at once. Only
    // whether it is there counts: a link may lead a file off its folder's file system.
    if (const auto folder = ofFolder (file.getParentDirectory(), fileSystem, false); folder != Place::there)
        return folder;

    // A file found now that was missing a moment ago came with its drive, plugged back in meanwhile: it is there.
    const auto own = probe (path, false);
    if (own.error == 0 && own.isFile)
        return ofFileFound();
    if (own.error == 0)
        return own.isLink ? ofMissing (path, 0, fileSystem) : Place::gone;
    if (! meansMissing (own.error))
        return Place::away;

    // A folder that is there may be the mount folder a share left behind, with the file on the share.
    return fileSystem.isEmpty() ? Place::gone : ofMissingBelow (parentPathOf (path), fileSystem);
}

GxDrivePresence::Place GxDrivePresence::ofFolder (const juce::File& folder, const juce::String& fileSystem)
{
    return ofFolder (folder, fileSystem, true);
}

GxDrivePresence::Place GxDrivePresence::ofFolder (const juce::File& folder, const juce::String& fileSystem,
                                                  bool checksFileSystem)
{
    const auto& path = folder.getFullPathName();
    const auto key = path + "\n" + fileSystem + (checksFileSystem ? "\n" : "");
    if (const auto known = folders.find (key); known != folders.end())
        return known->second;

    const auto status = probe (path, true);
    const auto found = [&]
    {
        if (! status.isFolder)
            return Place::gone;
        return checksFileSystem && fileSystem.isNotEmpty() ? ofFound (fileSystemOfFolder (folder), fileSystem)
                                                           : Place::there;
    };
    const auto place = status.error == 0             ? found()
                       : meansMissing (status.error) ? ofMissing (path, 0, fileSystem)
                                                     : Place::away;
    folders.emplace (key, place);
    return place;
}

GxDrivePresence::Place GxDrivePresence::ofFound (const juce::String& seen, const juce::String& fileSystem)
{
    // What cannot be told counts as there, as it did before file systems were remembered.
    if (seen.isEmpty() || fileSystem.isEmpty())
        return Place::there;
    return isSameFileSystem (fileSystem, seen) ? Place::there : Place::away;
}

juce::String GxDrivePresence::fileSystemOfFile (const juce::File& file)
{
    // Files mostly share a few folders, and only a link can lead a file off its folder's file system.
    const auto& path = file.getFullPathName();
    const auto own = probe (path, false);
    if (own.error != 0)
        return {};
    if (! own.isLink)
        return fileSystemOfFolder (file.getParentDirectory());

    const auto real = realPathOf (path);
    return real.isEmpty() ? juce::String() : fileSystemOfFolder (juce::File (parentPathOf (real)));
}

juce::String GxDrivePresence::fileSystemOfFolder (const juce::File& folder)
{
    const auto& path = folder.getFullPathName();
    if (const auto known = fileSystemsOfFolders.find (path); known != fileSystemsOfFolders.end())
        return known->second;

    const auto real = realPathOf (path);
    auto fileSystem = real.isEmpty() ? juce::String() : fileSystemAt (real);
    fileSystemsOfFolders.emplace (path, fileSystem);
    return fileSystem;
}

juce::String GxDrivePresence::fileSystemAt (const juce::String& realPath)
{
    const Mounts::FileSystem* nearest = nullptr;
    for (const auto& mounted : knownMounts().fileSystems)
        if (isAtOrInside (realPath, mounted.point)
            && (nearest == nullptr || mounted.point.length() >= nearest->point.length()))
            nearest = &mounted;

    if (nearest == nullptr)
        return {};
    auto identity =
        encodedField (nearest->point) + " " + encodedField (nearest->type) + " " + encodedField (nearest->source);
    // One more field: a reader that knows only three takes the whole as one identity it no longer sees, and keeps.
    if (nearest->id.isNotEmpty())
        identity << " " << encodedField (nearest->id);
    return identity;
}

bool GxDrivePresence::isNetworkOrFuse (const juce::String& fileSystem)
{
    const auto fields = fieldsOf (fileSystem);
    return fields.size() >= 3 && isNetworkOrFuseType (decodedMountPath (fields[1]));
}

bool GxDrivePresence::isSameFileSystem (const juce::String& remembered, const juce::String& seen)
{
    const auto a = fieldsOf (remembered), b = fieldsOf (seen);
    if (a.size() < 3 || b.size() < 3)
        return remembered == seen;
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i])
            return false;
    return a.size() < 4 || b.size() < 4 || a[3] == b[3];
}

bool GxDrivePresence::isKnownForCertain (const juce::String& fileSystem)
{
    const auto fields = fieldsOf (fileSystem);
    if (fields.size() < 3)
        return false;
    if (fields.size() >= 4)
        return true;

    // A device node (sdb1) is named by the order drives came in, not by what is on them.
    const auto source = decodedMountPath (fields[2]);
    return source.startsWith ("/dev/disk/by-uuid/") || ! source.startsWith ("/dev/");
}

GxDrivePresence::Place GxDrivePresence::ofMissingBelow (const juce::String& folder, const juce::String& fileSystem)
{
    const auto here = fileSystemOfFolder (juce::File (folder));

    // Nothing remembered, or nothing known of this system's mounts: the older rule, which keeps what lies where
    // drives appear.
    if (fileSystem.isEmpty() || here.isEmpty())
        return isWhereDrivesAppear (folder) ? Place::away : Place::gone;

    // Another file system answers where the place's was: that one is not mounted here now. Or one that cannot be
    // told from it does, as another drive plugged in at the same device does: the place may be on the other one.
    if (! isSameFileSystem (fileSystem, here) || ! isKnownForCertain (fileSystem) || ! isKnownForCertain (here))
        return Place::away;

    // The root of a network or FUSE mount stays while its shares come and go: a share missing from it is away.
    const auto point = decodedMountPath (fileSystem.upToFirstOccurrenceOf (" ", false, false));
    return isNetworkOrFuse (here) && realPathOf (folder) == point ? Place::away : Place::gone;
}

GxDrivePresence::Place GxDrivePresence::ofMissing (const juce::String& path, int linksFollowed,
                                                   const juce::String& fileSystem)
{
    if (isOnListedMountNotMounted (path))
        return Place::away;

    for (auto place = path;; place = parentPathOf (place))
    {
        const auto status = probe (place, false);

        if (status.error == 0)
        {
            // The place itself, missing a moment ago, is found now: its drive was plugged back in meanwhile. Kept
            // until a later look tells what it is.
            if (place == path && ! status.isLink)
                return Place::away;
            if (! status.isLink)
                return status.isFolder ? ofMissingBelow (place, fileSystem) : Place::gone;

            // What lies below the link lies below its target: the rest of the path is looked for there.
            const auto target = linkTargetOf (place);
            if (target.isEmpty() || linksFollowed >= maxLinksFollowed)
                return Place::gone;
            return ofMissing (target + path.substring (place.length()), linksFollowed + 1, fileSystem);
        }

        if (! meansMissing (status.error))
            return Place::away;
        if (place == "/")
            return Place::gone;
    }
}

bool GxDrivePresence::isWhereDrivesAppear (const juce::String& folder)
{
    const auto& known = knownMounts();
    const auto isParent = [&known] (const juce::String& candidate)
    { return std::find (known.parents.begin(), known.parents.end(), candidate) != known.parents.end(); };

    // A drive's own folder in a mount parent often stays behind, empty, once the drive is gone.
    return isParent (folder) || (isParent (parentPathOf (folder)) && known.mounted.count (folder) == 0);
}

bool GxDrivePresence::isOnListedMountNotMounted (const juce::String& path)
{
    const auto& known = knownMounts();
    return std::any_of (known.listed.begin(), known.listed.end(),
                        [&] (const juce::String& point)
                        { return point != "/" && known.mounted.count (point) == 0 && isAtOrInside (path, point); });
}

const GxDrivePresence::Mounts& GxDrivePresence::knownMounts()
{
    if (! mounts.has_value())
        mounts = systemMounts();
    return *mounts;
}

GxDrivePresence::Status GxDrivePresence::statusOnDisk (const juce::String& path, bool followLinks)
{
    struct stat info
    {};
    const auto result = followLinks ? ::stat (path.toRawUTF8(), &info) : ::lstat (path.toRawUTF8(), &info);
    if (result != 0)
        return { errno };
    return { 0, S_ISREG (info.st_mode), S_ISDIR (info.st_mode), S_ISLNK (info.st_mode) };
}

GxDrivePresence::Mounts GxDrivePresence::mountsOf (const juce::String& fstab, const juce::String& mountInfo,
                                                   std::vector<juce::String> parents)
{
    Mounts found;
    found.parents = std::move (parents);
    found.listed = mountPathsOf (fstab, 1);
    for (auto& point : mountPathsOf (mountInfo, 4))
        found.mounted.insert (std::move (point));
    found.fileSystems = fileSystemsOf (mountInfo);
    return found;
}

GxDrivePresence::Mounts GxDrivePresence::systemMounts()
{
    const auto user = loginName();
    std::vector<juce::String> parents { "/media", "/mnt" };
    if (user.isNotEmpty() && ! user.containsChar ('/'))
        for (const auto& parent : { "/media/" + user, "/run/media/" + user })
            parents.push_back (parent);

    auto mounts = mountsOf (juce::File ("/etc/fstab").loadFileAsString(),
                            juce::File ("/proc/self/mountinfo").loadFileAsString(), std::move (parents));
    nameDevicesStably (mounts.fileSystems);
    noteStableIds (mounts.fileSystems);
    return mounts;
}

void GxDrivePresence::useMountsForTesting (std::optional<Mounts> mountsToUse)
{
    const std::lock_guard<std::mutex> guard (testingMountsLock);
    testingMounts = std::move (mountsToUse);
}
