#include "engine/GxMidiManager.h"

#include "core/GxRealtimeCallQueue.h"
#include "core/GxRealtimeScope.h"
#include "core/GxSampleBase.h"
#include "core/GxTrack.h"
#include "engine/GxArrayOfRemixesManager.h"
#include "engine/GxManager.h"
#include "engine/GxProcessorHarness.h"
#include "library/presets/GxPresetManager.h"
#include "library/samples/GxSampleManager.h"
#include "support/GxHungDrive.h"
#include "support/GxPoolGate.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using Message = juce::MidiMessage;

Message cc (int number, int value, int channel = 1)
{
    return Message::controllerEvent (channel, number, value);
}

Message keyOn (int note, int velocity = 100, int channel = 1)
{
    return Message::noteOn (channel, note, (juce::uint8) velocity);
}

Message keyOff (int note, int channel = 1)
{
    return Message::noteOff (channel, note);
}

void mapController (GxManager& m, int id, int number, bool toggle = true)
{
    auto& mapping = m.midiLearnManager.mappings[(size_t) id];
    mapping.ccOrKeyMode = true;
    mapping.toggleType = toggle;
    mapping.parameterMapped = (juce::uint8) number;
}

void mapKey (GxManager& m, int id, int note, bool toggle = true)
{
    auto& mapping = m.midiLearnManager.mappings[(size_t) id];
    mapping.ccOrKeyMode = false;
    mapping.toggleType = toggle;
    mapping.parameterKeyMapped = (juce::uint8) note;
}

/** A short mono file decoded into track's sample slot, so that the track counts as loaded. */
void loadSilentSample (GxManager& m, int trackIndex, const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, 441);
    buffer.clear();
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    auto audio = GxSampleBase::decodeFile (m.formatManager, file);
    ASSERT_NE (audio, nullptr);
    m.getTrack (trackIndex).sampleSource->installAudio (audio, file.getFullPathName());
}

void deliver (GxManager& m, const std::vector<Message>& messages)
{
    juce::MidiBuffer buffer;
    for (size_t i = 0; i < messages.size(); ++i)
        buffer.addEvent (messages[i], (int) i);

    m.midiManager.handleMidiInput (buffer);
}

/** Whether a thread of this process has the given name (as the kernel keeps it: at most 15 characters). */
bool gxProcessHasThreadNamed (const juce::String& name)
{
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            return true;

    return false;
}

/** Counts the reloads of the MIDI settings its manager announces. */
struct GxConnectionsRecorder final : GxMidiManager::Listener
{
    void midiConnectionsUpdated() override { ++updates; }
    int updates = 0;
};

/** A give-up time no busy machine reaches, for random-sample draws whose listings are meant to arrive. */
constexpr int patientDrawMs = 10 * 60 * 1000;

class GxMidiManagerTest : public ::testing::Test
{
protected:
    GxMidiManagerTest() { GxMidiLearnManager::getDefaultMappingsFile().deleteFile(); }
    ~GxMidiManagerTest() override { GxMidiLearnManager::getDefaultMappingsFile().deleteFile(); }

    GxTempFolder folder;
};
} // namespace

TEST_F (GxMidiManagerTest, IncomingMessagesRunTheLearnedCommands)
{
    struct Case
    {
        const char* name;
        std::function<void (GxManager&)> setup;
        std::vector<Message> messages;
        std::function<void (GxManager&)> check;
    };

    const auto solo = [] (GxManager& m, int t) { return m.getTrack (t).solo.load(); };

    const Case cases[] = {
        { "BUTTON follows the controller",
          [] (GxManager& m) { mapController (m, 41, 20, false); },
          { cc (20, 100), cc (20, 20), cc (20, 127) },
          [&] (GxManager& m) { EXPECT_TRUE (solo (m, 0)); } },
        { "BUTTON off below 61",
          [] (GxManager& m) { mapController (m, 41, 20, false); },
          { cc (20, 100), cc (20, 60) },
          [&] (GxManager& m) { EXPECT_FALSE (solo (m, 0)); } },
        { "TOGGLE inverts at 127 only, each time",
          [] (GxManager& m) { mapController (m, 41, 20); },
          { cc (20, 127), cc (20, 0), cc (20, 127), cc (20, 0), cc (20, 127) },
          [&] (GxManager& m) { EXPECT_TRUE (solo (m, 0)); } },
        { "a repeated value acts once",
          [] (GxManager& m) { mapController (m, 41, 20); },
          { cc (20, 127), cc (20, 127) },
          [&] (GxManager& m) { EXPECT_TRUE (solo (m, 0)); } },
        { "the value memory is shared by all controllers",
          [] (GxManager& m)
          {
              mapController (m, 107, 1);
              mapController (m, 108, 2);
          },
          { cc (1, 50), cc (2, 50), cc (2, 51) },
          [] (GxManager& m)
          {
              EXPECT_FLOAT_EQ (m.getTrack (0).volume, 50.0f / 127.0f);
              EXPECT_FLOAT_EQ (m.getTrack (1).volume, 51.0f / 127.0f);
          } },
        { "TOGGLE lock unlocks a locked track",
          [] (GxManager& m)
          {
              mapController (m, 59, 9);
              m.getTrack (2).setLockTrack (true);
          },
          { cc (9, 127) },
          [] (GxManager& m) { EXPECT_FALSE (m.getTrack (2).lockTrack.load()); } },
        { "infinity follows a momentary button",
          [] (GxManager& m) { mapController (m, 13, 5); },
          { cc (5, 127), cc (5, 0), cc (5, 127) },
          [] (GxManager& m) { EXPECT_TRUE (m.getTrack (0).infinity); } },
        { "the channel filter drops other channels",
          [] (GxManager& m)
          {
              mapController (m, 41, 20);
              m.midiManager.inputChannel = 10;
          },
          { cc (20, 127, 9), cc (20, 0, 9), cc (20, 127, 10) },
          [&] (GxManager& m) { EXPECT_TRUE (solo (m, 0)); } },
        { "learn mode learns and triggers nothing",
          [] (GxManager& m)
          {
              mapController (m, 41, 20);
              m.midiLearnManager.isActive = true;
              m.midiLearnManager.mappingComponent = 42;
          },
          { cc (20, 127) },
          [&] (GxManager& m)
          {
              EXPECT_FALSE (solo (m, 0));
              EXPECT_EQ (m.midiLearnManager.mappings[42].parameterMapped.load(), 20);
              EXPECT_EQ (m.midiLearnManager.mappings[41].parameterMapped.load(), GxMidiLearnManager::none);
              EXPECT_EQ (m.midiLearnManager.lastCCValue.load(), -1);
          } },
        { "learn mode takes keys only for key-mode commands",
          [] (GxManager& m)
          {
              mapKey (m, 42, 1);
              m.midiLearnManager.isActive = true;
              m.midiLearnManager.mappingComponent = 42;
          },
          { cc (30, 127), keyOn (36, 0), keyOn (37) },
          [] (GxManager& m) { EXPECT_EQ (m.midiLearnManager.mappings[42].parameterKeyMapped.load(), 37); } },
        { "quantization from 64 rounds to 6",
          [] (GxManager& m) { mapController (m, 16, 3); },
          { cc (3, 64) },
          [] (GxManager& m)
          {
              for (int t = 0; t < 8; ++t)
                  EXPECT_EQ ((int) m.getTrack (t).quantization, 6);
          } },
        { "quantization from 127 is 11",
          [] (GxManager& m) { mapController (m, 16, 3); },
          { cc (3, 127) },
          [] (GxManager& m) { EXPECT_EQ ((int) m.getTrack (4).quantization, 11); } },
        { "first step at 127 stays on the steps in use",
          [] (GxManager& m)
          {
              mapController (m, 17, 4);
              m.getTrack (0).setRange ({ 0, 15 }, true);
          },
          { cc (4, 127) },
          [] (GxManager& m) { EXPECT_EQ ((int) m.getTrack (0).range.start, 15); } },
        { "last step at 127 with 32 steps is step 31",
          [] (GxManager& m)
          {
              mapController (m, 18, 4);
              m.setSequenceLength (32);
          },
          { cc (4, 64), cc (4, 127) },
          [] (GxManager& m) { EXPECT_EQ ((int) m.getTrack (1).range.end, 31); } },
        { "last step at 64 with 16 steps",
          [] (GxManager& m) { mapController (m, 18, 4); },
          { cc (4, 64) },
          [] (GxManager& m) { EXPECT_EQ ((int) m.getTrack (1).range.end, 16 * 64 / 127); } },
        { "pan from 0, 64 and 127",
          [] (GxManager& m)
          {
              mapController (m, 129, 6);
              mapController (m, 130, 7);
              mapController (m, 131, 8);
          },
          { cc (6, 0), cc (7, 64), cc (8, 127) },
          [] (GxManager& m)
          {
              EXPECT_EQ ((int) m.getTrack (0).pan, -50);
              EXPECT_EQ ((int) m.getTrack (1).pan, 0);
              EXPECT_EQ ((int) m.getTrack (2).pan, 50);
          } },
        { "two keys on BUTTON solo: only the first release acts",
          [] (GxManager& m)
          {
              mapKey (m, 41, 36, false);
              mapKey (m, 42, 38, false);
          },
          { keyOn (36), keyOn (38), keyOff (38), keyOff (36) },
          [&] (GxManager& m)
          {
              EXPECT_TRUE (solo (m, 0));
              EXPECT_FALSE (solo (m, 1));
          } },
        { "a velocity-0 note-on releases a key",
          [] (GxManager& m) { mapKey (m, 49, 40, false); },
          { keyOn (40), keyOn (40, 0) },
          [] (GxManager& m) { EXPECT_FALSE (m.getTrack (0).mute.load()); } },
        { "a key clears the remix bank",
          [] (GxManager& m)
          {
              mapKey (m, 90, 50);
              m.arrayOfRemixesManager.setEmpty (false);
          },
          { keyOn (50) },
          [] (GxManager& m) { EXPECT_TRUE (m.arrayOfRemixesManager.empty.load()); } },
        { "auto fill on the same key wins over clear",
          [] (GxManager& m)
          {
              mapKey (m, 89, 50);
              mapKey (m, 90, 50);
          },
          { keyOn (50) },
          [] (GxManager& m) { EXPECT_FALSE (m.arrayOfRemixesManager.empty.load()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTestEngine engine;
        auto& m = engine.manager;
        c.setup (m);

        deliver (m, c.messages);
        m.midiManager.runQueuedCommands();
        c.check (m);
    }
}

TEST_F (GxMidiManagerTest, InputNotesAuditionLoadedTracksOnTheAudioThreadSide)
{
    GxTestEngine engine;
    auto& m = engine.manager;
    auto& track = m.getTrack (2);
    loadSilentSample (m, 2, folder / "hit.wav");
    const auto note = (int) track.assignedMidiInputNote.load();

    struct Case
    {
        const char* name;
        std::vector<Message> messages;
        bool requested, stopRequested;
    };

    const Case cases[] = {
        { "note-on starts", { keyOn (note, 3) }, true, false },
        { "note-off stops", { keyOn (note), keyOff (note) }, false, true },
        { "velocity 0 stops", { keyOn (note), keyOn (note, 0) }, false, true },
        { "another channel is ignored", { keyOn (note, 100, 9) }, false, false },
        { "learn mode still auditions", { keyOn (note) }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        track.previewRequested = false;
        track.previewStopRequested = false;
        m.midiManager.inputChannel = juce::String (c.name).startsWith ("another") ? 10 : 0;
        m.midiLearnManager.isActive = juce::String (c.name).startsWith ("learn");

        deliver (m, c.messages);

        // No queue is involved: the audition request is there before the message thread runs anything.
        EXPECT_EQ (track.previewRequested.load(), c.requested);
        EXPECT_EQ (track.previewStopRequested.load(), c.stopRequested);
        if (c.requested)
        {
            EXPECT_EQ ((int) track.previewVelocity.load(), 100);
        }
    }

    // A track without a sample is not auditioned.
    auto& empty = m.getTrack (3);
    deliver (m, { keyOn ((int) empty.assignedMidiInputNote.load()) });
    EXPECT_FALSE (empty.previewRequested.load());
}

TEST_F (GxMidiManagerTest, AControllerEndsThePreviewItsPressStartedAndTheTrackPlaysItsPatternAgain)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no sample previews";

    struct Case
    {
        const char* name;
        std::vector<Message> after;
        bool ends;
    };

    const Case cases[] = {
        { "a button's release", { cc (20, 0) }, true },
        { "a knob's next lower value", { cc (20, 90) }, true },
        { "a release after another controller sent the same value", { cc (21, 0), cc (20, 0) }, true },
        { "another controller's value", { cc (21, 0) }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxProcessorRunner runner { true };
        runner.prepare (48000.0, 512);
        auto& m = runner.processor->manager;
        loadSilentSample (m, 0, folder / "hit.wav");
        runner.activateSteps (0, 16);
        mapController (m, 117, 20); // preview the sample of track 1
        runner.playhead().setPlaying (true);

        // The notes track 1 plays in the second after the messages arrive, as a block's incoming MIDI.
        const auto notesInASecondAfter = [&] (const std::vector<Message>& messages)
        {
            const auto before = runner.midiOut.noteOnsOf (0).size();
            runner.render (48000, 512,
                           [&, first = runner.rendered] (juce::int64 block)
                           {
                               if (block == first)
                                   deliver (m, messages);
                           });
            return runner.midiOut.noteOnsOf (0).size() - before;
        };

        EXPECT_GT (notesInASecondAfter ({}), 0u);
        EXPECT_EQ (notesInASecondAfter ({ cc (20, 127) }), 0u) << "an audition takes the track out of its pattern";
        EXPECT_TRUE (runner.track (0).previewing.load());

        const auto notes = notesInASecondAfter (c.after);
        EXPECT_EQ (runner.track (0).previewing.load(), ! c.ends);
        EXPECT_EQ (notes > 0, c.ends);
    }
}

TEST_F (GxMidiManagerTest, ALearnedRandomSampleListsOffTheMessageThreadAndTheSampleFollowsInOneUndoStep)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no samples";

    // A folder of many samples: reading it is the slow part, which must stay off the message thread.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE (gxWriteSilentWav (folder / ("hit " + juce::String (i) + ".wav")));
    const auto first = (folder / "hit 0.wav").getFullPathName();

    GxTestEngine engine;
    auto& m = engine.manager;
    m.getSampleManager().loadSample (juce::URL (juce::File (first)), 0, false);
    m.controlsManager.getSampleDraw().setGiveUpAfter (patientDrawMs);
    mapController (m, 29, 20); // random sample

    struct Counter final : GxManager::Listener
    {
        void wasRandomized() override { ++count; }
        int count = 0;
    } counter;
    m.addListener (&counter);

    const auto before = m.actionManager.getWriteIndex();
    {
        // The folder's drive holds the listing until the end of the block.
        GxHungDrive drive;
        m.controlsManager.getSampleDraw().setLister (drive.lister());

        deliver (m, { cc (20, 127) });
        m.midiManager.runQueuedCommands();
        gxPumpPosted();

        // The command has returned and its listing waits.
        EXPECT_EQ (m.getTrack (0).sample.getFilePath(), first);
        EXPECT_EQ (m.actionManager.getWriteIndex(), before);
        EXPECT_EQ (counter.count, 0);
    }

    EXPECT_TRUE (gxPumpUntil ([&] { return counter.count > 0; }, 30000));
    const juce::File chosen (m.getTrack (0).sample.getFilePath());
    EXPECT_NE (chosen.getFullPathName(), first);
    EXPECT_EQ (chosen.getParentDirectory(), folder.getFile());
    EXPECT_EQ (m.actionManager.getWriteIndex(), before + 1);
    m.removeListener (&counter);
}

TEST_F (GxMidiManagerTest, CommandsAfterALearnedRandomSampleWaitForItsDrawAndActOnItsFile)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no samples";

    // Two files: the draw can only move the track from a.wav to b.wav.
    ASSERT_TRUE (gxWriteSilentWav (folder / "a.wav"));
    ASSERT_TRUE (gxWriteSilentWav (folder / "b.wav"));
    const auto a = (folder / "a.wav").getFullPathName();
    const auto b = (folder / "b.wav").getFullPathName();

    /** Notes the track's file at the moment a preset becomes the loaded one. */
    struct PresetRecorder final : GxPresetManager::Listener
    {
        explicit PresetRecorder (GxManager& m) : manager (m) {}
        void loadedPresetChanged (const juce::String&) override
        {
            filesAtLoad.add (manager.getTrack (0).sample.getFilePath());
        }
        GxManager& manager;
        juce::StringArray filesAtLoad;
    };

    struct Case
    {
        const char* name;
        std::function<void (GxManager&)> learn;
        std::vector<Message> next;
        std::function<bool (GxManager&, const PresetRecorder&)> hasActed;
    };

    const Case cases[] = {
        { "a quick preset",
          [] (GxManager& m)
          {
              auto& presets = m.getPresetManager();
              ASSERT_TRUE (presets.savePreset ("UAfter Draw", {}));
              presets.setAssignedFastPresetForPreset ("UAfter Draw", 0);
              mapController (m, 73, 21); // quick preset 1
          },
          // The release first: a value repeated right after is taken for the same one.
          { cc (20, 0), cc (21, 127) },
          [] (GxManager&, const PresetRecorder& r) { return r.filesAtLoad.size() > 0; } },
        { "the sample start of the selected track",
          [] (GxManager& m)
          {
              m.setSelectedTrack (1);
              mapController (m, 125, 21); // sample start
          },
          { cc (21, 64) },
          [] (GxManager& m, const PresetRecorder&) { return m.getTrack (0).sample.startPosition.load() > 0.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTestEngine engine;
        auto& m = engine.manager;
        m.getSampleManager().loadSample (juce::URL (juce::File (a)), 0, false);
        ASSERT_TRUE (gxPumpUntil ([&] { return m.getTrack (0).sample.loaded.load(); }, 30000));
        m.controlsManager.getSampleDraw().setGiveUpAfter (patientDrawMs);
        mapController (m, 29, 20); // random sample
        c.learn (m);

        PresetRecorder recorder (m);
        m.getPresetManager().addListener (&recorder);
        {
            // The folder's drive holds the listing until the end of the block.
            GxHungDrive drive;
            m.controlsManager.getSampleDraw().setLister (drive.lister());
            auto messages = c.next;
            messages.insert (messages.begin(), cc (20, 127));
            deliver (m, messages);
            m.midiManager.runQueuedCommands();
            gxPumpPosted();

            // The folder waits to be listed: the command after the draw waits with it.
            EXPECT_EQ (m.getTrack (0).sample.getFilePath(), a);
            EXPECT_FALSE (c.hasActed (m, recorder));
        }

        ASSERT_TRUE (gxPumpUntil ([&] { return c.hasActed (m, recorder); }, 30000));
        EXPECT_EQ (m.getTrack (0).sample.getFilePath(), b);
        for (const auto& file : recorder.filesAtLoad)
            EXPECT_EQ (file, b) << "the preset loaded before the draw";
        if (c.next.back().getControllerValue() == 64)
        {
            EXPECT_NEAR (m.getTrack (0).sample.startPosition.load(), 64.0 / 127.0, 1.0e-6);
        }

        m.getPresetManager().removeListener (&recorder);
        m.getPresetManager().removePreset ("UAfter Draw", false);
    }
}

TEST_F (GxMidiManagerTest, RandomSampleCommandsThatArriveWhileADrawListsAreEachDrawnInTurn)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no samples";

    // With two files every draw that happens moves the track to the other one.
    ASSERT_TRUE (gxWriteSilentWav (folder / "a.wav"));
    ASSERT_TRUE (gxWriteSilentWav (folder / "b.wav"));
    const auto a = (folder / "a.wav").getFullPathName();
    const auto b = (folder / "b.wav").getFullPathName();

    GxTestEngine engine;
    auto& m = engine.manager;
    m.getSampleManager().loadSample (juce::URL (juce::File (a)), 0, false);
    m.controlsManager.getSampleDraw().setGiveUpAfter (patientDrawMs);
    mapController (m, 29, 20); // random sample

    /** The track's file each time a draw is done. */
    struct DrawRecorder final : GxManager::Listener
    {
        explicit DrawRecorder (GxManager& m) : manager (m) {}
        void wasRandomized() override { files.add (manager.getTrack (0).sample.getFilePath()); }
        GxManager& manager;
        juce::StringArray files;
    } recorder (m);
    m.addListener (&recorder);

    constexpr int numCommands = 50;
    {
        // The folder's drive holds the first listing until the end of the block.
        GxHungDrive drive;
        m.controlsManager.getSampleDraw().setLister (drive.lister());

        // A momentary button: 127 at each press, 0 at each release.
        std::vector<Message> presses;
        for (int i = 0; i < numCommands; ++i)
        {
            presses.push_back (cc (20, 127));
            presses.push_back (cc (20, 0));
        }
        deliver (m, { presses.begin(), presses.begin() + 2 });
        m.midiManager.runQueuedCommands();
        deliver (m, { presses.begin() + 2, presses.end() });
        m.midiManager.runQueuedCommands();
        gxPumpPosted();
        EXPECT_TRUE (recorder.files.isEmpty());
    }

    ASSERT_TRUE (gxPumpUntil ([&] { return recorder.files.size() >= numCommands; }, 60000));
    gxPumpPosted();
    ASSERT_EQ (recorder.files.size(), numCommands);
    for (int i = 0; i < numCommands; ++i)
        EXPECT_EQ (recorder.files[i], i % 2 == 0 ? b : a) << "draw " << i;
    EXPECT_EQ (m.midiManager.getDroppedCommandCount(), 0);
    m.removeListener (&recorder);
}

TEST_F (GxMidiManagerTest, ARandomSampleQueuedOnABusyPoolPastItsGiveUpTimeStillDrawsAndTheCommandsAfterItFollowInTurn)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no samples";

    // With two files every draw that happens moves the track to the other one.
    ASSERT_TRUE (gxWriteSilentWav (folder / "a.wav"));
    ASSERT_TRUE (gxWriteSilentWav (folder / "b.wav"));
    const auto a = (folder / "a.wav").getFullPathName();
    const auto b = (folder / "b.wav").getFullPathName();

    GxTestEngine engine;
    auto& m = engine.manager;
    m.getSampleManager().loadSample (juce::URL (juce::File (a)), 0, false);
    ASSERT_TRUE (gxPumpUntil ([&] { return m.getTrack (0).sample.loaded.load(); }, 30000));
    ASSERT_TRUE (m.getPresetManager().savePreset ("UAfter Busy Pool", {}));
    m.getPresetManager().setAssignedFastPresetForPreset ("UAfter Busy Pool", 0);
    mapController (m, 29, 20); // random sample, with the give-up time it has by default
    mapController (m, 73, 21); // quick preset 1

    /** The track's file at each draw done and at each preset load, in the order they happened. */
    struct Recorder final : GxManager::Listener, GxPresetManager::Listener
    {
        explicit Recorder (GxManager& m) : manager (m) {}
        void wasRandomized() override { events.add ("draw " + manager.getTrack (0).sample.getFilePath()); }
        void loadedPresetChanged (const juce::String&) override
        {
            events.add ("preset " + manager.getTrack (0).sample.getFilePath());
        }
        GxManager& manager;
        juce::StringArray events;
    } recorder (m);
    m.addListener (&recorder);
    m.getPresetManager().addListener (&recorder);

    {
        // Pool work that runs past the give-up time, as a pack import may: the listings have threads of their own,
        // so the draws and the preset after them go through meanwhile, in turn.
        GxPoolGate gate;
        ASSERT_TRUE (gate.waitUntilHeld());
        // Each press released: a value repeated right after is taken for the same one.
        deliver (m, { cc (20, 127), cc (20, 0), cc (20, 127), cc (20, 0), cc (21, 127) });
        ASSERT_TRUE (gxPumpUntil ([&] { return recorder.events.size() >= 3; }, 30000))
            << recorder.events.joinIntoString (", ");
        gxPumpPosted();
        EXPECT_EQ (recorder.events, juce::StringArray ("draw " + b, "draw " + a, "preset " + a));
    }

    m.removeListener (&recorder);
    m.getPresetManager().removeListener (&recorder);
    m.getPresetManager().removePreset ("UAfter Busy Pool", false);
}

TEST_F (GxMidiManagerTest, CommandsAfterARandomSampleOnAHungDriveRunOnceItGivesUpAndItsLateListingChangesNothing)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition has no samples";

    // Two files: a draw that acted would move the track from a.wav to b.wav.
    ASSERT_TRUE (gxWriteSilentWav (folder / "a.wav"));
    ASSERT_TRUE (gxWriteSilentWav (folder / "b.wav"));
    const auto a = (folder / "a.wav").getFullPathName();

    struct Case
    {
        const char* name;
        int randomSampleCommands;
    };

    // A second random-sample command waits for the listing the first one left under way.
    const Case cases[] = { { "one draw", 1 }, { "two draws", 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GxTestEngine engine;
        auto& m = engine.manager;
        m.getSampleManager().loadSample (juce::URL (juce::File (a)), 0, false);
        ASSERT_TRUE (gxPumpUntil ([&] { return m.getTrack (0).sample.loaded.load(); }, 30000));

        GxHungDrive drive;
        auto& draw = m.controlsManager.getSampleDraw();
        draw.setLister (drive.lister());
        draw.setGiveUpAfter (100);

        // A quick preset keeps the tracks' samples: the track then holds the file it held when the draw began. It is
        // stored as the user stores it: a slot set on the lists alone is gone at the library's next read (here, the
        // one that another copy's journal, the engine's of the case before, folded and removed, brings about).
        auto& presets = m.getPresetManager();
        ASSERT_TRUE (presets.savePreset ("UAfter Hung Draw", {}));
        presets.setAssignedFastPresetForPreset ("UAfter Hung Draw", 0);
        mapController (m, 29, 20); // random sample
        mapController (m, 73, 21); // quick preset 1
        auto presetLoads = 0;
        struct PresetCounter final : GxPresetManager::Listener
        {
            explicit PresetCounter (int& n) : count (n) {}
            void loadedPresetChanged (const juce::String&) override { ++count; }
            int& count;
        } counter (presetLoads);
        presets.addListener (&counter);

        std::vector<Message> messages;
        for (int i = 0; i < c.randomSampleCommands; ++i)
        {
            // The release too: a value repeated right after is taken for the same one.
            messages.push_back (cc (20, 127));
            messages.push_back (cc (20, 0));
        }
        messages.push_back (cc (21, 127));
        deliver (m, messages);

        ASSERT_TRUE (gxPumpUntil ([&] { return presetLoads > 0; }, 30000))
            << "the queue goes on past the hung draw; quick slot 1 holds '" << presets.fastPresets[0] << "'";
        const auto indexAfterPreset = m.actionManager.getWriteIndex();

        drive.answer();
        ASSERT_TRUE (gxPumpUntil ([&] { return draw.getListingCount() > 0; }, 30000));
        ASSERT_TRUE (gxPumpUntil ([&] { return m.threadPool->getNumJobs() == 0; }, 30000));
        gxPumpPosted();
        EXPECT_EQ (drive.getReads(), 1);
        EXPECT_EQ (m.getTrack (0).sample.getFilePath(), a) << "the late listing loaded over the preset";
        EXPECT_EQ (m.actionManager.getWriteIndex(), indexAfterPreset);

        presets.removeListener (&counter);
        presets.removePreset ("UAfter Hung Draw", false);
    }
}

TEST_F (GxMidiManagerTest, QueuedCommandsRunLaterOnTheMessageThreadInArrivalOrder)
{
    GxTestEngine engine;
    auto& m = engine.manager;
    mapController (m, 35, 1); // select track 3
    mapController (m, 16, 2); // quantization of the selected track
    mapController (m, 25, 3); // all tracks

    // Select track 3, then set its step length, then select all: only track 3 changes.
    deliver (m, { cc (1, 127), cc (2, 0), cc (3, 126), cc (3, 127) });

    EXPECT_EQ (m.selectedTrack.load(), 0);
    EXPECT_EQ ((int) m.getTrack (2).quantization, (int) GxNoteLength::Sixteenth);

    // A call through the real-time call queue runs the queue, and nothing keeps waking the message thread after.
    ASSERT_TRUE (gxPumpUntil ([&] { return m.selectedTrack.load() == 0 && m.getTrack (2).quantization == 0; }));
    EXPECT_EQ ((int) m.getTrack (1).quantization, (int) GxNoteLength::Sixteenth);
    EXPECT_EQ ((int) m.getTrack (3).quantization, (int) GxNoteLength::Sixteenth);
    EXPECT_TRUE (gxPumpUntil ([] { return ! GxRealtimeCallQueue::isDeliveryClockRunning(); }, 20000));

    // A command from an audio thread, once the clock sleeps, wakes it.
    mapController (m, 107, 4); // volume of the selected track
    std::thread audio (
        [&]
        {
            const GxRealtimeScope scope;
            deliver (m, { cc (4, 30) });
        });
    audio.join();
    ASSERT_TRUE (gxPumpUntil ([&] { return std::abs (m.getTrack (0).volume - 30.0f / 127.0f) < 1.0e-6f; }));

    // A full queue drops what does not fit, and what did fit still runs.
    std::vector<Message> burst;
    for (int i = 0; i < 600; ++i)
        burst.push_back (cc (4, i % 2 == 0 ? 10 : 20));
    deliver (m, burst);
    EXPECT_GT (m.midiManager.getDroppedCommandCount(), 0);
    m.midiManager.runQueuedCommands();
    EXPECT_FLOAT_EQ (m.getTrack (0).volume, 20.0f / 127.0f);
}

TEST_F (GxMidiManagerTest, PollsAndQueuedCommandsLeaveJucesTimerThreadUnstarted)
{
    // Once started, JUCE's timer thread wakes ten times a second for the rest of the process, so an idle plug-in
    // instance must not need it: neither the device polls nor the delivery of queued commands may use a timer. Any
    // test run before this one in the same process may have started it.
    if (! gxRunsInProcessOfItsOwn())
        return;

    ASSERT_FALSE (gxProcessHasThreadNamed ("JUCE Timer"));

    GxTestEngine engine;
    auto& m = engine.manager;
    mapController (m, 35, 1); // select track 3
    deliver (m, { cc (1, 127) });
    ASSERT_TRUE (gxPumpUntil ([&] { return m.selectedTrack.load() == 3; }));
    ASSERT_TRUE (gxPumpUntil ([] { return ! GxRealtimeCallQueue::isDeliveryClockRunning(); }, 20000));

    EXPECT_FALSE (gxProcessHasThreadNamed ("JUCE Timer"));
}

TEST_F (GxMidiManagerTest, WithoutDevicesTheSettingsStillRoundTrip)
{
    GxTestEngine engine;
    auto& midi = engine.manager.midiManager;

    GxConnectionsRecorder recorder;
    midi.addListener (&recorder);

    // A device that cannot open leaves the slot closed; a position beyond the list closes it too.
    midi.outputDevices = { juce::MidiDeviceInfo ("Gone Synth", "no-such-device-identifier") };
    midi.setOutputConnectionDevice (2, 1);
    midi.setOutputConnectionDevice (3, 7);
    EXPECT_TRUE (midi.outputSlots[2].name.isEmpty());
    EXPECT_EQ (midi.outputSlots[2].output, nullptr);

    juce::XmlElement element ("Midi");
    midi.inputChannel = 4;
    midi.setOutputChannel (5, 11);
    midi.saveToXml (element);
    // The MIDI edition also writes the track whose notes reach the host, right after the input channel.
    const auto first = GxGlobal::isMidiEdition ? 2 : 1;
    EXPECT_EQ (element.getAttributeName (0), "input-channel");
    if (GxGlobal::isMidiEdition)
    {
        EXPECT_EQ (element.getAttributeName (1), "output-track");
    }
    EXPECT_EQ (element.getAttributeName (first), "output-device0");
    EXPECT_EQ (element.getAttributeName (first + 1), "output-channel0");
    EXPECT_EQ (element.getNumAttributes(), 16 + first);
    EXPECT_EQ (element.getIntAttribute ("output-channel5"), 11);

    GxTestEngine other;
    auto& reader = other.manager.midiManager;
    reader.addListener (&recorder);
    auto state = element;
    state.setAttribute ("output-device3", "Absent Device");
    state.setAttribute ("output-channel7", 40);
    state.setAttribute ("output-channel6", -3);
    state.removeAttribute ("output-channel1");
    reader.loadFromXml (state);

    EXPECT_EQ (reader.inputChannel.load(), 4);
    EXPECT_EQ (reader.getTrackChannel (5), 11);
    EXPECT_EQ (reader.getTrackChannel (7), 16);
    EXPECT_EQ (reader.getTrackChannel (6), 1);
    EXPECT_EQ (reader.getTrackChannel (1), 2);
    EXPECT_EQ (reader.outputSlots[3].output, nullptr);

    // The notification is posted, also from the message thread.
    EXPECT_EQ (recorder.updates, 0);
    EXPECT_TRUE (gxPumpUntil ([&] { return recorder.updates == 1; }));

    state.setAttribute ("input-channel", 99);
    reader.loadFromXml (state);
    EXPECT_EQ (reader.inputChannel.load(), 16);

    reader.removeListener (&recorder);
    midi.removeListener (&recorder);

    // The panic request is taken once.
    midi.allNotesOffPending = true;
    EXPECT_TRUE (midi.takeAllNotesOffRequest());
    EXPECT_FALSE (midi.takeAllNotesOffRequest());
}

TEST_F (GxMidiManagerTest, AnElementThatResetsTheRouteTellsTheListenersFromAnyThread)
{
    if (! GxGlobal::isMidiEdition)
        GTEST_SKIP() << "only the MIDI edition routes tracks to the host";

    GxTestEngine engine;
    auto& midi = engine.manager.midiManager;

    GxConnectionsRecorder recorder;
    midi.addListener (&recorder);

    // An element without attributes routes every track, as a new instance does: an open route box must hear of it.
    const juce::XmlElement bare ("Midi");
    midi.setOutputTrack (3);
    midi.loadFromXml (bare);
    EXPECT_EQ (midi.outputTrack.load(), GxMidiManager::outputTrackAll);
    EXPECT_TRUE (gxPumpUntil ([&] { return recorder.updates == 1; }));

    // A host restoring its state on its own thread.
    midi.setOutputTrack (5);
    std::thread host ([&] { midi.loadFromXml (bare); });
    host.join();
    EXPECT_EQ (midi.outputTrack.load(), GxMidiManager::outputTrackAll);
    EXPECT_TRUE (gxPumpUntil ([&] { return recorder.updates == 2; }));

    // When it changes nothing, nobody is told.
    midi.loadFromXml (bare);
    gxPumpPosted();
    EXPECT_EQ (recorder.updates, 2);

    midi.removeListener (&recorder);
}

TEST_F (GxMidiManagerTest, ChangingASlotEndsTheNoteSoundingOnIt)
{
    GxTestEngine engine;
    auto& midi = engine.manager.midiManager;
    midi.outputDevices = { juce::MidiDeviceInfo ("Gone Synth", "no-such-device-identifier") };

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = { { "channel", [&] { midi.setOutputChannel (3, 9); } },
                           { "device that does not open", [&] { midi.setOutputConnectionDevice (3, 1); } },
                           { "no device", [&] { midi.setOutputConnectionDevice (3, 0); } } };

    auto& track = engine.manager.getTrack (3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        track.lastNoteOn = juce::MidiMessage::noteOn (4, 60, (juce::uint8) 100);
        track.noteSounding = true;

        c.change();

        EXPECT_FALSE (track.noteSounding);
        EXPECT_FALSE (midi.outputSlots[3].isOpen.load());
        EXPECT_EQ (midi.getTrackChannel (3), 9);
    }
}

TEST (GxMidiManagerStaticTest, DeviceListsKeepTheLastNonEmptyOne)
{
    using Devices = juce::Array<juce::MidiDeviceInfo>;
    const Devices one { juce::MidiDeviceInfo ("A", "a") };
    const Devices renamed { juce::MidiDeviceInfo ("B", "a") };
    const Devices two { juce::MidiDeviceInfo ("A", "a"), juce::MidiDeviceInfo ("B", "b") };

    Devices stored;
    EXPECT_FALSE (GxMidiManager::takeDeviceList (stored, {}));
    EXPECT_TRUE (GxMidiManager::takeDeviceList (stored, one));
    EXPECT_FALSE (GxMidiManager::takeDeviceList (stored, one));
    EXPECT_TRUE (GxMidiManager::takeDeviceList (stored, renamed));
    EXPECT_TRUE (GxMidiManager::takeDeviceList (stored, two));
    EXPECT_FALSE (GxMidiManager::takeDeviceList (stored, {}));
    EXPECT_EQ (stored.size(), 2);
}

TEST (GxMidiManagerStaticTest, KeyNamesBecomeNoteNumbers)
{
    const std::pair<const char*, int> cases[] = { { "C3", 60 },  { "db3", 61 },  { "c#3", 61 },  { "G#-1", 20 },
                                                  { "A-1", 21 }, { "127", 127 }, { "60", 60 },   { "H3", 59 },
                                                  { "C", 36 },   { "", 36 },     { " Bb 2", 58 } };

    for (const auto& [text, number] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (GxMidiManager::keyNameToNumber (text), number);
    }
}
