/*
 * Picks random replacement samples in two stages, one per thread. start() notes on the message
 * thread which unlocked tracks take part and the path each holds, then queues a ListingJob that
 * fills in each target's files without touching any track. The filled targets travel back to
 * finish(), which compares them with the tracks as they are by then and loads one random file for
 * each that still matches. The path noted at the start therefore serves twice: it names the folder
 * to list and shows whether the track has changed since.
 */
#include "gui/browser/GxRandomSampleDraw.h"

#include "core/GxGlobal.h"
#include "core/GxThreadPool.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "gui/browser/GxSampleButton.h"
#include "library/GxSampleManager.h"

#include <juce_events/juce_events.h>

/** Lists the targets' folders on the pool, then hands them to the draw on the message thread, if it still
    exists. */
class GxRandomSampleDraw::ListingJob final : public GxThreadPool::Job
{
public:
    ListingJob (GxRandomSampleDraw& draw, std::vector<Target> targetsToList)
        : GxThreadPool::Job ("random-sample-listing", &draw.manager),
          owner (&draw),
          targets (std::move (targetsToList)),
          wildcard (GxManager::wildcardForAudioFormats)
    {}

    JobStatus runJob() override
    {
        // Pool thread.
        for (auto& target : targets)
        {
            const auto separator = target.currentPath.lastIndexOfChar (juce::File::getSeparatorChar());
            // A track without a sample has an empty path and so no separator; its file list stays
            // empty and finish() loads nothing for it.
            if (separator < 0)
                continue;
            // At least one character is kept, so "/kick.wav" (separator at 0) gives the root "/",
            // while "/kits/kick.wav" (separator at 5) gives "/kits".
            const juce::File folder (target.currentPath.substring (0, juce::jmax (1, separator)));
            target.files = GxSampleButton::listAudioFiles (folder, wildcard, juce::File::NaturalFileComparator (false),
                                                           [this] { return shouldExit(); });
            if (shouldExit())
                return jobHasFinished;
        }

        juce::MessageManager::callAsync (
            [weak = owner, result = std::move (targets)]
            {
                // Checked on the message thread, where the draw is used, so it cannot vanish
                // between this test and the call.
                if (auto* draw = weak.get())
                    draw->finish (result);
            });
        return jobHasFinished;
    }

private:
    juce::WeakReference<GxRandomSampleDraw> owner;
    std::vector<Target> targets;
    const juce::String wildcard;
};

GxRandomSampleDraw::GxRandomSampleDraw (GxManager& managerToUse) : manager (managerToUse)
{}

GxRandomSampleDraw::~GxRandomSampleDraw() = default;

void GxRandomSampleDraw::start (juce::uint8 trackNumber)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<Target> targets;
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        const auto& track = manager.getTrack (i);
        // Track numbers count from 1 and indices from 0: trackNumber 3 takes index 2, which is
        // what the target stores.
        if ((trackNumber == 0 || trackNumber == i + 1) && ! track.randomSampleLock)
            targets.push_back ({ (juce::uint8) i, track.sample.getFilePath(), {} });
    }

    ++drawsUnderWay;
    manager.threadPool->addJob (new ListingJob (*this, std::move (targets)), true);
}

void GxRandomSampleDraw::finish (const std::vector<Target>& targets)
{
    --drawsUnderWay;
    manager.actionManager.beginAction();
    for (const auto& target : targets)
    {
        auto& track = manager.getTrack (target.track);
        // The track may have changed its file or its lock while the folder was read: that choice stands.
        if (track.randomSampleLock || track.sample.getFilePath() != target.currentPath)
            continue;

        juce::Array<juce::File> others;
        for (const auto& file : target.files)
            if (file.getFullPathName() != target.currentPath)
                others.add (file);
        // nextInt needs a range above zero, so a folder holding only the current file must not
        // reach it.
        if (! others.isEmpty())
            manager.getSampleManager().loadSample (juce::URL (others[manager.random.nextInt (others.size())]),
                                                   target.track, true);
    }
    manager.actionManager.endAction();
}
