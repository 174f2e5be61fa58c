#include "core/GxSampleBase.h"

#include "core/GxSafeFile.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Decoding goes in pieces of this many frames, so that a cancelled load stops soon.
constexpr int decodeChunk = 1 << 16;

// Frames made room for before any has been decoded: a few seconds, as most drum samples are.
constexpr int firstCapacity = 1 << 18;

// The region end is ramped down over this many samples, so a region cut inside the sound does not click.
constexpr int endRampLength = 16;

// Over how many samples the fade envelope recovers when a hit starts in the middle of a fade.
constexpr int recoveryLength = 16;

// Fractions come from documents and MIDI as well as from the editor: keep the arithmetic inside the file.
double fraction (double value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
}

// Counts the frames libFLAC really decodes from a FLAC file. The framework's FLAC reader fills whatever it cannot
// decode with silence and still reports success, so a file cut short or a header that lies would load as if whole.
struct FlacCount
{
    juce::int64 frames = 0;
    bool damaged = false;

    static FLAC__StreamDecoderWriteStatus written (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const*, void* data)
    {
        static_cast<FlacCount*> (data)->frames += (juce::int64) frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        static_cast<FlacCount*> (data)->damaged = true;
    }
};

bool flacHolds (const juce::File& file, juce::int64 promised, const std::function<bool()>& shouldStop)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (
        FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);

    FlacCount count;
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), &FlacCount::written,
                                           nullptr, &FlacCount::error, &count)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    while (! count.damaged && count.frames < promised
           && FLAC__stream_decoder_get_state (decoder.get()) < FLAC__STREAM_DECODER_END_OF_STREAM)
    {
        if ((shouldStop != nullptr && shouldStop()) || ! FLAC__stream_decoder_process_single (decoder.get()))
            break;
    }

    FLAC__stream_decoder_finish (decoder.get());
    return ! count.damaged && count.frames >= promised;
}

// The same for Ogg Vorbis, whose framework reader also pads with silence: the length it reports is the granule
// position on the file's last page, which a damaged or made-up file can set to anything.
bool vorbisHolds (const juce::File& file, juce::int64 promised, const std::function<bool()>& shouldStop)
{
    OggVorbis_File vorbis;
    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return false;

    juce::int64 frames = 0;
    int section = 0;

    while (frames < promised && (shouldStop == nullptr || ! shouldStop()))
    {
        float** pcm = nullptr;
        const auto got = ov_read_float (&vorbis, &pcm, 4096, &section);

        // A hole in the stream (OV_HOLE) is damage as well; only a clean end stops without it.
        if (got <= 0)
            break;

        frames += got;
    }

    ov_clear (&vorbis);
    return frames >= promised;
}

// Uncompressed formats hold every frame in the file; a header that claims more than the file's bytes can carry
// lies, and the framework's stream readers would pad the difference with silence.
bool pcmHolds (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
    return bytesPerFrame > 0 && reader.lengthInSamples <= file.getSize() / bytesPerFrame;
}

// True when the file really holds the frames the reader's header promises. MP3 needs no check here: its reader
// fails a read it cannot decode, which the decoding below takes as a refusal.
bool holdsPromisedFrames (juce::AudioFormat& format, const juce::AudioFormatReader& reader, const juce::File& file,
                          const std::function<bool()>& shouldStop)
{
    if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
        return flacHolds (file, reader.lengthInSamples, shouldStop);

    if (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr)
        return vorbisHolds (file, reader.lengthInSamples, shouldStop);

    if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr
        || dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
        return pcmHolds (reader, file);

    return true;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                     const std::function<bool()>& shouldStop)
{
    // Before anything opens it: opening a pipe to read waits for a writer that may never come.
    if (! GxSafeFile::isRegularFile (file))
        return {};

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
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

        if (reader == nullptr || reader->lengthInSamples <= 0
            || ! holdsPromisedFrames (*format, *reader, file, shouldStop))
            return {};

        return reader;
    }

    return {};
}
} // namespace

GxSampleBase::AudioPtr GxSampleBase::decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file,
                                                 const std::function<bool()>& shouldStop)
{
    const auto reader = openReader (formatManager, file, shouldStop);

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
    decoded->sampleRate = rate;
    decoded->fileChannels = fileChannels;

    // The buffer grows with what has really been decoded rather than with what the header claims, so a small file
    // that lies about its length costs no more memory than it holds before its read fails.
    juce::int64 capacity = juce::jmin (length, (juce::int64) firstCapacity);
    decoded->buffer.setSize (channels, (int) capacity);

    for (juce::int64 position = 0; position < length; position += decodeChunk)
    {
        if (shouldStop != nullptr && shouldStop())
            return {};

        const auto count = (int) juce::jmin ((juce::int64) decodeChunk, length - position);

        if (position + count > capacity)
        {
            capacity = juce::jmin (length, juce::jmax (position + count, capacity * 2));
            decoded->buffer.setSize (channels, (int) capacity, true, false, true);
        }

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

    if (! loaded || ! prepared || ! sounding || audio == nullptr)
    {
        info.clearActiveBufferRegion();
        return true;
    }

    auto& buffer = *info.buffer;
    const auto& source = audio->buffer;
    const auto length = (juce::int64) source.getNumSamples();
    const auto pos = readPosition;
    const auto end = (juce::int64) std::floor (fraction (endPosition) * (double) length);

    // A region end moved before the read position silences the hit only until it is moved back.
    if (end <= pos || pos < 0)
    {
        info.clearActiveBufferRegion();
        return pos >= length;
    }

    const auto remaining = end - pos;
    const auto m = (int) juce::jmin (remaining, (juce::int64) info.numSamples);

    // What the file does not fill is silent; the rest is copied over.
    if (m < info.numSamples)
        buffer.clear (info.startSample + m, info.numSamples - m);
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
    // Without fades, and with the gain settled at full, every sample keeps its level.
    if (fadeIn.load() == 0.0 && fadeOut.load() == 0.0 && ! fadeEnvelope.isSmoothing()
        && fadeEnvelope.getCurrentValue() == 1.0f)
        return;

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
