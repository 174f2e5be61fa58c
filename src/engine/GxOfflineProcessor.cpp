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

    // The copies are this object's own: they are prepared after the callback lock has been let go.
    for (auto& copy : renderTracks)
        copy->prepareToPlay (blockSize);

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
    while (! finished && ! threadShouldExit())
    {
        const auto position = playhead.renderPosition.load();
        const auto numSamples = (int) std::min ((juce::int64) blockSize, renderLength - position);
        jassert (numSamples > 0);

        mixBuffer.clear();

        for (auto& copy : renderTracks)
        {
            trackBuffer.clear();
            copy->getNextAudioBlock (juce::AudioSourceChannelInfo (&trackBuffer, 0, numSamples));

            // A clear track buffer adds nothing, and the first one that is not clear is copied.
            for (int channel = 0; channel < 2; ++channel)
                mixBuffer.addFrom (channel, 0, trackBuffer, channel, 0, numSamples);
        }

        playhead.renderPosition = position + numSamples;

        // The loop is cut where the longest track ends; the fade keeps that cut from clicking.
        if (position + numSamples >= renderLength)
        {
            fadeOut (numSamples);
            finished = true;
        }

        // No header is rewritten per block: nobody sees the temporary file before it is closed whole.
        if (! writer->writeFromAudioSampleBuffer (mixBuffer, 0, numSamples))
            writeFailed = true;
    }

    return finished;
}

void GxOfflineProcessor::fadeOut (int numSamples)
{
    if (mixBuffer.hasBeenCleared())
        return;

    // Each gain is computed on its own: a gain stepped by a constant increment drifts by float rounding.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = mixBuffer.getWritePointer (channel);
        for (int k = 0; k < numSamples; ++k)
            samples[k] *= 1.0f - (float) k / (float) numSamples;
    }
}
