#include "library/packs/GxFactoryContent.h"

#include "core/GxFileNames.h"
#include "core/GxSafeFile.h"
#include "core/GxStorage.h"

#include <set>

namespace
{
/** The place an entry names, or an invalid file for a name outside our two roots or with a part that could climb
    out of them. The archive is built with the program, but the names still pass the same check as any other. */
juce::File placeOf (const juce::String& entryName, const juce::File& musicFolder, const juce::File& appDataFolder)
{
    auto parts = juce::StringArray::fromTokens (entryName, "/", {});
    if (parts.size() < 2)
        return {};

    auto place = parts[0] == "Music" ? musicFolder : (parts[0] == "Data" ? appDataFolder : juce::File());
    for (int i = 1; i < parts.size() && place != juce::File(); ++i)
        place = GxFileNames::childInside (place, parts[i]);

    return place;
}

bool extract (juce::ZipFile& archive, int index, const juce::File& target)
{
    std::unique_ptr<juce::InputStream> entry (archive.createStreamForEntry (index));
    if (entry == nullptr || ! target.getParentDirectory().createDirectory().wasOk())
        return false;

    // Whole or not at all, through a temporary sibling; but without waiting for the disk on each of a hundred files.
    // Should the system lose the data after all, what remains is an empty file, which the next start writes again.
    const auto owned = GxSafeFile::claimTemporaryFor (target);
    if (! owned.isHeld())
        return false;

    const auto& temporary = owned.getFile();
    auto complete = false;
    {
        juce::FileOutputStream out (temporary);
        const auto expected = archive.getEntry (index)->uncompressedSize;
        complete = out.openedOk() && out.writeFromInputStream (*entry, -1) == expected;
        out.flush();
        complete = complete && out.getStatus().wasOk();
    }

    if (! complete)
    {
        temporary.deleteFile();
        return false;
    }
    return GxSafeFile::replace (temporary, target);
}

/** True when the place already holds something that is not ours to replace: anything but an empty file where the
    entry has content (a write an earlier start lost to a crash). */
bool isTaken (const juce::File& place, juce::int64 entrySize)
{
    if (place.isSymbolicLink() || place.isDirectory())
        return true;
    return place.existsAsFile() && (place.getSize() > 0 || entrySize == 0);
}
} // namespace

GxFactoryContent::Report GxFactoryContent::installMissing (const void* archiveData, size_t archiveSize,
                                                           const juce::File& musicFolder,
                                                           const juce::File& appDataFolder)
{
    Report report;
    if (archiveData == nullptr || archiveSize == 0)
        return report;

    juce::MemoryInputStream stream (archiveData, archiveSize, false);
    juce::ZipFile archive (stream);
    std::set<juce::String> tidiedFolders;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        if (entry->isSymbolicLink || entry->filename.endsWithChar ('/'))
            continue;

        const auto target = placeOf (entry->filename, musicFolder, appDataFolder);
        if (target == juce::File())
        {
            ++report.refused;
            continue;
        }

        if (isTaken (target, entry->uncompressedSize))
            continue;

        // A start killed half way through left its temporary file beside the one it was writing, which is missing.
        const auto folder = target.getParentDirectory();
        if (tidiedFolders.insert (folder.getFullPathName()).second)
            GxSafeFile::removeAbandonedTemporaries (folder);

        if (extract (archive, i, target))
            ++report.written;
        else
            ++report.failed;
    }

    return report;
}

GxFactoryContent::Report GxFactoryContent::installMissing (const void* archiveData, size_t archiveSize)
{
    const auto& storage = GxStorage::getInstance();
    return installMissing (archiveData, archiveSize, storage.musicFolder, storage.appDataFolder);
}
