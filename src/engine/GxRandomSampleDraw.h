#pragma once

#include "core/GxGlobal.h"
#include "core/GxListingExecutor.h"
#include "library/samples/GxFolderListingCache.h"

#include <juce_core/juce_core.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class GxManager;

/** Gives tracks a random other audio file from the folder of their current sample: the random-sample command of the
    controls manager (which a learned MIDI control runs) and the dice buttons of the control panel and of the
    library's sample lanes all draw through it.

    Draws run one after another in the order they were started: each reads its tracks' files once the draw before it
    has handed its loads on or given up, so no draw is lost to another. A folder's listing is kept
    (GxFolderListingCache, shared by every draw of the process) and used again while the folder's time, read on a
    listing thread (GxListingExecutor), is unchanged; other folders are listed there, so neither a folder of thousands of files nor a drive
    that stops answering holds up the window. A draw without any track to draw for completes within start(); the
    others complete later, and their loads follow on the message thread in one undo step, and only for the tracks
    that nothing has set since the draw was started (GxSample::getSetCount: a sample load, a clear or a preset load,
    also one that gives the track the file it held) other than the draws started before it, and that are still not
    locked. Tracks without a sample, locked
    tracks and folders without another audio file are skipped; a draw that gives no track a new file takes no undo
    step. No listing is freed on the message thread.

    A folder on a drive that stops answering must not hold up what comes after: a draw gives up once a listing it
    waits for has run for the give-up time (the time it waited behind other listings does not count: a busy
    machine is no hung drive), and then loads nothing, neither then nor when the listing arrives, since
    whatever ran after it may have set the tracks since. Each folder has at most one listing on its way; a later draw
    that needs it waits for that one (and so gives up at once when it is overdue). A listing that arrives late is
    still kept for the draws after it. Message thread only, except the static functions. */
class GxRandomSampleDraw final
{
public:
    explicit GxRandomSampleDraw (GxManager& manager);
    ~GxRandomSampleDraw();

    /** Queues a draw for a track number: 1 to 8 for one track, 0 for all eight. whenDone, when given, runs on the
        message thread once the draw's loads have been started (after a draw that changed nothing too) or once it
        gave up, possibly before start() returns; not when this object goes first. */
    void start (juce::uint8 trackNumber, std::function<void()> whenDone = {});

    /** True from a start until every draw started has been handed on or has given up. */
    bool isListing() const noexcept { return waiting != nullptr || ! requests.empty(); }

    /** How many folders this object's draws have had read (the others were kept from before and unchanged). */
    int getListingCount() const noexcept { return listingCount; }

    /** How long a draw waits for a folder's listing, from when that listing starts running, before it
        gives up. */
    static constexpr int defaultGiveUpAfterMs = 1000;

    /** Sets the time draws started from now on wait for a listing; defaultGiveUpAfterMs until then. */
    void setGiveUpAfter (int milliseconds) noexcept { giveUpAfterMs = juce::jmax (0, milliseconds); }

    /** Reads one folder's audio files on a listing thread; shouldStop says when to stop early. */
    using Lister = std::function<juce::Array<juce::File> (const juce::String& folder, const juce::String& wildcard,
                                                          const std::function<bool()>& shouldStop)>;

    /** Replaces how the folders of later listings are read (the disk, by default): a stand-in for a slow or hung
        drive. The lister runs on listing threads and may outlive this object. */
    void setLister (Lister listerToUse) { lister = std::move (listerToUse); }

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
    class Deadline;
    using Clock = std::chrono::steady_clock;

    using SetCounts = std::array<juce::uint32, GxGlobal::numTracks>;

    struct Request
    {
        juce::uint8 trackNumber;
        std::function<void()> whenDone;
        /** Each track's set count when the draw was started. */
        SetCounts setCounts;
    };

    /** One folder of a draw: its files once they arrived, and the listing kept from before, to be checked. */
    struct Folder
    {
        juce::String path;
        GxFolderListingCache::Listing files;
        GxFolderListingCache::Kept kept;
    };

    /** One track's part of a draw: the file it held when the draw began, its set count then, and its folder. */
    struct Target
    {
        juce::uint8 track;
        juce::String currentPath;
        juce::uint32 setCount;
        size_t folder;
    };

    struct Draw
    {
        std::vector<Target> targets;
        std::vector<Folder> folders;
        std::function<void()> whenDone;
    };

    /** The one draw whose listings are on their way, and the give-up time it was started with. */
    struct Waiting
    {
        Draw draw;
        std::chrono::milliseconds giveUpAfter;
    };

    void drawWhileReady();
    void begin (Request&& request);
    /** Starts the listings of the draw's folders that none has on its way yet. */
    void requestListings (Draw& draw);
    void listingStarted (const juce::String& folder, Clock::time_point startedAt);
    void landed (const juce::String& folder, GxFolderListingCache::Stamp stamp, GxFolderListingCache::Listing files,
                 bool isRead);
    void deadlinePassed();
    /** When the earliest listing the waiting draw still waits for started; none while all still queue. */
    std::optional<Clock::time_point> earliestStartWaitedFor() const;
    /** Gives the waiting draw up when it is overdue and tells so; otherwise arms the deadline for it, if any. */
    bool giveUpWhenOverdue();
    void finishWaiting();
    void giveUp();
    void complete (Draw&& draw);
    SetCounts currentSetCounts() const;
    /** The draws still queued behind this one started before its loads: those loads are no newer command to
        them. */
    void passOnOwnLoads (const SetCounts& before, const SetCounts& after);
    static void releaseListings (Draw& draw);
    static void releaseListing (GxFolderListingCache::Listing&& listing);

    GxManager& manager;
    juce::SharedResourcePointer<GxFolderListingCache> cache;
    juce::SharedResourcePointer<GxListingExecutor> listings;
    std::deque<Request> requests;
    std::unique_ptr<Waiting> waiting;
    // Each folder with a listing on its way, and when that listing started (none while it is queued).
    std::map<juce::String, std::optional<Clock::time_point>> listingsUnderWay;
    Lister lister;
    int giveUpAfterMs = defaultGiveUpAfterMs;
    bool isDrawing = false;
    int listingCount = 0;
    // Stopped first by the destructor: its thread posts to this object.
    std::unique_ptr<Deadline> deadline;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxRandomSampleDraw)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRandomSampleDraw)
};
