#include "library/samples/GxFolderListingCache.h"

#include "core/GxThreadPool.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
class GxFolderListingCacheTest : public ::testing::Test
{
protected:
    /** A folder that looks long unchanged, so that a listing of it may be kept. */
    juce::String oldFolder (const juce::String& name)
    {
        const auto made = folder / name;
        EXPECT_TRUE (made.createDirectory());
        EXPECT_TRUE (made.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        return made.getFullPathName();
    }

    static GxFolderListingCache::Listing listingOf (int numFiles)
    {
        GxFolderListingCache::Files files;
        for (int i = 0; i < numFiles; ++i)
            files.add (juce::File ("/kit/hit " + juce::String (i) + ".wav"));
        return GxFolderListingCache::makeListing (std::move (files));
    }

    ~GxFolderListingCacheTest() override
    {
        // Let-go listings are freed on the pool: none may outlive the test.
        juce::SharedResourcePointer<GxThreadPool> pool;
        EXPECT_TRUE (gxPumpUntil ([&] { return pool->getNumJobs() == 0; }, 30000));
    }

    GxTempFolder folder;
};
} // namespace

TEST_F (GxFolderListingCacheTest, KeepsOnlyListingsItCanTellCurrentWithinItsBounds)
{
    using Cache = GxFolderListingCache;
    struct Case
    {
        const char* name;
        std::function<Cache::Stamp (const juce::String&)> stampAtListing;
        int numFiles;
        bool isKept;
    };

    const Case cases[] = {
        { "a long unchanged folder", [] (const juce::String& f) { return Cache::stampOf (f); }, 10, true },
        { "a folder changed since its listing",
          [] (const juce::String& f) { return Cache::Stamp (*Cache::stampOf (f) - 1); }, 10, false },
        { "a folder changed just now, within its clock's tick",
          [] (const juce::String& f)
          {
              EXPECT_TRUE (juce::File (f).setLastModificationTime (juce::Time::getCurrentTime()));
              return Cache::stampOf (f);
          },
          10, false },
        { "a folder whose time could not be read", [] (const juce::String&) { return Cache::Stamp(); }, 10, false },
        { "more files than the cache holds", [] (const juce::String& f) { return Cache::stampOf (f); },
          Cache::maxFiles + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Cache cache;
        const auto kit = oldFolder (juce::String (c.name).replaceCharacter (' ', '-'));
        const auto listing = listingOf (c.numFiles);
        cache.keep (kit, c.stampAtListing (kit), listing);
        EXPECT_EQ (cache.find (kit), c.isKept ? listing : nullptr);
    }
}

TEST_F (GxFolderListingCacheTest, TheFolderUsedLongestAgoGoesFirst)
{
    GxFolderListingCache cache;
    std::vector<juce::String> kits;
    for (int i = 0; i <= GxFolderListingCache::maxFolders; ++i)
        kits.push_back (oldFolder ("kit " + juce::String (i)));

    // Each listing holds a share of the files: the last one to come takes the count over its bound too.
    const auto share = GxFolderListingCache::maxFiles / GxFolderListingCache::maxFolders;
    for (int i = 0; i < GxFolderListingCache::maxFolders; ++i)
        cache.keep (kits[(size_t) i], GxFolderListingCache::stampOf (kits[(size_t) i]), listingOf (share));

    // The first folder is used again, so the second is now the one used longest ago.
    ASSERT_NE (cache.find (kits[0]), nullptr);
    cache.keep (kits.back(), GxFolderListingCache::stampOf (kits.back()), listingOf (share));

    EXPECT_EQ (cache.find (kits[1]), nullptr);
    for (const auto i : { 0, 2, GxFolderListingCache::maxFolders - 1, GxFolderListingCache::maxFolders })
        EXPECT_NE (cache.find (kits[(size_t) i]), nullptr) << "kit " << i;
}

TEST_F (GxFolderListingCacheTest, AListingFoundStaleReplacesTheKeptOneEvenWhenItIsNotKept)
{
    GxFolderListingCache cache;
    const auto kit = oldFolder ("kit");
    const auto stamp = GxFolderListingCache::stampOf (kit);
    const auto kept = listingOf (3);
    cache.keep (kit, stamp, kept);
    ASSERT_EQ (cache.peek (kit).listing, kept);
    EXPECT_EQ (cache.peek (kit).stamp, stamp);

    // A newer listing whose folder's time could not be read: the old listing is no longer trusted either.
    cache.keep (kit, {}, listingOf (4));
    EXPECT_EQ (cache.peek (kit).listing, nullptr);
    EXPECT_EQ (cache.find (kit), nullptr);
}
