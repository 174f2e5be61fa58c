#include "core/GxSample.h"

#include "core/GxFileQuestion.h"
#include "core/GxLatePost.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxTrack.h"
#include "core/GxTrackHost.h"

#include <cmath>
#include <utility>

GxSample::LoadFileJob::LoadFileJob (GxSample& sampleToLoad, const juce::File& fileToLoad, juce::uint32 loadGeneration,
                                    bool isRetry)
    : GxThreadPool::Job (sampleToLoad.getLoadJobName(), sampleToLoad.manager),
      slotAlive (sampleToLoad.alive),
      sample (sampleToLoad),
      file (fileToLoad),
      generation (loadGeneration),
      retry (isRetry)
{}

juce::ThreadPoolJob::JobStatus GxSample::LoadFileJob::runJob()
{
    // Pool thread. The slot outlives the job: it cancels its jobs before it changes hands or goes. A file that is
    // not there is told apart here, away from the message thread, since the drive it was on may not answer; one that
    // does not answer in time holds no pool thread either: the slot awaits the file as if its drive were unplugged,
    // and looks again once the drive answers.
    GxLatePost::open();
    const auto found = GxFileQuestion::ask (file, driveAnswerWaitMs);
    if (found == GxFileQuestion::Answer::unanswered)
    {
        // Nothing is known of the file yet: quietly awaited, as a retry that finds nothing is. The wait is handed on
        // before the answer is waited for, so the look that follows the answer comes after it.
        (new FileLoadMessage (slotAlive, sample, generation, file, {}, true, true))->post();
        GxFileQuestion::tellWhenAnswered (file, whenDriveAnswers());
        return jobHasFinished;
    }

    const auto isThere = found == GxFileQuestion::Answer::regularFile;
    auto audio =
        isThere ? GxSampleBase::decodeFile (sample.formatManager, file, [this] { return shouldExit(); }) : AudioPtr();

    // A cancelled load has been overtaken already; there is nothing to tell.
    if (shouldExit())
        return jobHasFinished;

    const auto missing =
        audio == nullptr
        && (found == GxFileQuestion::Answer::nothing || (isThere && ! GxSafeFile::isRegularFile (file)));
    (new FileLoadMessage (slotAlive, sample, generation, file, std::move (audio), retry, missing))->post();
    return jobHasFinished;
}

std::function<void()> GxSample::LoadFileJob::whenDriveAnswers() const
{
    // Runs on the question's thread, maybe long after the job and the slot went: it holds only the slot's liveness
    // and checks it where the slot is destroyed.
    return [slot = slotAlive, &toRetry = sample]
    {
        (void) GxLatePost::post (
            [slot, &toRetry]
            {
                if (! slot.expired())
                    toRetry.retryAwaitedFile();
            });
    };
}

GxSample::FileLoadMessage::FileLoadMessage (std::weak_ptr<void> slotAliveToCheck, GxSample& sampleToTell,
                                            juce::uint32 loadGeneration, const juce::File& loadedFile,
                                            AudioPtr decodedAudio, bool isRetry, bool fileWasMissing)
    : slotAlive (std::move (slotAliveToCheck)),
      sample (sampleToTell),
      generation (loadGeneration),
      file (loadedFile),
      audio (std::move (decodedAudio)),
      retry (isRetry),
      missing (fileWasMissing)
{}

void GxSample::FileLoadMessage::messageCallback()
{
    // The slot is destroyed on the message thread, where this runs, so the check cannot go stale before the call.
    if (! slotAlive.expired())
        sample.loadFinished (generation, file, std::move (audio), retry, missing);
}

//==============================================================================
GxSample::GxSample (juce::AudioFormatManager& formatManagerToUse, juce::uint8 trackIndexToUse, GxTrack* trackToUse,
                    GxTrackHost* managerToUse)
    : GxSampleBase (formatManagerToUse),
      trackIndex (trackIndexToUse),
      track (trackToUse),
      manager (managerToUse),
      waveform (formatManagerToUse, trackIndexToUse)
{}

GxSample::~GxSample()
{
    cancelJobs();
}

juce::String GxSample::getLoadJobName() const
{
    return "LoadFileJob" + juce::String ((int) trackIndex);
}

juce::String GxSample::getWaveformJobName() const
{
    return "CreateWaveformJob" + juce::String ((int) trackIndex);
}

juce::String GxSample::getSampleName() const
{
    const juce::ScopedLock sl (lock);
    return sampleName;
}

//==============================================================================
void GxSample::setStartPosition (double v, juce::NotificationType n)
{
    if (! std::isfinite (v))
        return;

    {
        const juce::ScopedLock sl (lock);
        startPosition = v < 0.0 ? 0.0 : juce::jmin (v, endPosition.load());
    }

    if (n != juce::dontSendNotification)
        listeners.call ([this] (Listener& l) { l.startPositionChanged (this); });
}

void GxSample::setEndPosition (double v, juce::NotificationType n)
{
    if (! std::isfinite (v))
        return;

    {
        const juce::ScopedLock sl (lock);
        const auto start = startPosition.load();
        endPosition = v < start ? start : juce::jmin (v, 1.0);
    }

    if (n != juce::dontSendNotification)
        listeners.call ([this] (Listener& l) { l.endPositionChanged (this); });
}

void GxSample::setFadeIn (double v)
{
    if (lockParams || ! std::isfinite (v))
        return;

    if (v > 1.0 - fadeOut.load())
        setFadeOut (1.0 - v);

    {
        const juce::ScopedLock sl (lock);
        fadeIn = v;
    }

    listeners.call ([this] (Listener& l) { l.fadeInChanged (this); });
}

void GxSample::setFadeOut (double v)
{
    if (lockParams || ! std::isfinite (v))
        return;

    if (v > 1.0 - fadeIn.load())
        setFadeIn (1.0 - v);

    {
        const juce::ScopedLock sl (lock);
        fadeOut = v;
    }

    listeners.call ([this] (Listener& l) { l.fadeOutChanged (this); });
}

void GxSample::setLockParams (bool on)
{
    if (on == lockParams.load())
        return;

    {
        const juce::ScopedLock sl (lock);
        lockParams = on;
    }

    listeners.call ([this] (Listener& l) { l.lockParamsChanged (this); });
}

void GxSample::resetParams()
{
    if (lockParams)
        return;

    setStartPosition (0.0, juce::sendNotificationAsync);
    setEndPosition (1.0, juce::sendNotificationAsync);
    setFadeIn (0.0);
    setFadeOut (0.0);

    if (track != nullptr)
        track->setTune (0);
}

void GxSample::reset()
{
    // The audio goes first, and is released outside the lock, so the audio thread never waits for a free.
    clearAudio();

    const auto keepParams = lockParams.load();

    {
        const juce::ScopedLock sl (lock);
        sampleName.clear();

        if (! keepParams)
        {
            startPosition = 0.0;
            endPosition = 1.0;
            fadeIn = 0.0;
            fadeOut = 0.0;
        }
    }

    // The track's lock and the waveform's are taken outside this slot's lock: the audio thread takes the track's
    // before the slot's, and an overview holds the waveform's across the reading of a file.
    if (! keepParams && track != nullptr)
        track->setTune (0);

    waveform.reset();
}

void GxSample::cancelJobs()
{
    if (manager == nullptr)
        return;

    manager->threadPool->cancelJobsNamed (getLoadJobName(), manager);
    manager->threadPool->cancelJobsNamed (getWaveformJobName(), manager);
}

void GxSample::clearFile()
{
    // From here on no load that was queued before counts, even one whose result is already on its way.
    ++loadGeneration;
    markSet();
    cancelJobs();

    if (loaded)
    {
        resetParams();
        reset();
        listeners.call ([this] (Listener& l) { l.fileUpdated (this); });
    }
    else
    {
        // A cancelled load no longer names its file.
        const juce::ScopedLock sl (lock);
        filePath.clear();
    }

    auto wasAwaiting = false;
    {
        const juce::ScopedLock sl (lock);
        wasAwaiting = awaitedPath.isNotEmpty();
        awaitedPath.clear();
    }

    // The interface named the awaited file on the track; now the track is empty.
    if (wasAwaiting)
        listeners.call ([this] (Listener& l) { l.fileUpdated (this); });
}

void GxSample::loadFile (const juce::File& file)
{
    queueLoad (file, false);
}

void GxSample::queueLoad (const juce::File& file, bool isRetry)
{
    const auto generation = ++loadGeneration;
    markSet();

    {
        const juce::ScopedLock sl (lock);
        filePath = file.getFullPathName();
        awaitedPath.clear();
    }

    if (manager != nullptr)
        manager->threadPool->addJob (new LoadFileJob (*this, file, generation, isRetry), true);
}

void GxSample::awaitFile (const juce::String& path)
{
    {
        const juce::ScopedLock sl (lock);
        if (awaitedPath == path)
            return;
        awaitedPath = path;
    }

    // The interface names the awaited file on the track, so that the track does not pass for an empty one.
    listeners.call ([this] (Listener& l) { l.fileUpdated (this); });
}

juce::String GxSample::getAwaitedPath() const
{
    const juce::ScopedLock sl (lock);
    return awaitedPath;
}

juce::String GxSample::getDocumentPath() const
{
    const juce::ScopedLock sl (lock);
    return filePath.isNotEmpty() ? filePath : awaitedPath;
}

void GxSample::retryAwaitedFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String path;
    {
        const juce::ScopedLock sl (lock);
        if (loaded || filePath.isNotEmpty() || awaitedPath.isEmpty())
            return;
        path = awaitedPath;
    }

    queueLoad (juce::File (path), true);
}

void GxSample::loadFinished (juce::uint32 generation, const juce::File& file, AudioPtr newAudio, bool isRetry,
                             bool fileWasMissing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (generation != loadGeneration.load())
        return;

    if (newAudio != nullptr)
    {
        installAudio (std::move (newAudio), file.getFullPathName());

        {
            const juce::ScopedLock sl (lock);
            sampleName = file.getFileNameWithoutExtension();
        }

        if (manager != nullptr)
            manager->threadPool->addJob (new GxWaveform::CreateWaveformJob (waveform, file, manager), true);

        listeners.call ([this] (Listener& l) { l.fileUpdated (this); });
        return;
    }

    // The user heard of a file that is not there when it was first named; a retry that still finds nothing is no
    // news.
    if (! (isRetry && fileWasMissing))
        reportMissingFile (file.getFullPathName());

    listeners.call ([this] (Listener& l) { l.fileUpdated (this); });

    const juce::ScopedLock sl (lock);
    // A clear or a load from another thread while the listeners ran owns the paths now.
    if (generation != loadGeneration.load())
        return;
    filePath.clear();
    if (fileWasMissing)
        awaitedPath = file.getFullPathName();
}

void GxSample::reportMissingFile (const juce::String& path) const
{
    if (manager != nullptr)
        manager->getPopupController().addPopupMessage (GxPopupType::MissingSamples, path);
}
