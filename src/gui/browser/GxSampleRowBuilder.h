#pragma once

#include "gui/browser/GxSampleRows.h"
#include "library/samples/GxFolderListing.h"
#include "library/samples/GxSampleManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

/** One build of the sample list's rows. The sources of a view are taken on the message thread: folder listings as
    they are shared, the library's sets copied a slice at a time so that no slice holds the thread for long. The rows
    are then made from the copies on a pool thread, which never touches the library.

    Every step but build() belongs to the message thread. */
class GxSampleRowBuilder final
{
public:
    /** Rows whose names do not contain the search text (ignoring case) are left out. */
    explicit GxSampleRowBuilder (const juce::String& searchText);

    /** Adds a run of rows from a folder listing. */
    void addListing (GxFolderListing::Listing listing);

    /** Adds a run of rows from a set of the library, which must stay alive until copySome has copied it; with
        fromFavorites every row of it shows its heart. */
    void addSet (const GxSampleManager::FileSet& set, bool fromFavorites);

    /** The favourites whose rows show their hearts; copied as the sets are. */
    void setFavorites (const GxSampleManager::FileSet& set);

    /** The entries of every source (before the search narrows them). */
    size_t getNumEntries() const;

    /** Copies the sets until all are copied or the time (juce::Time::getMillisecondCounterHiRes) passes; true once
        all are. A set changed between calls goes on after the last file copied, in its order. */
    bool copySome (double deadlineMs);

    /** The rows, or nothing when shouldStop said so first. Any thread, once copySome returned true. */
    std::optional<GxSampleRows> build (const std::function<bool()>& shouldStop) const;

private:
    struct Source
    {
        GxFolderListing::Listing listing;
        const GxSampleManager::FileSet* set = nullptr;
        std::vector<juce::File> files;
        bool fromFavorites = false;
    };

    static bool copySome (Source& source, double deadlineMs);
    bool addRows (GxSampleRows& rows, const Source& source, const std::function<bool (const juce::File&)>& isFavorite,
                  const std::function<bool()>& shouldStop) const;

    std::vector<Source> sources;
    Source favorites;
    const juce::String search;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleRowBuilder)
};
