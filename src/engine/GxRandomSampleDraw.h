#pragma once

#include "library/GxFolderListingCache.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <vector>

class GxManager;

/** Gives tracks a random other audio file from the folder of their current sample: the random-sample command of the
    controls manager (which a learned MIDI control runs) and the dice buttons of the control panel and of the
    library's sample lanes all draw through it.

    Draws run one after another in the order they were started: each reads its tracks' files once the draw before it
    has handed its loads on, so no draw is lost to another. A folder's listing is kept (GxFolderListingCache, shared
    by every draw of the process) while the folder is unchanged: a draw whose folders are all kept completes within
    start(). Other folders are listed on the shared pool, so a folder of thousands of files never holds up the
    window; the loads follow on the message thread in one undo step, and only for the tracks that still hold the
    file they held when the draw began and are still not locked. Tracks without a sample, locked tracks and folders
    without another audio file are skipped; a draw that gives no track a new file takes no undo step. No listing is
    freed on the message thread. Message thread only, except the static functions. */
class GxRandomSampleDraw final
{
public:
    explicit GxRandomSampleDraw (GxManager& manager);
    ~GxRandomSampleDraw();

    /** Queues a draw for a track number: 1 to 8 for one track, 0 for all eight. whenDone, when given, runs on the
        message thread once the draw's loads have been started (after a draw that changed nothing too), possibly
        before start() returns; not when this object goes first. */
    void start (juce::uint8 trackNumber, std::function<void()> whenDone = {});

    /** True from a start until every draw started has been handed on. */
    bool isListing() const noexcept { return isWaitingForListing || ! requests.empty(); }

    /** How many folders the draws of this object have had listed (the others were kept from before). */
    int getListingCount() const noexcept { return listingCount; }

    /** The files matching the wildcard directly in the folder of currentPath (the path up to its last separator),
        in the order of GxFolderListing::scan; empty when the path has no folder or the folder does not exist. Stops
        early once shouldStop says so. Reads the disk: any thread but the audio thread. */
    static juce::Array<juce::File> listFolderOf (const juce::String& currentPath, const juce::String& wildcard,
                                                 const std::function<bool()>& shouldStop = {});

    /** One of the files other than currentPath (compared exactly), each with the same chance, drawn with
        random.nextInt; the list is neither copied nor searched. A default juce::File when there is none, without a
        draw. */
    static juce::File pickOther (const juce::Array<juce::File>& files, const juce::String& currentPath,
                                 juce::Random& random);

private:
    class ListingJob;

    struct Request
    {
        juce::uint8 trackNumber;
        std::function<void()> whenDone;
    };

    /** One folder of a draw: kept from before, or listed for it (then with the time it had before). */
    struct Folder
    {
        juce::String path;
        GxFolderListingCache::Listing files;
        GxFolderListingCache::Stamp stamp;
        bool isListed = false;
    };

    /** One track's part of a draw: the file it held when the draw began, and its folder. */
    struct Target
    {
        juce::uint8 track;
        juce::String currentPath;
        size_t folder;
    };

    struct Draw
    {
        std::vector<Target> targets;
        std::vector<Folder> folders;
        std::function<void()> whenDone;
    };

    void drawWhileReady();
    void begin (Request&& request);
    void listed (Draw&& draw);
    void complete (Draw&& draw);
    static void releaseListings (Draw& draw);

    GxManager& manager;
    juce::SharedResourcePointer<GxFolderListingCache> cache;
    std::deque<Request> requests;
    bool isWaitingForListing = false;
    bool isDrawing = false;
    int listingCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxRandomSampleDraw)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRandomSampleDraw)
};
