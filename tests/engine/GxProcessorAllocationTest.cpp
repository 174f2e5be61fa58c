#include "core/GxListenerList.h"
#include "core/GxRealtimeCallQueue.h"
#include "core/GxRealtimeScope.h"
#include "core/GxSampleBase.h"
#include "engine/GxMidiOutputSender.h"
#include "engine/GxOfflineProcessor.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <thread>

// Every allocation of this test program passes through here; those made on a thread while it is armed are counted.
namespace
{
thread_local bool countingArmed = false;
std::atomic<int> armedAllocations { 0 };

void* allocate (std::size_t size)
{
    if (countingArmed)
        ++armedAllocations;

    // Counted once more by malloc below, where that is ours; any count above zero fails.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// The C allocator too: a std::vector, juce::String or juce::HeapBlock reaching the heap through malloc (or a free
// of something the audio thread should never own) counts as much as an operator new. Sanitizer builds bring their
// own allocator, which these would bypass.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept
{
    if (countingArmed)
        ++armedAllocations;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    if (countingArmed)
        ++armedAllocations;
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    if (countingArmed)
        ++armedAllocations;
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    if (countingArmed && p != nullptr)
        ++armedAllocations;
    __libc_free (p);
}
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}

void* operator new[] (std::size_t size)
{
    return allocate (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The deletes stay out of line: inlined next to a new-expression, the compiler pairs their free with operator new
// and takes it for a mismatch, not knowing that this file's operator new is malloc.
[[gnu::noinline]] void operator delete (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

[[gnu::noinline]] void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    std::free (p);
}

[[gnu::noinline]] void operator delete (void* p) noexcept
{
    std::free (p);
}

[[gnu::noinline]] void operator delete[] (void* p) noexcept
{
    std::free (p);
}

[[gnu::noinline]] void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

[[gnu::noinline]] void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
/** Counts the notes without keeping them, so that the output itself allocates nothing. */
class GxCountingMidiOutput final : public GxTrackMidiOutput
{
public:
    int getTrackChannel (int track) const override { return track + 1; }
    void sendTrackMidi (int, const juce::MidiBuffer& events, double) override { count += events.getNumEvents(); }
    void sendTrackMessageNow (int, const juce::MidiMessage&) override {}
    bool takeAllNotesOffRequest() override { return false; }

    int count = 0;
};

/** Counts, on the message thread, what the tracks and the manager announce. */
struct GxNotificationCounter final : GxTrack::Listener, GxManager::Listener
{
    void stepChanged (juce::uint8 track, juce::uint8) override { ++steps[track]; }
    void patternChanged() override { ++patterns; }
    void volumeChanged (juce::uint8, double) override { ++volumes; }
    void panChanged (juce::uint8, double) override { ++pans; }
    void quantizationChanged (juce::uint8, GxNoteLength) override { ++quantizations; }
    void masterVolumeChanged (float) override { ++masterVolumes; }

    std::array<int, 8> steps {};
    int patterns = 0, volumes = 0, pans = 0, quantizations = 0, masterVolumes = 0;
};

/** Runs work on a thread of its own inside a real-time scope, as a host's audio thread, while this (the message)
    thread delivers what it posts; allocations made by work are counted when armed. */
template <typename Work>
void runOnAudioThread (bool armed, Work&& work, bool insideBlock = true)
{
    std::atomic<bool> finished { false };
    std::thread audio (
        [&]
        {
            {
                std::optional<GxRealtimeScope> realtime;
                if (insideBlock)
                    realtime.emplace();

                countingArmed = armed;
                work();
                countingArmed = false;
            }
            finished = true;
        });

    EXPECT_TRUE (gxPumpUntil ([&] { return finished.load(); }, 60000));
    audio.join();
}

class GxProcessorAllocationTest : public testing::TestWithParam<bool>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    GxProcessorAllocationTest() : runner (GetParam())
    {
        runner.processor->setTrackMidiOutput (&counter);
        armedAllocations = 0;
    }

    ~GxProcessorAllocationTest() override { runner.processor->setTrackMidiOutput (nullptr); }

    /** A one-second stereo noise file, so that the voice really resamples and mixes something. */
    void writeSample (const juce::File& file)
    {
        juce::AudioBuffer<float> noise (2, (int) rate);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }

    /** Renders blocks as a host does, with notes, learned controllers and a system-exclusive message coming in
        each block. The learned commands queued by a block run on this (the message) thread between blocks. */
    void renderBlocks (int numBlocks, bool armed)
    {
        juce::AudioBuffer<float> block (runner.processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        const juce::uint8 sysex[] = { 0xf0, 0x7d, 0x01, 0xf7 };

        for (int b = 0; b < numBlocks; ++b)
        {
            // Track 1's input note auditions it; the learned key and controllers queue commands.
            midi.clear();
            if (b % 2 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
            midi.addEvent (sysex, (int) sizeof (sysex), 9);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, learnedVolume, 40 + b % 40), 20);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, learnedPan, b % 2 == 0 ? 127 : 0), 30);
            midi.addEvent (juce::MidiMessage::noteOn (1, learnedKey, (juce::uint8) 90), 40);
            midi.addEvent (juce::MidiMessage::noteOff (1, learnedKey), 50);
            runner.host.set (hostPosition, 120.0);
            hostPosition += blockSize;

            {
                const juce::ScopedLock sl (runner.processor->getCallbackLock());
                countingArmed = armed;
                runner.processor->processBlock (block, midi);
                countingArmed = false;
            }

            runner.processor->manager.midiManager.runQueuedCommands();
        }
    }

    void learnCommands()
    {
        auto& mappings = runner.processor->manager.midiLearnManager.mappings;
        mappings[108].parameterMapped = learnedVolume; // volume of track 2
        mappings[130].parameterMapped = learnedPan;    // pan of track 2
        mappings[42].ccOrKeyMode = false;              // solo of track 2, following the key
        mappings[42].toggleType = false;
        mappings[42].parameterKeyMapped = learnedKey;
    }

    static constexpr int learnedVolume = 7;
    static constexpr int learnedPan = 10;
    static constexpr int learnedKey = 36;

    GxTempFolder folder;
    GxProcessorRunner runner;
    GxCountingMidiOutput counter;
    juce::int64 hostPosition = 0;
};

TEST_P (GxProcessorAllocationTest, SteadyStateBlocksAllocateNothing)
{
    writeSample (folder / "noise.wav");
    auto audio = GxSampleBase::decodeFile (runner.processor->manager.formatManager, folder / "noise.wav");
    ASSERT_NE (audio, nullptr);

    for (int t = 0; t < 8; ++t)
    {
        auto& track = runner.track (t);
        track.sampleSource->installAudio (audio, (folder / "noise.wav").getFullPathName());
        runner.activateSteps (t, 16, 5, (juce::uint8) (10 * t), 100);
        for (juce::uint8 s = 0; s < 16; ++s)
        {
            track.setStepPitch (s, (juce::uint8) (48 + s));
            track.setStepPan (s, (juce::int8) (s * 6 - 45));
        }
        track.setShuffle (t * 12.0);
        track.setPan ((juce::int8) (t * 10 - 35));
    }
    runner.track (6).setMute (true);

    learnCommands();
    runner.prepare (rate, blockSize);
    runner.playhead().setPlaying (true);

    // Two loops to settle, then two loops counted, with a mute and solo ramp and a volume ramp inside them.
    const auto blocksPerLoop = 16 * 6000 / blockSize + 1;
    renderBlocks (2 * blocksPerLoop, false);
    const auto notesBefore = counter.count;

    renderBlocks (blocksPerLoop, true);
    runner.track (2).setSolo (true);
    runner.track (3).setVolume (0.4f);
    renderBlocks (blocksPerLoop, true);

    EXPECT_EQ (armedAllocations.load(), 0);
    EXPECT_EQ (runner.processor->manager.midiManager.getDroppedCommandCount(), 0);
    EXPECT_FLOAT_EQ (runner.track (1).volume, (float) (40 + (blocksPerLoop - 1) % 40) / 127.0f);
    EXPECT_GT (counter.count - notesBefore, 8 * 16 * 8); // the pattern really played
    EXPECT_GT (runner.processor->masterPeakLeft.load(), 0.0f);
}

TEST_P (GxProcessorAllocationTest, PatternRewritesOnTheAudioThreadAllocateNothing)
{
    writeSample (folder / "noise.wav");
    auto audio = GxSampleBase::decodeFile (runner.processor->manager.formatManager, folder / "noise.wav");
    ASSERT_NE (audio, nullptr);

    // Track 1 re-rolls its pattern at every loop; track 2 loses steps at every loop and runs out at the last one.
    constexpr int infinityTrack = 0, disintegratingTrack = 1, countedLoops = 4;
    for (auto t : { infinityTrack, disintegratingTrack })
    {
        runner.track (t).sampleSource->installAudio (audio, (folder / "noise.wav").getFullPathName());
        runner.activateSteps (t, 16);
    }
    runner.track (infinityTrack).setInfinityTimes (1);
    runner.track (infinityTrack).setInfinity (true);
    runner.track (disintegratingTrack).setDisintegrationCounter (countedLoops + 1);
    runner.track (disintegratingTrack).setDisintegrationActive (true);

    GxNotificationCounter heard;
    for (auto t : { infinityTrack, disintegratingTrack })
        runner.track (t).addListener (&heard);

    runner.prepare (rate, blockSize);
    runner.playhead().setPlaying (true);
    const auto blocksPerLoop = 16 * 6000 / blockSize + 1;
    // The host's buffers exist before the counting starts: the C allocator behind them is counted too.
    // Like a host, the MIDI buffer has room reserved and is emptied for every block: in the MIDI edition the tracks'
    // notes go into it.
    juce::AudioBuffer<float> block (runner.processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto render = [&] (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            runner.host.set (hostPosition, 120.0);
            hostPosition += blockSize;
            midi.clear();
            const juce::ScopedLock sl (runner.processor->getCallbackLock());
            runner.processor->processBlock (block, midi);
        }
    };

    // The first block of a thread may set up what it keeps (its thread-local storage); then the loops count.
    runOnAudioThread (false, [&] { render (1); });
    GxRealtimeCallQueue::deliverPending();
    const auto droppedBefore = GxRealtimeCallQueue::getDroppedCount();
    const auto patternsBefore = heard.patterns;
    runOnAudioThread (true, [&] { render (countedLoops * blocksPerLoop); });
    GxRealtimeCallQueue::deliverPending();

    for (auto t : { infinityTrack, disintegratingTrack })
        runner.track (t).removeListener (&heard);

    EXPECT_EQ (armedAllocations.load(), 0);
    EXPECT_EQ (GxRealtimeCallQueue::getDroppedCount(), droppedBefore);
    EXPECT_EQ (heard.patterns - patternsBefore, countedLoops) << "the re-rolls were announced";
    EXPECT_EQ (heard.steps[disintegratingTrack], 16) << "every step switched off was announced";
    EXPECT_FALSE (runner.track (disintegratingTrack).disintegrationActive);
}

TEST_P (GxProcessorAllocationTest, StoppingRestingAndStartingAgainAllocateNothing)
{
    writeSample (folder / "noise.wav");
    auto audio = GxSampleBase::decodeFile (runner.processor->manager.formatManager, folder / "noise.wav");
    ASSERT_NE (audio, nullptr);

    for (int t = 0; t < 8; ++t)
    {
        runner.track (t).sampleSource->installAudio (audio, (folder / "noise.wav").getFullPathName());
        runner.activateSteps (t, 16, 2, 0, 100);
    }

    runner.prepare (rate, blockSize);
    juce::AudioBuffer<float> block (runner.processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    auto playing = true;
    const auto note = (int) runner.track (1).assignedMidiInputNote.load();

    // Blocks with the transport as given; an input note may audition track 2 or end its audition.
    const auto render = [&] (int numBlocks, std::optional<bool> audition = {})
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            runner.host.set (hostPosition, 120.0, playing);
            hostPosition += playing ? blockSize : 0;
            midi.clear();
            if (audition.has_value() && b == 0)
                midi.addEvent (*audition ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                         : juce::MidiMessage::noteOff (1, note),
                               0);
            const juce::ScopedLock sl (runner.processor->getCallbackLock());
            runner.processor->processBlock (block, midi);
        }
    };
    const auto setPlaying = [&] (bool play)
    {
        playing = play;
        runner.playhead().setPlaying (play);
    };

    setPlaying (true);
    runOnAudioThread (false, [&] { render (100); });

    // The stop, the tracks coming to rest, an audition and the rest after it, a new file taken up at the start.
    setPlaying (false);
    runOnAudioThread (true, [&] { render (20); });
    runOnAudioThread (true, [&] { render (20, true); });
    runOnAudioThread (true, [&] { render (20, false); });
    runner.track (3).sampleSource->clearAudio();
    runner.track (3).sampleSource->installAudio (audio, (folder / "noise.wav").getFullPathName());
    runOnAudioThread (true, [&] { render (20); });
    setPlaying (true);
    runOnAudioThread (true, [&] { render (100); });

    EXPECT_EQ (armedAllocations.load(), 0);
    EXPECT_TRUE (runner.track (3).sampleSource->prepared.load()) << "the new file was taken up";
    EXPECT_GT (runner.processor->masterPeakLeft.load(), 0.0f) << "the pattern played again";
}

TEST_P (GxProcessorAllocationTest, EveryFeatureOnEveryTrackWithAnExportRunningAllocatesNothing)
{
    writeSample (folder / "noise.wav");
    auto audio = GxSampleBase::decodeFile (runner.processor->manager.formatManager, folder / "noise.wav");
    ASSERT_NE (audio, nullptr);

    for (int t = 0; t < 8; ++t)
    {
        auto& track = runner.track (t);
        track.sampleSource->installAudio (audio, (folder / "noise.wav").getFullPathName());
        runner.activateSteps (t, 16, (juce::uint8) (1 + t % 3), (juce::uint8) (1 + t % 4), 100);
        track.setInfinityTimes (1);
        track.setInfinity (true);
        track.setDisintegrationCounter (200);
        track.setDisintegrationActive (true);
    }

    runner.prepare (rate, blockSize);
    runner.playhead().setPlaying (true);

    // Exports follow each other for as long as the blocks are counted, so one is always running or starting.
    auto& manager = runner.processor->manager;
    int exportsStarted = 0;
    // Shared with the reports, which arrive later on this thread.
    auto exportsSucceeded = std::make_shared<int> (0);
    const auto keepExporting = [&]
    {
        if (runner.playhead().rendering.load())
            return;
        ++exportsStarted;
        manager.exportToAudioFile (0, folder / "export.wav",
                                   [exportsSucceeded] (bool succeeded) { *exportsSucceeded += succeeded ? 1 : 0; });
    };

    // The host's buffers exist before the counting starts: the C allocator behind them is counted too.
    // Like a host, the MIDI buffer has room reserved and is emptied for every block: in the MIDI edition the tracks'
    // notes go into it.
    juce::AudioBuffer<float> block (runner.processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto render = [&] (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            runner.host.set (hostPosition, 120.0);
            hostPosition += blockSize;
            midi.clear();
            const juce::ScopedLock sl (runner.processor->getCallbackLock());
            runner.processor->processBlock (block, midi);
        }
    };

    const auto blocksPerLoop = 16 * 6000 / blockSize + 1;
    runOnAudioThread (false, [&] { render (2 * blocksPerLoop); });
    GxRealtimeCallQueue::deliverPending();
    const auto notesBefore = counter.count;

    keepExporting();
    ASSERT_TRUE (runner.playhead().rendering.load());
    std::atomic<bool> finished { false };
    std::thread audioThread (
        [&]
        {
            const GxRealtimeScope realtime;
            countingArmed = true;
            render (4 * blocksPerLoop);
            countingArmed = false;
            finished = true;
        });

    while (! finished.load())
    {
        keepExporting();
        (void) gxPumpUntil ([&] { return finished.load(); }, 5);
    }
    audioThread.join();
    GxRealtimeCallQueue::deliverPending();

    EXPECT_EQ (armedAllocations.load(), 0);
    EXPECT_GT (counter.count - notesBefore, 8 * 16) << "every track played";
    EXPECT_GE (exportsStarted, 1);

    manager.getOfflineProcessor().stopRendering();
    gxPumpPosted();
    EXPECT_GE (*exportsSucceeded, exportsStarted - 1) << "every export but one stopped at the end was whole";
}

TEST_P (GxProcessorAllocationTest, HostAutomationOnTheAudioThreadAllocatesNothing)
{
    if (GetParam())
        GTEST_SKIP() << "the standalone program has no host parameters";

    const auto& parameters = runner.processor->getParameters();
    ASSERT_EQ (parameters.size(), 25);

    GxNotificationCounter heard;
    auto& manager = runner.processor->manager;
    manager.addListener (&heard);
    for (int t = 0; t < 8; ++t)
        runner.track (t).addListener (&heard);

    runner.prepare (rate, blockSize);
    const auto setAll = [&] (float value)
    {
        for (auto* parameter : parameters)
            parameter->setValue (value);
    };

    // The first pass of a thread may set up what it keeps (its thread-local storage); the second one counts.
    // Wrappers hand automation over before the block, outside the processor's own real-time scope.
    runOnAudioThread (
        false, [&] { setAll (0.2f); }, false);
    GxRealtimeCallQueue::deliverPending();
    heard = {};
    runOnAudioThread (
        true, [&] { setAll (0.7f); }, false);
    GxRealtimeCallQueue::deliverPending();

    manager.removeListener (&heard);
    for (int t = 0; t < 8; ++t)
        runner.track (t).removeListener (&heard);

    EXPECT_EQ (armedAllocations.load(), 0);
    EXPECT_EQ (heard.masterVolumes, 1);
    EXPECT_EQ (heard.volumes, 8);
    EXPECT_EQ (heard.pans, 8);
    EXPECT_EQ (heard.quantizations, 8);
    EXPECT_FLOAT_EQ (manager.masterVolume.load(), 0.7f);
}

/** The listener interface of an observed object, with the argument kinds the models pass. */
struct GxObserved
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void changed (int, double, const juce::String&) = 0;
    };
};

TEST (GxRealtimeNotificationTest, BothKindsOfCallFromTheAudioThreadAllocateNothing)
{
    struct Recorder final : GxObserved::Listener
    {
        void changed (int i, double, const juce::String& text) override { received.add (text + juce::String (i)); }
        juce::StringArray received;
    } recorder;

    GxListenerList<GxObserved::Listener> list;
    list.add (&recorder);
    const juce::String text ("call");
    const auto callBoth = [&]
    {
        for (int i = 0; i < 50; ++i)
        {
            list.call (&GxObserved::Listener::changed, i, 0.5, text);
            list.call ([i, text] (GxObserved::Listener& l) { l.changed (-i, 1.0, text); });
        }
    };

    runOnAudioThread (false, callBoth);
    GxRealtimeCallQueue::deliverPending();
    recorder.received.clear();
    armedAllocations = 0;

    runOnAudioThread (true, callBoth);
    GxRealtimeCallQueue::deliverPending();

    EXPECT_EQ (armedAllocations.load(), 0);
    ASSERT_EQ (recorder.received.size(), 100);
    EXPECT_EQ (recorder.received[0], "call0");
    EXPECT_EQ (recorder.received[99], "call-49");
}

INSTANTIATE_TEST_SUITE_P (Modes, GxProcessorAllocationTest, testing::Values (true, false),
                          [] (const testing::TestParamInfo<bool>& mode)
                          { return mode.param ? "FreeRunning" : "SyncedToHost"; });
} // namespace

// Uses this program's allocation counter, which replaces the global operator new for every test.
TEST (GxMidiOutputSenderAllocationTest, QueueingOnTheAudioThreadAllocatesNothing)
{
    constexpr int numBlocks = 200;
    std::atomic<int> delivered { 0 };
    GxMidiOutputSender sender (8, 1024, [&] (int, const juce::MidiMessage&) { ++delivered; });
    sender.start();

    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 64);
    const auto panic = juce::MidiMessage::allNotesOff (3);

    armedAllocations = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        // The block starts in the past, so the sender thread delivers while more is queued.
        countingArmed = true;
        sender.queueBlock (b % 8, events, 0.0, 48000.0);
        sender.queueNow (2, panic);
        countingArmed = false;
    }

    EXPECT_TRUE (gxPumpUntil ([&] { return delivered.load() + sender.getDroppedCount() == numBlocks * 3; }));
    sender.stop();
    EXPECT_EQ (armedAllocations.load(), 0);
}
