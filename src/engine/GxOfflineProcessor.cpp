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
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

GxOfflineProcessor::GxOfflineProcessor (GxManager& managerToUse, GxPlayhead& playheadToUse)
    : juce::Thread (GxGlobal::applicationIdentifier + "_Render"), manager (managerToUse), playhead (playheadToUse)
{}

GxOfflineProcessor::~GxOfflineProcessor()
{
    stopRendering();
    // The thread may still be returning from its body after it let go of everything.
    waitForThreadToExit (-1);
    masterReference.clear();
}

void GxOfflineProcessor::startRendering (juce::uint8 track, const juce::File& file, Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The result always arrives later on the message thread, so a caller never runs its completion inside this
    // call, and one that arrives after this object has gone is dropped. The caller's function moves on with the
    // posted call, so whatever it holds is let go on the message thread too.
    auto report = [owner = juce::WeakReference<GxOfflineProcessor> (this),
                   completion = std::move (completion)] (bool succeeded) mutable
    {
        juce::MessageManager::callAsync (
            [owner, completion = std::move (completion), succeeded]
            {
                if (owner != nullptr && completion != nullptr)
                    completion (succeeded);
            });
    };

    // A second export would join its copies to the running render and replace the writer under it.
    if (playhead.rendering.load() || file == juce::File())
    {
        report (false);
        return;
    }

    // The previous render may still be returning from its thread body after it cleared the flag.
    waitForThreadToExit (-1);

    copyTracks (track);

    // The copies are this object's own: they are prepared after the callback lock has been let go, and the render
    // allocates nothing once started.
    slots.resize (renderTracks.size());

    for (size_t i = 0; i < renderTracks.size(); ++i)
    {
        renderTracks[i]->prepareToPlay (blockSize);

        for (auto& slot : slots[i])
            slot.audio.setSize (2, chunkFrames);
    }

    mixBuffer.setSize (2, chunkFrames);

    // An empty loop would make an empty file look like a successful export.
    if (renderTracks.empty() || renderLength <= 0 || ! openWriter (file))
    {
        discardRender();
        report (false);
        return;
    }

    outputFile = file;
    finished = false;
    playhead.renderPosition = 0;
    playhead.rendering = true;
    onFinished = std::move (report);

    // The framework has no level between normal and high, and the render must never compete with live audio.
    if (! startThread (juce::Thread::Priority::normal))
    {
        playhead.rendering = false;
        auto failed = std::move (onFinished);
        onFinished = nullptr;
        discardRender();
        failed (false);
    }
}

void GxOfflineProcessor::setRenderThreads (int numThreads)
{
    JUCE_ASSERT_MESSAGE_THREAD
    renderThreads = juce::jmax (0, numThreads);
}

void GxOfflineProcessor::stopRendering()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! playhead.rendering.load())
        return;

    // The thread checks the request before every block and then cleans up and reports by itself. Waiting without
    // a limit is what keeps the copies and the writer alive exactly as long as the thread uses them.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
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

bool GxOfflineProcessor::openWriter (const juce::File& file)
{
    temporaryFile = GxSafeFile::temporaryFor (file);
    writeFailed = false;

    // The writer ignores the result of the header it writes when it closes, and the last buffered bytes only go
    // out when the stream is destroyed: the stream's own flag is what tells of either failing.
    auto stream = std::make_unique<GxCheckedFileStream> (temporaryFile, &writeFailed);
    if (! stream->openedOk())
        return false;

    const auto metadata = juce::WavAudioFormat::createBWAVMetadata ("Sample created with Quellafonic Trommix 3", {}, {},
                                                                    juce::Time::getCurrentTime(), 0, {});

    writer.reset (wavFormat.createWriterFor (stream.get(), playhead.sampleRate.load(), juce::AudioChannelSet::stereo(),
                                             24, metadata, 0));

    // The writer owns the stream once it exists; otherwise the stream goes here.
    if (writer != nullptr)
        stream.release();

    return writer != nullptr;
}

void GxOfflineProcessor::discardRender()
{
    // The writer closes its stream first; only then can the temporary file be removed.
    writer.reset();
    if (temporaryFile != juce::File())
        temporaryFile.deleteFile();
    temporaryFile = juce::File();
    outputFile = juce::File();
    renderTracks.clear();
    slots.clear();
    mixBuffer.setSize (0, 0);
    renderLength = 0;
}

void GxOfflineProcessor::run()
{
    const juce::ScopedNoDenormals noDenormals;

    const auto wholeLoop = renderLoop();

    // Closing the writer completes the header; the file is whole only when that and every write succeeded.
    writer.reset();
    const auto succeeded = wholeLoop && ! writeFailed.load() && GxSafeFile::replace (temporaryFile, outputFile);
    if (succeeded)
        temporaryFile = juce::File();

    auto report = std::move (onFinished);
    onFinished = nullptr;
    discardRender();

    // Last: once the flag is down the message thread may prepare the next export.
    playhead.rendering = false;
    report (succeeded);
}

bool GxOfflineProcessor::renderLoop()
{
    // One thread per core, or fewer when asked; never more than there are copies to render.
    const auto cores = juce::jmax (1, juce::SystemStats::getNumCpus());
    const auto wanted = renderThreads > 0 ? renderThreads : cores;
    const auto numWorkers = juce::jlimit (1, juce::jmax (1, (int) renderTracks.size()), wanted);

    return renderChunks (numWorkers);
}

bool GxOfflineProcessor::renderChunks (int numWorkers)
{
    const auto numChunks = (int) ((renderLength + chunkFrames - 1) / chunkFrames);

    std::mutex mutex;
    std::condition_variable changed;
    // The workers may render every chunk up to this one: a chunk's slots are free once the chunk two before it has
    // been mixed.
    auto allowed = 1;
    auto abort = false;
    std::vector<int> done ((size_t) numWorkers, -1);
    std::vector<std::thread> workers;

    const auto stopWorkers = [&]
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            abort = true;
        }

        changed.notify_all();

        for (auto& worker : workers)
            worker.join();

        workers.clear();
    };

    if (numWorkers > 1)
    {
        try
        {
            for (int k = 0; k < numWorkers; ++k)
            {
                workers.emplace_back (
                    [&, k]
                    {
                        const juce::ScopedNoDenormals noDenormals;

                        for (int chunk = 0; chunk < numChunks; ++chunk)
                        {
                            {
                                std::unique_lock<std::mutex> lock (mutex);
                                changed.wait (lock, [&] { return abort || chunk <= allowed; });

                                if (abort)
                                    return;
                            }

                            renderChunk (chunk, k, numWorkers);

                            {
                                const std::lock_guard<std::mutex> lock (mutex);
                                done[(size_t) k] = chunk;
                            }

                            changed.notify_all();
                        }
                    });
            }
        }
        catch (const std::system_error&)
        {
            // No threads to be had: the render goes on here alone, to the same result.
            stopWorkers();
            numWorkers = 1;
        }
    }

    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        if (threadShouldExit())
            break;

        if (numWorkers == 1)
        {
            renderChunk (chunk, 0, 1);
        }
        else
        {
            std::unique_lock<std::mutex> lock (mutex);
            const auto rendered = [&]
            { return std::all_of (done.begin(), done.end(), [chunk] (int d) { return d >= chunk; }); };

            // In short waits, so that a stop request is seen while the workers render.
            while (! rendered() && ! threadShouldExit())
                changed.wait_for (lock, std::chrono::milliseconds (5));

            if (! rendered())
                break;
        }

        const auto chunkStart = (juce::int64) chunk * chunkFrames;
        const auto frames = mixChunk (chunk);

        if (numWorkers > 1)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                allowed = chunk + 2;
            }

            changed.notify_all();
        }

        playhead.renderPosition = chunkStart + frames;

        // The loop is cut where the longest track ends; the fade of its last block keeps that cut from clicking.
        if (chunkStart + frames >= renderLength)
        {
            const auto lastBlock = ((frames - 1) / blockSize) * blockSize;
            fadeOut (lastBlock, frames - lastBlock);
            finished = true;
        }

        // No header is rewritten per chunk: nobody sees the temporary file before it is closed whole.
        if (! writer->writeFromAudioSampleBuffer (mixBuffer, 0, frames))
            writeFailed = true;
    }

    stopWorkers();
    return finished;
}

void GxOfflineProcessor::renderChunk (int chunk, int worker, int numWorkers)
{
    const auto chunkStart = (juce::int64) chunk * chunkFrames;
    const auto frames = (int) std::min ((juce::int64) chunkFrames, renderLength - chunkStart);

    // Each copy renders block by block, whatever the chunk and the thread, so its blocks are the same in every run.
    for (auto t = (size_t) worker; t < renderTracks.size(); t += (size_t) numWorkers)
    {
        auto& slot = slots[t][(size_t) chunk % 2];

        for (int b = 0; b * blockSize < frames; ++b)
        {
            const auto start = b * blockSize;
            const auto numSamples = std::min (blockSize, frames - start);

            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::clear (slot.audio.getWritePointer (channel, start), numSamples);

            slot.sounded[(size_t) b] = renderTracks[t]->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&slot.audio, start, numSamples), chunkStart);
        }
    }
}

int GxOfflineProcessor::mixChunk (int chunk)
{
    const auto chunkStart = (juce::int64) chunk * chunkFrames;
    const auto frames = (int) std::min ((juce::int64) chunkFrames, renderLength - chunkStart);

    // Track order, block by block, whatever thread rendered what: the sum is the same to the bit in every run.
    for (int b = 0; b * blockSize < frames; ++b)
    {
        const auto start = b * blockSize;
        const auto numSamples = std::min (blockSize, frames - start);
        auto first = true;

        for (auto& trackSlots : slots)
        {
            const auto& slot = trackSlots[(size_t) chunk % 2];

            if (! slot.sounded[(size_t) b])
                continue;

            for (int channel = 0; channel < 2; ++channel)
            {
                auto* mix = mixBuffer.getWritePointer (channel, start);
                const auto* track = slot.audio.getReadPointer (channel, start);

                if (first)
                    juce::FloatVectorOperations::copy (mix, track, numSamples);
                else
                    juce::FloatVectorOperations::add (mix, track, numSamples);
            }

            first = false;
        }

        if (first)
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::clear (mixBuffer.getWritePointer (channel, start), numSamples);
    }

    return frames;
}

void GxOfflineProcessor::fadeOut (int start, int numSamples)
{
    // Each gain is computed on its own: a gain stepped by a constant increment drifts by float rounding.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = mixBuffer.getWritePointer (channel, start);
        for (int k = 0; k < numSamples; ++k)
            samples[k] *= 1.0f - (float) k / (float) numSamples;
    }
}
