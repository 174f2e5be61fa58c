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
} // namespace

/** Lists the targets' folders on the pool, then hands them to the draw on the message thread, if it still
    exists. */
class GxRandomSampleDraw::ListingJob final : public GxThreadPool::Job
{
public:
    ListingJob (GxRandomSampleDraw& draw, std::vector<Target> targetsToList, std::function<void()> callWhenDone)
        : GxThreadPool::Job ("random-sample-listing", &draw.manager),
          owner (&draw),
          targets (std::move (targetsToList)),
          whenDone (std::move (callWhenDone)),
          wildcard (GxManager::wildcardForAudioFormats)
    {}

    JobStatus runJob() override
    {
        // Pool thread. Tracks holding files of one folder share its listing: with all eight in a large folder, that
        // is one reading instead of eight.
        for (auto target = targets.begin(); target != targets.end(); ++target)
        {
            const auto folder = folderOf (target->currentPath);
            const auto listed =
                std::find_if (targets.begin(), target,
                              [&folder] (const Target& other) { return folderOf (other.currentPath) == folder; });

            target->files = listed != target
                                ? listed->files
                                : listFolderOf (target->currentPath, wildcard, [this] { return shouldExit(); });
            if (shouldExit())
                return jobHasFinished;
        }

        juce::MessageManager::callAsync (
            [weak = owner, result = std::move (targets), done = std::move (whenDone)]
            {
                if (auto* draw = weak.get())
                    draw->finish (result, done);
            });
        return jobHasFinished;
    }

private:
    juce::WeakReference<GxRandomSampleDraw> owner;
    std::vector<Target> targets;
    std::function<void()> whenDone;
    const juce::String wildcard;
};

GxRandomSampleDraw::GxRandomSampleDraw (GxManager& managerToUse) : manager (managerToUse)
{}

GxRandomSampleDraw::~GxRandomSampleDraw() = default;

void GxRandomSampleDraw::start (juce::uint8 trackNumber, std::function<void()> whenDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<Target> targets;
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        const auto& track = manager.getTrack (i);
        if ((trackNumber == 0 || trackNumber == i + 1) && ! track.randomSampleLock)
            targets.push_back ({ (juce::uint8) i, track.sample.getFilePath(), {} });
    }

    ++drawsUnderWay;
    manager.threadPool->addJob (new ListingJob (*this, std::move (targets), std::move (whenDone)), true);
}

juce::Array<juce::File> GxRandomSampleDraw::listFolderOf (const juce::String& currentPath, const juce::String& wildcard,
                                                          const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> files;
    const auto folder = folderOf (currentPath);
    if (folder.isEmpty())
        return files;

    for (const auto& entry : GxFolderListing::scan (juce::File (folder), false, wildcard, shouldStop))
        files.add (entry.file);

    return files;
}

juce::File GxRandomSampleDraw::pickOther (const juce::Array<juce::File>& files, const juce::String& currentPath,
                                          juce::Random& random)
{
    juce::Array<juce::File> others;
    for (const auto& file : files)
        if (file.getFullPathName() != currentPath)
            others.add (file);

    return others.isEmpty() ? juce::File() : others[random.nextInt (others.size())];
}

void GxRandomSampleDraw::finish (const std::vector<Target>& targets, const std::function<void()>& whenDone)
{
    --drawsUnderWay;

    std::vector<std::pair<juce::uint8, juce::File>> choices;
    for (const auto& target : targets)
    {
        const auto& track = manager.getTrack (target.track);
        // The track may have changed its file or its lock while the folder was read: that choice stands.
        if (track.randomSampleLock || track.sample.getFilePath() != target.currentPath)
            continue;

        if (const auto choice = pickOther (target.files, target.currentPath, manager.random); choice != juce::File())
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

    if (whenDone)
        whenDone();
}
