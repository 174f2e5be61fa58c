#pragma once

#include "core/GxSampleBase.h"
#include "core/GxThreadPool.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

class GxTrackHost;

/** Auditions one audio file at a time, outside the tracks (the library browser's previews).

    play() queues the file on the shared pool, where it is decoded into memory and installed as the transport's
    source, resampled from the file's rate to the device's, and started from its beginning; the previous audition is
    replaced. The processor prepares, releases and renders the player like any transport; the interface ends an
    audition with stopAudition(). A finished file stops by itself; nothing loops. A file that cannot be opened changes
    nothing and reports nothing. */
class GxSamplePlayer final : public juce::AudioTransportSource
{
public:
    /** Decodes one file for the player on a pool thread; every audition's job is named "LoadSampleFileJob". */
    class LoadFileJob final : public GxThreadPool::Job
    {
    public:
        LoadFileJob (GxSamplePlayer& playerToUse, const juce::File& fileToPlay);
        JobStatus runJob() override;

    private:
        GxSamplePlayer& player;
        const juce::File file;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadFileJob)
    };

    /** Idle, without source. */
    GxSamplePlayer (juce::AudioFormatManager& formatManagerToUse, GxTrackHost& managerToUse);

    /** Stops its job, detaches the source from the transport and frees it. */
    ~GxSamplePlayer() override;

    /** Cancels the load that is queued (waiting for one that runs) and queues this file. Does not stop the audition
        that is sounding: the new file replaces it once loaded. Message thread. */
    void play (const juce::File& file);

    /** Ends the audition, the one still being decoded included: a release right after a press must not let the
        file start (and play to its end) once it is loaded. The sounding audition fades out over 256 samples (less
        when less is left of it) from the audio thread's next block on; this returns at once, without waiting for
        that block (the transport's own stop() would wait up to a second with no device running), so isPlaying()
        stays true until the fade has been rendered. A later play() is not affected. Message thread. */
    void stopAudition();

    /** Renders the audition into buffer over [startSample, startSample + numSamples), writing the range (silence
        when nothing plays). Audio thread, after prepareToPlay; allocates nothing for blocks up to the prepared
        size. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** The name of every audition's load job. */
    static constexpr const char* loadJobName = "LoadSampleFileJob";

    /** The points at which a test may hold an audition's load. */
    enum class LoadStep
    {
        /** The job has begun on the pool; nothing is read yet. */
        starting,
        /** The whole file is decoded and not yet installed. */
        decoded
    };

    /** For tests only: while set, every audition's load calls hold on its pool thread at each step, so that a test
        can keep it there until the pool asks it to stop. Set it only while no load runs; empty for none. */
    static void holdLoadsForTesting (std::function<void (LoadStep)> hold);

    /** Opens the auditioned files. */
    juce::AudioFormatManager& formatManager;

private:
    /** Installs decoded audio as the source and starts it from its beginning. Pool thread. */
    void playDecoded (GxSampleBase::AudioPtr audio);

    std::unique_ptr<juce::PositionableAudioSource> readerSource;
    GxTrackHost& manager;
    // Raised by stopAudition, taken by the sounding audition on the audio thread.
    std::atomic<bool> stopRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSamplePlayer)
};
