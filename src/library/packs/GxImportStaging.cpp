#include "library/packs/GxImportStaging.h"

#include "core/GxGlobal.h"
#include "core/GxListingExecutor.h"
#include "core/GxXmlValues.h"
#include "library/store/GxLibraryStore.h"
#include "library/packs/GxPlacement.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace
{
const juce::String prefix (".gx-import-");
const juce::String suffix (".partial");
const juce::String placementListName ("placing.gxx");

// Earlier versions put their process id before a random tag: ".gx-import-<id>-<hex>.partial".
bool isEarlierTag (const juce::String& tag)
{
    const auto processId = tag.upToFirstOccurrenceOf ("-", false, false);
    return processId.isNotEmpty() && processId.length() <= 9 && processId.containsOnly ("0123456789")
           && tag.containsChar ('-');
}

// Earlier versions never lock their staging folders, so an unlocked one of theirs may be filled now: it stays while
// a process of the id it names runs.
bool mayBeAbandoned (const juce::String& stagingName)
{
    const auto tag = stagingName.substring (prefix.length()).dropLastCharacters (suffix.length());
    return ! isEarlierTag (tag)
           || ! GxOwnedFile::mayBeRunning (tag.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue());
}

bool isTag (const juce::String& tag)
{
    return tag.length() == 32 && tag.containsOnly ("0123456789abcdefABCDEF");
}

bool indexHoldsPack (const juce::File& libraryFile, const juce::String& packName)
{
    const auto namesPack = [&packName] (const juce::XmlElement& index)
    {
        if (const auto* packs = GxXmlValues::firstChild (index, "Packs"))
            for (const auto* pack : packs->getChildIterator())
                if (pack->getStringAttribute ("name") == packName)
                    return true;
        return false;
    };

    // Read as the library reads it, whatever its size. An index there that cannot be read may name the pack: its
    // files stay rather than be taken from a pack the user has.
    const auto index = GxLibraryStore::peek (libraryFile, GxGlobal::presetLibraryXmlTag);
    if (index == nullptr ? libraryFile.exists() : namesPack (*index))
        return true;

    // A copy that quit while another held the index kept its change beside it, for the next start to merge.
    for (const auto& kept : GxLibraryStore::keptChanges (libraryFile, GxGlobal::presetLibraryXmlTag))
        if (namesPack (*kept))
            return true;

    return false;
}

// A removal moves what it removes to ".<name>.<tag>.gxremoving" beside it first; a stop there leaves it so.
const juce::String removalSuffix (".gxremoving");
constexpr int removalTagLength = 32;

juce::String nameBeforeRemoval (const juce::String& hiddenName)
{
    const auto minimum = 1 + 1 + 1 + removalTagLength + removalSuffix.length();
    if (! hiddenName.startsWithChar ('.') || ! hiddenName.endsWith (removalSuffix) || hiddenName.length() < minimum)
        return {};

    const auto stem = hiddenName.substring (1, hiddenName.length() - removalSuffix.length());
    if (! stem.getLastCharacters (removalTagLength).containsOnly ("0123456789abcdef")
        || stem[stem.length() - removalTagLength - 1] != '.')
        return {};
    return stem.dropLastCharacters (removalTagLength + 1);
}

/** True when the file's first bytes are all of part's bytes. */
bool startsWith (const juce::File& file, const juce::File& part)
{
    juce::FileInputStream whole (file), start (part);
    if (! whole.openedOk() || ! start.openedOk() || whole.getTotalLength() < start.getTotalLength())
        return false;

    juce::HeapBlock<char> a (65536), b (65536);
    for (auto left = start.getTotalLength(); left > 0;)
    {
        const auto chunk = (int) juce::jmin (left, (juce::int64) 65536);
        if (start.read (a, chunk) != chunk || whole.read (b, chunk) != chunk || std::memcmp (a, b, (size_t) chunk) != 0)
            return false;
        left -= chunk;
    }

    return true;
}

enum class Kind
{
    none,
    file,
    folder,
    other
};

Kind kindOf (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return Kind::none;
    return S_ISREG (info.st_mode) ? Kind::file : S_ISDIR (info.st_mode) ? Kind::folder : Kind::other;
}

// Where a drive has no rename that refuses to replace (exFAT, FAT), putting back what a removal hid copies it into a
// claimed name, and a stop there leaves the name taken by an empty folder, or by a file holding the start of the
// hidden one's bytes (or all of them, without their time), with the hidden one whole beside it. Nothing is lost by
// dropping the shorter of the two, whose bytes the other holds: the hidden one then goes back, and a clean-up that
// begun the removal can prove what it is again.
void clearCutShortPutBack (const juce::File& hidden, const juce::File& place)
{
    const auto hiddenKind = kindOf (hidden);
    const auto placeKind = kindOf (place);

    if (hiddenKind == Kind::folder && placeKind == Kind::folder)
    {
        (void) ::rmdir (place.getFullPathName().toRawUTF8());
        return;
    }

    if (hiddenKind != Kind::file || placeKind != Kind::file)
        return;

    if (startsWith (hidden, place))
    {
        if (const auto identity = GxFileIdentity::of (place))
            (void) GxOwnedFile::removeIfStill (place, *identity);
    }
    else if (startsWith (place, hidden))
    {
        if (const auto identity = GxFileIdentity::of (hidden))
            (void) GxOwnedFile::removeIfStill (hidden, *identity);
    }
}

// Every removal this program began in the folder, and in the folders directly inside it (a pack's samples), is
// finished: what it hid goes back, for the clean-up that follows to take it again only when it can prove what it is.
void finishInterruptedRemovals (const juce::File& folder)
{
    juce::Array<juce::File> folders { folder };
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (! entry.getFile().isSymbolicLink())
            folders.add (entry.getFile());

    for (const auto& each : folders)
    {
        // Listed first: clearing a name makes a hidden name of its own in the folder.
        juce::Array<juce::File> hidden;
        for (const auto& entry :
             juce::RangedDirectoryIterator (each, false, "*" + removalSuffix, juce::File::findFilesAndDirectories))
            hidden.add (entry.getFile());

        for (const auto& file : hidden)
            if (const auto original = nameBeforeRemoval (file.getFileName()); original.isNotEmpty())
                clearCutShortPutBack (file, each.getChildFile (original));

        (void) GxOwnedFile::restoreInterruptedRemovals (each);
    }
}

// The files moved into place by an import that ended before its pack reached the index go again: without the pack
// nothing would ever name them, and a later import of the pack would number its own copies.
bool undoPlacements (const juce::File& stagingFolder, const juce::File& libraryFile, const juce::File& indexSetAside)
{
    return GxPlacement::undoRecorded (GxImportStaging::placementListIn (stagingFolder),
                                      [&libraryFile, &indexSetAside] (const juce::String& pack)
                                      {
                                          return indexHoldsPack (libraryFile, pack)
                                                 || (indexSetAside != juce::File()
                                                     && indexHoldsPack (indexSetAside, pack));
                                      });
}

// One take-back at a time in this process. Each first puts back what a stopped removal left hidden, and so would put
// back a file that another take-back here had just moved aside to remove: that file would then stay, with no record
// left to take it back.
std::mutex& takeBackLock()
{
    // Never destroyed: a listing thread left in a drive that stopped answering may hold it past the program's end.
    static auto* const lock = new std::mutex();
    return *lock;
}

/** The take-backs of this process that could not reach their drive, by staging folder, with the index that tells
    whether their pack is kept; and those being tried now. */
struct PendingTakeBacks
{
    std::mutex lock;
    struct TakeBack
    {
        juce::Array<juce::File> otherStagings;
        juce::File libraryFile;
    };
    std::map<juce::String, TakeBack> takeBacks;
    std::set<juce::String> beingTried;
};

PendingTakeBacks& pendingTakeBacks()
{
    // Never destroyed: a listing thread left in a drive that stopped answering may finish after the program's end.
    static auto* const pending = new PendingTakeBacks();
    return *pending;
}

// Runs on a listing thread: the drive may still be away, or stop answering.
void finishTakeBack (const juce::File& staging, const PendingTakeBacks::TakeBack& takeBack)
{
    using Removal = GxOwnedFile::Removal;
    const auto isRemoved = [] (const juce::File& folder)
    {
        const auto removal = GxOwnedFile::removeAbandoned (folder);
        return removal == Removal::removed || removal == Removal::absent;
    };

    // While another take-back here runs (a start's, which goes through every record), this one stays noted and is
    // tried again later; by then that one has mostly done its work.
    auto isDone = false;
    if (std::unique_lock alone (takeBackLock(), std::try_to_lock); alone.owns_lock())
    {
        // The folder holding the record goes last: until it does, a later start can still finish this.
        isDone = ! GxOwnedFile::isOwnedNow (staging) && undoPlacements (staging, takeBack.libraryFile, {});
        for (const auto& other : takeBack.otherStagings)
            isDone = isDone && isRemoved (other);
        isDone = isDone && isRemoved (staging);
    }

    if (isDone)
    {
        auto& pending = pendingTakeBacks();
        const std::scoped_lock hold (pending.lock);
        pending.takeBacks.erase (staging.getFullPathName());
    }
}

/** One try of a take-back: whether it ran or was dropped with its executor before it could, the take-back is free
    to be tried again once this goes. Left marked as tried, it would stay noted for good. */
struct TakeBackTry
{
    explicit TakeBackTry (juce::String stagingPath) : path (std::move (stagingPath)) {}
    ~TakeBackTry()
    {
        auto& pending = pendingTakeBacks();
        const std::scoped_lock hold (pending.lock);
        pending.beingTried.erase (path);
    }
    const juce::String path;
    JUCE_DECLARE_NON_COPYABLE (TakeBackTry)
};
} // namespace

void GxImportStaging::noteTakeBackPending (const juce::File& stagingFolder,
                                           const juce::Array<juce::File>& otherStagings, const juce::File& libraryFile)
{
    auto& pending = pendingTakeBacks();
    const std::scoped_lock hold (pending.lock);
    pending.takeBacks[stagingFolder.getFullPathName()] = { otherStagings, libraryFile };
}

void GxImportStaging::finishPendingTakeBacks (GxListingExecutor& listings)
{
    auto& pending = pendingTakeBacks();
    std::vector<std::pair<juce::File, PendingTakeBacks::TakeBack>> toTry;
    {
        const std::scoped_lock hold (pending.lock);
        for (const auto& [path, takeBack] : pending.takeBacks)
            if (pending.beingTried.insert (path).second)
                toTry.emplace_back (juce::File (path), takeBack);
    }

    // Keyed by the staging folder: a drive that stops answering holds one thread, however often it is tried.
    for (const auto& [staging, takeBack] : toTry)
        listings.add (staging.getFullPathName(), &pending,
                      [staging = staging, takeBack = takeBack,
                       attempt = std::make_shared<TakeBackTry> (staging.getFullPathName())] (const auto&)
                      { finishTakeBack (staging, takeBack); });
}

int GxImportStaging::numPendingTakeBacks()
{
    auto& pending = pendingTakeBacks();
    const std::scoped_lock hold (pending.lock);
    return (int) pending.takeBacks.size();
}

juce::String GxImportStaging::newName()
{
    return prefix + GxOwnedFile::uniqueTag() + suffix;
}

GxOwnedFile GxImportStaging::create (const juce::File& folder, const juce::String& name)
{
    return GxOwnedFile::createFolder (folder.getChildFile (name));
}

bool GxImportStaging::isStagingName (const juce::String& name)
{
    if (! name.startsWith (prefix) || ! name.endsWith (suffix))
        return false;

    const auto tag = name.substring (prefix.length()).dropLastCharacters (suffix.length());
    return isTag (tag) || isEarlierTag (tag);
}

juce::File GxImportStaging::placementListIn (const juce::File& presetStagingFolder)
{
    return presetStagingFolder.getChildFile (placementListName);
}

bool GxImportStaging::indexMayHoldPack (const juce::File& libraryFile, const juce::String& packName)
{
    return indexHoldsPack (libraryFile, packName);
}

int GxImportStaging::removeAbandoned (const juce::File& userFolder, const juce::Array<juce::File>& otherFolders,
                                      const juce::File& libraryFile, const juce::File& indexSetAside)
{
    // Never waits for a take-back of a drive that came back, which that drive may hold up for good: while one runs,
    // everything stays for it and for the next start.
    const std::unique_lock alone (takeBackLock(), std::try_to_lock);
    if (! alone.owns_lock())
        return 0;

    int removed = 0;
    auto folders = otherFolders;
    folders.insert (0, userFolder);

    for (const auto& folder : folders)
        finishInterruptedRemovals (folder);

    for (const auto& folder : folders)
    {
        // Hidden folders are listed unless the iterator is told otherwise.
        juce::Array<juce::File> abandoned;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, prefix + "*", juce::File::findDirectories))
            if (isStagingName (entry.getFile().getFileName()) && mayBeAbandoned (entry.getFile().getFileName())
                && ! entry.getFile().isSymbolicLink())
                abandoned.add (entry.getFile());

        for (const auto& staging : abandoned)
        {
            // Its import's lock dies with its process, in any namespace: while anyone holds it, the import runs.
            if (GxOwnedFile::isOwnedNow (staging))
                continue;

            // A take-back that could not reach a drive (unplugged, say) keeps its record for a later start.
            if (folder == userFolder && ! undoPlacements (staging, libraryFile, indexSetAside))
                continue;

            if (GxOwnedFile::removeAbandoned (staging) == GxOwnedFile::Removal::removed)
                ++removed;
        }
    }

    return removed;
}
