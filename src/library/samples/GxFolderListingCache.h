#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

/** Keeps the audio-file listings of folders that random draws read, so that a later draw in an unchanged folder
    needs no new listing. A kept listing counts as current while its folder's modification time (which changes
    whenever a file is added, removed or renamed in it) is the one read just before it was listed.

    The cache is bounded: at most maxFolders folders and maxFiles files in all; the folder used longest ago goes
    first. A listing is never freed on the message thread: those the cache lets go of are handed to the shared pool,
    which runs their destructors there (a listing of tens of thousands of files takes milliseconds to free).

    Message thread, except stampOf(), release() and the counters. */
class GxFolderListingCache final
{
public:
    using Files = juce::Array<juce::File>;
    using Listing = std::shared_ptr<const Files>;

    /** A folder's modification time in the file system's own resolution; empty when it cannot be read. */
    using Stamp = std::optional<std::int64_t>;

    static constexpr int maxFolders = 16;
    static constexpr int maxFiles = 250000;

    GxFolderListingCache();
    ~GxFolderListingCache();

    /** The kept listing of the folder while the folder is unchanged, else null (and a stale listing is let go).
        Reads only the folder's modification time. Message thread. */
    Listing find (const juce::String& folder);

    /** A kept listing with the stamp its folder had when it was listed. */
    struct Kept
    {
        Listing listing;
        Stamp stamp;
    };

    /** The kept listing of the folder, current or not (null when none is kept), without touching the disk: a folder
        on a drive that stops answering must not hold up the message thread. Whoever uses it compares its stamp
        with stampOf() on another thread. Message thread. */
    Kept peek (const juce::String& folder);

    /** Keeps a listing made on another thread, with the stamp its folder had before it was listed, in place of the
        one kept before; a listing whose stamp is empty, too recent to tell a later change from it, or too large is
        not kept (and the one before is let go all the same: it was found stale). The caller still owns its
        reference (and lets it go with release()). Message thread. */
    void keep (const juce::String& folder, Stamp stamp, const Listing& listing);

    /** The folder's modification time. Reads the disk: any thread but the audio thread. */
    static Stamp stampOf (const juce::String& folder);

    /** How many times stampOf() ran on the message thread since the process started. Any thread. */
    static int getStampsReadOnMessageThread() noexcept;

    /** Makes a listing with a counter on its destruction, for the check that no message thread frees one. Any
        thread. */
    static Listing makeListing (Files&& files);

    /** Lets go of the references on a pool thread, so that the message thread never runs a listing's destructor.
        Any thread. */
    static void release (std::vector<Listing>&& listings);

    /** How many listings made by makeListing() were destroyed on the message thread since the process started
        (zero unless something bypassed release()). Any thread. */
    static int getListingsFreedOnMessageThread() noexcept;

private:
    struct Entry
    {
        juce::String folder;
        std::int64_t stamp;
        Listing listing;
    };

    void evictBeyondBounds();

    // Most recently used first.
    std::list<Entry> entries;
    int fileCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFolderListingCache)
};
