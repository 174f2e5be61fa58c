#pragma once

#include "core/GxOneShotTimer.h"
#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class GxFolderWatch;

/** Hears of other running copies' changes to one library, with no action of the user: the kernel tells of another
    copy's journal growing or its checkpoint landing beside the index, and the library is asked to read its index
    again, on the message thread, once however many changes come meanwhile. A library that cannot take a read now
    (one is under way, whose caller waits for its answer) is asked again a little later, until it takes one.

    One further folder of the library's own files may be watched as well (the user's preset files, say): a change
    of a file there that the filter accepts asks for that folder's listing, once per burst too.

    Made and destroyed on the message thread; nothing is called once it is destroyed, and its destruction never waits
    on a drive (GxFolderWatch). */
class GxOtherCopyWatch final
{
public:
    /** Asked on the message thread to read the index again; false when it cannot now, and it is asked again. */
    using ReadAgain = std::function<bool()>;

    GxOtherCopyWatch (GxLibraryStore::Reader reader, const juce::File& indexFile, ReadAgain readAgain);

    /** The same, with a folder whose files the filter accepts (by name; on the watch's thread) asking for
        listAgain. */
    GxOtherCopyWatch (GxLibraryStore::Reader reader, const juce::File& indexFile, ReadAgain readAgain,
                      const juce::File& folder, std::function<bool (const juce::String& fileName)> filter,
                      std::function<void()> listAgain);

    ~GxOtherCopyWatch();

    /** True once every folder that exists is watched (tests wait for it before changing anything). */
    [[nodiscard]] bool isWatching() const noexcept;

    /** How long a library that could not take a read waits before it is asked again. */
    static constexpr int retryMs = 200;

private:
    void askToReadAgain();

    const ReadAgain readAgain;
    GxOneShotTimer retry { [this] { askToReadAgain(); } };
    // Posted calls hold it weakly and drop out once this is gone.
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // One call posted at a time for each, however many changes the kernel tells of meanwhile.
    const std::shared_ptr<std::atomic<bool>> readPosted = std::make_shared<std::atomic<bool>> (false);
    const std::shared_ptr<std::atomic<bool>> listingPosted = std::make_shared<std::atomic<bool>> (false);
    // Last: destroyed first, so no callback of its runs once the rest is going.
    std::unique_ptr<GxFolderWatch> watch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxOtherCopyWatch)
};
