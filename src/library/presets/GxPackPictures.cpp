#include "library/presets/GxPackPictures.h"

#include "core/GxFileNames.h"
#include "core/GxFolderLock.h"
#include "core/GxGlobal.h"
#include "core/GxLatePost.h"
#include "core/GxLibraryThread.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/store/GxIndexReread.h"

#include <juce_events/juce_events.h>

namespace
{
bool indexPackShowsPicture (const juce::XmlElement& index, const juce::String& imageName)
{
    if (const auto* packs = GxXmlValues::firstChild (index, "Packs"))
        for (const auto* pack : packs->getChildIterator())
            if (pack->getStringAttribute ("image") == imageName)
                return true;
    return false;
}
} // namespace

GxPackPictures::GxPackPictures (GxLibraryStore& storeToUse, const GxIndexReread& rereadToUse,
                                const juce::File& imageCacheFolderToUse, const juce::File& libraryFileToUse,
                                std::weak_ptr<bool> libraryAliveToUse, Library libraryToUse)
    : store (storeToUse),
      reread (rereadToUse),
      imageCacheFolder (imageCacheFolderToUse),
      libraryFile (libraryFileToUse),
      libraryAlive (std::move (libraryAliveToUse)),
      library (std::move (libraryToUse))
{}

juce::uint64 GxPackPictures::newRequest (const PackImage* target)
{
    const auto request = ++lastRequest;
    if (target != nullptr)
        requests[target] = request;
    return request;
}

bool GxPackPictures::isLatestRequest (const PackImage* target, juce::uint64 request) const
{
    const auto latest = requests.find (target);
    return latest != requests.end() && latest->second == request;
}

void GxPackPictures::forgetTarget (const PackImage* target)
{
    requests.erase (target);
}

void GxPackPictures::removeUnused (const juce::String& imageName, bool indexNamedIt)
{
    GxLibraryThread::assertCurrent();

    if (imageName.isEmpty() || library.isShownByPack (imageName))
        return;

    // Until the index that no longer names the picture is on disk, the next start would look for it there.
    if (indexNamedIt && ! reread.isSaving() && ! store.lastWriteSucceeded())
        return;

    // The name may come from an index edited by hand: nothing outside the cache is touched.
    const auto picture = GxFileNames::childInside (imageCacheFolder, imageName, ".png");
    if (picture == juce::File())
        return;

    // Imports reuse a cached picture with the same bytes, so another copy's pack may show it: only the index as the
    // file holds it, under its lock and after this copy's own write, tells.
    // The check holds only what it shares with the library, never the library, which may be gone when it runs.
    store.afterWrites (
        [reader = store.reader(), file = libraryFile, weak = libraryAlive, picture, imageName, this]
        {
            const auto isUnnamed = [&] { return isPictureUnnamed (reader, file, imageName); };
            return checkPictureInIndex (isUnnamed,
                                        [weak, picture, imageName, this]
                                        {
                                            GxLatePost::post (
                                                [weak, picture, imageName, this]
                                                {
                                                    if (! weak.expired())
                                                        deletePictureNoPackShows (picture, imageName);
                                                });
                                        });
        });
}

std::optional<bool> GxPackPictures::isPictureUnnamed (const GxLibraryStore::Reader& reader, const juce::File& file,
                                                      const juce::String& imageName)
{
    // The index may still name it, and the next start would look for it there.
    if (! reader.lastWriteSucceeded())
        return false;

    const GxFolderLock lock (file.getParentDirectory(), 0);
    if (! lock.isHeld())
        return std::nullopt;

    // A file there that cannot be read may name it.
    const auto index = GxLibraryStore::peek (file, GxGlobal::presetLibraryXmlTag);
    if (index == nullptr ? file.exists() : indexPackShowsPicture (*index, imageName))
        return false;
    for (const auto& kept : GxLibraryStore::keptChanges (file, GxGlobal::presetLibraryXmlTag))
        if (indexPackShowsPicture (*kept, imageName))
            return false;
    return true;
}

bool GxPackPictures::checkPictureInIndex (const std::function<std::optional<bool>()>& isUnnamed,
                                          const std::function<void()>& deleteIt)
{
    const auto unnamed = isUnnamed();
    // Another copy holds the lock: the thread goes back to its queue, and the check waits its turn again.
    if (! unnamed.has_value())
        return false;
    if (*unnamed)
        deleteIt();
    return true;
}

void GxPackPictures::deletePictureNoPackShows (const juce::File& picture, const juce::String& imageName)
{
    // An import reuses a cached picture with the same bytes; one under way may have chosen this one.
    if (library.isImportUnderWay() || library.isShownByPack (imageName))
        return;

    if (GxSafeFile::isRegularFile (picture))
        picture.deleteFile();
}
