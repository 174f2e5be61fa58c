#include "engine/GxRandomSampleDraw.h"

#include "core/GxGlobal.h"
#include "core/GxLatePost.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "library/samples/GxFolderListing.h"
#include "library/samples/GxSampleManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace
{
// The path up to the last separator; empty for a path without one (a track without a sample).
juce::String folderOf (const juce::String& path)
{
    const auto separator = path.lastIndexOfChar (juce::File::getSeparatorChar());
    // A file at the top of the tree has the root as its folder.
    return separator < 0 ? juce::String() : path.substring (0, juce::jmax (1, separator));
}

juce::Array<juce::File> listAudioFilesIn (const juce::String& folder, const juce::String& wildcard,
                                          const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> files;
    for (const auto& entry : GxFolderListing::scan (juce::File (folder), false, wildcard, shouldStop))
        files.add (entry.file);

    return files;
}
} // namespace

/** Lists one folder on a thread of the listing executor, unless the listing kept from before is still current, then
    hands the listing to the owner on the message thread, if the owner still exists. A listing cut short by a
    cancellation arrives empty, so that the folder counts as no longer under way. Holds nothing of its owner but a weak
    reference: on a hung drive it may outlive the owner, the engine and the executor. */
class GxRandomSampleDraw::ListingJob final
{
public:
    ListingJob (GxRandomSampleDraw& owner, const juce::String& folderToList, GxFolderListingCache::Kept keptBefore)
        : weakOwner (&owner),
          folder (folderToList),
          kept (std::move (keptBefore)),
          wildcard (GxManager::wildcardForAudioFormats),
          lister (owner.lister ? owner.lister : Lister (listAudioFilesIn))
    {}

    void run (const GxListingExecutor::ShouldStop& shouldExit)
    {
        // Listing thread. The give-up time counts from here, not from the request: a listing queued behind others
        // on a loaded machine is not hung.
        GxLatePost::post (
            [weak = weakOwner, path = folder, startedAt = Clock::now()]
            {
                if (auto* owner = weak.get())
                    owner->listingStarted (path, startedAt);
            });

        // The time is read first: a change made while the folder is read then shows as a new time.
        auto stamp = GxFolderListingCache::stampOf (folder);
        const auto isRead = kept.listing == nullptr || ! stamp.has_value() || stamp != kept.stamp;
        auto files = isRead ? GxFolderListingCache::makeListing (lister (folder, wildcard, shouldExit))
                            : std::move (kept.listing);
        kept.listing.reset();
        if (shouldExit())
        {
            // Without a stamp the part read is not kept for later draws.
            files = GxFolderListingCache::makeListing ({});
            stamp.reset();
        }

        GxLatePost::post (
            [weak = weakOwner, path = folder, stamp, listing = std::move (files), isRead]() mutable
            {
                if (auto* owner = weak.get())
                    owner->landed (path, stamp, std::move (listing), isRead);
                else
                    releaseListing (std::move (listing));
            });
    }

    // Let go here when the job is dropped unrun, perhaps on the message thread.
    ~ListingJob() { releaseListing (std::move (kept.listing)); }

private:
    juce::WeakReference<GxRandomSampleDraw> weakOwner;
    const juce::String folder;
    GxFolderListingCache::Kept kept;
    const juce::String wildcard;
    const Lister lister;
};

/** Posts deadlinePassed() to the owner once the time it was armed for has come. A thread of its own rather than a
    juce::Timer, whose thread wakes the process for good once started, or a pool job, which a pool held by hung
    listings would never run. */
class GxRandomSampleDraw::Deadline final : private juce::Thread
{
public:
    explicit Deadline (GxRandomSampleDraw& owner) : juce::Thread ("gx-draw-deadline"), weakOwner (&owner) {}

    ~Deadline() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

    /** Message thread. A later time replaces an earlier one. */
    void arm (Clock::time_point when)
    {
        dueAt = when.time_since_epoch().count();
        if (! isThreadRunning())
            startThread();
        notify();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            auto due = dueAt.load();
            const auto now = Clock::now().time_since_epoch().count();
            if (due == notArmed)
                wait (-1);
            else if (now < due)
                wait ((int) juce::jlimit<Clock::rep> (
                    1, 60000,
                    std::chrono::duration_cast<std::chrono::milliseconds> (Clock::duration (due - now)).count() + 1));
            else if (dueAt.compare_exchange_strong (due, notArmed))
                juce::MessageManager::callAsync (
                    [weak = weakOwner]
                    {
                        if (auto* owner = weak.get())
                            owner->deadlinePassed();
                    });
        }
    }

    static constexpr Clock::rep notArmed = 0;
    std::atomic<Clock::rep> dueAt { notArmed };
    const juce::WeakReference<GxRandomSampleDraw> weakOwner;
};

GxRandomSampleDraw::GxRandomSampleDraw (GxManager& managerToUse) : manager (managerToUse)
{}

GxRandomSampleDraw::~GxRandomSampleDraw()
{
    // Its listings hold this object weakly: they need not end first, and one on a hung drive never would.
    listings->cancel (this);
    deadline.reset();
    if (waiting != nullptr)
        releaseListings (waiting->draw);
}

void GxRandomSampleDraw::start (juce::uint8 trackNumber, std::function<void()> whenDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    requests.push_back ({ trackNumber, std::move (whenDone), currentSetCounts() });
    drawWhileReady();
}

void GxRandomSampleDraw::drawWhileReady()
{
    // A draw completed below may start the next one from its whenDone: this loop takes it, in its turn.
    if (isDrawing)
        return;

    const juce::ScopedValueSetter<bool> drawing (isDrawing, true);
    while (waiting == nullptr && ! requests.empty())
    {
        auto request = std::move (requests.front());
        requests.pop_front();
        begin (std::move (request));
    }
}

void GxRandomSampleDraw::begin (Request&& request)
{
    Draw draw;
    draw.whenDone = std::move (request.whenDone);

    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        const auto& track = manager.getTrack (i);
        if ((request.trackNumber != 0 && request.trackNumber != i + 1) || track.randomSampleLock)
            continue;

        // Set since the command was given: what was set then is newer than this draw.
        const auto setCount = request.setCounts[(size_t) i];
        if (track.sample.getSetCount() != setCount)
            continue;

        auto path = track.sample.getFilePath();
        const auto folder = folderOf (path);
        if (folder.isEmpty())
            continue;

        // Tracks holding files of one folder share its listing: with all eight in a large folder, that is one
        // reading instead of eight.
        const auto same = std::find_if (draw.folders.begin(), draw.folders.end(),
                                        [&folder] (const Folder& f) { return f.path == folder; });
        const auto index = (size_t) (same - draw.folders.begin());
        if (same == draw.folders.end())
            draw.folders.push_back ({ folder, {}, cache->peek (folder) });

        draw.targets.push_back ({ (juce::uint8) i, std::move (path), setCount, index });
    }

    if (draw.folders.empty())
    {
        complete (std::move (draw));
        return;
    }

    requestListings (draw);
    waiting = std::make_unique<Waiting> (Waiting { std::move (draw), std::chrono::milliseconds (giveUpAfterMs) });
    // A listing left under way by an earlier draw may be overdue already.
    giveUpWhenOverdue();
}

void GxRandomSampleDraw::requestListings (Draw& draw)
{
    for (auto& folder : draw.folders)
    {
        // A folder already under way is not listed twice: a hung drive would otherwise take a pool thread per draw.
        // Behind a listing of the same folder (another draw's) it waits on that folder's drive, not on a busy
        // machine: the give-up time counts from now.
        const auto isBehindItsFolder = listings->isBusyWith (folder.path);
        if (listingsUnderWay.try_emplace (folder.path, isBehindItsFolder ? std::optional (Clock::now()) : std::nullopt)
                .second)
            listings->add (folder.path, this,
                           [job = std::make_shared<ListingJob> (*this, folder.path, std::move (folder.kept))] (
                               const GxListingExecutor::ShouldStop& shouldStop) { job->run (shouldStop); });
    }
}

void GxRandomSampleDraw::listingStarted (const juce::String& folder, Clock::time_point startedAt)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto underWay = listingsUnderWay.find (folder);
        underWay != listingsUnderWay.end() && ! underWay->second.has_value())
        underWay->second = startedAt;

    if (waiting != nullptr && giveUpWhenOverdue())
        drawWhileReady();
}

void GxRandomSampleDraw::landed (const juce::String& folder, GxFolderListingCache::Stamp stamp,
                                 GxFolderListingCache::Listing files, bool isRead)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listingsUnderWay.erase (folder);
    if (isRead)
    {
        ++listingCount;
        cache->keep (folder, stamp, files);
    }

    if (waiting != nullptr)
        for (auto& f : waiting->draw.folders)
            if (f.path == folder && f.files == nullptr)
                f.files = std::move (files);

    releaseListing (std::move (files));

    const auto isWaitingForMore = waiting != nullptr
                                  && std::any_of (waiting->draw.folders.begin(), waiting->draw.folders.end(),
                                                  [] (const Folder& f) { return f.files == nullptr; });
    if (waiting != nullptr && ! isWaitingForMore)
        finishWaiting();
}

void GxRandomSampleDraw::deadlinePassed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Posted for an earlier draw or for a listing that has landed since, perhaps: only what is waited for now counts.
    if (waiting != nullptr && giveUpWhenOverdue())
        drawWhileReady();
}

std::optional<GxRandomSampleDraw::Clock::time_point> GxRandomSampleDraw::earliestStartWaitedFor() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& folder : waiting->draw.folders)
    {
        const auto underWay = listingsUnderWay.find (folder.path);
        if (folder.files != nullptr || underWay == listingsUnderWay.end() || ! underWay->second.has_value())
            continue;

        earliest = std::min (earliest.value_or (*underWay->second), *underWay->second);
    }
    return earliest;
}

bool GxRandomSampleDraw::giveUpWhenOverdue()
{
    // While every listing waited for still queues, the draw queues with them, however long that takes.
    const auto started = earliestStartWaitedFor();
    if (! started.has_value())
        return false;

    const auto givesUpAt = *started + waiting->giveUpAfter;
    if (Clock::now() >= givesUpAt)
    {
        giveUp();
        return true;
    }

    // Made on first use: its weak reference to this object cannot be taken while this object is being built.
    if (deadline == nullptr)
        deadline = std::make_unique<Deadline> (*this);
    deadline->arm (givesUpAt);
    return false;
}

void GxRandomSampleDraw::finishWaiting()
{
    auto draw = std::move (waiting->draw);
    waiting.reset();
    complete (std::move (draw));
    drawWhileReady();
}

void GxRandomSampleDraw::giveUp()
{
    auto draw = std::move (waiting->draw);
    waiting.reset();
    releaseListings (draw);
    if (draw.whenDone)
        draw.whenDone();
}

void GxRandomSampleDraw::complete (Draw&& draw)
{
    std::vector<std::pair<juce::uint8, juce::File>> choices;
    for (const auto& target : draw.targets)
    {
        const auto& track = manager.getTrack (target.track);
        // The track may have been set or locked while the folder was read, even to the file it held: that choice
        // stands.
        if (track.randomSampleLock || track.sample.getSetCount() != target.setCount)
            continue;

        const auto& files = draw.folders[target.folder].files;
        if (const auto choice = pickOther (*files, target.currentPath, manager.random); choice != juce::File())
            choices.emplace_back (target.track, choice);
    }

    // A draw that changes nothing leaves the history alone: its undo step would undo nothing.
    if (! choices.empty())
    {
        const auto before = currentSetCounts();
        manager.actionManager.beginAction();
        for (const auto& [track, file] : choices)
            manager.getSampleManager().loadSample (juce::URL (file), track, true);
        manager.actionManager.endAction();
        passOnOwnLoads (before, currentSetCounts());
    }

    releaseListings (draw);
    if (draw.whenDone)
        draw.whenDone();
}

GxRandomSampleDraw::SetCounts GxRandomSampleDraw::currentSetCounts() const
{
    SetCounts counts {};
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = manager.getTrack ((int) i).sample.getSetCount();
    return counts;
}

void GxRandomSampleDraw::passOnOwnLoads (const SetCounts& before, const SetCounts& after)
{
    // Draws run in the order they were started: one queued behind this one builds on its loads. A track set by
    // anything else since that draw was started keeps its older count there, and the draw leaves it alone.
    for (auto& request : requests)
        for (size_t i = 0; i < before.size(); ++i)
            if (request.setCounts[i] == before[i])
                request.setCounts[i] = after[i];
}

void GxRandomSampleDraw::releaseListings (Draw& draw)
{
    std::vector<GxFolderListingCache::Listing> listings;
    for (auto& folder : draw.folders)
    {
        listings.push_back (std::move (folder.files));
        listings.push_back (std::move (folder.kept.listing));
    }

    GxFolderListingCache::release (std::move (listings));
}

void GxRandomSampleDraw::releaseListing (GxFolderListingCache::Listing&& listing)
{
    // Not a braced list: its element would be copied, and this thread would hold a reference until the end of the
    // statement, maybe the last one.
    std::vector<GxFolderListingCache::Listing> listings;
    listings.push_back (std::move (listing));
    GxFolderListingCache::release (std::move (listings));
}

juce::Array<juce::File> GxRandomSampleDraw::listFolderOf (const juce::String& currentPath, const juce::String& wildcard,
                                                          const std::function<bool()>& shouldStop)
{
    const auto folder = folderOf (currentPath);
    return folder.isEmpty() ? juce::Array<juce::File>() : listAudioFilesIn (folder, wildcard, shouldStop);
}

juce::File GxRandomSampleDraw::pickOther (const juce::Array<juce::File>& files, const juce::String& currentPath,
                                          juce::Random& random)
{
    const auto count = files.size();
    const auto isCurrent = [&] (int index) { return files.getReference (index).getFullPathName() == currentPath; };

    if (count == 0 || (count == 1 && isCurrent (0)))
        return {};

    // Every file has the same chance of the first draw. Only when it hits the current file (which then is known
    // to be listed, once) is a second one made among the others, each again with the same chance: 1/n + 1/n *
    // 1/(n - 1) = 1/(n - 1) for each of them, and neither the list copied nor the current file searched for.
    const auto first = random.nextInt (count);
    if (! isCurrent (first))
        return files.getReference (first);

    const auto second = random.nextInt (count - 1);
    return files.getReference (second < first ? second : second + 1);
}
