/*
 * Checks the MIDI stream that a host receives from the processor, next to what the tracks' devices
 * receive. The fixture sets a fake play head to the current position, runs one block, collects the
 * events left in the MIDI buffer and moves the position on, so consecutive block() calls form one
 * continuous timeline. Tests start notes, then change the route, a channel, a device, bypass or
 * the transport between two blocks, and read the outcome from the next one. Table tests call
 * fresh() for each case, which replaces the processor and restarts the timeline at 0.
 */
#include "engine/GxProcessorHarness.h"

#include "core/GxTrack.h"
#include "engine/GxMidiManager.h"
#include "engine/GxProcessor.h"
#include "support/GxFakePlayHead.h"
#include "support/GxScopedWrapperType.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
/** One event of the processor's MIDI output (what the host gets), at its sample in the whole run. */
struct GxHostEvent
{
    // Events returned by block() count from the start of that block, so 0 is its first sample and
    // length - 1 its last.
    juce::int64 sample;
    juce::MidiMessage message;
};

/** A MIDI-edition processor inside a host: synced to a fake host play head, its MIDI output kept block by block.
    With recordDevices the tracks' device output is written down too; otherwise the engine's own MIDI manager is
    the device side (no device is open), as in the plug-in. */
class GxHostMidiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves processor null, and gtest still calls TearDown, which is why that
        // method checks for null.
        if (! GxGlobal::isMidiEdition)
            GTEST_SKIP() << "the host's MIDI stream belongs to the MIDI edition";

        fresh();
    }

    /** A new instance at the start of the host's timeline, for one case of a table. */
    void fresh()
    {
        // Unhooks the old processor from the play head and the device recorder, which both outlive
        // it, before it is replaced.
        if (processor != nullptr)
            TearDown();

        processor = std::make_unique<GxProcessor>();
        processor->setPlayHead (&host);
        processor->prepareToPlay (rate, 512);
        position = 0;
        // The recorder belongs to the fixture and not to the processor, so without clearing it a
        // case would also count the notes of the case before.
        devices.sent.clear();
        devices.sentNow.clear();
    }

    void TearDown() override
    {
        if (processor == nullptr)
            return;

        processor->setTrackMidiOutput (nullptr);
        processor->setPlayHead (nullptr);
    }

    // Applies to the current processor alone: after fresh() it has to be called again.
    void recordDevices() { processor->setTrackMidiOutput (&devices); }

    GxTrack& track (int index) { return processor->manager.getTrack (index); }
    GxMidiManager& midiManager() { return processor->manager.midiManager; }

    void activateFirstStep (int trackIndex)
    {
        // Only the active flag is set; the rest of the step keeps its defaults.
        GxTrackBase::Step step;
        step.active = true;
        track (trackIndex).setStep (0, step);
    }

    /** One block of the given length at the current host position, playing; input events go in first. Returns the
        block's output with positions inside the block. */
    std::vector<GxHostEvent> block (int length, const juce::MidiBuffer& input = {}, bool bypassed = false)
    {
        // The position has to be set before the block is processed, as the synced processor reads
        // it from the play head. At 120 BPM and 48000 Hz a quarter note is 24000 samples, so the
        // short blocks used here cover a small part of a beat.
        host.set (position, 120.0, playing);
        devices.blockStart = position;

        juce::AudioBuffer<float> audio (processor->getTotalNumOutputChannels(), length);
        // A copy, because the processor edits the buffer in place: what it holds afterwards is the
        // output, including any input that was let through.
        juce::MidiBuffer midi (input);
        {
            // Taken as a host wrapper does around its callback, for the bypassed path as well.
            const juce::ScopedLock sl (processor->getCallbackLock());
            if (bypassed)
                processor->processBlockBypassed (audio, midi);
            else
                processor->processBlock (audio, midi);
        }

        // An empty block counts as silent without asking for the magnitude of zero samples.
        lastBlockSilent = true;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            lastBlockSilent = lastBlockSilent && (length == 0 || audio.getMagnitude (c, 0, length) == 0.0f);

        std::vector<GxHostEvent> events;
        for (const auto metadata : midi)
            events.push_back ({ metadata.samplePosition, metadata.getMessage() });

        // Advances by the block's length even when the transport is stopped; a block of length 0
        // leaves the position where it was.
        position += length;
        return events;
    }

    static std::vector<int> noteOnChannels (const std::vector<GxHostEvent>& events)
    {
        std::vector<int> channels;
        for (const auto& e : events)
            if (e.message.isNoteOn (true))
                channels.push_back (e.message.getChannel());
        return channels;
    }

    // Counts at one exact sample, so a message at the wrong place in the block is not counted.
    static int countAllNotesOff (const std::vector<GxHostEvent>& events, juce::int64 atSample)
    {
        return (int) std::count_if (events.begin(), events.end(),
                                    [atSample] (const GxHostEvent& e)
                                    { return e.message.isAllNotesOff() && e.sample == atSample; });
    }

    /** Starts the transport with track steps 0 active and plays the first block, so that their notes sound. */
    void startNotes (std::initializer_list<int> tracks)
    {
        for (const auto t : tracks)
            activateFirstStep (t);
        // The output is dropped on purpose. The notes begun here are still sounding when the block
        // ends, which the tests need for the change they make next.
        block (64);
    }

    const double rate = 48000.0;
    juce::int64 position = 0;
    bool playing = true;
    bool lastBlockSilent = false;
    GxFakePlayHead host;
    GxRecordingMidiOutput devices;
    // Declared before the processor, so the plug-in wrapper type is already in force when a
    // processor is created, and the processor is destroyed before the wrapper, the devices and the
    // play head it refers to.
    GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    std::unique_ptr<GxProcessor> processor;
};
} // namespace

TEST_F (GxHostMidiTest, ANewInstanceSendsEveryTrackOnItsOwnChannelAtTheDevicesSamples)
{
    recordDevices();
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        activateFirstStep (t);

    const auto events = block (256);

    // Tracks count from 0 and channels from 1, so by default track 0 sends on channel 1 and track
    // 7 on channel 8. The comparison also fixes the order of the notes.
    EXPECT_EQ (noteOnChannels (events), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    ASSERT_EQ (devices.noteOnsOf (0).size(), 1u);
    for (const auto& e : events)
    {
        if (e.message.isNoteOn (true))
        {
            // This is the first block and starts at position 0, so a position inside the block
            // equals the position in the run and the two can be compared directly.
            EXPECT_EQ (e.sample, devices.noteOnsOf (e.message.getChannel() - 1).front().sample);
        }
    }
}

TEST_F (GxHostMidiTest, TheChosenTrackAloneReachesTheHostWhileEveryDeviceGetsItsTrack)
{
    struct Case
    {
        int stored;
        std::vector<int> expectedChannels;
    };
    // A stored 2 is a track index, so the host hears channel 3 alone. 8 stands for all tracks, and
    // 12, which is out of range, is expected to act like 8.
    const Case cases[] = { { 2, { 3 } }, { 8, { 1, 2, 3, 4, 5, 6, 7, 8 } }, { 12, { 1, 2, 3, 4, 5, 6, 7, 8 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "output-track " << c.stored);
        fresh();
        recordDevices();
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            activateFirstStep (t);

        juce::XmlElement midi ("Midi");
        midi.setAttribute ("output-track", c.stored);
        // Loaded before the first block, so the route is already in place when the notes start.
        midiManager().loadFromXml (midi);

        const auto events = block (256);

        EXPECT_EQ (noteOnChannels (events), c.expectedChannels);
        // The route narrows the host's stream only: even with one track chosen, each device gets
        // its own note.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
            EXPECT_EQ (devices.noteOnsOf (t).size(), 1u) << "track " << t;
    }
}

TEST_F (GxHostMidiTest, InputPassesWithoutSysExAndTheQueuedMessageLeadsTheNextBlockOnce)
{
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::controllerEvent (5, 7, 99), 0);
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0xf7 };
    input.addEvent (sysex, (int) sizeof (sysex), 3);
    input.addEvent (juce::MidiMessage::noteOn (6, 100, (juce::uint8) 90), 17);

    midiManager().queueHostMessage (juce::MidiMessage::noteOff (4, 62));

    const auto first = block (128, input);
    // Three input events and one queued message go in; the SysEx at sample 3 is dropped, which
    // leaves three.
    ASSERT_EQ (first.size(), 3u);
    EXPECT_TRUE (first[0].message.isController());
    // At sample 0 the host's own controller stays first and the queued note-off follows it, ahead
    // of the input note at 17.
    EXPECT_TRUE (first[1].message.isNoteOff() && first[1].sample == 0 && first[1].message.getNoteNumber() == 62);
    EXPECT_TRUE (first[2].message.isNoteOn() && first[2].sample == 17);

    // The message left the queue with the first block, so it is not sent again.
    EXPECT_TRUE (block (128).empty());
}

TEST_F (GxHostMidiTest, ChoosingAllEndsTheBlockWithABurstOnSixteenChannelsAfterTheNotes)
{
    activateFirstStep (0);
    // A new instance already routes all tracks, so the route is moved to track 3 first to make
    // choosing all a real change.
    midiManager().setOutputTrack (3);
    midiManager().setOutputTrack (GxMidiManager::outputTrackAll);

    const auto events = block (200);

    // One note-on from track 0 plus one all-notes-off on each of the 16 channels. Placing the
    // burst at sample 199, the last of the 200, keeps it behind any note in the block.
    ASSERT_EQ (events.size(), 17u);
    EXPECT_TRUE (events.front().message.isNoteOn() && events.front().sample == 0);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& e = events[(size_t) channel];
        EXPECT_TRUE (e.message.isAllNotesOff() && e.message.getChannel() == channel && e.sample == 199);
    }
    // The burst belongs to one block; the next one must not repeat it.
    EXPECT_EQ (countAllNotesOff (block (200), 199), 0);
}

TEST_F (GxHostMidiTest, ATrackLeavingTheRouteHasItsSoundingNoteEndedAtTheHost)
{
    struct Case
    {
        const char* name;
        std::vector<int> choices; // made between the same two blocks
        std::vector<int> endedChannels;
    };
    // What counts is the route at the next block compared with the one the notes started under.
    // For choices 1 then 0, tracks 1 and 2 are left out at the end, so channels 2 and 3 are ended,
    // while track 0 keeps its note although the first choice had dropped it. Going to 0 and back
    // to 8 ends nothing.
    const Case cases[] = {
        { "all to one track", { 0 }, { 2, 3 } },
        { "two changes in one block", { 1, 2 }, { 1, 2 } },
        { "two changes ending on the first track", { 1, 0 }, { 2, 3 } },
        { "back to the route it had", { 0, 8 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fresh();
        startNotes ({ 0, 1, 2 });

        for (const auto choice : c.choices)
            midiManager().setOutputTrack ((juce::uint8) choice);

        std::vector<int> ended;
        // An all-notes-off is a controller message and does not pass this test, so a burst at the
        // end of the block would not disturb the result.
        for (const auto& e : block (64))
            if (e.message.isNoteOff() && e.sample == 0)
                ended.push_back (e.message.getChannel());

        EXPECT_EQ (ended, c.endedChannels);
    }
}

TEST_F (GxHostMidiTest, ABlockWithoutSamplesKeepsWhatWaitsForTheHost)
{
    midiManager().queueHostMessage (juce::MidiMessage::noteOff (2, 61));
    midiManager().allNotesOffPending = true;

    // With no samples there is no valid position for an event, so both the queued message and the
    // pending burst have to wait and not be used up.
    EXPECT_TRUE (block (0).empty());

    const auto events = block (32);
    EXPECT_TRUE (events.front().message.isNoteOff() && events.front().sample == 0);
    // Sample 31 is the last of the 32, one message for each of the 16 channels.
    EXPECT_EQ (countAllNotesOff (events, 31), 16);
}

TEST_F (GxHostMidiTest, BypassEndsTheSoundingNotesPassesInputAndStartsNoNotes)
{
    recordDevices();
    // Fills 16 steps on every track, so that a bypassed stretch has plenty of notes it could
    // wrongly start.
    for (int t = 0; t < GxGlobal::numTracks; ++t)
        for (juce::uint8 s = 0; s < 16; ++s)
        {
            GxTrackBase::Step step;
            step.active = true;
            track (t).setStep (s, step);
        }
    // The tracks named here already have step 0 active, as do the other six, so all eight notes
    // sound after this block.
    startNotes ({ 0, 1 });
    devices.sentNow.clear();

    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (9, 40, (juce::uint8) 80), 5);

    const auto first = block (512, input, true);
    EXPECT_TRUE (lastBlockSilent);
    ASSERT_EQ (first.size(), 9u); // eight note-offs at 0, then the input
    for (size_t i = 0; i < 8; ++i)
        EXPECT_TRUE (first[i].message.isNoteOff() && first[i].sample == 0);
    // The host's own note on channel 9 passes through bypass and comes after the note-offs.
    EXPECT_TRUE (first[8].message.isNoteOn() && first[8].message.getChannel() == 9);
    // The devices are told as well, once per sounding note, or they would hold their notes for as
    // long as the bypass lasts.
    EXPECT_EQ (devices.sentNow.size(), 8u);

    // A second of bypassed blocks crosses many steps and starts none of them.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE (block (512, {}, true).empty());
}

TEST_F (GxHostMidiTest, ResetEndsTheSoundingNotesAtTheDevicesAtOnceAndAtTheHostNext)
{
    recordDevices();
    startNotes ({ 4 });
    // Forgets whatever was recorded while the note started, so the count below belongs to reset()
    // alone.
    devices.sentNow.clear();

    // Runs outside a block, so there is no MIDI buffer to write to: the device gets its note-off
    // within this call, and the host's has to wait for the next block.
    processor->reset();

    ASSERT_EQ (devices.sentNow.size(), 1u);
    EXPECT_TRUE (devices.sentNow.front().message.isNoteOff());
    EXPECT_EQ (devices.sentNow.front().track, 4);

    // With the transport stopped no new note can start, and the waiting note-off must still go
    // out. Track 4 sends on channel 5.
    playing = false;
    const auto events = block (64);
    ASSERT_FALSE (events.empty());
    EXPECT_TRUE (events.front().message.isNoteOff() && events.front().message.getChannel() == 5);
    EXPECT_EQ (events.front().sample, 0);
}

//==============================================================================
namespace
{
// Saves the processor's whole state and returns a copy of its Midi element, since the original is
// owned by the root that is destroyed on return. Null when the state does not parse or has no such
// element.
std::unique_ptr<juce::XmlElement> midiElementOf (GxProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    auto root = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    auto* midi = root != nullptr ? root->getChildByName ("Midi") : nullptr;
    return midi != nullptr ? std::make_unique<juce::XmlElement> (*midi) : nullptr;
}
} // namespace

TEST_F (GxHostMidiTest, TheOutputTrackTravelsWithTheStateAndAMissingOrWildOneRoutesAll)
{
    auto saved = midiElementOf (*processor);
    ASSERT_NE (saved, nullptr);
    // A new instance writes 8, the value for all tracks; the -1 default would reveal a missing
    // attribute.
    EXPECT_EQ (saved->getIntAttribute ("output-track", -1), 8);

    midiManager().setOutputTrack (3);
    saved = midiElementOf (*processor);
    EXPECT_EQ (saved->getIntAttribute ("output-track", -1), 3);

    struct Case
    {
        const char* attribute;
        int expected;
    };
    // Values above 8 come back as 8, a missing one too, and -4 ends at 0, the first track.
    const Case cases[] = { { "5", 5 }, { nullptr, 8 }, { "9", 8 }, { "300", 8 }, { "-4", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute != nullptr ? c.attribute : "missing");
        juce::XmlElement midi ("Midi");
        midi.setAttribute ("input-channel", 0);
        if (c.attribute != nullptr)
            midi.setAttribute ("output-track", c.attribute);

        // Starts each case from 3, a value that no case expects, so a load that leaves the route
        // untouched cannot pass.
        midiManager().setOutputTrack (3);
        midiManager().loadFromXml (midi);
        EXPECT_EQ ((int) midiManager().outputTrack.load(), c.expected);
    }
}

// The channel row takes the sounding flag down, so without a message of its own the host's note would hang.
TEST_F (GxHostMidiTest, ChangingATracksChannelEndsItsSoundingNoteAtTheHostOnTheOldChannel)
{
    activateFirstStep (2);
    const auto first = block (64);
    ASSERT_EQ (first.size(), 1u);
    ASSERT_TRUE (first[0].message.isNoteOn());
    // Kept from the note-on itself, because the note-off has to match its channel and note number
    // for the host to end the right note.
    const auto oldChannel = first[0].message.getChannel();
    const auto note = first[0].message.getNoteNumber();
    ASSERT_TRUE (track (2).noteSounding);

    // Picks the next channel and wraps at the top: 3 becomes 4, and 16 becomes 1.
    midiManager().setOutputChannel (2, (juce::uint8) (oldChannel % 16 + 1));
    // The flag falls during the call, before any block runs, so the note-off for the host must
    // already be waiting by then.
    EXPECT_FALSE (track (2).noteSounding);

    const auto next = block (64);
    ASSERT_FALSE (next.empty());
    EXPECT_TRUE (next[0].message.isNoteOff());
    EXPECT_EQ (next[0].message.getChannel(), oldChannel);
    EXPECT_EQ (next[0].message.getNoteNumber(), note);
    EXPECT_EQ (next[0].sample, 0);

    // Without a sounding note a channel change hands the host nothing.
    midiManager().setOutputChannel (2, (juce::uint8) oldChannel);
    EXPECT_TRUE (block (64).empty());
}

TEST_F (GxHostMidiTest, EveryNoteEndedByAChannelOrDeviceChangeEndsOnceAtTheHost)
{
    using Change = std::function<void (GxMidiManager&)>;
    // Builds a change to be run later. Capturing by value is needed, as the parameters are gone by
    // the time the change is made.
    const auto channel = [] (int slot, int to) -> Change
    { return [=] (GxMidiManager& m) { m.setOutputChannel ((juce::uint8) slot, (juce::uint8) to); }; };
    // Position 0 is "-"; a position past the device list opens nothing either.
    const auto device = [] (int slot, int index) -> Change
    { return [=] (GxMidiManager& m) { m.setOutputConnectionDevice ((juce::uint8) slot, (juce::uint8) index); }; };

    struct Case
    {
        const char* name;
        std::vector<Change> changes; // made between the same two blocks
        std::vector<int> endedChannels;
    };
    // The expected channels are those the notes started on. In "channel then device of one track"
    // the first change moves track 1 to channel 12 and ends its note on channel 2; the second
    // finds nothing sounding, so 2 appears once and 12 not at all.
    const Case cases[] = {
        { "device set to none", { device (1, 0) }, { 2 } },
        { "device that does not open", { device (2, 200) }, { 3 } },
        { "devices of two tracks", { device (0, 0), device (2, 0) }, { 1, 3 } },
        { "channels of two tracks", { channel (0, 9), channel (1, 10) }, { 1, 2 } },
        { "channel and device of two tracks", { channel (2, 11), device (0, 0) }, { 1, 3 } },
        { "channel then device of one track", { channel (1, 12), device (1, 0) }, { 2 } },
        { "device twice on one track", { device (1, 0), device (1, 0) }, { 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fresh();
        startNotes ({ 0, 1, 2 });

        for (const auto& change : c.changes)
            change (midiManager());

        std::vector<int> ended;
        for (const auto& e : block (64))
            if (e.message.isNoteOff() && e.sample == 0)
                ended.push_back (e.message.getChannel());

        // The order of note-offs at the same sample is left open here, since the changes may come
        // in any track order. Sorting keeps duplicates, so a note ended twice gives { 2, 2 } and
        // fails against { 2 }.
        std::sort (ended.begin(), ended.end());
        EXPECT_EQ (ended, c.endedChannels);

        // Each note ends once: nothing is left to end it again.
        for (const auto& e : block (64))
            EXPECT_FALSE (e.message.isNoteOff()) << e.message.getDescription();
    }
}
