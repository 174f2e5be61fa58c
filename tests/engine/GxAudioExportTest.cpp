#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxProcessorHarness.h"
#include "engine/GxRenderTrack.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr double exportRate = 44100.0;

// 120 BPM at 44.1 kHz: a whole note is 88200 samples, a sixteenth 5512.5.
constexpr juce::int64 twoSeconds = 88200;

// A hit fades in over its first 16 samples; later samples show the full level.
constexpr int exportSettled = 100;

// A 24-bit file holds a value to within half of 2^-23.
constexpr float pcmTolerance = 1.0e-6f;

/** What one export told its completion function. */
struct Reports
{
    std::vector<bool> results;
    bool allOnMessageThread = true;
};

/** Writes a one-channel 32-bit float file whose frame i is shape (i). */
void writeExportWav (const juce::File& file, int numFrames, const std::function<float (int)>& shape)
{
    juce::AudioBuffer<float> audio (1, numFrames);
    for (int i = 0; i < numFrames; ++i)
        audio.setSample (0, i, shape (i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), exportRate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, numFrames));
}

/** Expects both channels of two renders equal to the bit (NaN included, which a comparison of values would miss). */
void expectSameFrames (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                       const juce::String& what)
{
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << what;

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (actual.getReadPointer (channel), expected.getReadPointer (channel),
                                sizeof (float) * (size_t) expected.getNumSamples()),
                   0)
            << what << ", channel " << channel;
}

/** Hit positions in one channel: a silent sample followed by sound (a hit's first sample is silent). */
std::vector<juce::int64> hitsIn (const juce::AudioBuffer<float>& audio, int channel)
{
    std::vector<juce::int64> hits;
    for (int i = 0; i + 1 < audio.getNumSamples(); ++i)
        if (audio.getSample (channel, i) == 0.0f && audio.getSample (channel, i + 1) != 0.0f)
            hits.push_back (i);
    return hits;
}
} // namespace

/** A free-running engine prepared at 44.1 kHz and 120 BPM, with sample files in a folder of its own. Each track that
    is loaded gets a constant-level sample of three seconds or a short burst. */
class GxAudioExportTest : public testing::Test
{
protected:
    GxAudioExportTest()
    {
        writeExportWav (samples / "dc.wav", 3 * (int) exportRate, [] (int) { return 1.0f; });
        writeExportWav (samples / "burst.wav", 200, [] (int) { return 0.5f; });
        // A falling ramp, so that pitch and the read position at a hit both show in the samples.
        writeExportWav (samples / "ramp.wav", 4000, [] (int i) { return 0.8f - (float) i * 0.0002f; });
        runner->prepare (exportRate, 512);
    }

    GxManager& manager() { return runner->processor->manager; }
    GxPlayhead& playhead() { return runner->processor->playhead; }
    GxTrack& track (int index) { return runner->track (index); }

    /** Loads a sample file into a track through the slot's own load job. */
    void load (int index, const juce::String& name)
    {
        track (index).loadSample (samples / name);
        ASSERT_TRUE (gxPumpUntil ([&] { return track (index).sample.loaded.load(); }));
    }

    /** Makes the step active at full volume (gain 1) with the given extras. */
    void activate (int index, int step, juce::uint8 density = 0, juce::uint8 flam = 0, juce::uint8 pitch = 60,
                   juce::uint8 volume = 127, juce::int8 stepPan = 0)
    {
        GxTrackBase::Step s;
        s.active = true;
        s.density = density;
        s.flam = flam;
        s.pitch = pitch;
        s.volume = volume;
        s.pan = stepPan;
        track (index).setStep ((juce::uint8) step, s);
    }

    /** Starts an export and checks that it does not report from inside the call. */
    std::shared_ptr<Reports> startExport (juce::uint8 trackNumber, const juce::File& file)
    {
        auto reports = std::make_shared<Reports>();
        manager().exportToAudioFile (trackNumber, file,
                                     [reports] (bool succeeded)
                                     {
                                         reports->results.push_back (succeeded);
                                         reports->allOnMessageThread =
                                             reports->allOnMessageThread
                                             && juce::MessageManager::existsAndIsCurrentThread();
                                     });
        EXPECT_TRUE (reports->results.empty()) << "reported inside the call";
        return reports;
    }

    /** Waits for the export's one report and returns it. */
    static bool waitFor (const std::shared_ptr<Reports>& reports)
    {
        EXPECT_TRUE (gxPumpUntil ([&] { return ! reports->results.empty(); }, 30000));
        gxPumpPosted();
        EXPECT_EQ (reports->results.size(), 1u) << "one export, one report";
        EXPECT_TRUE (reports->allOnMessageThread);
        return reports->results.size() == 1 && reports->results[0];
    }

    bool exportAndWait (juce::uint8 trackNumber, const juce::File& file)
    {
        return waitFor (startExport (trackNumber, file));
    }

    /** The whole file, or no channels when it does not open as WAV. */
    static juce::AudioBuffer<float> readWav (const juce::File& file, juce::StringPairArray* metadata = nullptr)
    {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return {};

        if (metadata != nullptr)
            *metadata = reader->metadataValues;

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** Names of the files in the export folder, hidden ones included. */
    juce::StringArray exportFolderContents() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (exports.getFile(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    /** Track 1 loops far longer than any test waits: a whole note at 1 BPM lasts four minutes. */
    void makeEndlessRender()
    {
        load (0, "burst.wav");
        activate (0, 0);
        track (0).setQuantization (GxNoteLength::Whole);
        playhead().setTempo (1.0);
    }

    /** A fresh engine; the old one goes first, so that the process's wrapper type is put back in order. */
    void replaceEngine()
    {
        runner.reset();
        runner = std::make_unique<GxProcessorRunner> (true);
    }

    GxTempFolder samples;
    GxTempFolder exports;
    std::unique_ptr<GxProcessorRunner> runner = std::make_unique<GxProcessorRunner> (true);
};

//==============================================================================
TEST_F (GxAudioExportTest, WritesStereoTwentyFourBitWavAtTheDeviceRateWithBroadcastChunk)
{
    runner->prepare (48000.0, 512);
    load (0, "dc.wav");
    activate (0, 0);

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (exportAndWait (1, file));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // Sixteen sixteenths at 120 BPM are two seconds at the device exportRate.
    EXPECT_EQ (reader->lengthInSamples, 96000);

    const auto& m = reader->metadataValues;
    EXPECT_EQ (m[juce::WavAudioFormat::bwavDescription], "Sample created with Quellafonic Trommix 3");
    EXPECT_EQ (m[juce::WavAudioFormat::bwavOriginator], "");
    EXPECT_EQ (m[juce::WavAudioFormat::bwavOriginatorRef], "");
    EXPECT_EQ (m[juce::WavAudioFormat::bwavTimeReference], "0");
    EXPECT_EQ (m[juce::WavAudioFormat::bwavCodingHistory], "");

    const auto date = m[juce::WavAudioFormat::bwavOriginationDate];
    const auto time = m[juce::WavAudioFormat::bwavOriginationTime];
    EXPECT_TRUE (date.length() == 10 && date[4] == '-' && date[7] == '-') << date;
    EXPECT_TRUE (time.length() == 8 && time[2] == ':' && time[5] == ':') << time;
    EXPECT_EQ (date.substring (0, 4), juce::Time::getCurrentTime().formatted ("%Y"));
}

TEST_F (GxAudioExportTest, FileHoldsTheLongestLoopOnce)
{
    struct Loop
    {
        juce::uint8 start, end;
        GxNoteLength quantization;
    };
    struct Case
    {
        const char* name;
        std::vector<Loop> loops;
        juce::uint8 sequenceLength;
        juce::int64 frames;
    };
    const Case cases[] = {
        { "sixteenths and eighths",
          { { 0, 15, GxNoteLength::Sixteenth }, { 0, 7, GxNoteLength::Eighth } },
          16,
          twoSeconds },
        { "short loop under a long one",
          { { 0, 3, GxNoteLength::Sixteenth }, { 0, 15, GxNoteLength::Sixteenth } },
          16,
          twoSeconds },
        { "thirty-two steps", { { 0, 31, GxNoteLength::Sixteenth } }, 32, 2 * twoSeconds },
        { "range inside the pattern", { { 2, 4, GxNoteLength::EighthTriplet } }, 16, 3 * 7350 },
        // 1837.5 samples a step: the length is rounded down.
        { "fractional step", { { 0, 2, GxNoteLength::ThirtySecondTriplet } }, 16, 5512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        replaceEngine();
        runner->prepare (exportRate, 512);
        manager().setSequenceLength (c.sequenceLength);

        for (size_t t = 0; t < c.loops.size(); ++t)
        {
            const auto index = (int) t;
            load (index, "burst.wav");
            track (index).setRange ({ c.loops[t].start, c.loops[t].end });
            track (index).setQuantization (c.loops[t].quantization);
        }

        const auto file = exports / (juce::String (c.name) + ".wav");
        ASSERT_TRUE (exportAndWait (0, file));
        EXPECT_EQ (readWav (file).getNumSamples(), c.frames);
    }
}

TEST_F (GxAudioExportTest, ShortLoopRepeatsUntilTheLongestEnds)
{
    load (0, "burst.wav");
    track (0).setRange ({ 0, 3 });
    activate (0, 0);
    load (1, "burst.wav"); // silent, but sets the length to sixteen steps

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (exportAndWait (0, file));

    const auto audio = readWav (file);
    ASSERT_EQ (audio.getNumSamples(), twoSeconds);
    EXPECT_EQ (hitsIn (audio, 0), (std::vector<juce::int64> { 0, 22050, 44100, 66150 }));
}

TEST_F (GxAudioExportTest, ChoosesTheTracksToRender)
{
    // Track t plays at 2^t / 256, so the level of the mix tells which tracks are in it.
    struct Case
    {
        const char* name;
        juce::uint8 trackNumber;
        std::set<int> muted, soloed, expected;
    };
    const Case cases[] = {
        { "all audible", 0, {}, {}, { 0, 1, 2, 3, 4, 5 } },
        { "muted ones left out", 0, { 0, 4 }, {}, { 1, 2, 3, 5 } },
        { "a solo leaves out the rest", 0, {}, { 1 }, { 1 } },
        { "muted and soloed", 0, { 2 }, { 3, 5 }, { 3, 5 } },
        { "one track though muted", 3, { 2 }, {}, { 2 } },
        { "one track though another is soloed", 6, {}, { 1 }, { 5 } },
    };

    // Tracks 6 and 7 (numbers 7 and 8) stay empty.
    for (int t = 0; t < 6; ++t)
    {
        load (t, "dc.wav");
        activate (t, 0);
        track (t).setVolume ((float) (1 << t) / 256.0f);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int t = 0; t < 6; ++t)
        {
            track (t).setMute (c.muted.count (t) > 0);
            track (t).setSolo (c.soloed.count (t) > 0);
        }

        const auto file = exports / (juce::String (c.name) + ".wav");
        ASSERT_TRUE (exportAndWait (c.trackNumber, file));

        const auto audio = readWav (file);
        ASSERT_EQ (audio.getNumChannels(), 2);
        const auto level = (int) std::lround (audio.getSample (0, exportSettled) * 256.0f);

        int expected = 0;
        for (auto t : c.expected)
            expected |= 1 << t;
        EXPECT_EQ (level, expected);
    }
}

TEST_F (GxAudioExportTest, AppliesConstantVolumeAndPanButNoFadesOrMasterVolume)
{
    struct Case
    {
        juce::int8 pan;
        float volume, left, right;
    };
    const Case cases[] = { { 25, 0.5f, 0.25f, 0.5f },
                           { -50, 1.0f, 1.0f, 0.0f },
                           { 0, 0.9f, 0.9f, 0.9f },
                           { 50, 0.8f, 0.0f, 0.8f } };

    load (0, "dc.wav");
    activate (0, 0);
    manager().setMasterVolume (0.25f);
    // Fades over the whole region would bring the level down everywhere.
    track (0).sample.setFadeIn (0.5);
    track (0).sample.setFadeOut (0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pan " << (int) c.pan << ", volume " << c.volume);
        track (0).setPan (c.pan);
        track (0).setVolume (c.volume);

        const auto file = exports / "loop.wav";
        ASSERT_TRUE (exportAndWait (1, file));

        const auto audio = readWav (file);
        ASSERT_EQ (audio.getNumSamples(), twoSeconds);
        for (auto frame : { exportSettled, 30000, 80000 })
        {
            EXPECT_NEAR (audio.getSample (0, frame), c.left, pcmTolerance) << frame;
            EXPECT_NEAR (audio.getSample (1, frame), c.right, pcmTolerance) << frame;
        }
    }
}

TEST_F (GxAudioExportTest, LastBlockFadesOutLinearly)
{
    load (0, "dc.wav");
    activate (0, 0);
    track (0).setVolume (1.0f);

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (exportAndWait (1, file));
    const auto audio = readWav (file);
    ASSERT_EQ (audio.getNumSamples(), twoSeconds);

    // 21 blocks of 4096, then 2184 samples faded from 1 towards 0.
    const auto lastBlock = 21 * GxOfflineProcessor::blockSize;
    const auto n = (int) twoSeconds - lastBlock;
    ASSERT_EQ (n, 2184);

    EXPECT_NEAR (audio.getSample (0, lastBlock - 1), 1.0f, pcmTolerance);
    for (int k : { 0, 1, 1000, 2183 })
    {
        const auto expected = 1.0f - (float) k / (float) n;
        EXPECT_NEAR (audio.getSample (0, lastBlock + k), expected, pcmTolerance) << k;
        EXPECT_NEAR (audio.getSample (1, lastBlock + k), expected, pcmTolerance) << k;
    }
}

TEST_F (GxAudioExportTest, RenderEqualsLivePlaybackFromPositionZero)
{
    // Swing, density sub-hits, flams, pitch, step volume and pan, and a range that starts inside the pattern.
    auto& t = track (0);
    load (0, "ramp.wav");
    t.setRange ({ 1, 12 });
    t.setShuffle (60.0);
    t.setVolume (0.7f);
    activate (0, 1);
    activate (0, 2, 2, 0, 72, 100, 20);
    activate (0, 4, 0, 30, 60, 90);
    activate (0, 5, 3, 15, 55, 127, -40);
    activate (0, 8, 5);
    activate (0, 11, 1, 120, 67, 64, 50);

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (exportAndWait (1, file));
    const auto rendered = readWav (file);
    ASSERT_EQ (rendered.getNumSamples(), 66150); // twelve steps of 5512.5 samples

    // Live: blocks as long as the render's, so that every crossfade meets a block edge at the same place. The
    // first block runs stopped, so that the track's volume does not ramp in from 0 when the transport starts.
    runner->prepare (exportRate, GxOfflineProcessor::blockSize);
    runner->render (GxOfflineProcessor::blockSize, GxOfflineProcessor::blockSize);
    playhead().setPlaying (true);
    const auto live = runner->render (rendered.getNumSamples(), GxOfflineProcessor::blockSize);

    // Track 1's own bus (channels 2 and 3) carries it without the master volume. The render's last block fades.
    const auto compared = rendered.getNumSamples() - rendered.getNumSamples() % GxOfflineProcessor::blockSize;
    int mismatches = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < compared && mismatches < 10; ++i)
        {
            const auto expected = live.getSample (2 + channel, i);
            if (std::abs (rendered.getSample (channel, i) - expected) > pcmTolerance)
            {
                ADD_FAILURE() << "channel " << channel << " sample " << i << ": render "
                              << rendered.getSample (channel, i) << ", live " << expected;
                ++mismatches;
            }
        }

    // Equal silence would prove nothing: the pattern played, with all its hits (1 + 3 + 2 + 4 x 2 + 8, and 2 where
    // the flam is too long for its subdivision).
    EXPECT_GT (rendered.getMagnitude (0, 0, compared), 0.1f);
    EXPECT_EQ (runner->midiOut.samplesOf (0, true).size(), 24u);
}

TEST_F (GxAudioExportTest, TempoChangeDuringRenderDoesNotReachIt)
{
    load (0, "burst.wav");
    track (0).setQuantization (GxNoteLength::Quarter);
    manager().setSequenceLength (32);
    track (0).setRange ({ 0, 31 });
    for (int step = 0; step < 32; ++step)
        activate (0, step);

    const auto file = exports / "loop.wav";
    auto reports = startExport (1, file);
    playhead().setTempo (60.0);
    ASSERT_TRUE (waitFor (reports));

    const auto audio = readWav (file);
    ASSERT_EQ (audio.getNumSamples(), 32 * 22050);
    const auto hits = hitsIn (audio, 0);
    ASSERT_EQ (hits.size(), 32u);
    for (int m = 0; m < 32; ++m)
        EXPECT_EQ (hits[(size_t) m], gxExpectedStepOnset (m, 2 * 22050, 0.5)) << m;
}

//==============================================================================
TEST_F (GxAudioExportTest, ExportWorksOnAnEngineNoDeviceEverPrepared)
{
    // The standalone program without any audio device: nothing ever prepares the engine, and the export still
    // renders the loop at the engine's own rate.
    replaceEngine();
    load (0, "dc.wav");
    activate (0, 0);

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (exportAndWait (1, file));

    const auto audio = readWav (file);
    ASSERT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), twoSeconds);
    EXPECT_GT (audio.getSample (0, exportSettled), 0.5f);
    EXPECT_GT (audio.getSample (1, (int) twoSeconds / 2), 0.5f);

    // Live playback is no different for it: a device that comes later prepares the engine as always.
    EXPECT_FALSE (playhead().playing.load());
}

TEST_F (GxAudioExportTest, SuccessfulExportReplacesTheTarget)
{
    load (0, "dc.wav");
    activate (0, 0);

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (file.replaceWithText ("an older file"));
    ASSERT_TRUE (exportAndWait (1, file));

    EXPECT_EQ (readWav (file).getNumSamples(), twoSeconds);
    EXPECT_EQ (exportFolderContents(), juce::StringArray ("loop.wav"));
}

TEST_F (GxAudioExportTest, FailedExportReportsFailureAndKeepsTheTarget)
{
    load (0, "dc.wav");
    activate (0, 0);
    load (1, "dc.wav");
    track (1).setMute (true);

    struct Case
    {
        const char* name;
        juce::uint8 trackNumber;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        { "track without a sample", 5, [] {} },
        { "track number out of range", 9, [] {} },
        { "nothing audible", 0, [this] { track (0).setMute (true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setUp();

        const auto file = exports / "loop.wav";
        ASSERT_TRUE (file.replaceWithText ("an older file"));
        EXPECT_FALSE (exportAndWait (c.trackNumber, file));
        EXPECT_EQ (file.loadFileAsString(), "an older file");
        EXPECT_EQ (exportFolderContents(), juce::StringArray ("loop.wav"));
    }
}

TEST_F (GxAudioExportTest, UnwritableTargetReportsFailure)
{
    load (0, "dc.wav");
    activate (0, 0);

    // A folder that is a file cannot take a new file, not even for root.
    const auto notAFolder = exports / "plain";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    EXPECT_FALSE (exportAndWait (1, notAFolder.getChildFile ("loop.wav")));
    EXPECT_EQ (exportFolderContents(), juce::StringArray ("plain"));
    EXPECT_FALSE (playhead().rendering.load());
}

TEST_F (GxAudioExportTest, StopRemovesThePartialFileAndReportsFailure)
{
    makeEndlessRender();

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (file.replaceWithText ("an older file"));

    auto reports = startExport (1, file);
    ASSERT_TRUE (playhead().rendering.load());
    manager().getOfflineProcessor().stopRendering();

    // Once the stopped export has reported, its render is over: nothing more is written.
    EXPECT_FALSE (waitFor (reports));
    EXPECT_FALSE (playhead().rendering.load());
    EXPECT_EQ (exportFolderContents(), juce::StringArray ("loop.wav"));
    EXPECT_EQ (file.loadFileAsString(), "an older file");
}

TEST_F (GxAudioExportTest, StopReturnsWhileAWriteIsStalledAndTheRenderEndsByItself)
{
    makeEndlessRender();

    const auto file = exports / "loop.wav";
    ASSERT_TRUE (file.replaceWithText ("an older file"));

    // A disk that takes a chunk and then hangs. The stall lets go by itself after a long bound, so that a stop that
    // waits for the write fails the test instead of hanging it.
    struct Stall
    {
        juce::WaitableEvent writing { true }, release { true };
        std::atomic<bool> over { false };
    };
    auto stall = std::make_shared<Stall>();
    GxOfflineProcessor::stallChunkWritesForTesting (
        [stall]
        {
            stall->writing.signal();
            (void) stall->release.wait (60000);
            stall->over = true;
        });

    auto reports = startExport (1, file);
    ASSERT_TRUE (stall->writing.wait (30000));

    manager().getOfflineProcessor().stopRendering();
    EXPECT_FALSE (stall->over.load()) << "the stop waited for the stalled write";
    EXPECT_TRUE (playhead().rendering.load());

    // The write comes back: the render sees the stop, removes its partial file and reports the failure.
    stall->release.signal();
    EXPECT_FALSE (waitFor (reports));
    GxOfflineProcessor::stallChunkWritesForTesting ({});

    EXPECT_FALSE (playhead().rendering.load());
    EXPECT_EQ (exportFolderContents(), juce::StringArray ("loop.wav"));
    EXPECT_EQ (file.loadFileAsString(), "an older file");
}

TEST_F (GxAudioExportTest, SecondExportWhileOneRunsIsRefused)
{
    makeEndlessRender();

    auto first = startExport (1, exports / "first.wav");
    auto second = startExport (1, exports / "second.wav");
    EXPECT_FALSE (waitFor (second));
    EXPECT_TRUE (first->results.empty()) << "the running export goes on";
    EXPECT_TRUE (playhead().rendering.load());

    manager().getOfflineProcessor().stopRendering();
    EXPECT_FALSE (waitFor (first));
    EXPECT_EQ (exportFolderContents(), juce::StringArray());

    // The renderer takes the next export once the stopped one is over.
    playhead().setTempo (120.0);
    track (0).setQuantization (GxNoteLength::Sixteenth);
    EXPECT_TRUE (exportAndWait (1, exports / "third.wav"));
    EXPECT_EQ (exportFolderContents(), juce::StringArray ("third.wav"));
}

TEST_F (GxAudioExportTest, StopAfterTheRenderFinishedChangesNothing)
{
    load (0, "dc.wav");
    activate (0, 0);

    const auto file = exports / "loop.wav";
    auto reports = startExport (1, file);
    ASSERT_TRUE (waitFor (reports));

    manager().getOfflineProcessor().stopRendering();
    gxPumpPosted();
    EXPECT_EQ (reports->results.size(), 1u);
    EXPECT_EQ (readWav (file).getNumSamples(), twoSeconds);
}

TEST_F (GxAudioExportTest, DestroyingTheEngineStopsTheRenderAndDropsItsReport)
{
    makeEndlessRender();

    const auto file = exports / "loop.wav";
    auto reports = startExport (1, file);
    ASSERT_TRUE (playhead().rendering.load());

    runner.reset();
    gxPumpPosted();

    EXPECT_TRUE (reports->results.empty());
    EXPECT_EQ (exportFolderContents(), juce::StringArray());
}

TEST_F (GxAudioExportTest, ParallelExportIsBitIdenticalToSerial)
{
    // Four tracks of different files and settings, longer than one batch of blocks the workers render at a time.
    const char* files[] = { "ramp.wav", "dc.wav", "burst.wav", "ramp.wav" };

    for (int t = 0; t < 4; ++t)
    {
        load (t, files[t]);
        track (t).setShuffle (t * 25.0);
        track (t).setPan ((juce::int8) (t * 30 - 45));
        track (t).setVolume (0.5f + 0.1f * (float) t);
        for (int s = t; s < 16; s += 2)
            activate (t, s, (juce::uint8) ((s + t) % 6), (juce::uint8) (s * 7 % 40), (juce::uint8) (55 + s),
                      (juce::uint8) (60 + s * 4), (juce::int8) (s * 6 - 45));
    }

    // One track loops over a quarter of the longest, and one a different step length: the copies end apart.
    track (2).setRange ({ 0, 3 });
    track (3).setQuantization (GxNoteLength::Eighth);
    track (3).setRange ({ 0, 7 });

    struct Run
    {
        int threads;
        const char* name;
    };

    std::vector<juce::AudioBuffer<float>> results;

    for (const auto& run : { Run { 1, "serial.wav" }, Run { 4, "four.wav" }, Run { 0, "cores.wav" } })
    {
        SCOPED_TRACE (run.name);
        manager().getOfflineProcessor().setRenderThreads (run.threads);
        const auto file = exports / run.name;
        ASSERT_TRUE (exportAndWait (0, file));
        results.push_back (readWav (file));
    }

    const auto& serial = results.front();
    ASSERT_EQ (serial.getNumChannels(), 2);
    ASSERT_GT (serial.getNumSamples(), GxOfflineProcessor::blockSize * 16); // more than the workers render at once
    EXPECT_GT (serial.getMagnitude (0, 0, serial.getNumSamples()), 0.1f);

    for (size_t r = 1; r < results.size(); ++r)
    {
        expectSameFrames (results[r], serial, "run " + juce::String ((int) r));
    }
}

TEST_F (GxAudioExportTest, ExportAfterALongerOneEqualsTheSameExportOnAFreshEngine)
{
    // The renderer keeps its buffers from one export to the next: nothing of a loud, long export may reach a later,
    // quieter one. The later one's first hit comes inside its first block, and whole blocks after it are silent.
    const auto setUpQuietExport = [this]
    {
        load (2, "burst.wav");
        track (2).setQuantization (GxNoteLength::ThirtySecond);
        track (2).setRange ({ 0, 15 });
        activate (2, 1, 0, 0, 48, 70, 30);
    };

    for (int t = 0; t < 2; ++t)
    {
        load (t, "dc.wav");
        for (int s = 0; s < 16; ++s)
            activate (t, s, 5);
    }

    setUpQuietExport();
    ASSERT_TRUE (exportAndWait (0, exports / "loud.wav"));
    ASSERT_TRUE (exportAndWait (3, exports / "after.wav"));

    replaceEngine();
    runner->prepare (exportRate, 512);
    setUpQuietExport();
    ASSERT_TRUE (exportAndWait (3, exports / "fresh.wav"));

    const auto after = readWav (exports / "after.wav");
    const auto fresh = readWav (exports / "fresh.wav");
    ASSERT_EQ (after.getNumChannels(), 2);
    ASSERT_EQ (after.getNumSamples(), fresh.getNumSamples());
    EXPECT_GT (fresh.getMagnitude (0, 0, fresh.getNumSamples()), 0.01f);
    expectSameFrames (after, fresh, "after a longer export");
}

TEST_F (GxAudioExportTest, RenderCopyWritesEveryFrameWhateverTheBufferHeld)
{
    // The renderer does not clear a copy's buffer before each block: whatever it held must not show.
    load (0, "ramp.wav");
    activate (0, 1, 3, 20, 64);
    activate (0, 6, 0, 0, 60, 127, -30);

    const auto renderInto = [this] (float fill)
    {
        GxRenderTrack copy (playhead(), track (0), 16);
        copy.prepareToPlay (GxOfflineProcessor::blockSize);

        juce::AudioBuffer<float> audio (2, 8 * GxOfflineProcessor::blockSize);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (audio.getWritePointer (channel), fill, audio.getNumSamples());

        for (int start = 0; start < audio.getNumSamples(); start += GxOfflineProcessor::blockSize)
            copy.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, start, GxOfflineProcessor::blockSize), 0);

        return audio;
    };

    const auto clean = renderInto (0.0f);
    const auto dirty = renderInto (std::numeric_limits<float>::quiet_NaN());
    EXPECT_GT (clean.getMagnitude (0, 0, clean.getNumSamples()), 0.1f);
    expectSameFrames (dirty, clean, "NaN-filled buffer");
}

TEST_F (GxAudioExportTest, FramesPackedOnTheCrewMakeTheFileTheFrameworksWriterMakes)
{
    // Levels beyond full scale on both sides, so that the clipping of the conversion shows too.
    for (int t = 0; t < 3; ++t)
    {
        load (t, t == 1 ? "ramp.wav" : "dc.wav");
        track (t).setVolume (1.0f);
        track (t).setPan ((juce::int8) (t * 40 - 40));
        for (int s = t; s < 16; s += 3)
            activate (t, s, (juce::uint8) (s % 4), 0, (juce::uint8) (48 + s));
    }

    ASSERT_TRUE (exportAndWait (0, exports / "packed.wav"));
    GxOfflineProcessor::useFrameworkWriterForTesting (true);
    const auto framework = exportAndWait (0, exports / "framework.wav");
    GxOfflineProcessor::useFrameworkWriterForTesting (false);
    ASSERT_TRUE (framework);

    juce::MemoryBlock packed, written;
    ASSERT_TRUE ((exports / "packed.wav").loadFileAsData (packed));
    ASSERT_TRUE ((exports / "framework.wav").loadFileAsData (written));
    ASSERT_EQ (packed.getSize(), written.getSize());

    // Byte for byte, but for the time of day in the broadcast chunk (its origination date and time).
    auto* a = static_cast<char*> (packed.getData());
    auto* b = static_cast<char*> (written.getData());
    const auto* bext = std::search (a, a + 512, "bext", "bext" + 4);
    ASSERT_NE (bext, a + 512);
    const auto dateAndTime = (size_t) (bext - a) + 8 + 320;
    std::memset (a + dateAndTime, 0, 18);
    std::memset (b + dateAndTime, 0, 18);
    EXPECT_EQ (packed, written);

    // The lengths in the header: the RIFF chunk runs to the end, the data chunk holds every frame.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (a + 4), (juce::uint32) packed.getSize() - 8);
    EXPECT_EQ (readWav (exports / "packed.wav").getNumSamples(), twoSeconds);
    EXPECT_GT (readWav (exports / "packed.wav").getMagnitude (0, 0, (int) twoSeconds), 0.99f);
}

TEST (GxOfflineProcessorPacking, FramesArePackedAsTheFrameworksWriterWritesThem)
{
    // Full scale and beyond, the smallest steps around zero, halfway cases of the rounding, and noise.
    std::vector<float> values { 0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                1.5f,
                                -1.5f,
                                0.99999994f,
                                -0.99999994f,
                                1.0e-9f,
                                -1.0e-9f,
                                0.5f / 8388608.0f,
                                1.5f / 8388608.0f,
                                -0.5f / 8388608.0f,
                                0.25f,
                                -0.75f };
    juce::Random random (7);
    while (values.size() < 4001)
        values.push_back (random.nextFloat() * 2.2f - 1.1f);

    const auto frames = (int) values.size();
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        audio.setSample (0, i, values[(size_t) i]);
        audio.setSample (1, i, values[(size_t) (frames - 1 - i)]);
    }

    juce::MemoryBlock written;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (written, false), exportRate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames));
    }

    std::vector<char> packed ((size_t) (frames * GxOfflineProcessor::bytesPerFrame));
    GxOfflineProcessor::packFrames (audio.getReadPointer (0), audio.getReadPointer (1), frames, packed.data());

    // The writer's frames are the last bytes of what it wrote.
    ASSERT_GE (written.getSize(), packed.size());
    EXPECT_EQ (std::memcmp (static_cast<const char*> (written.getData()) + written.getSize() - packed.size(),
                            packed.data(), packed.size()),
               0);
}
