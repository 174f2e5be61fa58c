#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class GxManager;
class GxPlayhead;
class GxRenderTrack;

/** Renders a loop of the tracks into a stereo 24-bit WAV file on a thread of its own, faster than real time.

    An export copies the chosen tracks under the processor's callback lock, so the copies reflect one consistent
    state, and renders the copies while live playback goes on with the live tracks. The file is written to a hidden
    temporary sibling of the target and replaces the target only once the whole loop has been written and closed:
    a failed or stopped export leaves the target as it was and no partial file behind.

    Every export reports exactly once, on the message thread, through its completion function: true when the target
    now holds the whole loop, false otherwise. The report is posted, never called from inside startRendering or
    stopRendering, and it is dropped when the offline processor has been destroyed before it is delivered.

    Only one export runs at a time: an export asked for while another runs is refused and reports false; the running
    one goes on. Everything but the thread body runs on the message thread. */
class GxOfflineProcessor final : private juce::Thread
{
public:
    /** Told once per export, on the message thread: true when the target file holds the whole rendered loop. */
    using Completion = std::function<void (bool succeeded)>;

    /** Frames rendered per block, and the size of the buffers allocated here once. */
    static constexpr int blockSize = 4096;

    /** The manager gives the tracks and the callback lock; the playhead its sample rate, its step lengths and the two
        render fields. Both must outlive this object. */
    GxOfflineProcessor (GxManager& manager, GxPlayhead& playhead);

    /** Stops a running render first and waits for its thread; a report still pending is dropped. */
    ~GxOfflineProcessor() override;

    /** Starts an export: track 1..8 renders that track when its sample is loaded, whatever its mute and solo; 0
        renders every track with a loaded sample that is audible (not muted, and soloed when any track is soloed).
        The file holds the longest loop among them once, at the playhead's sample rate.

        Reports false (and leaves the file alone) when no track is chosen, when the loop would be empty (the step
        lengths are not known before the device has been prepared), when the temporary file cannot be written, or
        while another export runs. Message thread only. */
    void startRendering (juce::uint8 track, const juce::File& file, Completion onFinished);

    /** How many threads render the tracks: 0 (the default) one per core, 1 renders them one after another on the
        render thread. The file is the same to the bit whatever the number. Message thread; applies from the next
        export on. */
    void setRenderThreads (int numThreads);

    /** Cancels a running export: waits until its thread has ended, removes the partial file and makes the export
        report false. When the render had already finished and replaced the target, that export reports true and
        the file stays. Does nothing when no export runs. Message thread only. */
    void stopRendering();

private:
    void run() override;

    // Message thread, under the callback lock: copies the chosen tracks and finds the length of the render.
    void copyTracks (juce::uint8 track);

    // Message thread: opens the writer on a new temporary sibling of file; false when it cannot.
    bool openWriter (const juce::File& file);

    // Render thread: writes the loop block by block; false when the loop was not written whole.
    bool renderLoop();

    // Render thread: the last block, from sample start of the mix, is faded out: sample k of numSamples is
    // multiplied by 1 - k / numSamples.
    void fadeOut (int start, int numSamples);

    // Renders chunk `chunk` of every copy that thread `worker` of `numWorkers` owns (copies worker, worker +
    // numWorkers, ...) into that copy's slot for the chunk. Render thread or a worker.
    void renderChunk (int chunk, int worker, int numWorkers);

    // Render thread: adds the copies' slots for the chunk into mixBuffer, in track order; its length in frames.
    int mixChunk (int chunk);

    // Render thread: renders, mixes and writes every chunk, rendering on numWorkers threads (1: this one alone).
    bool renderChunks (int numWorkers);

    // Frames the copies render before the mix takes them: many blocks, so that the worker threads meet seldom.
    static constexpr int blocksPerChunk = 16;
    static constexpr int chunkFrames = blocksPerChunk * blockSize;

    // One copy's rendering of one chunk, and for each of its blocks whether it holds anything but zeros.
    struct Slot
    {
        juce::AudioBuffer<float> audio;
        std::array<bool, blocksPerChunk> sounded {};
    };

    // Drops the copies and the writer and removes the temporary file; run by whichever thread owns the render.
    void discardRender();

    GxManager& manager;
    GxPlayhead& playhead;

    juce::WavAudioFormat wavFormat;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File outputFile;
    // The hidden sibling of outputFile the render writes; it replaces outputFile only when whole.
    juce::File temporaryFile;
    std::vector<std::unique_ptr<GxRenderTrack>> renderTracks;
    juce::int64 renderLength = 0;
    // Posts the running export's result to the caller's completion; empty once used.
    std::function<void (bool)> onFinished;
    bool finished = false;
    std::atomic<bool> writeFailed { false };

    // Two slots per copy: the workers render the next chunk while this one is mixed and written.
    std::vector<std::array<Slot, 2>> slots;
    juce::AudioBuffer<float> mixBuffer;
    int renderThreads = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxOfflineProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxOfflineProcessor)
};
