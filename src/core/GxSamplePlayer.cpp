#include "core/GxSamplePlayer.h"

#include "core/GxTrackHost.h"

#include <atomic>
#include <utility>

namespace
{
/** Plays decoded audio from memory as a positionable source; a mono file sounds on both sides, as a file reader
    feeding a stereo buffer does. */
class GxMemoryReaderSource final : public juce::PositionableAudioSource
{
public:
    GxMemoryReaderSource (GxSampleBase::AudioPtr audioToPlay, std::atomic<bool>& stopRequestToTake)
        : audio (std::move (audioToPlay)), stopRequest (stopRequestToTake)
    {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        info.clearActiveBufferRegion();

        const auto& source = audio->buffer;
        const auto pos = position.load();
        const auto length = (juce::int64) source.getNumSamples();
        const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) info.numSamples, length - pos);

        if (count > 0 && pos >= 0)
            for (int channel = 0; channel < juce::jmin (info.buffer->getNumChannels(), 2); ++channel)
                info.buffer->copyFrom (channel, info.startSample, source,
                                       juce::jmin (channel, source.getNumChannels() - 1), (int) pos, count);

        position = pos + info.numSamples;

        if (stopRequest.exchange (false))
            fadeOutAndEnd (info);
    }

    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position.load(); }
    juce::int64 getTotalLength() const override { return audio->buffer.getNumSamples(); }
    bool isLooping() const override { return false; }

private:
    // A fade over what the resampler asks for first, the most the source knows of the block; then the read
    // position goes past the end, where the transport takes the audition as finished and stops itself.
    void fadeOutAndEnd (const juce::AudioSourceChannelInfo& info)
    {
        const auto fade = juce::jmin (256, info.numSamples);
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            info.buffer->applyGainRamp (channel, info.startSample, fade, 1.0f, 0.0f);
        if (info.numSamples > fade)
            info.buffer->clear (info.startSample + fade, info.numSamples - fade);

        position = (juce::int64) audio->buffer.getNumSamples() + 2;
    }

    const GxSampleBase::AudioPtr audio;
    std::atomic<juce::int64> position { 0 };
    std::atomic<bool>& stopRequest;
};
} // namespace

GxSamplePlayer::LoadFileJob::LoadFileJob (GxSamplePlayer& playerToUse, const juce::File& fileToPlay)
    : GxThreadPool::Job (loadJobName, &playerToUse.manager), player (playerToUse), file (fileToPlay)
{}

juce::ThreadPoolJob::JobStatus GxSamplePlayer::LoadFileJob::runJob()
{
    // Pool thread. The player outlives the job: it and its engine cancel their jobs before they go.
    auto audio = GxSampleBase::decodeFile (player.formatManager, file, [this] { return shouldExit(); });

    if (audio != nullptr && ! shouldExit())
        player.playDecoded (std::move (audio));

    return jobHasFinished;
}

//==============================================================================
GxSamplePlayer::GxSamplePlayer (juce::AudioFormatManager& formatManagerToUse, GxTrackHost& managerToUse)
    : formatManager (formatManagerToUse), manager (managerToUse)
{}

GxSamplePlayer::~GxSamplePlayer()
{
    manager.threadPool->cancelJobsNamed (loadJobName, &manager);
    setSource (nullptr);
    readerSource.reset();
}

void GxSamplePlayer::play (const juce::File& file)
{
    manager.threadPool->cancelJobsNamed (loadJobName, &manager);
    manager.threadPool->addJob (new LoadFileJob (*this, file), true);
}

void GxSamplePlayer::stopAudition()
{
    manager.threadPool->cancelJobsNamed (loadJobName, &manager);
    // The transport's own stop() would wait for the audio thread, up to a second with no device running.
    requestStop();
}

void GxSamplePlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, startSample, numSamples));
}

void GxSamplePlayer::playDecoded (GxSampleBase::AudioPtr audio)
{
    const auto rate = audio->sampleRate;
    std::unique_ptr<juce::PositionableAudioSource> newSource =
        std::make_unique<GxMemoryReaderSource> (std::move (audio), stopRequested);
    // A stop asked for before this audition was ready was meant for the one before it.
    stopRequested = false;

    // The transport swaps sources under its callback lock, so the previous one is unused once this returns and is
    // freed here, on the pool thread.
    setSource (newSource.get(), 0, nullptr, rate);
    std::swap (readerSource, newSource);
    newSource.reset();

    setPosition (0.0);
    start();
}
