/*
 * Drives a playhead directly, without audio blocks, and checks its clock, its note-length tables
 * and what it tells its listeners. The fixture registers a recording listener, each test changes
 * sample rate, tempo, transport or sync, then compares the public fields and the recorded events
 * with worked values. A fixture playhead starts synced to the host, so tests of the free-running
 * clock first call unsyncAt, and tests that read lengths call prepare before that. Changes made on
 * the message thread are recorded at once, while those from another thread show up only after the
 * posted calls are pumped, which the last tests rely on.
 */
#include "engine/GxPlayhead.h"

#include "core/GxHosting.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
/** Writes down every notification in the order it arrives, with the thread it arrived on. */
struct GxRecordingListener final : GxPlayhead::Listener
{
    enum class Kind
    {
        sync,
        transport,
        tempo
    };

    struct Event
    {
        Kind kind;
        // Flags are stored as 1.0 or 0.0, so that one event type holds all three kinds.
        double value;

        // Compares the doubles exactly, so an expected event must hold the very value that was
        // set, not a rounded one.
        bool operator== (const Event&) const = default;
    };

    void syncToHostChanged (bool sync) override { record (Kind::sync, sync ? 1.0 : 0.0); }
    void transportChanged (bool playing) override { record (Kind::transport, playing ? 1.0 : 0.0); }
    void tempoChanged (double tempo) override { record (Kind::tempo, tempo); }

    void record (Kind kind, double value)
    {
        // Once false it stays false: a single call on a wrong thread is remembered whatever
        // follows, and clearing events does not reset it.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        events.push_back ({ kind, value });
    }

    std::vector<Event> events;
    bool onMessageThread = true;
};

// Lets GoogleTest print readable events when a comparison fails. The names are indexed by Kind and
// must keep its order.
std::ostream& operator<< (std::ostream& out, const GxRecordingListener::Event& event)
{
    static const char* const names[] = { "sync", "transport", "tempo" };
    return out << names[(int) event.kind] << " " << event.value;
}

using Kind = GxRecordingListener::Kind;
using Event = GxRecordingListener::Event;
} // namespace

class GxPlayheadTest : public testing::Test
{
protected:
    // The body runs after all members are built, and the destructor body before any is destroyed,
    // so the playhead and listener both exist at either call.
    GxPlayheadTest() { playhead.addListener (&listener); }
    ~GxPlayheadTest() override { playhead.removeListener (&listener); }

    /** Switches host sync off, puts the clock where the test wants it and forgets what was told so far. */
    void unsyncAt (juce::int64 position)
    {
        // Sync goes first because switching it off is itself an event, which the clear below
        // removes. Writing position directly sets the clock without going through the transport.
        playhead.setSyncToHost (false);
        playhead.position = position;
        listener.events.clear();
    }

    // Must stay above playhead, which is built from it and has to be destroyed before it.
    GxTestProcessor processor;
    GxPlayhead playhead { processor };
    GxRecordingListener listener;
};

TEST_F (GxPlayheadTest, StartsStoppedAtSampleZeroAndUnpreparedAt120Bpm)
{
    EXPECT_EQ (&playhead.processor, &processor);
    EXPECT_EQ (playhead.tempo.load(), 120.0);
    EXPECT_EQ (playhead.sampleRate.load(), 44100.0);
    EXPECT_FALSE (playhead.playing.load());
    EXPECT_EQ (playhead.position.load(), 0);
    EXPECT_FALSE (playhead.rendering.load());
    EXPECT_EQ (playhead.renderPosition.load(), 0);
    EXPECT_EQ (playhead.wholeNoteLength, 0.0) << "the tables wait for prepare";
}

TEST (GxPlayheadHostingTest, FollowsTheHostEverywhereButInTheStandaloneProgram)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool standalone;
    };
    const Case cases[] = { { juce::AudioProcessor::wrapperType_Undefined, false },
                           { juce::AudioProcessor::wrapperType_VST3, false },
                           { juce::AudioProcessor::wrapperType_LV2, false },
                           { juce::AudioProcessor::wrapperType_AudioUnit, false },
                           { juce::AudioProcessor::wrapperType_Standalone, true } };

    const auto before = juce::PluginHostType::jucePlugInClientCurrentWrapperType;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "wrapper type " << (int) c.type);
        // In place before the playhead is built, since the sync flag is checked straight after
        // construction.
        const GxScopedWrapperType wrapper (c.type);
        GxTestProcessor processor;
        GxPlayhead playhead (processor);

        EXPECT_EQ (gxIsStandaloneProgram(), c.standalone);
        EXPECT_EQ (playhead.syncToHost.load(), ! c.standalone);
    }

    // Confirms that the scoped type was put back, as a leftover standalone type would change the
    // starting sync of later tests.
    EXPECT_EQ (juce::PluginHostType::jucePlugInClientCurrentWrapperType, before);
}

TEST_F (GxPlayheadTest, EveryStepLengthInSamples)
{
    // The step lengths of GxNoteLength 0 to 11 at 120 BPM: a whole note lasts two seconds.
    struct Case
    {
        double rate;
        std::array<double, 12> lengths;
    };
    // Indexes 0, 1, 3, 5, 7, 9 and 11 halve each time from the whole note; each even index from 2
    // on is two thirds of the length before it, as in 44100 * 2 / 3 = 29400. Lengths such as
    // 5512.5 need fractions of a sample.
    const Case cases[] = {
        { 44100.0, { 88200, 44100, 29400, 22050, 14700, 11025, 7350, 5512.5, 3675, 2756.25, 1837.5, 1378.125 } },
        { 48000.0, { 96000, 48000, 32000, 24000, 16000, 12000, 8000, 6000, 4000, 3000, 2000, 1500 } },
    };

    for (const auto& c : cases)
    {
        playhead.prepare (c.rate);
        EXPECT_EQ (playhead.sampleRate.load(), c.rate);
        EXPECT_DOUBLE_EQ (playhead.wholeNoteLength, 2.0 * c.rate);

        for (size_t i = 0; i < c.lengths.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << GxGlobal::noteLengthStrings[(int) i]);
            EXPECT_DOUBLE_EQ (playhead.noteLength[i], c.lengths[i]);
            EXPECT_DOUBLE_EQ (playhead.pairLength[i], 2.0 * c.lengths[i]);
        }
    }
}

TEST_F (GxPlayheadTest, ABrokenSampleRateKeepsThePreviousOne)
{
    // Differs from the starting 44100, so falling back to the default would show up as well as
    // taking the broken rate.
    playhead.prepare (48000.0);

    for (const auto rate :
         { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        playhead.prepare (rate);
        EXPECT_EQ (playhead.sampleRate.load(), 48000.0);
        EXPECT_DOUBLE_EQ (playhead.noteLength[GxNoteLength::Sixteenth], 6000.0);
    }
}

TEST_F (GxPlayheadTest, ANewTempoKeepsTheMusicalPositionAndRescalesTheLengths)
{
    struct Case
    {
        juce::int64 position;
        double bpm;
        juce::int64 rescaled;
    };
    // The position is scaled by old tempo / new tempo: 1001 * 120 / 90 = 1334.67. Below zero,
    // rounding down gives -1335 where cutting off the fraction would give -1334.
    const Case cases[] = {
        { 1000, 60.0, 2000 },   // half the tempo, twice the samples
        { 1001, 90.0, 1334 },   // 1334.67 rounds down
        { -1001, 90.0, -1335 }, // and so does a position before zero
        { 44100, 240.0, 22050 }, { 0, 200.0, 0 },
    };

    playhead.prepare (44100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.position << " at " << c.bpm << " BPM");
        // Each case scales from 120, so the tempo left by the last one is undone first. This may
        // move the position and record an event, which is why unsyncAt comes after it.
        playhead.setTempo (120.0);
        unsyncAt (c.position);

        playhead.setTempo (c.bpm);

        EXPECT_EQ (playhead.position.load(), c.rescaled);
        EXPECT_EQ (playhead.tempo.load(), c.bpm);
        // Four beats last 240 / bpm seconds: at 60 BPM that is 4 s, or 176400 samples. Two
        // sixteenths are an eighth of it, 22050.
        EXPECT_DOUBLE_EQ (playhead.wholeNoteLength, 240.0 / c.bpm * 44100.0);
        EXPECT_DOUBLE_EQ (playhead.pairLength[GxNoteLength::Sixteenth], 240.0 / c.bpm * 44100.0 / 8.0);
        EXPECT_EQ (listener.events, (std::vector<Event> { { Kind::tempo, c.bpm } }));
    }
}

TEST_F (GxPlayheadTest, ASyncedTempoChangeLeavesThePositionToTheHost)
{
    // No unsyncAt here: the playhead is still synced. Running free, the same change would move
    // 1000 to 2000.
    playhead.position = 1000;

    playhead.setTempo (60.0);

    EXPECT_EQ (playhead.position.load(), 1000);
    EXPECT_EQ (playhead.tempo.load(), 60.0);
}

TEST_F (GxPlayheadTest, TheSameTempoChangesNothingAndTellsNobody)
{
    playhead.prepare (44100.0);
    unsyncAt (1000);

    playhead.setTempo (120.0);

    EXPECT_EQ (playhead.position.load(), 1000);
    EXPECT_TRUE (listener.events.empty());
}

TEST_F (GxPlayheadTest, ATempoThatIsNotPositiveAndFiniteIsRefused)
{
    playhead.prepare (44100.0);

    // NaN fails every ordered comparison, so a test for bpm <= 0 alone would let it through;
    // positive infinity would pass that test too and shrink the lengths to zero.
    for (const auto bpm : { 0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (testing::Message() << bpm << " BPM");
        unsyncAt (1000);

        playhead.setTempo (bpm);

        EXPECT_EQ (playhead.tempo.load(), 120.0);
        EXPECT_EQ (playhead.position.load(), 1000);
        EXPECT_DOUBLE_EQ (playhead.noteLength[GxNoteLength::Sixteenth], 5512.5);
        EXPECT_TRUE (listener.events.empty());
    }
}

TEST_F (GxPlayheadTest, AnUnsyncedStartRewindsEvenWhenRunning)
{
    unsyncAt (5000);

    playhead.setPlaying (true);
    EXPECT_EQ (playhead.position.load(), 0);
    EXPECT_TRUE (playhead.playing.load());

    // Moves the clock while it runs, so the second start has something to rewind although the
    // playing state does not change.
    playhead.position = 5000;
    playhead.setPlaying (true);
    EXPECT_EQ (playhead.position.load(), 0);

    EXPECT_EQ (listener.events, (std::vector<Event> { { Kind::transport, 1.0 } })) << "only the real start is told";
}

TEST_F (GxPlayheadTest, AStopKeepsThePositionAndAStopWhileStoppedDoesNothing)
{
    unsyncAt (0);
    playhead.setPlaying (true);
    playhead.position = 5000;

    playhead.setPlaying (false);
    // The repeated stop must add no second event to the list checked below.
    playhead.setPlaying (false);

    EXPECT_FALSE (playhead.playing.load());
    EXPECT_EQ (playhead.position.load(), 5000);
    EXPECT_EQ (listener.events, (std::vector<Event> { { Kind::transport, 1.0 }, { Kind::transport, 0.0 } }));
}

TEST_F (GxPlayheadTest, ASyncedStartKeepsTheHostPosition)
{
    playhead.prepare (48000.0);
    playhead.position = 5000;

    playhead.setPlaying (true);

    EXPECT_TRUE (playhead.playing.load());
    EXPECT_EQ (playhead.position.load(), 5000);
    EXPECT_DOUBLE_EQ (playhead.noteLength[GxNoteLength::Sixteenth], 6000.0);
    EXPECT_EQ (listener.events, (std::vector<Event> { { Kind::transport, 1.0 } }));
}

TEST_F (GxPlayheadTest, SyncIsToldOnlyWhenItChanges)
{
    // Already on, so this call leaves no event and the first one recorded is the switch to off.
    playhead.setSyncToHost (true);
    playhead.setSyncToHost (false);
    playhead.setSyncToHost (false);
    playhead.setSyncToHost (true);

    EXPECT_TRUE (playhead.syncToHost.load());
    EXPECT_EQ (listener.events, (std::vector<Event> { { Kind::sync, 0.0 }, { Kind::sync, 1.0 } }));
}

TEST_F (GxPlayheadTest, ChangesFromAnotherThreadAreToldLaterOnTheMessageThread)
{
    playhead.prepare (44100.0);

    std::thread audio (
        [this]
        {
            // Held around the changes as a plug-in wrapper holds it around an audio block.
            const juce::ScopedLock sl (processor.getCallbackLock());
            playhead.setTempo (90.0);
            playhead.setTempo (100.0);
            playhead.setPlaying (true);
            playhead.setPlaying (false);
            playhead.setSyncToHost (false);
            playhead.setSyncToHost (true);
        });
    // The recorder has no lock of its own, so its events are read only once the other thread has
    // ended. Nothing has been pumped yet, so posted calls are still waiting.
    audio.join();

    EXPECT_TRUE (listener.events.empty()) << "nothing is told on the thread that made the change";
    EXPECT_EQ (playhead.tempo.load(), 100.0);
    EXPECT_DOUBLE_EQ (playhead.wholeNoteLength, 240.0 / 100.0 * 44100.0);

    gxPumpPosted();

    // Sync and tempo are read when the call arrives; the transport carries the value each call was given.
    const std::vector<Event> expected { { Kind::tempo, 100.0 },   { Kind::tempo, 100.0 }, { Kind::transport, 1.0 },
                                        { Kind::transport, 0.0 }, { Kind::sync, 1.0 },    { Kind::sync, 1.0 } };
    // By the time of the pump, 90 has been replaced by 100 and sync is on again, so both tempo
    // events say 100 and both sync events say 1. The start and stop still arrive as 1 and 0.
    EXPECT_EQ (listener.events, expected);
    EXPECT_TRUE (listener.onMessageThread);
}

TEST (GxPlayheadLifetimeTest, ANotificationPostedBeforeThePlayheadGoesIsDropped)
{
    GxTestProcessor processor;
    GxRecordingListener listener;

    {
        GxPlayhead playhead (processor);
        playhead.addListener (&listener);
        // Made on another thread so that the notification is posted; on this thread it would be
        // recorded at once.
        std::thread audio ([&playhead] { playhead.setTempo (90.0); });
        // The thread uses the playhead by reference and must end before the scope destroys it.
        audio.join();
    }

    // The posted call comes up only now, with its playhead gone. The listener is still alive and
    // was not removed, so an empty list shows that the call itself was dropped.
    gxPumpPosted();
    EXPECT_TRUE (listener.events.empty());
}
