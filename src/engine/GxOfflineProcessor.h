#pragma once

#include "core/GxOwnedFile.h"

#include "core/GxGlobal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GxCheckedFileStream;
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
    one goes on. Everything but the thread body runs on the message thread.

    The render thread, the threads that render the tracks side by side and the buffers are made by the first export
    and kept for the next ones, so that an export spends its time rendering. */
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

        Reports false (and leaves the file alone) when no track is chosen, when the temporary file cannot be written,
        or while another export runs. While no device has prepared the engine, the loop is rendered at the
        playhead's own rate. Message thread only. */
    void startRendering (juce::uint8 track, const juce::File& file, Completion onFinished);

    /** How many threads render the tracks: 0 (the default) one per core, 1 renders them one after another on the
        render thread. The file is the same to the bit whatever the number. Message thread; applies from the next
        export on. */
    void setRenderThreads (int numThreads);

    /** Bytes of one frame in the file: two 24-bit samples, left first, little-endian. */
    static constexpr int bytesPerFrame = 6;

    /** Packs numFrames frames into destination as the framework's WAV writer converts floats for a 24-bit file:
        clipped at full scale, scaled to 32 bits and rounded, of which the top 24 bits are kept. Any thread. */
    static void packFrames (const float* left, const float* right, int numFrames, char* destination) noexcept;

    /** Makes every export of this process write its frames through the framework's WAV writer, as exports too long
        for a plain WAV header do. Exists for tests. */
    static void useFrameworkWriterForTesting (bool alwaysUseIt);

    /** Cancels a running export: the render stops before its next chunk, removes the partial file and makes the
        export report false. When the render had already finished and replaced the target, that export reports true
        and the file stays. Waits at most stopWaitMs for the render to end: one held up longer (a write stalled on a
        slow disk) ends by itself, and isRendering stays true until it has. Does nothing when no export runs.
        Message thread only. */
    void stopRendering();

    /** How long stopRendering waits for the render to end, in milliseconds. */
    static constexpr int stopWaitMs = 50;

    /** Makes the render thread call stall before it writes each chunk, or nothing when empty. Exists for tests, which
        hold a write up as a slow disk would; set it only while no export runs. */
    static void stallChunkWritesForTesting (std::function<void()> stall);

    /** True from the start of an export until its report is on its way. Any thread. */
    bool isRendering() const noexcept;

    /** How much of the running export's loop has been rendered and written, 0..1; 0 when none runs. Any thread. */
    float getProgress() const noexcept;

private:
    // The render thread: waits for an export, renders it, and waits for the next, for the life of this object, so
    // that no export pays for starting or ending a thread.
    void run() override;

    // Render thread: one whole export, from the first block to the report.
    void renderExport();

    // Message thread: the steps of startRendering. The report posts the result to the completion; preparing makes
    // the copies, the buffers and the writer (false when the export cannot run); launching hands them to the render
    // thread.
    std::function<void (bool)> reportFor (Completion completion);
    bool prepareRender (juce::uint8 track, const juce::File& file);
    void launchRender (const juce::File& file, std::function<void (bool)> report);

    // Message thread, under the callback lock: copies the chosen tracks and finds the length of the render.
    void copyTracks (juce::uint8 track);

    // Message thread: sizes the buffers for as many copies as there are, once: later exports reuse them as they are.
    void prepareBuffers();

    // Message thread: opens the writer on a new temporary sibling of file; false when it cannot.
    bool openWriter (const juce::File& file);

    // The steps of openWriter: the framework writer's header for no frames, made in memory; whether it is the plain
    // header whose lengths can be put in beforehand; and the two ways the frames go out.
    bool makeHeader (const juce::StringPairArray& metadata);
    bool hasPlainHeader() const;
    bool openDirectly (std::unique_ptr<GxCheckedFileStream> checkedStream);
    bool openThroughFrameworkWriter (std::unique_ptr<GxCheckedFileStream> checkedStream,
                                     const juce::StringPairArray& metadata);

    // Render thread: writes the loop chunk by chunk; false when the loop was not written whole.
    bool renderLoop();

    // Render thread: renders, mixes and writes every chunk, with numWorkers crew threads rendering and mixing (1:
    // this one alone).
    bool renderChunks (int numWorkers);

    // Render thread, the steps of renderChunks: sets the crew on a new export; has chunk rendered and mixed (false
    // when a stop came first); lets the crew reuse the chunk's slots once it is written; waits until the crew has
    // let go of the export.
    void startCrew (int numWorkers);
    bool produceChunk (int chunk, int numWorkers);
    void freeChunk (int chunk);
    void waitForCrew (int numWorkers);

    // Renders chunk `chunk` of every copy that worker `worker` of `numWorkers` owns (copies worker, worker +
    // numWorkers, ...) into that copy's slot for the chunk. Render thread or a crew thread.
    void renderChunk (int chunk, int worker, int numWorkers);

    // Mixes block `block` of the chunk: the copies' slots added in track order into scratch, the fade of the loop's
    // last block, and the conversion to the writer's integers in the chunk's samples. Render thread or a crew
    // thread.
    void mixBlock (int chunk, int block, juce::AudioBuffer<float>& scratch);

    // Render thread: writes the chunk's packed frames; false when the write failed.
    bool writeChunk (int chunk);

    // Render thread: completes the header and closes the file (syncing it); the stream's flag tells of a failure.
    void closeWriter();

    // Frames and blocks of the chunk in the loop.
    int framesInChunk (int chunk) const noexcept;
    int blocksInChunk (int chunk) const noexcept;

    // Render thread: makes sure the crew has at least count threads; the number it has (fewer when the system
    // refused a thread).
    int hireCrew (int count);

    // A crew thread: takes part in every export that asks for it, until the crew is let go.
    void crewLoop (int index);

    // A crew thread's share of one export: it renders its copies chunk after chunk, as far ahead as the slots allow,
    // and mixes whatever block is ready first, whoever rendered it. Called and returns under crewMutex.
    void crewShare (int index, std::unique_lock<std::mutex>& lock);

    // The steps of crewShare, all called under crewMutex: the fewest chunks any worker has rendered; whether a block
    // is ready to be mixed with room for it; mixing the next few blocks and rendering this worker's next chunk, both
    // with the lock let go meanwhile.
    int lowestRendered (int workers) const;
    bool isMixDue (int workers) const;
    void mixNextBlocks (int index, std::unique_lock<std::mutex>& lock);
    void renderNextChunk (int index, int workers, std::unique_lock<std::mutex>& lock);

    // Frames the copies render before the mix takes them: many blocks, so that the threads meet seldom.
    static constexpr int blocksPerChunk = 16;
    static constexpr int chunkFrames = blocksPerChunk * blockSize;
    // Chunks each copy's slots hold: a copy renders ahead of the mix by up to this many less one, so that one slow
    // chunk of one copy does not hold the others up.
    static constexpr int slotsPerTrack = 3;
    // Mixed chunks waiting for the writer or being mixed.
    static constexpr int mixedChunks = 3;
    // Blocks a thread mixes at a time: few enough that the threads share the mix evenly, enough that they seldom
    // meet.
    static constexpr int blocksPerMix = 4;

    // One copy's rendering of one chunk, and for each of its blocks whether it holds anything but zeros.
    struct Slot
    {
        juce::AudioBuffer<float> audio;
        std::array<bool, blocksPerChunk> sounded {};
    };

    // Drops the copies and the writer and removes the temporary file; run by whichever thread owns the render. The
    // buffers stay for the next export.
    void discardRender();

    GxManager& manager;
    GxPlayhead& playhead;

    juce::WavAudioFormat wavFormat;
    // The file's stream, and where its frames go: straight into the stream after a header the framework's writer
    // made, or (for files too long for a plain header) through that writer, which then owns the stream.
    GxCheckedFileStream* stream = nullptr;
    std::unique_ptr<GxCheckedFileStream> directStream;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // The header the framework's writer wrote for no frames, with the loop's lengths put in.
    juce::MemoryBlock header;
    // The frames of one chunk as the framework's writer takes them, when it writes them.
    std::array<std::vector<int>, 2> unpacked;
    juce::File outputFile;
    // The hidden sibling of outputFile the render writes; it replaces outputFile only when whole. Its lock, held
    // until then, keeps another copy's start-up clean-up off it.
    juce::File temporaryFile;
    GxOwnedFile temporaryOwner;
    std::vector<std::unique_ptr<GxRenderTrack>> renderTracks;
    juce::int64 renderLength = 0;
    // renderLength for readers on other threads: the interface draws the progress from it.
    std::atomic<juce::int64> publishedLength { 0 };
    // Posts the running export's result to the caller's completion; empty once used.
    std::function<void (bool)> onFinished;
    bool finished = false;
    std::atomic<bool> writeFailed { false };
    std::atomic<bool> stopRequested { false };
    int renderThreads = 0;

    // An export is waiting for the render thread.
    juce::WaitableEvent exportReady;
    // Signalled while no export runs: after the last one has reported.
    juce::WaitableEvent idle { true };

    // The slots of each copy, used in turn, sized once for as many copies as an export has had.
    std::vector<std::array<Slot, slotsPerTrack>> slots;
    // One block of the mix for each thread that mixes.
    std::vector<juce::AudioBuffer<float>> scratch;
    // Mixed chunks as they go into the file, packed.
    std::array<juce::HeapBlock<char>, mixedChunks> samples;

    // The crew and the progress of the export it works on, all under crewMutex.
    std::mutex crewMutex;
    // Tells the crew of work it may take; tells the render thread of mixed chunks and of a crew that has finished.
    std::condition_variable crewWake, writerWake;
    std::vector<std::thread> crew;
    bool crewLetGo = false;
    int crewGeneration = 0;
    int crewWorkers = 0;
    int crewFinished = 0;
    int numChunks = 0;
    // Chunks each worker has rendered.
    std::array<int, GxGlobal::numTracks> chunksRendered {};
    // The next block to be mixed, and the blocks of each waiting chunk mixed so far.
    int mixChunk = 0;
    int mixBlockInChunk = 0;
    std::array<int, mixedChunks> blocksMixed {};
    int chunksWritten = 0;
    bool abortRender = false;
    // The file the last export replaced, held until a crew thread lets go of it; -1 when none.
    int replacedFile = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxOfflineProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxOfflineProcessor)
};
