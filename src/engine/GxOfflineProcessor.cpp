#include "engine/GxOfflineProcessor.h"

#include "core/GxCheckedFileStream.h"
#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"
#include "engine/GxRenderTrack.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace
{
std::atomic<bool> frameworkWriterForTesting { false };
// Runs on the render thread before each chunk is written; set only while no export runs.
std::function<void()> chunkWriteStallForTesting;

// Holds on to a file without opening it for reading or writing, so that it is freed only when the hold is let go,
// even when it has been replaced meanwhile; -1 where the system has no such hold or the file is missing.
int holdFile (const juce::File& file)
{
#if defined(O_PATH)
    return ::open (file.getFullPathName().toRawUTF8(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    juce::ignoreUnused (file);
    return -1;
#endif
}

void letGoOfFile (int hold)
{
    if (hold >= 0)
        ::close (hold);
}
} // namespace

GxOfflineProcessor::GxOfflineProcessor (GxManager& managerToUse, GxPlayhead& playheadToUse)
    : juce::Thread (GxGlobal::applicationIdentifier + "_Render"), manager (managerToUse), playhead (playheadToUse)
{
    idle.signal();
}

GxOfflineProcessor::~GxOfflineProcessor()
{
    stopRendering();

    signalThreadShouldExit();
    exportReady.signal();
    waitForThreadToExit (-1);

    {
        const std::lock_guard<std::mutex> lock (crewMutex);
        crewLetGo = true;
    }

    crewWake.notify_all();

    for (auto& thread : crew)
        thread.join();

    letGoOfFile (replacedFile);

    masterReference.clear();
}

void GxOfflineProcessor::startRendering (juce::uint8 track, const juce::File& file, Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto report = reportFor (std::move (completion));

    // A second export would join its copies to the running render and replace the writer under it.
    if (playhead.rendering.load() || file == juce::File())
    {
        report (false);
        return;
    }

    if (! prepareRender (track, file))
    {
        discardRender();
        report (false);
        return;
    }

    launchRender (file, std::move (report));
}

std::function<void (bool)> GxOfflineProcessor::reportFor (Completion completion)
{
    // The result always arrives later on the message thread, so a caller never runs its completion inside
    // startRendering, and one that arrives after this object has gone is dropped. The caller's function moves on
    // with the posted call, so whatever it holds is let go on the message thread too.
    return [owner = juce::WeakReference<GxOfflineProcessor> (this),
            completion = std::move (completion)] (bool succeeded) mutable
    {
        juce::MessageManager::callAsync (
            [owner, completion = std::move (completion), succeeded]
            {
                if (owner != nullptr && completion != nullptr)
                    completion (succeeded);
            });
    };
}

bool GxOfflineProcessor::prepareRender (juce::uint8 track, const juce::File& file)
{
    // The previous export may still be posting its report after it cleared the flag: a few instructions.
    idle.wait (-1);

    // While no audio device runs nothing prepares the engine, and an export must work all the same.
    playhead.ensureLengths();
    copyTracks (track);

    // The copies are this object's own: they are prepared after the callback lock has been let go, and the render
    // allocates nothing once started.
    for (auto& copy : renderTracks)
        copy->prepareToPlay (blockSize);

    prepareBuffers();

    // An empty loop would make an empty file look like a successful export.
    return ! renderTracks.empty() && renderLength > 0 && openWriter (file);
}

void GxOfflineProcessor::launchRender (const juce::File& file, std::function<void (bool)> report)
{
    outputFile = file;
    finished = false;
    stopRequested = false;
    playhead.renderPosition = 0;
    publishedLength = renderLength;
    playhead.rendering = true;
    onFinished = std::move (report);
    idle.reset();

    // The framework has no level between normal and high, and the render must never compete with live audio.
    if (! isThreadRunning() && ! startThread (juce::Thread::Priority::normal))
    {
        playhead.rendering = false;
        auto failed = std::move (onFinished);
        onFinished = nullptr;
        discardRender();
        idle.signal();
        failed (false);
        return;
    }

    exportReady.signal();
}

void GxOfflineProcessor::setRenderThreads (int numThreads)
{
    JUCE_ASSERT_MESSAGE_THREAD
    renderThreads = juce::jmax (0, numThreads);
}

void GxOfflineProcessor::useFrameworkWriterForTesting (bool alwaysUseIt)
{
    frameworkWriterForTesting = alwaysUseIt;
}

void GxOfflineProcessor::stallChunkWritesForTesting (std::function<void()> stall)
{
    chunkWriteStallForTesting = std::move (stall);
}

bool GxOfflineProcessor::isRendering() const noexcept
{
    return playhead.rendering.load();
}

float GxOfflineProcessor::getProgress() const noexcept
{
    const auto length = publishedLength.load();
    if (! playhead.rendering.load() || length <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) ((double) playhead.renderPosition.load() / (double) length));
}

void GxOfflineProcessor::stopRendering()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! playhead.rendering.load())
        return;

    // The render checks the request before every chunk and then cleans up and reports by itself, on its own thread,
    // which alone uses the copies and the writer. The wait only lets a render that stops promptly be over when this
    // returns: a write stalled on a slow disk must not hold the window up.
    stopRequested = true;
    idle.wait (stopWaitMs);
}

void GxOfflineProcessor::copyTracks (juce::uint8 track)
{
    renderTracks.clear();
    renderLength = 0;

    // Under the callback lock no block runs, so the copies see one consistent state of all tracks.
    manager.withAudioLock (
        [&]
        {
            bool anySolo = false;
            for (auto index : GxGlobal::allTracks)
                anySolo = anySolo || manager.getTrack (index).solo.load();

            for (auto index : GxGlobal::allTracks)
            {
                const auto& live = manager.getTrack (index);
                const auto loaded = live.sampleSource != nullptr && live.sampleSource->loaded.load();

                const auto chosen = track == 0 ? loaded && ! live.mute.load() && (live.solo.load() || ! anySolo)
                                               : loaded && index + 1 == track;

                if (! chosen)
                    continue;

                auto copy = std::make_unique<GxRenderTrack> (playhead, live, manager.sequenceLength.load());
                renderLength = std::max (renderLength, copy->loopLength);
                renderTracks.push_back (std::move (copy));
            }
        });
}

void GxOfflineProcessor::prepareBuffers()
{
    // Allocated and cleared once; every later export writes each sample before it is read.
    if (slots.size() < renderTracks.size())
    {
        slots.resize (renderTracks.size());
        scratch.resize (renderTracks.size());

        for (auto& trackSlots : slots)
            for (auto& slot : trackSlots)
                if (slot.audio.getNumSamples() != chunkFrames)
                    slot.audio.setSize (2, chunkFrames);

        for (auto& block : scratch)
            if (block.getNumSamples() != blockSize)
                block.setSize (2, blockSize);
    }

    if (samples.front() == nullptr)
        for (auto& chunkSamples : samples)
            chunkSamples.allocate ((size_t) bytesPerFrame * chunkFrames, true);
}

bool GxOfflineProcessor::openWriter (const juce::File& file)
{
    temporaryOwner = GxSafeFile::claimTemporaryFor (file);
    temporaryFile = temporaryOwner.getFile();
    writeFailed = false;
    if (! temporaryOwner.isHeld())
        return false;

    // The last buffered bytes only go out when the stream is destroyed, and the framework's writer ignores the
    // result of the header it writes when it closes: the stream's own flag is what tells of either failing.
    auto checkedStream = std::make_unique<GxCheckedFileStream> (temporaryOwner.getDescriptor(), &writeFailed);
    if (! checkedStream->openedOk())
        return false;

    const auto metadata = juce::WavAudioFormat::createBWAVMetadata ("Sample created with Quellafonic Trommix 3", {}, {},
                                                                    juce::Time::getCurrentTime(), 0, {});

    if (! makeHeader (metadata))
        return false;

    if (hasPlainHeader() && ! frameworkWriterForTesting.load())
        return openDirectly (std::move (checkedStream));

    return openThroughFrameworkWriter (std::move (checkedStream), metadata);
}

bool GxOfflineProcessor::makeHeader (const juce::StringPairArray& metadata)
{
    // The framework's writer makes the header, metadata included, for no frames yet; it writes the same header again,
    // with the lengths, when it closes. Here it writes it into memory, once.
    header.reset();
    auto memory = std::make_unique<juce::MemoryOutputStream> (header, false);
    std::unique_ptr<juce::AudioFormatWriter> headerWriter (wavFormat.createWriterFor (
        memory.get(), playhead.sampleRate.load(), juce::AudioChannelSet::stereo(), 24, metadata, 0));

    if (headerWriter == nullptr)
        return false;

    memory.release();
    return true;
}

bool GxOfflineProcessor::hasPlainHeader() const
{
    // Its lengths are the RIFF size at byte 4 and the data size in the header's last four bytes; anything else
    // about the header, or a file too long for a plain header, and the frames go through the writer itself.
    const auto* bytes = static_cast<const char*> (header.getData());
    const auto size = header.getSize();
    const auto dataBytes = (juce::uint64) renderLength * bytesPerFrame;

    return size > 44 && std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0
           && std::memcmp (bytes + size - 8, "data", 4) == 0 && juce::ByteOrder::littleEndianInt (bytes + size - 4) == 0
           && juce::ByteOrder::littleEndianInt (bytes + 4) + dataBytes < 0xffffffffULL;
}

bool GxOfflineProcessor::openDirectly (std::unique_ptr<GxCheckedFileStream> checkedStream)
{
    // The length is known before the first frame, so the header goes out whole, with the lengths the framework's
    // writer puts in when it closes: nothing is written twice, and the early writeback is final.
    const auto* bytes = static_cast<const char*> (header.getData());
    const auto size = header.getSize();
    const auto dataBytes = (juce::uint32) ((juce::uint64) renderLength * bytesPerFrame);

    const auto put = [this] (size_t offset, juce::uint32 value)
    {
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (value);
        header.copyFrom (&littleEndian, (int) offset, 4);
    };

    put (4, juce::ByteOrder::littleEndianInt (bytes + 4) + dataBytes);
    put (size - 4, dataBytes);

    if (! checkedStream->write (header.getData(), header.getSize()))
        return false;

    stream = checkedStream.get();
    directStream = std::move (checkedStream);
    return true;
}

bool GxOfflineProcessor::openThroughFrameworkWriter (std::unique_ptr<GxCheckedFileStream> checkedStream,
                                                     const juce::StringPairArray& metadata)
{
    writer.reset (wavFormat.createWriterFor (checkedStream.get(), playhead.sampleRate.load(),
                                             juce::AudioChannelSet::stereo(), 24, metadata, 0));

    if (writer == nullptr)
        return false;

    // The writer owns the stream from here on.
    stream = checkedStream.release();

    for (auto& channel : unpacked)
        channel.resize ((size_t) chunkFrames);

    return true;
}

void GxOfflineProcessor::closeWriter()
{
    // The header announced every frame of the loop: a file that holds fewer must not pass for whole.
    if (directStream != nullptr
        && directStream->getPosition() != (juce::int64) header.getSize() + renderLength * bytesPerFrame)
        writeFailed = true;

    // Closing syncs the file to the disk.
    writer.reset();
    directStream.reset();
    stream = nullptr;
}

void GxOfflineProcessor::discardRender()
{
    // The stream is closed first; only then can the temporary file be removed.
    writer.reset();
    directStream.reset();
    stream = nullptr;
    if (temporaryFile != juce::File() && temporaryOwner.isHeld())
        temporaryFile.deleteFile();
    temporaryFile = juce::File();
    temporaryOwner.release();
    outputFile = juce::File();
    renderTracks.clear();
    renderLength = 0;
}

void GxOfflineProcessor::run()
{
    const juce::ScopedNoDenormals noDenormals;

    for (;;)
    {
        exportReady.wait (-1);

        if (threadShouldExit())
            return;

        if (playhead.rendering.load())
            renderExport();
    }
}

void GxOfflineProcessor::renderExport()
{
    const auto wholeLoop = renderLoop();

    // Closing completes the header; the file is whole only when that and every write succeeded.
    closeWriter();

    // The file the export replaces lives on until the report is out: freeing a long file's blocks takes a few
    // milliseconds, which nobody needs to wait for. An idle crew thread lets go of it, so that this thread is
    // free for the next export at once.
    const auto replaced = holdFile (outputFile);

    const auto succeeded = wholeLoop && ! writeFailed.load() && GxSafeFile::replace (temporaryFile, outputFile);
    if (succeeded)
        temporaryFile = juce::File();

    auto report = std::move (onFinished);
    onFinished = nullptr;
    discardRender();

    // Once the flag is down the message thread may prepare the next export; it waits for idle before it does.
    playhead.rendering = false;
    report (succeeded);

    if (crew.empty())
    {
        letGoOfFile (replaced);
    }
    else
    {
        {
            const std::lock_guard<std::mutex> lock (crewMutex);
            letGoOfFile (std::exchange (replacedFile, replaced));
        }

        crewWake.notify_one();
    }

    idle.signal();
}

bool GxOfflineProcessor::renderLoop()
{
    // One thread per core, or fewer when asked; never more than there are copies to render.
    const auto cores = juce::jmax (1, juce::SystemStats::getNumCpus());
    const auto wanted = renderThreads > 0 ? renderThreads : cores;
    auto numWorkers = juce::jlimit (1, juce::jmax (1, (int) renderTracks.size()), wanted);

    // No threads to be had: the render goes on here alone, to the same result.
    if (numWorkers > 1 && hireCrew (numWorkers) < numWorkers)
        numWorkers = 1;

    return renderChunks (numWorkers);
}

int GxOfflineProcessor::hireCrew (int count)
{
    try
    {
        while ((int) crew.size() < count)
        {
            const auto index = (int) crew.size();
            crew.emplace_back ([this, index] { crewLoop (index); });
        }
    }
    catch (const std::system_error&)
    {}

    return (int) crew.size();
}

void GxOfflineProcessor::crewLoop (int index)
{
    const juce::ScopedNoDenormals noDenormals;
    auto seen = 0;
    std::unique_lock<std::mutex> lock (crewMutex);

    for (;;)
    {
        crewWake.wait (lock, [&] { return crewLetGo || crewGeneration != seen || replacedFile >= 0; });

        if (crewLetGo)
            return;

        if (replacedFile >= 0)
        {
            const auto hold = std::exchange (replacedFile, -1);
            lock.unlock();
            letGoOfFile (hold);
            lock.lock();
            continue;
        }

        seen = crewGeneration;

        if (index >= crewWorkers)
            continue;

        crewShare (index, lock);
        ++crewFinished;
        writerWake.notify_one();
    }
}

void GxOfflineProcessor::crewShare (int index, std::unique_lock<std::mutex>& lock)
{
    const auto workers = crewWorkers;
    const auto& rendered = chunksRendered[(size_t) index];

    while (! abortRender)
    {
        // A slot is free again once the chunk it held has been written.
        const auto canRender = rendered < numChunks && rendered - chunksWritten < slotsPerTrack;

        // Mixing first, as it lets the writer go on and frees the slots; but the copies furthest behind hold every
        // chunk up, so their threads render while the others mix.
        if (isMixDue (workers) && ! (canRender && rendered == lowestRendered (workers)))
            mixNextBlocks (index, lock);
        else if (canRender)
            renderNextChunk (index, workers, lock);
        else if (rendered == numChunks && mixChunk == numChunks)
            return;
        else
            crewWake.wait (lock);
    }
}

int GxOfflineProcessor::lowestRendered (int workers) const
{
    return *std::min_element (chunksRendered.begin(), chunksRendered.begin() + workers);
}

bool GxOfflineProcessor::isMixDue (int workers) const
{
    return mixChunk < numChunks && mixChunk < lowestRendered (workers) && mixChunk - chunksWritten < mixedChunks;
}

void GxOfflineProcessor::mixNextBlocks (int index, std::unique_lock<std::mutex>& lock)
{
    const auto chunk = mixChunk;
    const auto first = mixBlockInChunk;
    const auto count = std::min (blocksPerMix, blocksInChunk (chunk) - first);

    mixBlockInChunk += count;

    if (mixBlockInChunk == blocksInChunk (chunk))
    {
        ++mixChunk;
        mixBlockInChunk = 0;
    }

    lock.unlock();

    for (int block = first; block < first + count; ++block)
        mixBlock (chunk, block, scratch[(size_t) index]);

    lock.lock();

    if ((blocksMixed[(size_t) chunk % mixedChunks] += count) == blocksInChunk (chunk))
        writerWake.notify_one();
}

void GxOfflineProcessor::renderNextChunk (int index, int workers, std::unique_lock<std::mutex>& lock)
{
    // Only this thread changes its own count; the others read it under the lock.
    auto& rendered = chunksRendered[(size_t) index];
    const auto before = lowestRendered (workers);

    lock.unlock();
    renderChunk (rendered, index, workers);
    lock.lock();

    ++rendered;

    if (lowestRendered (workers) != before)
        crewWake.notify_all();
}

int GxOfflineProcessor::framesInChunk (int chunk) const noexcept
{
    const auto chunkStart = (juce::int64) chunk * chunkFrames;
    return (int) std::min ((juce::int64) chunkFrames, renderLength - chunkStart);
}

int GxOfflineProcessor::blocksInChunk (int chunk) const noexcept
{
    return (framesInChunk (chunk) + blockSize - 1) / blockSize;
}

bool GxOfflineProcessor::renderChunks (int numWorkers)
{
    numChunks = (int) ((renderLength + chunkFrames - 1) / chunkFrames);

    if (numWorkers > 1)
        startCrew (numWorkers);

    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        if (stopRequested.load() || threadShouldExit() || ! produceChunk (chunk, numWorkers))
            break;

        if (! writeChunk (chunk))
            writeFailed = true;

        const auto end = (juce::int64) chunk * chunkFrames + framesInChunk (chunk);
        playhead.renderPosition = end;

        if (numWorkers > 1)
            freeChunk (chunk);

        if (end >= renderLength)
            finished = true;
    }

    if (numWorkers > 1)
        waitForCrew (numWorkers);

    return finished;
}

void GxOfflineProcessor::startCrew (int numWorkers)
{
    {
        const std::lock_guard<std::mutex> lock (crewMutex);
        crewWorkers = numWorkers;
        crewFinished = 0;
        chunksRendered.fill (0);
        mixChunk = 0;
        mixBlockInChunk = 0;
        blocksMixed.fill (0);
        chunksWritten = 0;
        abortRender = false;
        ++crewGeneration;
    }

    crewWake.notify_all();
}

bool GxOfflineProcessor::produceChunk (int chunk, int numWorkers)
{
    if (numWorkers == 1)
    {
        renderChunk (chunk, 0, 1);

        for (int block = 0; block < blocksInChunk (chunk); ++block)
            mixBlock (chunk, block, scratch.front());

        return true;
    }

    std::unique_lock<std::mutex> lock (crewMutex);
    const auto mixed = [&] { return blocksMixed[(size_t) chunk % mixedChunks] == blocksInChunk (chunk); };

    // In short waits, so that a stop request is seen while the crew renders.
    while (! mixed() && ! stopRequested.load() && ! threadShouldExit())
        writerWake.wait_for (lock, std::chrono::milliseconds (5));

    return mixed();
}

void GxOfflineProcessor::freeChunk (int chunk)
{
    {
        const std::lock_guard<std::mutex> lock (crewMutex);
        blocksMixed[(size_t) chunk % mixedChunks] = 0;
        ++chunksWritten;
    }

    crewWake.notify_all();
}

void GxOfflineProcessor::waitForCrew (int numWorkers)
{
    // The crew lets go of the copies and the buffers before anything here touches them again.
    std::unique_lock<std::mutex> lock (crewMutex);
    abortRender = true;
    crewWake.notify_all();
    writerWake.wait (lock, [&] { return crewFinished >= numWorkers; });
}

void GxOfflineProcessor::renderChunk (int chunk, int worker, int numWorkers)
{
    const auto chunkStart = (juce::int64) chunk * chunkFrames;
    const auto frames = framesInChunk (chunk);

    // Each copy renders block by block, whatever the chunk and the thread, so its blocks are the same in every run.
    // The copy writes every sample of a block it reports as sounding, so nothing is cleared before it.
    for (auto t = (size_t) worker; t < renderTracks.size(); t += (size_t) numWorkers)
    {
        auto& slot = slots[t][(size_t) chunk % slotsPerTrack];

        for (int b = 0; b * blockSize < frames; ++b)
        {
            const auto start = b * blockSize;
            const auto numSamples = std::min (blockSize, frames - start);

            slot.sounded[(size_t) b] = renderTracks[t]->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&slot.audio, start, numSamples), chunkStart);
        }
    }
}

void GxOfflineProcessor::mixBlock (int chunk, int block, juce::AudioBuffer<float>& mix)
{
    const auto frames = framesInChunk (chunk);
    const auto start = block * blockSize;
    const auto numSamples = std::min (blockSize, frames - start);
    auto first = true;

    // Track order, whatever thread rendered what: the sum is the same to the bit in every run.
    for (size_t t = 0; t < renderTracks.size(); ++t)
    {
        const auto& slot = slots[t][(size_t) chunk % slotsPerTrack];

        if (! slot.sounded[(size_t) block])
            continue;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* track = slot.audio.getReadPointer (channel, start);

            if (first)
                juce::FloatVectorOperations::copy (mix.getWritePointer (channel), track, numSamples);
            else
                juce::FloatVectorOperations::add (mix.getWritePointer (channel), track, numSamples);
        }

        first = false;
    }

    // The loop is cut where the longest track ends; the fade of its last block keeps that cut from clicking.
    const auto isLastBlock = (juce::int64) chunk * chunkFrames + frames >= renderLength && start + numSamples == frames;

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* sum = mix.getWritePointer (channel);

        if (first)
            juce::FloatVectorOperations::clear (sum, numSamples);

        // Sample k of n is multiplied by 1 - k / n, each gain computed on its own: a gain stepped by a constant
        // increment drifts by float rounding.
        if (isLastBlock)
            for (int k = 0; k < numSamples; ++k)
                sum[k] *= 1.0f - (float) k / (float) numSamples;
    }

    packFrames (mix.getReadPointer (0), mix.getReadPointer (1), numSamples,
                samples[(size_t) chunk % mixedChunks].get() + (size_t) bytesPerFrame * (size_t) start);
}

void GxOfflineProcessor::packFrames (const float* left, const float* right, int numFrames, char* destination) noexcept
{
    // The framework writer's own conversion, sample for sample: from float to 32 bits, of which the top 24 go into
    // the file.
    const auto toInt = [] (float value) noexcept
    {
        const double sample = value;

        if (sample <= -1.0)
            return std::numeric_limits<int>::min();

        if (sample >= 1.0)
            return std::numeric_limits<int>::max();

        return juce::roundToInt (std::numeric_limits<int>::max() * sample);
    };

    const auto put = [] (int value, char* out) noexcept
    {
        out[0] = (char) (value >> 8);
        out[1] = (char) (value >> 16);
        out[2] = (char) (value >> 24);
    };

    for (int k = 0; k < numFrames; ++k, destination += bytesPerFrame)
    {
        put (toInt (left[k]), destination);
        put (toInt (right[k]), destination + 3);
    }
}

bool GxOfflineProcessor::writeChunk (int chunk)
{
    // No header is rewritten per chunk: nobody sees the temporary file before it is closed whole.
    const auto* packed = samples[(size_t) chunk % mixedChunks].get();
    const auto frames = framesInChunk (chunk);

    if (chunkWriteStallForTesting != nullptr)
        chunkWriteStallForTesting();

    if (writer == nullptr)
    {
        if (! stream->write (packed, (size_t) bytesPerFrame * (size_t) frames))
            return false;
    }
    else
    {
        // Back to 32 bits for the framework's writer, which keeps the same top 24.
        for (int k = 0; k < frames; ++k)
            for (size_t channel = 0; channel < 2; ++channel)
            {
                const auto* sample = reinterpret_cast<const juce::uint8*> (packed) + bytesPerFrame * k + 3 * channel;
                unpacked[channel][(size_t) k] =
                    (int) (((juce::uint32) sample[0] << 8) | ((juce::uint32) sample[1] << 16)
                           | ((juce::uint32) sample[2] << 24));
            }

        const int* channels[] = { unpacked[0].data(), unpacked[1].data(), nullptr };

        if (! writer->write (channels, frames))
            return false;
    }

    // The disk takes the file while the rest renders, so that little is left for the sync at the end.
    stream->startWriteback();
    return ! stream->failed();
}
