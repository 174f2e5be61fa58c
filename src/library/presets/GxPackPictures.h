#pragma once

#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class GxIndexReread;

/** The preset library's part in its packs' pictures, which are PNG files in the image cache: which request for a
    pack's picture is the latest for its target, and when a cached picture that no pack shows any more may be
    deleted. The library (GxPresetManager) owns one and keeps its packs; it tells this what it needs of them through
    two questions given to the constructor. Message thread, unless said otherwise. */
class GxPackPictures final
{
public:
    /** A pack's picture: its name (the PNG's file name in the image cache without ".png", empty for none) and the
        image itself (null for none). Requests are kept by the address of the pair they fill. */
    using PackImage = std::pair<juce::String, juce::Image>;

    /** What this needs of the library, asked on the message thread. */
    struct Library
    {
        /** True when a pack of the library shows the cached picture of that name. */
        std::function<bool (const juce::String& imageName)> isShownByPack;
        /** True while a pack import is under way or waits for the index recording its pack: it may have chosen a
            cached picture with the same bytes as its own. */
        std::function<bool()> isImportUnderWay;
    };

    /** The store and the reread are the library's own for its index (libraryFile); both outlive this. Work that runs
        after this may be gone checks libraryAlive first. */
    GxPackPictures (GxLibraryStore& store, const GxIndexReread& reread, const juce::File& imageCacheFolder,
                    const juce::File& libraryFile, std::weak_ptr<bool> libraryAlive, Library library);

    /** A new request for a picture of the target (null for none): it outdates every earlier one for the same target,
        a clearing one too. Gives the request's number. */
    juce::uint64 newRequest (const PackImage* target);
    /** True when the request is the latest one still wanted for the target. */
    [[nodiscard]] bool isLatestRequest (const PackImage* target, juce::uint64 request) const;
    /** Drops the target's request: its result is wanted no more, or has been delivered. */
    void forgetTarget (const PackImage* target);

    /** Deletes the image cache's picture of that name once no pack uses it any more, here or in the index as the
        file holds it (another copy's pack may show the same cached picture): decided on the pool, under the index's
        lock, after this copy's waiting write; when the library index named it, only once the index without it has
        been written. Returns at once. */
    void removeUnused (const juce::String& imageName, bool indexNamedIt);

private:
    /** The store thread's part of removeUnused; false while another copy holds the lock. */
    static bool checkPictureInIndex (const std::function<std::optional<bool>()>& isUnnamed,
                                     const std::function<void()>& deleteIt);
    /** True when neither the index as all copies see it nor a change kept beside it names the picture; nothing
        while another copy holds the lock. Any thread but the message thread. */
    static std::optional<bool> isPictureUnnamed (const GxLibraryStore::Reader& reader, const juce::File& file,
                                                 const juce::String& imageName);
    /** The message thread's last word: a pack of this copy, or an import under way, may show it since. */
    void deletePictureNoPackShows (const juce::File& picture, const juce::String& imageName);

    GxLibraryStore& store;
    const GxIndexReread& reread;
    const juce::File imageCacheFolder;
    const juce::File libraryFile;
    const std::weak_ptr<bool> libraryAlive;
    const Library library;

    // The latest image request for each target; a job's result for an older one is dropped.
    std::map<const PackImage*, juce::uint64> requests;
    juce::uint64 lastRequest = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPackPictures)
};
