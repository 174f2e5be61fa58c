#include "core/GxSampleBase.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Samples = std::vector<juce::int64>;

// 120 BPM at 48 kHz: steps of 6000 samples. A hit fades in over its first 16 samples; a sample read well after a
// hit's start shows its full level.
constexpr double restRate = 48000.0;
constexpr int restBlockSize = 480;
constexpr int restSettled = 100;

juce::MidiMessage inputNoteOn (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
}

juce::MidiMessage inputNoteOff (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

/** Every event of a list as text, so that two lists compare with a readable difference. */
std::vector<std::string> describeEvents (const std::vector<GxSentMidi>& events)
{
    std::vector<std::string> lines;
    for (const auto& e : events)
        lines.push_back (
            juce::String (e.track).toStdString() + " @" + juce::String (e.sample).toStdString() + ": "
            + juce::String::toHexString (e.message.getRawData(), e.message.getRawDataSize()).toStdString());
    return lines;
}

/** A stopped processor's blocks leave its tracks alone once they have come to rest. These tests hold what must not
    change by it: the sound and the notes, whatever happens while the tracks rest. Tracks play one-second files of a
    constant level (32-bit float), so that every gain shows exactly in the output. */
class GxProcessorRestTest : public testing::Test
{
protected:
    GxProcessorRestTest()
    {
        writeLevelFile (folder / "full.wav", { 1.0f });
        writeLevelFile (folder / "half.wav", { 0.5f });
        writeLevelFile (folder / "stereo.wav", { 0.25f, 0.75f });
    }

    /** One second at 48 kHz, each channel at its constant level. */
    static void writeLevelFile (const juce::File& file, const std::vector<float>& levels)
    {
        const auto channels = (int) levels.size();
        juce::AudioBuffer<float> audio (channels, (int) restRate);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), levels[(size_t) c], audio.getNumSamples());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), restRate, (unsigned int) channels, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    /** Puts the file into the track's slot as a track's load does: the slot is emptied first, so the voice must be
        set up for the new file before it plays. */
    void load (GxProcessorRunner& r, int trackIndex, const juce::String& name)
    {
        auto& slot = *r.track (trackIndex).sampleSource;
        auto audio = GxSampleBase::decodeFile (r.processor->manager.formatManager, folder / name);
        ASSERT_NE (audio, nullptr);
        slot.clearAudio();
        slot.installAudio (audio, (folder / name).getFullPathName());
    }

    static void prepare (GxProcessorRunner& r)
    {
        r.prepare (restRate, restBlockSize);
        r.processor->manager.setMasterVolume (1.0f);
    }

    static juce::AudioBuffer<float> blocks (GxProcessorRunner& r, int count,
                                            const std::function<void (juce::int64)>& beforeBlock = {})
    {
        return r.render (count * restBlockSize, restBlockSize, beforeBlock);
    }

    /** Whether the block just rendered left the tracks alone: a file that arrived on a track the pattern does not
        use (track 8) is set up by the first block that walks the tracks, and by no other. */
    bool nextBlockLeavesTracksAlone (GxProcessorRunner& r, const std::function<void (juce::int64)>& beforeBlock = {})
    {
        load (r, 7, "half.wav");
        blocks (r, 1, beforeBlock);
        return ! r.track (7).sampleSource->prepared.load();
    }

    static float at (const juce::AudioBuffer<float>& out, int bus, int channel, juce::int64 sample)
    {
        return out.getSample (bus * 2 + channel, (int) sample);
    }

    GxTempFolder folder;
};

/** What a run of blocks produced: every channel of every block, the meters after each, and every message sent. */
struct GxRestRecording
{
    std::vector<float> samples, meters;
    std::vector<std::string> deviceMidi, hostMidi;
};

/** Drives one processor through stops, starts and changes made while stopped, free-running or synced to a host
    that, as LV2 hosts do, sends its position only when something changed. */
class GxRestScript
{
public:
    GxRestScript (GxProcessorRunner& r, bool isSynced) : runner (r), synced (isSynced) { runner.keepHostMidi = true; }

    void setPlaying (bool play)
    {
        if (synced)
            hostPlaying = play;
        else
            runner.playhead().setPlaying (play);
    }

    void blocks (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            const auto out = runner.render (restBlockSize, restBlockSize, [this] (juce::int64) { tellHost(); });

            for (int c = 0; c < out.getNumChannels(); ++c)
                recording.samples.insert (recording.samples.end(), out.getReadPointer (c),
                                          out.getReadPointer (c) + out.getNumSamples());

            auto& processor = *runner.processor;
            for (int t = 0; t < GxGlobal::numTracks; ++t)
                recording.meters.insert (recording.meters.end(),
                                         { runner.track (t).peakLeft.load(), runner.track (t).peakRight.load() });
            recording.meters.insert (recording.meters.end(),
                                     { processor.masterPeakLeft.load(), processor.masterPeakRight.load() });
        }
    }

    GxRestRecording finish()
    {
        auto sent = runner.midiOut.sent;
        sent.insert (sent.end(), runner.midiOut.sentNow.begin(), runner.midiOut.sentNow.end());
        recording.deviceMidi = describeEvents (sent);
        recording.hostMidi = describeEvents (runner.hostMidi);
        return recording;
    }

private:
    void tellHost()
    {
        if (! synced)
            return;

        // A playing host moves on block by block; a stopped one keeps its place and says so once.
        if (hostPlaying || ! toldStopped)
            runner.host.set (hostPosition, 120.0, hostPlaying);
        else
            runner.host.position = {};

        toldStopped = ! hostPlaying;
        if (hostPlaying)
            hostPosition += restBlockSize;
    }

    GxProcessorRunner& runner;
    const bool synced;
    bool hostPlaying = false, toldStopped = false;
    juce::int64 hostPosition = 0;
    GxRestRecording recording;
};

TEST_F (GxProcessorRestTest, RestingTracksSoundAndSendWhatWalkingThemAtEveryBlockWould)
{
    for (const auto synced : { false, true })
    {
        SCOPED_TRACE (synced ? "synced to a host" : "free-running");

        // An audition of a track without a file sounds nothing and never ends: it keeps every block of the second
        // processor walking all tracks, as every block did before tracks could rest.
        GxProcessorRunner resting { ! synced }, walking { ! synced };
        walking.track (7).previewRequested = true;

        std::vector<bool> leftAlone;
        const auto perform = [&] (GxProcessorRunner& r)
        {
            GxRestScript script (r, synced);
            load (r, 0, "full.wav");
            load (r, 1, "half.wav");
            r.activateSteps (0, 16, 1, 0, 127);
            r.activateSteps (1, 8, 0, 30, 90);
            r.activateSteps (2, 16); // no file: notes only
            r.track (0).setVolume (0.8f);
            r.track (1).setPan (-20);
            prepare (r);
            script.blocks (4);

            script.setPlaying (true);
            script.blocks (30);
            script.setPlaying (false);
            script.blocks (30);

            // While stopped: a new file, a volume, a mute; an audition from the interface, one by an input note.
            load (r, 0, "stereo.wav");
            r.track (1).setVolume (0.4f);
            r.track (2).setMute (true);
            script.blocks (10);
            leftAlone.push_back (! r.track (0).sampleSource->prepared.load());

            r.track (1).previewVelocity = 127;
            r.track (1).previewRequested = true;
            script.blocks (20);
            r.track (1).previewStopRequested = true;
            script.blocks (10);
            r.input.addEvent (inputNoteOn (r.track (0).assignedMidiInputNote.load()), 100);
            script.blocks (20);
            r.input.addEvent (inputNoteOff (r.track (0).assignedMidiInputNote.load()), 7);
            script.blocks (10);

            r.track (0).setVolume (0.6f);
            r.track (2).setMute (false);
            script.blocks (10);
            script.setPlaying (true);
            script.blocks (30);
            script.setPlaying (false);
            script.blocks (10);
            return script.finish();
        };

        const auto rested = perform (resting);
        const auto walked = perform (walking);
        EXPECT_EQ (leftAlone, (std::vector<bool> { true, false })) << "the first processor's tracks rested";

        EXPECT_TRUE (rested.samples == walked.samples) << "the output differs";
        EXPECT_TRUE (rested.meters == walked.meters) << "the meters differ";
        EXPECT_EQ (rested.deviceMidi, walked.deviceMidi);
        EXPECT_EQ (rested.hostMidi, walked.hostMidi);
        EXPECT_GT (rested.deviceMidi.size(), 20u) << "the pattern played";
    }
}

TEST_F (GxProcessorRestTest, AStopEndsTheSoundingNotesAndFadesTheVoicesBeforeTheTracksRest)
{
    GxProcessorRunner runner { true };
    runner.keepHostMidi = true;
    load (runner, 0, "full.wav");
    runner.activateSteps (0, 16, 0, 0, 127);
    runner.activateSteps (2, 16); // no file: notes only
    runner.track (0).setVolume (1.0f);
    prepare (runner);
    runner.playhead().setPlaying (true);
    blocks (runner, 3);

    runner.playhead().setPlaying (false);
    const auto stopBlock = blocks (runner, 1);
    const auto lastOfStop = (juce::int64) 4 * restBlockSize - 1;

    // Both notes end on the stop block's last sample, at their devices and, in the MIDI edition, at the host.
    EXPECT_EQ (runner.midiOut.samplesOf (0, false), (Samples { lastOfStop }));
    EXPECT_EQ (runner.midiOut.samplesOf (2, false), (Samples { lastOfStop }));
    Samples hostNoteOffs;
    for (const auto& e : runner.hostMidi)
        if (e.message.isNoteOff())
            hostNoteOffs.push_back (e.sample);
    EXPECT_EQ (hostNoteOffs, (GxGlobal::isMidiEdition ? Samples { lastOfStop, lastOfStop } : Samples {}));

    // The voice fades out over the stop block.
    for (int k : { 0, 120, 240, 479 })
        EXPECT_NEAR (at (stopBlock, 0, 0, k), 1.0f - (float) k / (float) restBlockSize, 1.0e-5f) << "sample " << k;

    // Then nothing sounds or is sent while the tracks rest.
    const auto sentBefore = runner.midiOut.sent.size() + runner.midiOut.sentNow.size() + runner.hostMidi.size();
    const auto after = blocks (runner, 40);
    EXPECT_TRUE (nextBlockLeavesTracksAlone (runner));
    for (int c = 0; c < after.getNumChannels(); ++c)
        EXPECT_EQ (after.getMagnitude (c, 0, after.getNumSamples()), 0.0f) << "channel " << c;
    EXPECT_EQ (runner.midiOut.sent.size() + runner.midiOut.sentNow.size() + runner.hostMidi.size(), sentBefore);
    EXPECT_EQ (runner.track (0).peakLeft.load(), 0.0f);
    EXPECT_EQ (runner.processor->masterPeakLeft.load(), 0.0f);
}

TEST_F (GxProcessorRestTest, AFileThatArrivedWhileTheTracksRestedPlaysFromTheFirstHit)
{
    struct Case
    {
        const char* file;
        float left, right; // levels of the new file
    };

    const Case cases[] = { { "half.wav", 0.5f, 0.5f }, { "stereo.wav", 0.25f, 0.75f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        GxProcessorRunner runner { true };
        load (runner, 0, "full.wav");
        runner.activateSteps (0, 16, 0, 0, 127);
        runner.track (0).setVolume (1.0f);
        prepare (runner);
        blocks (runner, 4);
        ASSERT_TRUE (nextBlockLeavesTracksAlone (runner));

        load (runner, 0, c.file);
        blocks (runner, 10);
        ASSERT_FALSE (runner.track (0).sampleSource->prepared.load()) << "the blocks left the tracks alone";

        runner.playhead().setPlaying (true);
        const auto out = blocks (runner, 13); // steps 0 and 1 begin at 0 and 6001

        for (const juce::int64 hit : { 0, 6001 })
        {
            SCOPED_TRACE (testing::Message() << "hit at " << hit);
            EXPECT_NEAR (at (out, 1, 0, hit + restSettled), c.left, 1.0e-6f);
            EXPECT_NEAR (at (out, 1, 1, hit + restSettled), c.right, 1.0e-6f);
            EXPECT_NEAR (at (out, 0, 1, hit + 200), c.right, 1.0e-6f);
        }
    }
}

TEST_F (GxProcessorRestTest, AStartAfterTheTracksRestedPlaysFromItsPosition)
{
    // Played to 10080 (inside step 1), then stopped for fifty blocks; the notes of track 1 in the first 13000
    // samples after the start, counted from it.
    struct Case
    {
        const char* name;
        bool synced;
        juce::int64 hostStart;     // where the host starts again; unused when free-running
        bool positionWhileStopped; // the host sends its position in every stopped block
        Samples noteOns;
    };

    const Case cases[] = {
        { "free-running: a start begins the pattern again", false, 0, false, { 0, 6001, 12000 } },
        { "a host that resumes where it stopped", true, 10080, true, { 1920, 7921 } },
        { "a host that sends nothing while stopped and starts elsewhere", true, 36000, false, { 0, 6001, 12000 } },
        { "a host starting inside a step", true, 38000, false, { 4001, 10000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxProcessorRunner runner { ! c.synced };
        runner.activateSteps (0, 16);
        prepare (runner);

        // The host's transport as it stands for the next block, moving on by the block while it plays.
        juce::int64 hostPosition = 0;
        auto hostPlaying = true, toldStopped = false;
        const auto tellHost = [&] (juce::int64)
        {
            if (! c.synced)
                return;
            if (hostPlaying || c.positionWhileStopped || ! toldStopped)
                runner.host.set (hostPosition, 120.0, hostPlaying);
            else
                runner.host.position = {};
            toldStopped = ! hostPlaying;
            hostPosition += hostPlaying ? restBlockSize : 0;
        };

        runner.playhead().setPlaying (! c.synced);
        blocks (runner, 21, tellHost);
        runner.playhead().setPlaying (false);
        hostPlaying = false;
        blocks (runner, 50, tellHost);
        ASSERT_TRUE (nextBlockLeavesTracksAlone (runner, tellHost));

        // The clock ran on through the resting blocks, as through any stopped block.
        if (! c.synced || ! c.positionWhileStopped)
        {
            EXPECT_EQ (runner.playhead().position.load(), c.synced ? 10080 + 51 * restBlockSize : runner.rendered);
        }

        const auto start = runner.rendered;
        const auto notesBefore = runner.midiOut.samplesOf (0, true).size();
        hostPosition = c.hostStart;
        hostPlaying = true;
        runner.playhead().setPlaying (! c.synced);
        blocks (runner, 28, tellHost); // 13440 samples

        Samples noteOns;
        const auto all = runner.midiOut.samplesOf (0, true);
        for (auto i = notesBefore; i < all.size(); ++i)
            if (all[i] - start < 13000)
                noteOns.push_back (all[i] - start);

        EXPECT_EQ (noteOns, c.noteOns);
    }
}

TEST_F (GxProcessorRestTest, InputWhileTheTracksRestIsHandledInItsBlockAndAnAuditionRingsOut)
{
    GxProcessorRunner runner { true };
    runner.keepHostMidi = true;
    auto& manager = runner.processor->manager;
    load (runner, 0, "full.wav");
    prepare (runner);

    // A learned controller that solos track 1 while held.
    auto& mapping = manager.midiLearnManager.mappings[41];
    mapping.ccOrKeyMode = true;
    mapping.toggleType = false;
    mapping.parameterMapped = 20;

    blocks (runner, 4);
    ASSERT_TRUE (nextBlockLeavesTracksAlone (runner));

    // The input passes to the host at its own samples, without system-exclusive messages.
    const auto note = (int) runner.track (0).assignedMidiInputNote.load();
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0xf7 };
    runner.input.addEvent (inputNoteOn (note), 30);
    runner.input.addEvent (sysex, (int) sizeof (sysex), 40);
    runner.input.addEvent (juce::MidiMessage::controllerEvent (1, 20, 100), 50);
    const auto first = runner.rendered;
    const auto out = blocks (runner, 60);

    ASSERT_EQ (runner.hostMidi.size(), 2u);
    EXPECT_EQ (runner.hostMidi[0].sample, first + 30);
    EXPECT_TRUE (runner.hostMidi[0].message.isNoteOn());
    EXPECT_EQ (runner.hostMidi[1].sample, first + 50);
    EXPECT_TRUE (runner.hostMidi[1].message.isController());

    // The learned command runs on the message thread.
    EXPECT_TRUE (gxPumpUntil ([&] { return runner.track (0).solo.load(); }));

    // The input note auditions the track from its block on (at its fixed velocity, 100), and the audition rings
    // on through the blocks after it for as long as its file lasts.
    const auto level = 100.0f / 127.0f;
    for (int k : { restSettled, 479, 10 * restBlockSize, 59 * restBlockSize + 479 })
        EXPECT_NEAR (at (out, 0, 0, k), level, 1.0e-6f) << "sample " << k;

    // Its note-off ends the audition with a fade over the next block; then the tracks rest again.
    runner.input.addEvent (inputNoteOff (note), 0);
    const auto end = blocks (runner, 2);
    EXPECT_NEAR (at (end, 0, 0, 240), level * 0.5f, 1.0e-5f);
    EXPECT_EQ (end.getMagnitude (0, restBlockSize, restBlockSize), 0.0f);
    blocks (runner, 2);
    EXPECT_TRUE (nextBlockLeavesTracksAlone (runner));
}
} // namespace
