#include "engine/GxRandomSampleDraw.h"

#include "core/GxGlobal.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "library/GxFolderListing.h"
#include "library/GxSampleManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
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

/** Lists the draw's folders that were not kept, on the pool, then hands the draw back on the message thread, if
    its owner still exists. */
class GxRandomSampleDraw::ListingJob final : public GxThreadPool::Job
{
public:
    ListingJob (GxRandomSampleDraw& owner, Draw&& drawToList)
        : GxThreadPool::Job ("random-sample-listing", &owner.manager),
          weakOwner (&owner),
          draw (std::move (drawToList)),
          wildcard (GxManager::wildcardForAudioFormats)
    {}

    ~ListingJob() override { releaseListings (draw); }

    JobStatus runJob() override
    {
        // Pool thread. The time is read first: a change made while the folder is read then shows as a new time.
        for (auto& folder : draw.folders)
        {
            if (folder.files != nullptr)
                continue;

            folder.stamp = GxFolderListingCache::stampOf (folder.path);
            folder.files = GxFolderListingCache::makeListing (
                listAudioFilesIn (folder.path, wildcard, [this] { return shouldExit(); }));
            folder.isListed = true;
            if (shouldExit())
                return jobHasFinished;
        }

        juce::MessageManager::callAsync (
            [weak = weakOwner, listedDraw = std::move (draw)]() mutable
            {
                if (auto* owner = weak.get())
                    owner->listed (std::move (listedDraw));
                else
                    releaseListings (listedDraw);
            });
        return jobHasFinished;
    }

private:
    juce::WeakReference<GxRandomSampleDraw> weakOwner;
    Draw draw;
    const juce::String wildcard;
};

GxRandomSampleDraw::GxRandomSampleDraw (GxManager& managerToUse) : manager (managerToUse)
{}

GxRandomSampleDraw::~GxRandomSampleDraw() = default;

void GxRandomSampleDraw::start (juce::uint8 trackNumber, std::function<void()> whenDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    requests.push_back ({ trackNumber, std::move (whenDone) });
    drawWhileReady();
}

void GxRandomSampleDraw::drawWhileReady()
{
    // A draw completed below may start the next one from its whenDone: this loop takes it, in its turn.
    if (isDrawing)
        return;

    const juce::ScopedValueSetter<bool> drawing (isDrawing, true);
    while (! isWaitingForListing && ! requests.empty())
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
            draw.folders.push_back ({ folder, cache->find (folder), {}, false });

        draw.targets.push_back ({ (juce::uint8) i, std::move (path), index });
    }

    const auto allKept =
        std::all_of (draw.folders.begin(), draw.folders.end(), [] (const Folder& f) { return f.files != nullptr; });
    if (allKept)
    {
        complete (std::move (draw));
        return;
    }

    isWaitingForListing = true;
    manager.threadPool->addJob (new ListingJob (*this, std::move (draw)), true);
}

void GxRandomSampleDraw::listed (Draw&& draw)
{
    JUCE_ASSERT_MESSAGE_THREAD
    isWaitingForListing = false;

    for (const auto& folder : draw.folders)
    {
        if (! folder.isListed)
            continue;

        ++listingCount;
        cache->keep (folder.path, folder.stamp, folder.files);
    }

    complete (std::move (draw));
    drawWhileReady();
}

void GxRandomSampleDraw::complete (Draw&& draw)
{
    std::vector<std::pair<juce::uint8, juce::File>> choices;
    for (const auto& target : draw.targets)
    {
        const auto& track = manager.getTrack (target.track);
        // The track may have changed its file or its lock while the folder was read: that choice stands.
        if (track.randomSampleLock || track.sample.getFilePath() != target.currentPath)
            continue;

        const auto& files = draw.folders[target.folder].files;
        if (const auto choice = pickOther (*files, target.currentPath, manager.random); choice != juce::File())
            choices.emplace_back (target.track, choice);
    }

    // A draw that changes nothing leaves the history alone: its undo step would undo nothing.
    if (! choices.empty())
    {
        manager.actionManager.beginAction();
        for (const auto& [track, file] : choices)
            manager.getSampleManager().loadSample (juce::URL (file), track, true);
        manager.actionManager.endAction();
    }

    releaseListings (draw);
    if (draw.whenDone)
        draw.whenDone();
}

void GxRandomSampleDraw::releaseListings (Draw& draw)
{
    std::vector<GxFolderListingCache::Listing> listings;
    for (auto& folder : draw.folders)
        listings.push_back (std::move (folder.files));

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
