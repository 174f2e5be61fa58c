#include "library/samples/GxFolderListingCache.h"

#include "core/GxThreadPool.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <utility>

namespace
{
// A change within the same tick of the folder's clock leaves its time as it was: a listing is kept only once its
// folder's time lies further back than the coarsest clock a drive may have (FAT counts in steps of two seconds).
constexpr auto settledAfter = std::chrono::seconds (3);

std::atomic<int> freedOnMessageThread { 0 };
std::atomic<int> stampsReadOnMessageThread { 0 };

// Cancellations name the engine whose jobs go; releases belong to no engine, so none of them removes one.
const char releaseOwner = 0;

class ListingReleaseJob final : public GxThreadPool::Job
{
public:
    explicit ListingReleaseJob (std::vector<GxFolderListingCache::Listing>&& toRelease)
        : GxThreadPool::Job ("release-folder-listings", &releaseOwner), listings (std::move (toRelease))
    {}

    JobStatus runJob() override
    {
        // Pool thread.
        listings.clear();
        return jobHasFinished;
    }

private:
    std::vector<GxFolderListingCache::Listing> listings;
};
} // namespace

GxFolderListingCache::GxFolderListingCache() = default;

GxFolderListingCache::~GxFolderListingCache()
{
    std::vector<Listing> kept;
    for (auto& entry : entries)
        kept.push_back (std::move (entry.listing));
    release (std::move (kept));
}

GxFolderListingCache::Listing GxFolderListingCache::find (const juce::String& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [&folder] (const Entry& entry) { return entry.folder == folder; });
    if (found == entries.end())
        return {};

    if (const auto stamp = stampOf (folder); stamp != found->stamp)
    {
        // Not a braced list: its element would be copied into the vector, and the message thread would then hold
        // a reference of its own until the end of this statement, maybe the last one.
        std::vector<Listing> stale;
        stale.push_back (std::move (found->listing));
        fileCount -= stale.front()->size();
        entries.erase (found);
        release (std::move (stale));
        return {};
    }

    entries.splice (entries.begin(), entries, found);
    return found->listing;
}

GxFolderListingCache::Kept GxFolderListingCache::peek (const juce::String& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [&folder] (const Entry& entry) { return entry.folder == folder; });
    if (found == entries.end())
        return {};

    entries.splice (entries.begin(), entries, found);
    return { found->listing, found->stamp };
}

void GxFolderListingCache::keep (const juce::String& folder, Stamp stamp, const Listing& listing)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<Listing> replaced;
    const auto found = std::find_if (entries.begin(), entries.end(),
                                     [&folder] (const Entry& entry) { return entry.folder == folder; });
    if (found != entries.end())
    {
        fileCount -= found->listing->size();
        replaced.push_back (std::move (found->listing));
        entries.erase (found);
    }
    release (std::move (replaced));

    using FileClock = std::filesystem::file_time_type::clock;
    const auto settledBefore = (FileClock::now() - settledAfter).time_since_epoch().count();
    if (listing == nullptr || ! stamp.has_value() || *stamp >= settledBefore || listing->size() > maxFiles)
        return;

    fileCount += listing->size();
    entries.push_front ({ folder, *stamp, listing });
    evictBeyondBounds();
}

void GxFolderListingCache::evictBeyondBounds()
{
    std::vector<Listing> evicted;
    while ((int) entries.size() > maxFolders || fileCount > maxFiles)
    {
        fileCount -= entries.back().listing->size();
        evicted.push_back (std::move (entries.back().listing));
        entries.pop_back();
    }
    release (std::move (evicted));
}

GxFolderListingCache::Stamp GxFolderListingCache::stampOf (const juce::String& folder)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        ++stampsReadOnMessageThread;

    std::error_code error;
    const auto time = std::filesystem::last_write_time (folder.toStdString(), error);
    return error ? Stamp() : Stamp (time.time_since_epoch().count());
}

GxFolderListingCache::Listing GxFolderListingCache::makeListing (Files&& files)
{
    return Listing (new Files (std::move (files)),
                    [] (const Files* listing)
                    {
                        if (juce::MessageManager::existsAndIsCurrentThread())
                            ++freedOnMessageThread;
                        delete listing;
                    });
}

void GxFolderListingCache::release (std::vector<Listing>&& listings)
{
    std::erase (listings, nullptr);
    if (listings.empty())
        return;

    juce::SharedResourcePointer<GxThreadPool> pool;
    pool->addJob (new ListingReleaseJob (std::move (listings)), true);
}

int GxFolderListingCache::getStampsReadOnMessageThread() noexcept
{
    return stampsReadOnMessageThread.load();
}

int GxFolderListingCache::getListingsFreedOnMessageThread() noexcept
{
    return freedOnMessageThread.load();
}
