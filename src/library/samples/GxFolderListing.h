#pragma once

#include "core/GxListingExecutor.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

/** Keeps the audio-file listings of the sample folders, so that showing a folder or filtering it never reads the
    disk on the message thread.

    A folder asked for the first time, or again after refresh(), is listed on a listing thread (GxListingExecutor); meanwhile the kept
    listing (empty at first) is handed out. When a listing arrives and differs from the kept one, onChanged runs on
    the message thread. Listings follow no symbolic link into a folder they have already entered. Message thread,
    except scan(). */
class GxFolderListing final
{
public:
    /** One listed file with its name without extension, as shown and in lower case for the search. */
    struct Entry
    {
        juce::File file;
        juce::String name;
        juce::String searchName;

        bool operator== (const Entry& other) const { return file == other.file; }
    };

    using Listing = std::shared_ptr<const std::vector<Entry>>;

    explicit GxFolderListing (const juce::String& audioWildcard);
    ~GxFolderListing();

    /** The kept listing of the folder (never null); queues a listing when none is kept or it is stale. */
    Listing get (const juce::File& folder, bool recursive);

    /** Marks every kept listing stale: each is listed again when next asked for. */
    void refresh();

    /** True while a listing is under way. */
    bool isListing() const noexcept { return ! pending.empty(); }

    /** Runs on the message thread when an arrived listing differs from what was kept. */
    std::function<void()> onChanged;

    /** Lists the regular files matching the wildcard in the folder (and, when recursive, its sub-folders), hidden
        ones included, sorted in natural order of their full paths ignoring case. A folder reached a second time (a
        symbolic-link loop) is not entered again, nor is the staging folder of a pack import still unpacking. Stops early, with what it has, once shouldStop says so. Any
        thread. */
    static std::vector<Entry> scan (const juce::File& folder, bool recursive, const juce::String& wildcard,
                                    const std::function<bool()>& shouldStop = {});

private:
    using Key = std::pair<juce::String, bool>;
    void list (const Key& key);
    void take (const Key& key, std::vector<Entry>&& entries);

    const juce::String wildcard;
    std::map<Key, Listing> listings;
    std::set<Key> pending, stale;
    juce::SharedResourcePointer<GxListingExecutor> executor;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFolderListing)
};
