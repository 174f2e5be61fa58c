#include "library/store/GxOtherCopyWatch.h"

#include "core/GxFolderWatch.h"
#include "core/GxLatePost.h"

namespace
{
/** Posts call unless one posted by the same flag has not run yet; dropped once the owner (alive) is gone. */
void postOnce (const std::shared_ptr<std::atomic<bool>>& isPosted, const std::weak_ptr<bool>& alive,
               std::function<void()> call)
{
    if (isPosted->exchange (true))
        return;
    GxLatePost::post (
        [isPosted, weak = alive, call = std::move (call)]
        {
            // Cleared before the call: a change the kernel tells of while it runs asks once more.
            isPosted->store (false);
            // The owner is destroyed on the message thread, where this runs.
            if (! weak.expired())
                call();
        });
}
} // namespace

GxOtherCopyWatch::GxOtherCopyWatch (GxLibraryStore::Reader reader, const juce::File& indexFile,
                                    ReadAgain readAgainToUse)
    : GxOtherCopyWatch (std::move (reader), indexFile, std::move (readAgainToUse), {}, {}, {})
{}

GxOtherCopyWatch::GxOtherCopyWatch (GxLibraryStore::Reader reader, const juce::File& indexFile,
                                    ReadAgain readAgainToUse, const juce::File& folder,
                                    std::function<bool (const juce::String& fileName)> filter,
                                    std::function<void()> listAgain)
    : readAgain (std::move (readAgainToUse))
{
    GxLatePost::open();
    juce::Array<juce::File> folders { indexFile.getParentDirectory() };
    if (folder != juce::File())
        folders.add (folder);

    watch = std::make_unique<GxFolderWatch> (
        folders,
        [reader = std::move (reader), filesFolder = folder, filter = std::move (filter),
         listAgain = std::move (listAgain), readPosted = readPosted, listingPosted = listingPosted,
         alive = std::weak_ptr<bool> (alive), this] (const juce::File& changedFolder, const juce::String& fileName)
        {
            // This copy's own writes, in either folder, ask for nothing.
            if (filesFolder != juce::File() && changedFolder == filesFolder)
            {
                if (filter (fileName))
                    postOnce (listingPosted, alive, listAgain);
                return;
            }
            if (reader.isAnotherCopysChange (fileName))
                postOnce (readPosted, alive, [this] { askToReadAgain(); });
        });
}

GxOtherCopyWatch::~GxOtherCopyWatch()
{
    watch.reset();
}

bool GxOtherCopyWatch::isWatching() const noexcept
{
    return watch->isWatching();
}

void GxOtherCopyWatch::askToReadAgain()
{
    if (! readAgain())
        retry.callAfter (retryMs);
}
