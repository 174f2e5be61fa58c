#pragma once

#include "core/GxSmartPresetSource.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <utility>

/** Lists preset folders, and keeps what the library (GxPresetManager) needs to take a listing of its user folder
    made in the background: this copy's own changes of that folder while a listing may have missed them. A listing
    is begun on the message thread, made on another, and then taken or ended on the message thread; this copy's own
    changes are noted there too. */
class GxUserPresetListing final
{
public:
    using PresetSet = GxSmartPresetSource::PresetSet;

    GxUserPresetListing() = default;

    /** Adds prefix + name for every "*.gxp" file (extension in any letter case) directly inside the folder whose
        name is a plain file name; a link counts as what it points at. Any thread. */
    static void scanFolder (const juce::File& folder, juce::juce_wchar prefix, PresetSet& presets);

    /** Notes that this copy wrote (isThere) or removed a user preset's file, for the listings under way, which began
        before and cannot have seen it. */
    void noteOwnChange (const juce::String& identifier, bool isThere);
    /** A background listing of the user folder begins: what it is to be told of at its end. */
    [[nodiscard]] juce::uint64 beginListing();
    /** Ends a listing begun at that point and gives what it listed with this copy's own changes since made on it (a
        listing that began before a save cannot prove the saved preset gone). */
    [[nodiscard]] PresetSet takeListing (PresetSet listed, juce::uint64 begunAt);
    /** A listing that was begun ends without being taken. */
    void endListing();

    /** For tests only: runs on the pool thread of each background listing of the user folder once the folder is
        listed, before the listing goes to the message thread; empty for none. Any thread. */
    static void setAfterListingForTesting (std::function<void()> hook);
    /** Runs the hook set for tests, if any: a background listing has listed the folder. Any thread. */
    static void folderListed();

private:
    // This copy's own changes of the user folder, counted, and the latest one of each preset (its number and whether
    // the file is there after it), kept while a listing that may have missed it is under way.
    juce::uint64 ownChanges = 0;
    std::map<juce::String, std::pair<juce::uint64, bool>> recentOwnChanges;
    int listingsUnderWay = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxUserPresetListing)
};
