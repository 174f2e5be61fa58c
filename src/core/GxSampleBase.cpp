#include "core/GxSampleBase.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Decoding goes in pieces of this many frames, so that a cancelled load stops soon.
constexpr int decodeChunk = 1 << 16;

// The region end is ramped down over this many samples, so a region cut inside the sound does not click.
constexpr int endRampLength = 16;

// Over how many samples the fade envelope recovers when a hit starts in the middle of a fade.
constexpr int recoveryLength = 16;

// Fractions come from documents and MIDI as well as from the editor: keep the arithmetic inside the file.
double fraction (double value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
    {
        auto* format = formatManager.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));

        if (mapped != nullptr && mapped->lengthInSamples > 0 && mapped->mapEntireFile())
        {
            // The map is clipped to the file, so a file cut short shows as a mapped section shorter than its header
            // claims. Read through a stream, it would play its missing end as silence.
            if (mapped->getMappedSection().getEnd() < mapped->lengthInSamples)
                return {};

            return mapped;
        }

        mapped.reset();

        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (stream->failedToOpen())
            continue;

        // The first format that takes the name and opens the file decides; no other format is tried after it.
        return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
    }

    return {};
}
} // namespace

GxSampleBase::AudioPtr GxSampleBase::decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                 const std::function<bool()>& shouldStop)
{
    const auto reader = openReader (formatManager, file);

    if (reader == nullptr)
        return {};

    const auto fileChannels = (int) reader->numChannels;
    const auto channels = juce::jmin (fileChannels, 2);
    const auto length = reader->lengthInSamples;
    const auto rate = reader->sampleRate;

    if (channels <= 0 || length <= 0 || ! std::isfinite (rate) || rate <= 0.0)
        return {};

    if (length > maxDecodedBytes / (juce::int64) (channels * (int) sizeof (float)))
        return {};

    auto decoded = std::make_shared<Audio>();
    decoded->buffer.setSize (channels, (int) length);
    decoded->sampleRate = rate;
    decoded->fileChannels = fileChannels;

    for (juce::int64 position = 0; position < length; position += decodeChunk)
    {
        if (shouldStop != nullptr && shouldStop())
            return {};

        const auto count = (int) juce::jmin ((juce::int64) decodeChunk, length - position);

        if (! reader->read (&decoded->buffer, (int) position, count, position, true, true))
            return {};
    }

    return decoded;
}

GxSampleBase::GxSampleBase (juce::AudioFormatManager& formatManagerToUse) : formatManager (formatManagerToUse)
{}

GxSampleBase::~GxSampleBase() = default;

//==============================================================================
void GxSampleBase::prepareToPlay (int, double)
{
    prepared = true;
}

void GxSampleBase::releaseResources()
{
    prepared = false;
}

void GxSampleBase::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    readRegion (info);
}

bool GxSampleBase::readRegion (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (lock);

    info.clearActiveBufferRegion();

    if (! loaded || ! prepared || ! sounding || audio == nullptr)
        return true;

    auto& buffer = *info.buffer;
    const auto& source = audio->buffer;
    const auto length = (juce::int64) source.getNumSamples();
    const auto pos = readPosition;
    const auto end = (juce::int64) std::floor (fraction (endPosition) * (double) length);

    // A region end moved before the read position silences the hit only until it is moved back.
    if (end <= pos || pos < 0)
        return pos >= length;

    const auto remaining = end - pos;
    const auto m = (int) juce::jmin (remaining, (juce::int64) info.numSamples);
    const auto sourceChannels = source.getNumChannels();

    // A mono file sounds on both sides, as a file reader feeding a stereo buffer does.
    for (int channel = 0; channel < juce::jmin (buffer.getNumChannels(), 2); ++channel)
        buffer.copyFrom (channel, info.startSample, source, juce::jmin (channel, sourceChannels - 1), (int) pos, m);

    readPosition = pos + m;

    if (remaining <= info.numSamples && ! buffer.hasBeenCleared())
    {
        const auto r = (int) juce::jmin (remaining, (juce::int64) endRampLength);
        const auto rampStart = info.startSample + (int) juce::jmax (remaining - endRampLength, (juce::int64) 0);

        // Sample k of the last r gets 1 - k / r: the last sample is still heard, the next one would be silent.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.applyGainRamp (channel, rampStart, r, 1.0f, 0.0f);
    }

    applyFades (info, m, pos, end);

    if (m == remaining)
        readPosition = length;

    return readPosition >= length;
}

void GxSampleBase::applyFades (const juce::AudioSourceChannelInfo& info, int numToApply, juce::int64 pos,
                               juce::int64 end)
{
    const auto length = (double) audio->buffer.getNumSamples();
    const auto start = (juce::int64) std::floor (fraction (startPosition) * length);
    const auto regionLength = juce::jmax ((juce::int64) 0, end - start);
    const auto fadeInLength = (juce::int64) std::floor (fraction (fadeIn) * (double) regionLength);
    const auto fadeOutLength = (juce::int64) std::floor (fraction (fadeOut) * (double) regionLength);
    const auto fadeInEnd = start + fadeInLength;
    const auto fadeOutStart = end - fadeOutLength;

    // The request is cut where a fade begins or ends, so that each fade starts and stops on its own sample whatever
    // the size of the requests.
    for (int done = 0; done < numToApply;)
    {
        const auto at = pos + done;
        auto count = (juce::int64) (numToApply - done);

        if (fadeInLength != 0 && at < fadeInEnd)
            count = juce::jmin (count, fadeInEnd - at);
        if (at <= fadeOutStart)
            count = juce::jmin (count, fadeOutStart + 1 - at);

        // A hit that begins exactly at the region start fades in from silence; a late one joins at full level.
        const auto g = (fadeInLength != 0 && at == start) ? 0.0f : fadeEnvelope.getCurrentValue();

        const auto rampFromG = [this, g] (float target, juce::int64 steps)
        {
            fadeEnvelope.reset ((int) juce::jmin (steps, (juce::int64) std::numeric_limits<int>::max()));
            fadeEnvelope.setCurrentAndTargetValue (g);
            fadeEnvelope.setTargetValue (target);
        };

        if (fadeInLength != 0 && at < fadeInEnd && g < 1.0f)
            rampFromG (1.0f, fadeInEnd - at);
        else if (at > fadeOutStart && g > 0.0f)
            rampFromG (0.0f, end - at);
        else if (g < 1.0f)
            rampFromG (1.0f, recoveryLength);

        applyEnvelope (*info.buffer, info.startSample + done, (int) count, g);
        done += (int) count;
    }
}

void GxSampleBase::applyEnvelope (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float from)
{
    // The running ramp, for as long as it lasts within the range: sample k gets from + k * (to - from) / steps ...
    const auto steps = juce::jmin (numSamples, fadeEnvelope.getStepsLeft());
    const auto to = fadeEnvelope.skip (steps);

    // ... then the gain it reached, for the rest.
    const auto rest = fadeEnvelope.skip (numSamples - steps);

    if (buffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (steps > 0 && to != from)
            buffer.applyGainRamp (channel, startSample, steps, from, to);
        else if (steps > 0 && from != 1.0f)
            buffer.applyGain (channel, startSample, steps, from);

        if (numSamples > steps && rest != 1.0f)
            buffer.applyGain (channel, startSample + steps, numSamples - steps, rest);
    }
}

//==============================================================================
void GxSampleBase::setNextReadPosition (juce::int64 newPosition)
{
    const juce::ScopedLock sl (lock);
    readPosition = newPosition;
}

juce::int64 GxSampleBase::getNextReadPosition() const
{
    const juce::ScopedLock sl (lock);
    return readPosition;
}

juce::String GxSampleBase::getFilePath() const
{
    const juce::ScopedLock sl (lock);
    return filePath;
}

GxSampleBase::AudioPtr GxSampleBase::getAudio() const
{
    const juce::ScopedLock sl (lock);
    return audio;
}

void GxSampleBase::installAudio (AudioPtr newAudio, const juce::String& path)
{
    if (newAudio == nullptr)
    {
        clearAudio();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        const auto length = (juce::int64) newAudio->buffer.getNumSamples();

        std::swap (audio, newAudio);
        filePath = path;
        numChannels = (juce::uint8) juce::jmin (audio->buffer.getNumChannels(), 2);
        totalLength = length;
        fileSampleRate = audio->sampleRate;
        readPosition = length;
        sounding = false;
        loaded = true;
    }

    // newAudio holds the previous audio now and lets it go here, outside the lock.
}

void GxSampleBase::clearAudio()
{
    AudioPtr previous;

    const juce::ScopedLock sl (lock);
    loaded = false;
    prepared = false;
    sounding = false;
    std::swap (audio, previous);
    filePath.clear();
    totalLength = 0;
    numChannels = 0;
    readPosition = 0;

    // previous is destroyed after the lock is released: locals go in reverse order.
}

void GxSampleBase::copyForRendering (const GxSampleBase& source)
{
    AudioPtr shared;
    juce::String path;
    bool sourceLoaded = false;
    double start = 0.0, end = 1.0;

    {
        const juce::ScopedLock sl (source.lock);
        shared = source.audio;
        path = source.filePath;
        sourceLoaded = source.loaded;
        start = source.startPosition;
        end = source.endPosition;
    }

    if (sourceLoaded && shared != nullptr)
        installAudio (std::move (shared), path);
    else
        clearAudio();

    const juce::ScopedLock sl (lock);
    startPosition = start;
    endPosition = end;
    fadeIn = 0.0;
    fadeOut = 0.0;
}
