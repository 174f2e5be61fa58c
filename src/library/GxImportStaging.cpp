#include "library/GxImportStaging.h"

#include "core/GxGlobal.h"
#include "core/GxXmlValues.h"
#include "library/GxLibraryStore.h"
#include "library/GxPlacement.h"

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

// The files moved into place by an import that ended before its pack reached the index go again: without the pack
// nothing would ever name them, and a later import of the pack would number its own copies.
void undoPlacements (const juce::File& stagingFolder, const juce::File& libraryFile)
{
    GxPlacement::undoRecorded (GxImportStaging::placementListIn (stagingFolder),
                               [&libraryFile] (const juce::String& pack)
                               { return indexHoldsPack (libraryFile, pack); });
}
} // namespace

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
            if (isStagingName (entry.getFile().getFileName()) && mayBeAbandoned (entry.getFile().getFileName())
                && ! entry.getFile().isSymbolicLink())
                abandoned.add (entry.getFile());

        for (const auto& staging : abandoned)
        {
            // Its import's lock dies with its process, in any namespace: while anyone holds it, the import runs.
            if (GxOwnedFile::isOwnedNow (staging))
                continue;

            if (folder == userFolder)
                undoPlacements (staging, libraryFile);

            if (GxOwnedFile::removeAbandoned (staging) == GxOwnedFile::Removal::removed)
                ++removed;
        }
    }

    return removed;
}
