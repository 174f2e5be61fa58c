#pragma once

#include "core/GxListenerList.h"
#include "core/GxSampleBase.h"
#include "core/GxThreadPool.h"
#include "core/GxWaveform.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class GxTrackHost;
class GxTrack;

/** A track's sample slot: the file the track plays, the region of it that sounds, the fades, the lock of these
    parameters and the file's waveform overview.

    A file is loaded by GxTrack::loadSample: the slot is emptied (clearFile), then a LoadFileJob decodes the file on
    the shared pool and a FileLoadMessage brings the result to the message thread, where it is installed, the
    overview is started and fileUpdated is told. Only the latest load of the slot counts: the result of one that
    was overtaken by another load or by clearFile is dropped. A file that cannot be read raises the MissingSamples
    popup and leaves the slot empty.

    A file that is not there (its drive unplugged, say) is awaited: the slot stays empty and silent, but a saved
    document still names the file, and retryAwaitedFile loads it once it is back. Any other load and clearFile end
    the wait.

    The setters may be called from any thread (MIDI commands call the region setters on the audio thread); they hold
    `lock` while they store. Listeners run on the message thread: at once when the change is made there, posted
    otherwise. */
class GxSample final : public GxSampleBase
{
public:
    /** Observes a slot; the argument is the slot itself. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void fileUpdated (GxSample*) {}
        virtual void startPositionChanged (GxSample*) {}
        virtual void endPositionChanged (GxSample*) {}
        virtual void fadeInChanged (GxSample*) {}
        virtual void fadeOutChanged (GxSample*) {}
        virtual void lockParamsChanged (GxSample*) {}
    };

    /** Decodes a file for the slot on a pool thread; named "LoadFileJob" + the track index. */
    class LoadFileJob final : public GxThreadPool::Job
    {
    public:
        /** Made on the thread that queues the load; generation identifies the load (see loadFile). A retry of an
            awaited file says nothing when the file is still not there. */
        LoadFileJob (GxSample& sampleToLoad, const juce::File& fileToLoad, juce::uint32 loadGeneration,
                     bool isRetry = false);
        JobStatus runJob() override;

        /** How long a load waits for the file's drive to answer before the slot awaits the file. */
        static constexpr int driveAnswerWaitMs = 1500;

    private:
        std::function<void()> whenDriveAnswers() const;

        std::weak_ptr<void> slotAlive;
        GxSample& sample;
        const juce::File file;
        const juce::uint32 generation;
        const bool retry;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadFileJob)
    };

    /** The result of a load, delivered on the message thread; dropped when the slot is gone or the load was
        overtaken. */
    class FileLoadMessage final : public juce::CallbackMessage
    {
    public:
        /** fileWasMissing: the load failed because no regular file was at the path. */
        FileLoadMessage (std::weak_ptr<void> slotAliveToCheck, GxSample& sampleToTell, juce::uint32 loadGeneration,
                         const juce::File& loadedFile, AudioPtr decodedAudio, bool isRetry = false,
                         bool fileWasMissing = false);
        void messageCallback() override;

    private:
        std::weak_ptr<void> slotAlive;
        GxSample& sample;
        const juce::uint32 generation;
        const juce::File file;
        AudioPtr audio;
        const bool retry, missing;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileLoadMessage)
    };

    /** Built by the track, with the manager's format manager. Empty; the track then calls reset. */
    GxSample (juce::AudioFormatManager& formatManagerToUse, juce::uint8 trackIndex, GxTrack* track,
              GxTrackHost* manager);

    /** Cancels the slot's jobs that are still queued or running. */
    ~GxSample() override;

    /** Message thread only. */
    void addListener (Listener* l) { listeners.add (l); }
    /** Message thread only. */
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    /** Region start: 0 when v < 0, else min (v, endPosition). Not refused by lockParams. Tells startPositionChanged
        unless n is dontSendNotification, also when nothing changed. A value that is not a finite number changes
        nothing. */
    void setStartPosition (double v, juce::NotificationType n = juce::sendNotification);

    /** Region end: startPosition when v < startPosition, else min (v, 1). As setStartPosition otherwise. */
    void setEndPosition (double v, juce::NotificationType n = juce::sendNotification);

    /** Fade-in length as a fraction of the region; first shortens the fade-out to 1 - v when the two would
        overlap. Refused while lockParams is on or for a value that is not finite. Always tells fadeInChanged. */
    void setFadeIn (double v);

    /** Fade-out length; the mirror of setFadeIn. */
    void setFadeOut (double v);

    /** Locks the fades and the track's transposition against edits, and keeps the region, fades and transposition
        through resets. Refused when unchanged; tells lockParamsChanged. */
    void setLockParams (bool on);

    /** Full region, no fades (telling each change), then the track's transposition to 0. Refused while lockParams
        is on. */
    void resetParams();

    /** Empties the slot. Unless lockParams: the full region and no fades, stored silently, and the track's
        transposition back to 0. Then the overview is reset (zoomUpdated). */
    void reset();

    /** Cancels the slot's load and overview jobs (waiting for a running load to stop) and drops any load on its
        way. If a file was loaded: resetParams, reset and fileUpdated; otherwise nothing is told. Any thread but
        the audio thread; the message thread normally. */
    void clearFile();

    /** Queues the decoding of file on the shared pool as "LoadFileJob" + trackIndex; from now on the slot names the
        file, and awaits no other. Callers empty the slot first (GxTrack::loadSample does both). */
    void loadFile (const juce::File& file);

    /** Makes the empty slot await a file that is not there (see the class); path is a full path. Tells fileUpdated
        when the awaited file changed; clearFile tells it too when it ends a wait. Any thread but the audio thread. */
    void awaitFile (const juce::String& path);

    /** The full path of the awaited file; empty when the slot awaits none. Takes `lock`. */
    juce::String getAwaitedPath() const;

    /** The file a saved document names for the slot: the one it holds or loads, otherwise the awaited one. Takes
        `lock`. */
    juce::String getDocumentPath() const;

    /** Loads the awaited file, which is looked for on the pool: when it is there it loads as any file does (a file
        that cannot be decoded is reported and no longer awaited); when it is still not there the slot goes on
        waiting and nothing is reported again. Nothing while the slot holds or loads a file, or awaits none. Message
        thread. */
    void retryAwaitedFile();

    /** Counts the commands that set the slot's file: every load and clear, and every track load or document
        applied to it, also one that leaves the file as it was. Work begun earlier (a random draw) acts on the slot
        only while the count is the one it read when it began. Any thread. */
    juce::uint32 getSetCount() const noexcept { return setCount.load(); }

    /** Counts a command that set the slot's file (see getSetCount). Any thread. */
    void markSet() noexcept { ++setCount; }

    /** Queues the MissingSamples popup with the path as its text. Any thread. */
    void reportMissingFile (const juce::String& path) const;

    /** The file name without extension, for the interface; empty when the slot is empty. Takes `lock`. */
    juce::String getSampleName() const;

    /** The names of the slot's jobs. */
    juce::String getLoadJobName() const;
    juce::String getWaveformJobName() const;

    //==============================================================================
    /** The owning track's index: names the jobs, passed to the waveform. */
    const juce::uint8 trackIndex;
    /** The owning track, whose transposition the resets put back to 0. */
    GxTrack* const track;
    /** The owning engine: the thread pool and the popup queue. */
    GxTrackHost* const manager;

    /** The overview of the loaded file. */
    GxWaveform waveform;

    /** The fades and the track's transposition refuse edits; resets keep the region, the fades and the
        transposition. */
    std::atomic<bool> lockParams { false };

private:
    void loadFinished (juce::uint32 generation, const juce::File& file, AudioPtr newAudio, bool isRetry,
                       bool fileWasMissing);
    void queueLoad (const juce::File& file, bool isRetry);
    void cancelJobs();

    juce::String sampleName;
    /** Guarded by `lock`. */
    juce::String awaitedPath;

    /** Counts loads and clears; a load's result is taken only while the count has not moved since it was queued. */
    std::atomic<juce::uint32> loadGeneration { 0 };

    std::atomic<juce::uint32> setCount { 0 };

    /** Posted results hold a weak reference to this: a slot that is gone drops them. */
    const std::shared_ptr<int> alive = std::make_shared<int> (0);

    GxListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSample)
};
