#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

/** The part of a sample slot that plays: the decoded audio of one file, the region of it that sounds (start and end
    as fractions of the file) with fade-in and fade-out lengths, and the region player that the track's voice pulls
    from. Shared by the live slot (GxSample) and the offline renderer's copy.

    The file is decoded into memory on a pool thread, so the audio thread never reads the disk. Decoded audio never
    changes once made; it is swapped under `lock`, and the audio it replaces is released by the thread that swapped
    it after letting go of `lock` (never by the audio thread, which only reads it under `lock`).

    Positions are in samples of the file ("file samples"), like the read position of a transport over the file. */
class GxSampleBase : public juce::AudioSource
{
public:
    /** The audio of one file decoded into memory. Immutable once made; shared between a live slot and its render
        copies. */
    struct Audio
    {
        /** One or two channels (a file with more plays its first two), float samples. */
        juce::AudioBuffer<float> buffer;
        /** The file's sample rate in Hz, positive and finite. */
        double sampleRate = 44100.0;
        /** The file's own channel count, before the limit to two. */
        int fileChannels = 0;
    };

    using AudioPtr = std::shared_ptr<const Audio>;

    /** Largest decoded size accepted, in bytes: a little under five minutes of stereo at 44.1 kHz. A longer file (or
        a damaged header that claims one) is refused as unreadable, so no file can exhaust the memory. */
    static constexpr juce::int64 maxDecodedBytes = 100 * 1024 * 1024;

    /** Opens a file with the first format of formatManager that handles its name (memory-mapped when the format
        allows it) and decodes the whole file into memory. Any thread but the audio thread; slow.

        Returns null when no format handles the file, the file cannot be opened or read, its data is shorter than its
        header says, it has no channel, no sample or no valid sample rate, it would decode to more than
        maxDecodedBytes, or shouldStop returned true (it is asked between chunks). */
    [[nodiscard]] static AudioPtr decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file,
                                              const std::function<bool()>& shouldStop = {});

    /** An empty slot. */
    explicit GxSampleBase (juce::AudioFormatManager& formatManagerToUse);
    ~GxSampleBase() override;

    //==============================================================================
    /** Sets `prepared`. Allocates nothing. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Clears `prepared`. */
    void releaseResources() override;

    /** The region player, on the audio thread (or the render thread) under `lock`: writes the requested part of the
        buffer with the next samples of the region, with the fades and a 16-sample ramp where the region ends, then
        silence. Silent unless `loaded`, `prepared` and `sounding`. A mono file fills the first two channels
        alike. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** The region player, as getNextAudioBlock; true when the slot stays silent from here until the next hit starts
        (no hit sounds, or it has played to its region end). The voice stops working for a hit once that is so. */
    bool readRegion (const juce::AudioSourceChannelInfo& info);

    //==============================================================================
    /** The next sample of the file the region player reads. Takes `lock`. */
    void setNextReadPosition (juce::int64 newPosition);
    juce::int64 getNextReadPosition() const;

    /** The file's length in samples; 0 when empty. */
    juce::int64 getTotalLength() const noexcept { return totalLength.load(); }

    /** The full path of the file (the one on its way while a load runs); empty when the slot is empty. Takes
        `lock`. */
    juce::String getFilePath() const;

    /** The decoded audio, or null. Takes `lock`; not for the audio thread. */
    AudioPtr getAudio() const;

    /** Makes the slot play this audio: stores it with its path, length, rate and channel count under `lock`, puts
        the read position at the end (silent until the next hit) and sets `loaded`. The audio that was there is
        released after `lock` is let go, on the calling thread. Null empties the slot like clearAudio. Not for the
        audio thread. */
    void installAudio (AudioPtr newAudio, const juce::String& path);

    /** Empties the slot: no audio, `loaded`, `prepared` and `sounding` cleared, length and channels 0, no path. The
        region and fades are kept. Not for the audio thread. */
    void clearAudio();

    /** Makes this a render copy of source: shares its decoded audio and takes its path, loaded flag, length, rate,
        channel count and region (start and end). The fades are not taken: a render plays the region without them.
        Holds the source's `lock` while it reads. Not for the audio thread. */
    void copyForRendering (const GxSampleBase& source);

    //==============================================================================
    /** Opens the files of the slot. */
    juce::AudioFormatManager& formatManager;

    /** Channels that play: the file's channel count limited to 2; 0 when empty. */
    std::atomic<juce::uint8> numChannels { 0 };
    /** The file's length in samples; 0 when empty. */
    std::atomic<juce::int64> totalLength { 0 };
    /** The file's sample rate; 44100 until a file is loaded. */
    std::atomic<double> fileSampleRate { 44100.0 };

    /** The region, fractions 0..1 of the file, start <= end. Written under `lock`. */
    std::atomic<double> startPosition { 0.0 };
    std::atomic<double> endPosition { 1.0 };
    /** Fade lengths, fractions 0..1 of the region. Written under `lock`. */
    std::atomic<double> fadeIn { 0.0 };
    std::atomic<double> fadeOut { 0.0 };

    /** A linear smoothed gain that also tells how many steps its ramp has left. */
    class FadeEnvelope final : public juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>
    {
    public:
        using juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>::SmoothedValue;

        /** Steps until the ramp reaches its target; 0 when none runs. */
        int getStepsLeft() const noexcept { return this->countdown; }
    };

    /** The fade gain of the running hit; audio thread, under `lock`. */
    FadeEnvelope fadeEnvelope { 1.0f };

    /** A file is loaded. */
    std::atomic<bool> loaded { false };
    /** prepareToPlay has run since the last releaseResources or emptying. */
    std::atomic<bool> prepared { false };
    /** A hit is sounding; set by the hit start, cleared by the voice stop and by emptying the slot. */
    std::atomic<bool> sounding { false };

    /** Recursive. Held by the region player for each request and by every change of the region, the fades, the
        audio and the read position; held by others only briefly, never across slow work. */
    juce::CriticalSection lock;

protected:
    /** Guarded by `lock`. */
    juce::String filePath;

private:
    void applyFades (const juce::AudioSourceChannelInfo& info, int numToApply, juce::int64 pos, juce::int64 end);
    void applyEnvelope (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float from);

    AudioPtr audio;
    juce::int64 readPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleBase)
};
