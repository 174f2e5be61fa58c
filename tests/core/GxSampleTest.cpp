/*
 * Checks a track's sample slot: decoding files, loading them in the background, editing region and
 * fades, and swapping files under a sounding voice. Most tests write an audio file, whole or
 * damaged, load it through the track and pump messages until the recorder hears fileUpdated,
 * because the work runs as a thread pool job and its result arrives on the message loop. One
 * recorder listens to the slot and its waveform, so tests can compare both which callbacks came
 * and in what order. Refused files are recognised by the MissingSamples popup that names their
 * path, and tests that go through several of them build a new engine for each.
 */
#include "core/GxSample.h"

#include "core/GxPopupController.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double fileRate = 44100.0;

/** A mono or stereo ramp: sample n of channel c is (n + 1) / length, negated on channel 1. */
juce::AudioBuffer<float> makeRamp (int channels, int length)
{
    // No sample is zero and none repeats within a channel, so a shift, a silent gap or swapped
    // sides shows up. With length 1000 the first sample is 0.001 and the last 1.0; channels beyond
    // the second repeat channel 0.
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            audio.setSample (c, n, (c == 1 ? -1.0f : 1.0f) * (float) (n + 1) / (float) length);
    return audio;
}

bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate,
                 int bits, int quality = 0)
{
    // FileOutputStream would append to an existing file, leaving the old contents in front of the
    // new header.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    // createWriterFor takes the stream over only when it returns a writer. Until then the
    // unique_ptr keeps it, so the early return below still closes and frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // The result is worked out first, then the writer's destructor completes the file, so it is
    // ready to read once the caller has the answer.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool writeSampleWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = fileRate,
                     int bits = 32)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, audio, rate, bits);
}

/** The file's bytes. */
juce::MemoryBlock bytesOf (const juce::File& file)
{
    // ASSERT needs a function returning void, so a failed read is recorded with EXPECT and the
    // test goes on.
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return bytes;
}

/** The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, unreflected, over the page with its checksum zeroed. */
juce::uint32 oggChecksum (const juce::uint8* page, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // Each byte enters at the top because the checksum shifts towards the high bit. A single
        // byte 0x01 becomes 0x01000000, reaches 0x80000000 after seven shifts, and the eighth
        // leaves 0x04c11db7.
        crc ^= (juce::uint32) page[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/** An Ogg file whose last page claims a granule position (the stream's length) of frames. */
juce::MemoryBlock withLastOggGranule (juce::MemoryBlock bytes, juce::uint64 frames)
{
    // The block came in by value, so the patch lands in a copy and the caller's bytes stay whole
    // for other cases.
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    size_t last = 0;
    // The bound keeps the 27-byte fixed page header and the first entry of its segment table
    // inside the buffer. Later matches overwrite earlier ones, which leaves the last page.
    for (size_t i = 0; i + 27 < size; ++i)
        if (std::memcmp (data + i, "OggS", 4) == 0)
            last = i;

    auto* page = data + last;
    // Byte 26 counts the segments and the table after it holds their sizes. Two segments of 255
    // and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
    const auto segments = (size_t) page[26];
    auto length = 27 + segments;
    for (size_t k = 0; k < segments; ++k)
        length += page[27 + k];

    // The granule position is stored low byte first: 10000000 is 0x989680 and is written as 80 96
    // 98 and five zeros.
    for (int k = 0; k < 8; ++k)
        page[6 + k] = (juce::uint8) (frames >> (8 * k));
    // The checksum is computed with its own field zeroed, then stored low byte first. Without a
    // matching checksum the decoder would drop the page, and the false length would not be what
    // the test exercises.
    std::memset (page + 22, 0, 4);
    const auto crc = oggChecksum (page, juce::jmin (length, size - last));
    for (int k = 0; k < 4; ++k)
        page[22 + k] = (juce::uint8) (crc >> (8 * k));
    return bytes;
}

/** A FLAC file whose stream information claims frames (a 36-bit field from the low nibble of byte 21). */
juce::MemoryBlock withFlacLength (juce::MemoryBlock bytes, juce::uint64 frames)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    // The high nibble of byte 21 belongs to the field before the length and must survive. The
    // other 32 bits follow high byte first, so 10000000 is written as a zero nibble and then 00 98
    // 96 80.
    data[21] = (juce::uint8) ((data[21] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int k = 0; k < 4; ++k)
        data[22 + k] = (juce::uint8) (frames >> (8 * (3 - k)));
    return bytes;
}

/** Writes down every slot callback, in order. */
class GxSampleRecorder final : public GxSample::Listener, public GxWaveform::Listener
{
public:
    std::vector<std::string> calls;
    // Path and loaded flag are copied during the callback because the slot may look different
    // later: a failed load names its file while telling, and the slot has no path afterwards.
    juce::String pathAtFileUpdated;
    bool loadedAtFileUpdated = false;
    // Counts callbacks that name a file, whether the load succeeded or not. Waiting code compares
    // it with an earlier value, as it is not reset between steps.
    int loadResults = 0;

    void fileUpdated (GxSample* s) override
    {
        calls.push_back ("fileUpdated");
        pathAtFileUpdated = s->getFilePath();
        loadedAtFileUpdated = s->loaded;

        // Emptying the slot tells too, with no file named; a load's result always names its file.
        if (pathAtFileUpdated.isNotEmpty())
            ++loadResults;
    }
    void startPositionChanged (GxSample*) override { calls.push_back ("startPositionChanged"); }
    void endPositionChanged (GxSample*) override { calls.push_back ("endPositionChanged"); }
    void fadeInChanged (GxSample*) override { calls.push_back ("fadeInChanged"); }
    void fadeOutChanged (GxSample*) override { calls.push_back ("fadeOutChanged"); }
    void lockParamsChanged (GxSample*) override { calls.push_back ("lockParamsChanged"); }
    void zoomUpdated (juce::uint8) override { calls.push_back ("zoomUpdated"); }

    int count (const std::string& name) const { return (int) std::count (calls.begin(), calls.end(), name); }
    // Hands over the calls so far and leaves the list empty, so the next comparison sees just the
    // later ones. The path, the flag and loadResults keep their values.
    std::vector<std::string> take() { return std::exchange (calls, {}); }
};

using SampleCalls = std::vector<std::string>;

/** The texts of the MissingSamples popups queued in the engine. */
juce::String missingSamplesText (GxManager& manager)
{
    // The texts are joined without a separator, so comparing with a single path also fails when a
    // second file was reported.
    juce::String text;
    auto& controller = manager.getPopupController();

    for (int i = 0; i < controller.getNumPopups(); ++i)
        if (auto* popup = controller.getPopup (i); popup != nullptr && popup->getType() == GxPopupType::MissingSamples)
            text << popup->getListText();

    return text;
}
} // namespace

class GxSampleTest : public testing::Test
{
protected:
    // A track other than the first, so a slot that kept an index of 0 would fail the checks on
    // trackIndex and the job names.
    static constexpr int trackIndex = 3;

    void SetUp() override
    {
        // The same recorder hears both sources, which puts slot and waveform callbacks into one
        // ordered list.
        sample.addListener (&recorder);
        sample.waveform.addListener (&recorder);
    }

    void TearDown() override
    {
        // The recorder is the last member and so is destroyed first; it has to be detached while
        // the slot still exists.
        sample.removeListener (&recorder);
        sample.waveform.removeListener (&recorder);
    }

    /** Loads through the track and waits for the slot to tell. */
    bool loadAndWait (const juce::File& file)
    {
        // The count is read before the load starts, so a result told during the call still counts.
        // True means that a result came, not that the file loaded, so callers check the slot too.
        // Do not use this for a missing file or the one already loaded: neither brings a result,
        // and the wait would fail.
        const auto before = recorder.loadResults;
        track.loadSample (file);
        return gxPumpUntil ([&] { return recorder.loadResults > before; });
    }

    juce::File ramp (const juce::String& name, int channels = 1, int length = 1000)
    {
        const auto file = folder / name;
        EXPECT_TRUE (writeSampleWav (file, makeRamp (channels, length)));
        return file;
    }

    // The references below point into engine, so it must be built before them; the folder is
    // destroyed after the engine.
    GxTempFolder folder;
    GxTestEngine engine;
    GxTrack& track = engine.manager.getTrack (trackIndex);
    GxSample& sample = track.sample;
    GxSampleRecorder recorder;
};

TEST_F (GxSampleTest, ANewSlotIsEmptyAndTheTrackPlaysIt)
{
    EXPECT_FALSE (sample.loaded);
    EXPECT_TRUE (sample.getFilePath().isEmpty());
    EXPECT_TRUE (sample.getSampleName().isEmpty());
    EXPECT_EQ (sample.getTotalLength(), 0);
    EXPECT_EQ (sample.numChannels.load(), 0);
    EXPECT_EQ (sample.fileSampleRate.load(), 44100.0);
    // The region is held as fractions of the file, so 0 to 1 means all of it whatever the length,
    // even with nothing loaded.
    EXPECT_EQ (sample.startPosition.load(), 0.0);
    EXPECT_EQ (sample.endPosition.load(), 1.0);
    EXPECT_EQ (sample.trackIndex, trackIndex);
    EXPECT_EQ (sample.track, &track);
    EXPECT_EQ (track.sampleSource, &sample);
    EXPECT_EQ (sample.getLoadJobName(), "LoadFileJob3");
    EXPECT_EQ (sample.getWaveformJobName(), "CreateWaveformJob3");
}

TEST_F (GxSampleTest, LoadsEveryFormatIntoMemory)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::AudioFormat> format;
        int channels, bits, quality;
        double rate;
        float tolerance; // lossy formats only approximate the ramp
    };

    // Tolerances follow the sample size. A 16-bit step is 1 / 32768, about 3.1e-5, and a 24-bit
    // step about 1.2e-7, both under their limits; 32-bit files hold floats and must match exactly.
    Case cases[] = {
        { "wav16.wav", std::make_unique<juce::WavAudioFormat>(), 1, 16, 0, 44100.0, 1.0e-4f },
        { "wav32.wav", std::make_unique<juce::WavAudioFormat>(), 2, 32, 0, 48000.0, 0.0f },
        { "aiff24.aif", std::make_unique<juce::AiffAudioFormat>(), 2, 24, 0, 22050.0, 1.0e-6f },
        { "flac16.flac", std::make_unique<juce::FlacAudioFormat>(), 1, 16, 0, 96000.0, 1.0e-4f },
        { "vorbis.ogg", std::make_unique<juce::OggVorbisAudioFormat>(), 2, 16, 8, 44100.0, 0.1f },
        { "quad.wav", std::make_unique<juce::WavAudioFormat>(), 4, 32, 0, 44100.0, 0.0f },
    };

    constexpr int length = 4410;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;
        ASSERT_TRUE (writeAudio (*c.format, file, makeRamp (c.channels, length), c.rate, c.bits, c.quality));

        // All the formats go through the same slot, so from the second case on this also replaces
        // a loaded file.
        ASSERT_TRUE (loadAndWait (file));
        ASSERT_TRUE (sample.loaded);
        EXPECT_EQ (sample.getFilePath(), file.getFullPathName());
        EXPECT_EQ (sample.getSampleName(), file.getFileNameWithoutExtension());
        // The slot counts file frames, so the length stays 4410 whatever the file's sample rate.
        EXPECT_EQ (sample.getTotalLength(), length);
        EXPECT_EQ (sample.fileSampleRate.load(), c.rate);
        EXPECT_EQ (sample.numChannels.load(), juce::jmin (c.channels, 2));

        const auto audio = sample.getAudio();
        ASSERT_NE (audio, nullptr);
        // The four-channel file keeps its first two channels in memory, while fileChannels still
        // reports 4.
        EXPECT_EQ (audio->fileChannels, c.channels);
        ASSERT_EQ (audio->buffer.getNumChannels(), juce::jmin (c.channels, 2));

        const auto expected = makeRamp (c.channels, length);
        for (int n : { 100, 2000, length - 1 })
            for (int ch = 0; ch < audio->buffer.getNumChannels(); ++ch)
                EXPECT_NEAR (audio->buffer.getSample (ch, n), expected.getSample (ch, n), c.tolerance)
                    << "sample " << n << " channel " << ch;

        // The waveform becomes ready separately from the load, so it is waited for before the next
        // file replaces this one.
        EXPECT_TRUE (gxPumpUntil ([&] { return sample.waveform.ready.load(); }));
    }

    EXPECT_EQ (engine.manager.getPopupController().getNumPopups(), 0);
}

TEST_F (GxSampleTest, AFileThatCannotBePlayedRaisesThePopupAndLeavesTheSlotEmpty)
{
    const auto good = ramp ("good.wav");
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        bool queued; // refused when the load is queued, or told by the load
    };

    const Case cases[] = {
        { "missing file", [&] { return folder / "nothing.wav"; }, false },
        { "folder", [&] { return folder.getFile(); }, false },
        { "text file",
          [&]
          {
              const auto f = folder / "notes.wav";
              f.replaceWithText ("these are not samples");
              return f;
          },
          true },
        { "unknown extension",
          [&]
          {
              const auto f = folder / "good.xyz";
              good.copyFileTo (f);
              return f;
          },
          true },
        { "header cut short",
          [&]
          {
              // 20 bytes end before any sample data, since even the smallest WAV header takes 44.
              const auto f = folder / "cut-header.wav";
              f.replaceWithData (goodBytes.getData(), 20);
              return f;
          },
          true },
        { "data cut short",
          [&]
          {
              const auto f = folder / "cut-data.wav";
              // A mono 32-bit frame takes 4 bytes, so losing 1000 bytes costs about 250 of the
              // 1000 frames the header promises.
              f.replaceWithData (goodBytes.getData(), goodBytes.getSize() - 1000);
              return f;
          },
          true },
        { "header claims four gigabytes",
          [&]
          {
              // The data chunk's size field is the four bytes after its "data" tag.
              juce::MemoryBlock bytes (goodBytes);
              const auto* data = static_cast<const char*> (bytes.getData());
              const auto tag = (int) (std::search (data, data + bytes.getSize(), "data", "data" + 4) - data);
              EXPECT_LT (tag + 8, (int) bytes.getSize());
              // The size becomes 0xf0f0f0f0, about 4.04 billion bytes, against some 4000 really
              // present. With four equal bytes their order makes no difference.
              for (int i = 0; i < 4; ++i)
                  static_cast<juce::uint8*> (bytes.getData())[tag + 4 + i] = 0xf0;
              const auto f = folder / "huge.wav";
              f.replaceWithData (bytes.getData(), bytes.getSize());
              return f;
          },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new engine per case starts with an empty slot and no popups, so the text compared
        // below can come from this file alone.
        GxTestEngine fresh;
        auto& t = fresh.manager.getTrack (trackIndex);
        GxSampleRecorder told;
        t.sample.addListener (&told);

        const auto file = c.make();
        t.loadSample (file);

        if (c.queued)
        {
            // A load that got as far as the queue tells its failure through fileUpdated too,
            // naming the file with loaded still false.
            ASSERT_TRUE (gxPumpUntil ([&] { return told.count ("fileUpdated") == 1; }));
            EXPECT_FALSE (told.loadedAtFileUpdated);
            EXPECT_EQ (told.pathAtFileUpdated, file.getFullPathName());
        }

        // Lets messages still waiting arrive, so that a second callback would show up in the count
        // below.
        gxPumpPosted();
        EXPECT_FALSE (t.sample.loaded);
        EXPECT_TRUE (t.sample.getFilePath().isEmpty());
        EXPECT_EQ (t.sample.getAudio(), nullptr);
        // A file refused at once tells the listener nothing; there the popup is the only sign.
        EXPECT_EQ (told.count ("fileUpdated"), c.queued ? 1 : 0);
        EXPECT_EQ (missingSamplesText (fresh.manager), file.getFullPathName());

        t.sample.removeListener (&told);
    }
}

// Some decoders pad what they cannot decode with silence and still report success, so a damaged file would load at
// the length its header claims. Whatever the format, a file must hold every frame it promises.
TEST_F (GxSampleTest, AFileHoldingFewerFramesThanItsHeaderPromisesIsRefused)
{
    constexpr int length = 44100;
    // The fixed seed gives the same noise on each run. Noise compresses poorly, so the coded files
    // stay large and cutting one in half takes away many frames.
    juce::Random random (3);
    juce::AudioBuffer<float> noise (2, length);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            noise.setSample (c, n, random.nextFloat() - 0.5f);

    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat vorbis;
    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    // Writes the undamaged file and returns its bytes. The file stays in the folder, because the
    // whole files are decoded further down.
    const auto whole = [&] (juce::AudioFormat& format, const char* name, int bits, int quality = 0)
    {
        const auto file = folder / name;
        EXPECT_TRUE (writeAudio (format, file, noise, fileRate, bits, quality));
        return bytesOf (file);
    };

    const auto flacBytes = whole (flac, "whole.flac", 16);
    const auto oggBytes = whole (vorbis, "whole.ogg", 16, 4);
    const auto aiffBytes = whole (aiff, "whole.aif", 16);
    const auto wavBytes = whole (wav, "whole.wav", 24);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const auto cut = [] (const juce::MemoryBlock& bytes, size_t size)
    { return juce::MemoryBlock (bytes.getData(), size); };
    // 42 bytes are the FLAC marker (4), a block header (4) and the stream information (34): a
    // complete promise of length with no audio behind it. The case claiming 44101 frames against
    // 44100 shows that even a single missing frame is enough for refusal.
    const Case cases[] = {
        { "header.flac", cut (flacBytes, 42) },
        { "half.flac", cut (flacBytes, flacBytes.getSize() / 2) },
        { "last-byte-missing.flac", cut (flacBytes, flacBytes.getSize() - 1) },
        { "claims-ten-million.flac", withFlacLength (flacBytes, 10000000) },
        { "claims-one-more.flac", withFlacLength (flacBytes, length + 1) },
        { "claims-ten-million.ogg", withLastOggGranule (oggBytes, 10000000) },
        { "half.aif", cut (aiffBytes, aiffBytes.getSize() / 2) },
        { "half.wav", cut (wavBytes, wavBytes.getSize() / 2) },
    };

    // The whole files load, each at its full length.
    for (const auto* name : { "whole.flac", "whole.ogg", "whole.aif", "whole.wav" })
    {
        SCOPED_TRACE (name);
        const auto audio = GxSampleBase::decodeFile (engine.manager.formatManager, folder / name);
        ASSERT_NE (audio, nullptr);
        EXPECT_EQ (audio->buffer.getNumSamples(), length);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // The decoder is asked directly first, then the same file goes through a track, which must
        // turn the null result into an empty slot and a popup.
        EXPECT_EQ (GxSampleBase::decodeFile (engine.manager.formatManager, file), nullptr);

        GxTestEngine fresh;
        auto& t = fresh.manager.getTrack (trackIndex);
        GxSampleRecorder told;
        t.sample.addListener (&told);
        t.loadSample (file);
        ASSERT_TRUE (gxPumpUntil ([&] { return told.count ("fileUpdated") == 1; }));
        gxPumpPosted();
        EXPECT_FALSE (t.sample.loaded);
        EXPECT_EQ (missingSamplesText (fresh.manager), file.getFullPathName());
        t.sample.removeListener (&told);
    }
}

TEST_F (GxSampleTest, AMissingFileKeepsTheLoadedOne)
{
    const auto file = ramp ("kick.wav");
    ASSERT_TRUE (loadAndWait (file));
    // Comparing this pointer later shows that the very same audio stayed in the slot, not an equal
    // copy loaded again.
    const auto audio = sample.getAudio();

    track.loadSample (folder / "gone.wav");
    gxPumpPosted();

    EXPECT_TRUE (sample.loaded);
    EXPECT_EQ (sample.getAudio(), audio);
    EXPECT_EQ (sample.getFilePath(), file.getFullPathName());
    EXPECT_EQ (missingSamplesText (engine.manager), (folder / "gone.wav").getFullPathName());
}

TEST_F (GxSampleTest, TheSameFileIsNotLoadedAgain)
{
    const auto file = ramp ("snare.wav");
    ASSERT_TRUE (loadAndWait (file));
    // Serves as a marker: loading a file into an unlocked slot resets the region, so a start still
    // at 0.25 means that no reload took place.
    sample.setStartPosition (0.25);
    const auto audio = sample.getAudio();
    recorder.take();

    track.loadSample (file);
    // A separate File object with the same path must be recognised as well.
    track.loadSample (juce::File (file.getFullPathName()));
    gxPumpPosted();

    EXPECT_EQ (sample.getAudio(), audio);
    EXPECT_EQ (sample.startPosition.load(), 0.25);
    EXPECT_EQ (recorder.take(), SampleCalls {});
}

TEST_F (GxSampleTest, OfTwoQuickLoadsTheSecondWins)
{
    const auto first = ramp ("first.wav", 1, 1000);
    const auto second = ramp ("second.wav", 2, 2000);

    track.loadSample (first);
    track.loadSample (second);
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    // A late result of the first load would arrive here and spoil the name, the length or the
    // count below.
    gxPumpPosted();

    EXPECT_EQ (sample.getFilePath(), second.getFullPathName());
    EXPECT_EQ (sample.getSampleName(), "second");
    EXPECT_EQ (sample.getTotalLength(), 2000);
    // The slot was empty to begin with, so no clearing is told, and the overtaken load must stay
    // silent.
    EXPECT_EQ (recorder.count ("fileUpdated"), 1);
}

TEST_F (GxSampleTest, AFinishedLoadOvertakenBeforeItsResultArrivesIsDropped)
{
    const auto first = ramp ("first.wav", 1, 1000);
    const auto second = ramp ("second.wav", 2, 2000);

    // The first load runs to its end while the message loop is held, so its result is queued when the second
    // load starts.
    track.loadSample (first);
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Yielding does not run the message loop, so the finished load cannot deliver its result yet.
    // The five-second limit keeps a stuck job from hanging the test.
    while (engine.manager.threadPool->getNumJobs() > 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::yield();
    ASSERT_EQ (engine.manager.threadPool->getNumJobs(), 0);
    // Confirms the setup: the job is done, but its result has not reached the slot.
    EXPECT_FALSE (sample.loaded);

    track.loadSample (second);
    // This pump also delivers the first load's result, now out of date, which must neither fill
    // the slot nor tell anyone.
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.waveform.ready.load(); }));
    gxPumpPosted();

    EXPECT_EQ (sample.getFilePath(), second.getFullPathName());
    EXPECT_EQ (sample.getTotalLength(), 2000);
    EXPECT_EQ (recorder.count ("fileUpdated"), 1);
}

TEST_F (GxSampleTest, RegionSettersClampAndTellAsAsked)
{
    struct Case
    {
        const char* what;
        double start, end; // before
        bool setsStart;
        double value;
        juce::NotificationType notification;
        double expectedStart, expectedEnd;
        bool tells;
    };

    // Start and end limit each other: a start of 0.7 with the end at 0.5 becomes 0.5, and an end
    // of 0.1 with the start at 0.4 becomes 0.4. A NaN changes nothing and tells nothing.
    const Case cases[] = {
        { "start below 0", 0.0, 1.0, true, -0.2, juce::sendNotification, 0.0, 1.0, true },
        { "start past the end", 0.0, 0.5, true, 0.7, juce::sendNotification, 0.5, 0.5, true },
        { "end above 1", 0.0, 1.0, false, 1.3, juce::sendNotificationAsync, 0.0, 1.0, true },
        { "end before the start", 0.4, 1.0, false, 0.1, juce::sendNotification, 0.4, 0.4, true },
        { "unchanged start still tells", 0.3, 1.0, true, 0.3, juce::sendNotificationSync, 0.3, 1.0, true },
        { "silent start", 0.0, 1.0, true, 0.3, juce::dontSendNotification, 0.3, 1.0, false },
        { "not a number", 0.2, 0.8, true, std::nan (""), juce::sendNotification, 0.2, 0.8, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The end goes to 1 first because a start is clamped to the current end; one left over
        // from the previous case could otherwise cut this case's start short.
        sample.setEndPosition (1.0, juce::dontSendNotification);
        sample.setStartPosition (c.start, juce::dontSendNotification);
        sample.setEndPosition (c.end, juce::dontSendNotification);
        sample.setLockParams (true); // the region is not guarded by the lock
        // Drops the callback that locking has just caused, leaving the list to the setter under
        // test.
        recorder.take();

        if (c.setsStart)
            sample.setStartPosition (c.value, c.notification);
        else
            sample.setEndPosition (c.value, c.notification);

        EXPECT_EQ (sample.startPosition.load(), c.expectedStart);
        EXPECT_EQ (sample.endPosition.load(), c.expectedEnd);
        // Nothing is pumped between the setter and this check, so the callback has to come during
        // the call, for sendNotificationAsync as well.
        EXPECT_EQ (recorder.take(), c.tells
                                        ? SampleCalls { c.setsStart ? "startPositionChanged" : "endPositionChanged" }
                                        : SampleCalls {});
        sample.setLockParams (false);
    }
}

TEST_F (GxSampleTest, FadesMakeRoomForEachOtherAndObeyTheLock)
{
    sample.setFadeOut (0.6);
    recorder.take();

    // The two fades together may cover at most the whole region. A fade in of 0.5 cuts the fade
    // out from 0.6 to 0.5, and the fade that gives way is told first.
    sample.setFadeIn (0.5);
    EXPECT_EQ (sample.fadeOut.load(), 0.5);
    EXPECT_EQ (sample.fadeIn.load(), 0.5);
    EXPECT_EQ (recorder.take(), (SampleCalls { "fadeOutChanged", "fadeInChanged" }));

    sample.setFadeOut (0.8);
    // 1.0 - 0.8 is not exactly 0.2 in binary, hence the comparison with a tolerance of a few
    // rounding steps.
    EXPECT_DOUBLE_EQ (sample.fadeIn.load(), 0.2);
    EXPECT_EQ (sample.fadeOut.load(), 0.8);
    EXPECT_EQ (recorder.take(), (SampleCalls { "fadeInChanged", "fadeOutChanged" }));

    sample.setLockParams (true);
    // Setting the lock to the value it already has tells nothing, so one callback is expected for
    // the two calls.
    sample.setLockParams (true);
    EXPECT_EQ (recorder.take(), SampleCalls { "lockParamsChanged" });

    // While locked, both fades, the reset and the tune must do nothing; the start position still
    // moves.
    track.setTune (0);
    sample.setFadeIn (0.1);
    sample.setFadeOut (0.1);
    sample.resetParams();
    track.setTune (5);
    sample.setStartPosition (0.3);

    EXPECT_DOUBLE_EQ (sample.fadeIn.load(), 0.2);
    EXPECT_EQ (sample.fadeOut.load(), 0.8);
    EXPECT_EQ (track.tune, 0);
    EXPECT_EQ (sample.startPosition.load(), 0.3);
    EXPECT_EQ (recorder.take(), SampleCalls { "startPositionChanged" });
}

TEST_F (GxSampleTest, ClearingTellsTheResetsThenTheFile)
{
    // Clearing a slot that is already empty has nothing to tell.
    sample.clearFile();
    EXPECT_EQ (recorder.take(), SampleCalls {});

    ASSERT_TRUE (loadAndWait (ramp ("tom.wav")));
    // The waveform must be ready beforehand, or finding it not ready after the clearing would
    // prove nothing.
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.waveform.ready.load(); }));
    sample.setStartPosition (0.2);
    sample.setFadeIn (0.3);
    track.setTune (-7);
    recorder.take();

    sample.clearFile();

    // The end position is told although it was not moved, and fileUpdated comes last, so a
    // listener reacting to it finds the parameters already reset.
    EXPECT_EQ (recorder.take(), (SampleCalls { "startPositionChanged", "endPositionChanged", "fadeInChanged",
                                               "fadeOutChanged", "zoomUpdated", "fileUpdated" }));
    EXPECT_FALSE (sample.loaded);
    EXPECT_FALSE (sample.waveform.ready);
    EXPECT_EQ (sample.getAudio(), nullptr);
    EXPECT_TRUE (sample.getFilePath().isEmpty());
    EXPECT_TRUE (sample.getSampleName().isEmpty());
    EXPECT_EQ (sample.startPosition.load(), 0.0);
    EXPECT_EQ (sample.fadeIn.load(), 0.0);
    EXPECT_EQ (track.tune, 0);
}

TEST_F (GxSampleTest, AWaitBeginningOrEndingTellsTheFileSoTheTrackCanShowIt)
{
    const auto away = (folder / "Stick/kick.wav").getFullPathName();

    sample.awaitFile (away);
    EXPECT_EQ (recorder.take(), (SampleCalls { "fileUpdated" }));
    // Waiting again for the same path is no change and tells nothing.
    sample.awaitFile (away);
    EXPECT_EQ (recorder.take(), SampleCalls {});

    // From another thread (a host restoring its state) the news is posted.
    std::thread ([this] { sample.awaitFile ((folder / "Stick/snare.wav").getFullPathName()); }).join();
    EXPECT_TRUE (gxPumpUntil ([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ (recorder.take(), (SampleCalls { "fileUpdated" }));

    sample.clearFile();
    // No file was loaded, so giving up the wait tells just the file, without the parameter resets
    // a loaded slot would tell.
    EXPECT_EQ (recorder.take(), (SampleCalls { "fileUpdated" }));
    EXPECT_TRUE (sample.getAwaitedPath().isEmpty());
}

TEST_F (GxSampleTest, ALockedSlotKeepsRegionFadesAndTuneAcrossFiles)
{
    ASSERT_TRUE (loadAndWait (ramp ("a.wav")));
    sample.setStartPosition (0.2);
    sample.setEndPosition (0.7);
    sample.setFadeIn (0.1);
    sample.setFadeOut (0.3);
    track.setTune (4);
    // The lock comes last because fades and tune refuse changes once it is set.
    sample.setLockParams (true);

    ASSERT_TRUE (loadAndWait (ramp ("b.wav")));

    EXPECT_EQ (sample.getSampleName(), "b");
    EXPECT_EQ (sample.startPosition.load(), 0.2);
    EXPECT_EQ (sample.endPosition.load(), 0.7);
    EXPECT_EQ (sample.fadeIn.load(), 0.1);
    EXPECT_EQ (sample.fadeOut.load(), 0.3);
    EXPECT_EQ (track.tune, 4);

    // The same step without the lock puts region, fades and tune back to their defaults.
    sample.setLockParams (false);
    ASSERT_TRUE (loadAndWait (ramp ("c.wav")));
    EXPECT_EQ (sample.startPosition.load(), 0.0);
    EXPECT_EQ (sample.endPosition.load(), 1.0);
    EXPECT_EQ (sample.fadeOut.load(), 0.0);
    EXPECT_EQ (track.tune, 0);
}

TEST_F (GxSampleTest, ANewFileFadesTheSoundingHitOutAtTheNextBlock)
{
    // With a constant level, the rendered block shows the fade's gain curve directly.
    juce::AudioBuffer<float> dc (1, 4000);
    dc.clear();
    for (int n = 0; n < dc.getNumSamples(); ++n)
        dc.setSample (0, n, 0.5f);
    const auto dcFile = folder / "dc.wav";
    ASSERT_TRUE (writeSampleWav (dcFile, dc));

    // The playhead runs at the file's own rate, so the level reaches the output without
    // resampling.
    engine.playhead.prepare (fileRate);
    track.prepareToPlay (256);
    ASSERT_TRUE (loadAndWait (dcFile));

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    track.steps[0].volume = 127;
    track.currentStep = 0;
    track.setupAndStartPlayer (juce::AudioSourceChannelInfo (&block, 0, 256), 0, 0, false, false, 60, 100);
    // Makes sure the hit really sounds at full level; otherwise there would be nothing to fade
    // out.
    ASSERT_NEAR (block.getSample (0, 100), 0.5f, 1.0e-6f);

    track.loadSample (ramp ("next.wav"));
    // Position 0 means the tail is set up but none of it has been rendered.
    EXPECT_EQ (track.tailPosition, 0);
    EXPECT_FALSE (sample.loaded); // emptied at once; the new file is on its way

    block.clear();
    // The two calls together, in the order the threaded test below also uses, give the block in
    // which the old hit dies away.
    track.renderVoice (juce::AudioSourceChannelInfo (&block, 0, 256));
    track.continueDeclick (juce::AudioSourceChannelInfo (&block, 0, 256));

    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (block.getSample (c, k), 0.5f * (float) (16 - k) / 16.0f, 1.0e-6f) << "sample " << k;
    EXPECT_EQ (block.getMagnitude (16, 240), 0.0f);
    EXPECT_EQ (track.tailPosition, 16);

    // Lets the load that is still under way finish before the fixture is taken down.
    EXPECT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
}

TEST_F (GxSampleTest, SetTuneIsRefusedWhileTheSampleIsLocked)
{
    track.setTune (3);
    sample.setLockParams (true);
    // The refused value must leave the 3 in place; the same call goes through once the lock is
    // off.
    track.setTune (9);
    EXPECT_EQ (track.tune, 3);
    sample.setLockParams (false);
    track.setTune (9);
    EXPECT_EQ (track.tune, 9);
}

TEST_F (GxSampleTest, FilesChangeSafelyUnderAPlayingVoice)
{
    // An audio thread keeps starting and rendering hits, as the processor does under the track's lock, while the
    // message thread swaps files: every block it renders holds one file's levels or a fade between them.
    const auto quiet = folder / "quiet.wav";
    const auto loud = folder / "loud.wav";
    juce::AudioBuffer<float> level (2, 3000);
    level.clear();
    for (int n = 0; n < level.getNumSamples(); ++n)
        level.setSample (0, n, 0.25f);
    ASSERT_TRUE (writeSampleWav (quiet, level));
    for (int n = 0; n < level.getNumSamples(); ++n)
        level.setSample (0, n, 0.5f);
    ASSERT_TRUE (writeSampleWav (loud, level));

    engine.playhead.prepare (fileRate);
    track.prepareToPlay (128);
    track.steps[0].volume = 127;
    // Middle C plays the file untransposed, so no resampling overshoot lifts the level (the MIDI edition's
    // default note differs per track).
    track.steps[0].pitch = 60;

    // These are shared between the two threads, so they are atomic.
    std::atomic<bool> done { false };
    std::atomic<float> loudest { 0.0f };
    std::atomic<int> blocks { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 128);

            while (! done)
            {
                // The lock is held for one whole pass and given back at its end, so a block is
                // rendered as a unit and the other thread gets its turn between blocks.
                const juce::ScopedLock sl (track.criticalSection);
                block.clear();
                const juce::AudioSourceChannelInfo info (&block, 0, 128);
                track.rebuildVoiceIfNeeded();
                track.renderVoice (info);
                track.continueDeclick (info);

                // Every third block starts a new hit at sample 40, so hits also begin while an
                // earlier one is sounding or fading.
                if (blocks++ % 3 == 0)
                    track.setupAndStartPlayer (info, 40, 0, false, false, 60, 100);

                // Reading and then storing is enough here, because this thread alone writes the
                // value.
                loudest = juce::jmax (loudest.load(), block.getMagnitude (0, 128));
            }
        });

    for (int i = 0; i < 20; ++i)
    {
        const auto& file = i % 2 == 0 ? quiet : loud;
        ASSERT_TRUE (loadAndWait (file));
        // Past three further blocks at least one new hit has started, so the file just loaded is
        // really played before the next swap.
        const auto seen = blocks.load();
        ASSERT_TRUE (gxPumpUntil ([&] { return blocks.load() > seen + 3; }));
    }

    // The thread must have ended before its results are read and before the objects it uses go
    // away.
    done = true;
    audio.join();

    // The last pass has i = 19, which is odd and therefore loads the loud file.
    EXPECT_EQ (sample.getSampleName(), "loud");
    // Both files sounding together at full level would reach 0.75. The lower limit shows that the
    // loud file was heard at all, as the quiet one reaches no more than 0.25.
    EXPECT_LE (loudest.load(), 0.5f + 1.0e-6f);
    EXPECT_GT (loudest.load(), 0.4f);
}
