#include "library/GxImportStaging.h"

#include "core/GxGlobal.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryStore.h"
#include "library/GxPlacement.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <random>
#include <set>
#include <unistd.h>

namespace
{
const juce::String prefix (".gx-import-");
const juce::String suffix (".partial");
const juce::String placementListName ("placing.gxx");

std::mutex& namesLock()
{
    static std::mutex lock;
    return lock;
}

// The staging names this process's imports are using.
std::set<juce::String>& namesInUse()
{
    static std::set<juce::String> names;
    return names;
}

int processOf (const juce::String& name)
{
    const auto processId = name.substring (prefix.length()).upToFirstOccurrenceOf ("-", false, false);
    return processId.getIntValue();
}

bool isOwned (const juce::String& name)
{
    const auto processId = processOf (name);
    if (processId == (int) ::getpid())
    {
        const std::scoped_lock sl (namesLock());
        return namesInUse().count (name) > 0;
    }

    return processId > 0 && (::kill (processId, 0) == 0 || errno == EPERM);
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

// The files moved into place by an import that ended before its pack reached the index go again: without the pack
// nothing would ever name them, and a later import of the pack would number its own copies.
void undoPlacements (const juce::File& stagingFolder, const juce::File& libraryFile)
{
    GxPlacement::undoRecorded (GxImportStaging::placementListIn (stagingFolder),
                               [&libraryFile] (const juce::String& pack)
                               { return indexHoldsPack (libraryFile, pack); });
}
} // namespace

juce::String GxImportStaging::acquireName()
{
    // The framework's shared random generator is not safe to use from several threads at once.
    static std::atomic<juce::uint32> count { 0 };
    const auto tag = ((juce::uint64) std::random_device()() << 32) | (juce::uint64) ++count;
    const auto name =
        prefix + juce::String ((int) ::getpid()) + "-" + juce::String::toHexString ((juce::int64) tag) + suffix;

    const std::scoped_lock sl (namesLock());
    namesInUse().insert (name);
    return name;
}

void GxImportStaging::release (const juce::String& name)
{
    const std::scoped_lock sl (namesLock());
    namesInUse().erase (name);
}

bool GxImportStaging::isStagingName (const juce::String& name)
{
    if (! name.startsWith (prefix) || ! name.endsWith (suffix))
        return false;

    const auto tag = name.substring (prefix.length()).dropLastCharacters (suffix.length());
    const auto processId = tag.upToFirstOccurrenceOf ("-", false, false);
    return processId.isNotEmpty() && processId.length() <= 9 && processId.containsOnly ("0123456789")
           && tag.containsChar ('-');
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
                                      const juce::File& libraryFile)
{
    int removed = 0;
    auto folders = otherFolders;
    folders.insert (0, userFolder);

    for (const auto& folder : folders)
    {
        // Hidden folders are listed unless the iterator is told otherwise.
        juce::Array<juce::File> abandoned;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, prefix + "*", juce::File::findDirectories))
            if (const auto name = entry.getFile().getFileName(); isStagingName (name) && ! isOwned (name))
                abandoned.add (entry.getFile());

        for (const auto& staging : abandoned)
        {
            if (staging.isSymbolicLink())
                continue;

            if (folder == userFolder)
                undoPlacements (staging, libraryFile);

            if (staging.deleteRecursively (false))
                ++removed;
        }
    }

    return removed;
}
