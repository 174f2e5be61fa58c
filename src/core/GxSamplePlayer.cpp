#include "core/GxSamplePlayer.h"

#include "core/GxTrackHost.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace
{
std::function<void (GxSamplePlayer::LoadStep)>& loadHoldForTesting()
{
    static std::function<void (GxSamplePlayer::LoadStep)> hold;
    return hold;
}

void reach (GxSamplePlayer::LoadStep step)
{
    if (const auto& hold = loadHoldForTesting(); hold != nullptr)
        hold (step);
}

/** Reads decoded audio from memory at the file's own rate; a mono file sounds on both sides, as a file reader
    feeding a stereo buffer does. Past the end it gives silence. */
class GxMemoryReader final : public juce::AudioSource
{
public:
    explicit GxMemoryReader (const juce::AudioBuffer<float>& sourceToRead) : source (sourceToRead) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        info.clearActiveBufferRegion();

        const auto pos = position.load();
        const auto length = (juce::int64) source.getNumSamples();
        const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) info.numSamples, length - pos);

        if (count > 0 && pos >= 0)
            for (int channel = 0; channel < juce::jmin (info.buffer->getNumChannels(), 2); ++channel)
                info.buffer->copyFrom (channel, info.startSample, source,
                                       juce::jmin (channel, source.getNumChannels() - 1), (int) pos, count);

        position = pos + info.numSamples;
    }

    // Set from the thread that installs the audition, read on the audio thread.
    std::atomic<juce::int64> position { 0 };

private:
    const juce::AudioBuffer<float>& source;
};

/** One audition at the device's rate: the file resampled, and the fade that ends it on a stop request.

    The fade has to be counted in output samples, so the resampling happens here rather than in the transport; the
    transport only starts the source and sees it finish. Positions and lengths are in output samples. */
class GxAuditionSource final : public juce::PositionableAudioSource
{
public:
    GxAuditionSource (GxSampleBase::AudioPtr audioToPlay, std::atomic<bool>& stopRequestToTake)
        : audio (std::move (audioToPlay)), stopRequest (stopRequestToTake)
    {
        prepareRatio (audio->sampleRate);
    }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override
    {
        prepareRatio (sampleRate);
        resampler.prepareToPlay (samplesPerBlockExpected, sampleRate);
    }

    void releaseResources() override { resampler.releaseResources(); }

    // Audio thread.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (stopRequest.exchange (false) && fadeLength < 0)
            beginFade();

        if (hasEnded.load())
        {
            info.clearActiveBufferRegion();
            return;
        }

        resampler.getNextAudioBlock (info);

        if (fadeLength >= 0)
            continueFade (info);

        position += info.numSamples;
    }

    void setNextReadPosition (juce::int64 newPosition) override
    {
        reader.position = (juce::int64) std::llround ((double) newPosition * ratio);
        position = newPosition;
        resampler.flushBuffers();
    }

    // Once the fade is over the position lies past the end, where the transport takes the audition as finished and
    // stops itself, within the same block.
    juce::int64 getNextReadPosition() const override { return hasEnded.load() ? totalLength + 2 : position.load(); }
    juce::int64 getTotalLength() const override { return totalLength; }
    bool isLooping() const override { return false; }

private:
    // Long enough at any device rate not to click, short enough to feel instant.
    static constexpr int fadeSamples = 256;

    void prepareRatio (double outputRate)
    {
        ratio = audio->sampleRate / outputRate;
        totalLength = (juce::int64) std::llround ((double) audio->buffer.getNumSamples() / ratio);
        resampler.setResamplingRatio (ratio);
    }

    void beginFade()
    {
        // A sound about to end by itself fades over what is left of it, so it still ends at silence.
        fadeLength = (int) juce::jlimit ((juce::int64) 0, (juce::int64) fadeSamples, totalLength - position.load());
        fadePosition = 0;
        if (fadeLength == 0)
            hasEnded = true;
    }

    void continueFade (const juce::AudioSourceChannelInfo& info)
    {
        const auto count = juce::jmin (fadeLength - fadePosition, info.numSamples);
        const auto gainAt = [this] (int n) { return 1.0f - (float) n / (float) fadeLength; };

        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            info.buffer->applyGainRamp (channel, info.startSample, count, gainAt (fadePosition),
                                        gainAt (fadePosition + count));
        if (info.numSamples > count)
            info.buffer->clear (info.startSample + count, info.numSamples - count);

        fadePosition += count;
        if (fadePosition >= fadeLength)
            hasEnded = true;
    }

    const GxSampleBase::AudioPtr audio;
    GxMemoryReader reader { audio->buffer };
    juce::ResamplingAudioSource resampler { &reader, false, 2 };
    std::atomic<bool>& stopRequest;

    // File samples per output sample, and the length in output samples; set before the audio thread sees the
    // source, or under the transport's lock.
    double ratio = 1.0;
    juce::int64 totalLength = 0;

    std::atomic<juce::int64> position { 0 };
    // Audio thread: the fade's length (-1 before a stop request) and how much of it has been rendered.
    int fadeLength = -1;
    int fadePosition = 0;
    std::atomic<bool> hasEnded { false };
};
} // namespace

GxSamplePlayer::LoadFileJob::LoadFileJob (GxSamplePlayer& playerToUse, const juce::File& fileToPlay)
    : GxThreadPool::Job (loadJobName, &playerToUse.manager), player (playerToUse), file (fileToPlay)
{}

juce::ThreadPoolJob::JobStatus GxSamplePlayer::LoadFileJob::runJob()
{
    // Pool thread. The player outlives the job: it and its engine cancel their jobs before they go.
    reach (LoadStep::starting);
    auto audio = GxSampleBase::decodeFile (player.formatManager, file, [this] { return shouldExit(); });
    if (audio != nullptr)
        reach (LoadStep::decoded);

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

void GxSamplePlayer::holdLoadsForTesting (std::function<void (LoadStep)> hold)
{
    loadHoldForTesting() = std::move (hold);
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
    stopRequested = true;
}

void GxSamplePlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, startSample, numSamples));
}

void GxSamplePlayer::playDecoded (GxSampleBase::AudioPtr audio)
{
    std::unique_ptr<juce::PositionableAudioSource> newSource =
        std::make_unique<GxAuditionSource> (std::move (audio), stopRequested);
    // A stop asked for before this audition was ready was meant for the one before it.
    stopRequested = false;

    // The transport swaps sources under its callback lock, so the previous one is unused once this returns and is
    // freed here, on the pool thread.
    setSource (newSource.get());
    std::swap (readerSource, newSource);
    newSource.reset();

    setPosition (0.0);
    start();
}
