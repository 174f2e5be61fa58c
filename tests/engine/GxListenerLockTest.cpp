/*
 * Checks that changing the engine never calls listeners while holding the lock the audio callback
 * needs. Each listener callback asks a separate audio thread for one block and sleeps until the
 * block is done: if the setter still holds the callback lock, the block cannot finish, the wait
 * times out and the callback's name is recorded. One test runs a long table of changes through
 * this, and two more show what the method detects and what it rightly lets pass. After a change,
 * posted callbacks are pumped first and a held-up block is then waited for, so that no case
 * disturbs the next.
 */
#include "core/GxDice.h"
#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace
{
constexpr double lockRate = 48000.0;
// At this rate a block covers 512 / 48000 seconds, about 10.7 ms of sound, far less than the time
// a listener is willing to wait.
constexpr int lockBlockSize = 512;

// How long a listener stays asleep waiting for the audio thread's block. Only a blocked audio thread ever uses it
// up: a free one finishes a block within a few milliseconds.
constexpr int asleepMs = 2000;

/** Plays the host's part on a thread of its own: on request, one block under the processor's callback lock. */
class LockAudioThread final
{
public:
    // The thread is started in the constructor body, after the events and the quit flag it uses
    // have been built.
    explicit LockAudioThread (GxProcessor& processorToRun) : processor (processorToRun)
    {
        thread = std::thread ([this] { run(); });
    }

    ~LockAudioThread()
    {
        // The flag is set before the signal. The other way round, the thread could wake, find the
        // flag still false, render a block and wait again, and the join would never return.
        quit = true;
        requested.signal();
        thread.join();
    }

    /** Asks for one block and waits for it; true when it finished within the time. */
    bool renderBlockWithin (int milliseconds)
    {
        // Clears a finish signal left from an earlier block, which would otherwise end this wait
        // at once.
        finished.reset();
        requested.signal();
        // On a timeout the request is not withdrawn: the block stays pending and signals when it
        // finally gets through, so the caller has to collect it with waitForBlock().
        return finished.wait (milliseconds);
    }

    /** Waits for a block asked for earlier, once whatever held it up is let go. */
    void waitForBlock() { finished.wait (-1); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), lockBlockSize);
        juce::MidiBuffer midi;

        for (;;)
        {
            // The event resets itself when a wait succeeds, so one request gives one block.
            requested.wait (-1);
            if (quit)
                return;

            midi.clear();
            {
                // Holds the lock around the block as a host wrapper does. The inner scope releases
                // it before the finish is signalled, so the woken listener does not find it still
                // taken by this thread.
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            finished.signal();
        }
    }

    GxProcessor& processor;
    juce::WaitableEvent requested, finished;
    // Atomic because the test's thread writes it while the audio thread reads it.
    std::atomic<bool> quit { false };
    // Declared last, so that the events and the flag are constructed before any thread can use
    // them.
    std::thread thread;
};

/** A slow listener: each callback falls asleep until the audio thread has rendered a block, and writes down which
    callbacks that block could not finish in. */
class GxSleepyListener final
{
public:
    explicit GxSleepyListener (LockAudioThread& audioThreadToWake) : audioThread (audioThreadToWake) {}

    // Measures whether the audio thread can run at this very moment. With the lock free, the block
    // finishes and this returns within milliseconds; with the lock held by the caller, the full
    // wait runs out and the callback is noted.
    void sleep (const std::string& callback)
    {
        ++calls;

        if (! audioThread.renderBlockWithin (asleepMs))
        {
            blocked.insert (callback);
            // The block finishes once the setter lets its lock go; it must not be taken for the next callback's.
            stalled = true;
        }
    }

    /** After each change: lets a block that was held up finish before the next case starts. */
    void settle()
    {
        // Reads and clears the flag in one step. The wait has no time limit, so this must be
        // called after the setter has returned and released its lock; called under the lock it
        // would hang for good.
        if (std::exchange (stalled, false))
            audioThread.waitForBlock();
    }

    LockAudioThread& audioThread;
    int calls = 0;
    // A set, so a callback that is blocked for several steps or tracks is listed once.
    std::set<std::string> blocked;
    bool stalled = false;
};

/** The callbacks of every model the panels listen to, each one a sleep of the listener. */
struct GxSleepyTrackListener final : GxTrack::Listener
{
    explicit GxSleepyTrackListener (GxSleepyListener& l) : sleeper (l) {}

    void stepChanged (juce::uint8, juce::uint8) override { sleeper.sleep ("stepChanged"); }
    void patternChanged() override { sleeper.sleep ("patternChanged"); }
    void rangeChanged (juce::uint8, const GxTrackRange&) override { sleeper.sleep ("rangeChanged"); }
    void quantizationChanged (juce::uint8, GxNoteLength) override { sleeper.sleep ("quantizationChanged"); }
    void shuffleChanged (juce::uint8, double) override { sleeper.sleep ("shuffleChanged"); }
    void volumeChanged (juce::uint8, double) override { sleeper.sleep ("volumeChanged"); }
    void panChanged (juce::uint8, double) override { sleeper.sleep ("panChanged"); }
    void infinityChanged (juce::uint8, bool) override { sleeper.sleep ("infinityChanged"); }
    void infinityTimesChanged (juce::uint8, juce::uint8) override { sleeper.sleep ("infinityTimesChanged"); }
    void soloChanged (juce::uint8, bool) override { sleeper.sleep ("soloChanged"); }
    void muteChanged (juce::uint8, bool) override { sleeper.sleep ("muteChanged"); }
    void lockTrackChanged (juce::uint8, bool) override { sleeper.sleep ("lockTrackChanged"); }
    void disintegrationActiveChanged (bool) override { sleeper.sleep ("disintegrationActiveChanged"); }
    void lockStepsModeActiveChanged (juce::uint8, bool) override { sleeper.sleep ("lockStepsModeActiveChanged"); }
    void linearGroupActiveChanged (juce::uint8, bool) override { sleeper.sleep ("linearGroupActiveChanged"); }
    void temporarilyRandomChanged (bool) override { sleeper.sleep ("temporarilyRandomChanged"); }
    void delayChanged (juce::uint8, double) override { sleeper.sleep ("delayChanged"); }
    void assignedMidiInputNoteChanged (juce::uint8, juce::uint8) override { sleeper.sleep ("assignedNoteChanged"); }
    void transposeChanged (juce::uint8, int) override { sleeper.sleep ("transposeChanged"); }

    GxSleepyListener& sleeper;
};

// One object hears both the manager and the playhead, so changes of mode, length, tempo and
// transport all go through the same sleeper.
struct GxSleepyEngineListener final : GxManager::Listener, GxPlayhead::Listener
{
    explicit GxSleepyEngineListener (GxSleepyListener& l) : sleeper (l) {}

    void sequencerModeChanged (GxSequencerMode) override { sleeper.sleep ("sequencerModeChanged"); }
    void selectedTrackChanged (juce::uint8) override { sleeper.sleep ("selectedTrackChanged"); }
    void sequenceLengthChanged (juce::uint8) override { sleeper.sleep ("sequenceLengthChanged"); }
    void currentEditorPanelChanged (GxEditorPanel) override { sleeper.sleep ("currentEditorPanelChanged"); }
    void masterVolumeChanged (float) override { sleeper.sleep ("masterVolumeChanged"); }
    void diceModeChanged (GxDiceMode) override { sleeper.sleep ("diceModeChanged"); }
    void transportChanged (bool) override { sleeper.sleep ("transportChanged"); }
    void tempoChanged (double) override { sleeper.sleep ("tempoChanged"); }

    GxSleepyListener& sleeper;
};

// Shared by the samples and dice of all tracks. The names passed on say which callback was
// blocked, but not on which track.
struct GxSleepySlotListener final : GxSample::Listener, GxDice::Listener
{
    explicit GxSleepySlotListener (GxSleepyListener& l) : sleeper (l) {}

    void fileUpdated (GxSample*) override { sleeper.sleep ("fileUpdated"); }
    void startPositionChanged (GxSample*) override { sleeper.sleep ("startPositionChanged"); }
    void fadeInChanged (GxSample*) override { sleeper.sleep ("fadeInChanged"); }
    void lockParamsChanged (GxSample*) override { sleeper.sleep ("lockParamsChanged"); }
    void densityChanged (juce::uint8, const juce::Range<int>&) override { sleeper.sleep ("diceDensityChanged"); }
    void denseStepsChanged (juce::uint8, juce::uint8) override { sleeper.sleep ("denseStepsChanged"); }
    void fixedRangeActiveChanged (juce::uint8, GxSequencerMode, bool) override { sleeper.sleep ("fixedRangeChanged"); }

    GxSleepyListener& sleeper;
};

// Builds the failure text; the set is ordered, so the names come out alphabetically and the same
// from run to run.
juce::String blockedNames (const std::set<std::string>& names)
{
    juce::StringArray list;
    for (const auto& name : names)
        list.add (name);
    return list.joinIntoString (", ");
}
} // namespace

/** A playing engine with a sample on track 1, an audio thread beside the test's message thread, and the sleepy
    listener on every track, sample slot and dice, the manager and the playhead. */
class GxListenerLockTest : public testing::Test
{
public:
    GxListenerLockTest()
    {
        EXPECT_TRUE (gxWriteSilentWav (folder / "a.wav", 48000));
        EXPECT_TRUE (gxWriteSilentWav (folder / "b.wav", 48000));

        // Prepared with the same block size the audio thread later uses for its buffer.
        runner.prepare (lockRate, lockBlockSize);
        runner.activateSteps (0, 16);
        runner.activateSteps (1, 16);
        track (0).loadSample (folder / "a.wav");
        // The load is completed through posted messages, so the constructor has to pump until the
        // sample reports itself loaded; the blocks are meant to render a track that has one.
        EXPECT_TRUE (gxPumpUntil ([this] { return track (0).sample.loaded.load(); }));
        runner.playhead().setPlaying (true);

        // The listeners are attached after the setup, so that loading and starting playback do not
        // put them to sleep.
        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            track (t).addListener (&trackListener);
            track (t).sample.addListener (&slotListener);
            track (t).dice.listeners.add (&slotListener);
        }

        manager().addListener (&engineListener);
        runner.playhead().addListener (&engineListener);
    }

    ~GxListenerLockTest() override
    {
        // Runs before any member is destroyed. The listeners are declared after the runner and go
        // first, so without these removals the engine would be left with pointers to dead
        // listeners.
        runner.playhead().removeListener (&engineListener);
        manager().removeListener (&engineListener);

        for (int t = 0; t < GxGlobal::numTracks; ++t)
        {
            track (t).dice.listeners.remove (&slotListener);
            track (t).sample.removeListener (&slotListener);
            track (t).removeListener (&trackListener);
        }
    }

    GxTrack& track (int index) { return runner.track (index); }
    GxManager& manager() { return runner.processor->manager; }

    GxTempFolder folder;
    GxProcessorRunner runner { true };
    // The order of these members matters. The thread needs the processor at construction and is
    // joined before the runner goes, and the listeners below refer to objects declared above them.
    LockAudioThread audioThread { *runner.processor };
    GxSleepyListener listener { audioThread };
    GxSleepyTrackListener trackListener { listener };
    GxSleepyEngineListener engineListener { listener };
    GxSleepySlotListener slotListener { listener };
};

TEST_F (GxListenerLockTest, SlowListenersNeverHoldUpTheAudioThread)
{
    struct Case
    {
        const char* name;
        std::function<void (GxListenerLockTest&)> change;
    };

    // Saves the engine's present state into a fresh element. The caller owns it and must keep it
    // alive until it has been loaded.
    const auto saveState = [] (GxManager& m)
    {
        auto root = std::make_unique<juce::XmlElement> (GxGlobal::stateXmlTag);
        m.saveStateToXml (root.get(), false);
        return root;
    };

    // All cases run on one engine in this order, and some build on earlier ones: "solo over mute"
    // acts on the track that "mute" has just muted, and "sample clear" comes last because it takes
    // the sample away.
    const Case cases[] = {
        { "step", [] (auto& f) { f.track (0).setStepActive (3, false); } },
        { "whole step", [] (auto& f) { f.track (0).setStep (4, GxTrackBase::Step {}); } },
        { "volume", [] (auto& f) { f.manager().controlsManager.setVolumeForTrack (0, 0.5f, false); } },
        { "pan", [] (auto& f) { f.manager().controlsManager.setPanForTrack (0, -20, false); } },
        { "mute", [] (auto& f) { f.manager().controlsManager.muteTrack (1, true); } },
        { "solo over mute", [] (auto& f) { f.manager().controlsManager.soloTrack (1, true); } },
        { "range",
          [] (auto& f) {
              f.track (0).setRange ({ 2, 9 });
          } },
        { "range end", [] (auto& f) { f.track (0).setRangeEnd (12); } },
        { "step length", [] (auto& f)
          { f.manager().controlsManager.setQuantizationForTrack (1, GxNoteLength::Eighth, true, false); } },
        { "shuffle", [] (auto& f) { f.track (0).setShuffle (30.0); } },
        { "delay", [] (auto& f) { f.track (0).setDelay (12.0); } },
        { "lock track", [] (auto& f) { f.manager().controlsManager.lockTrack (2, true); } },
        { "infinity", [] (auto& f) { f.track (0).setInfinity (true); } },
        { "infinity passes", [] (auto& f) { f.manager().controlsManager.infinitySteps (3, true); } },
        { "disintegration", [] (auto& f) { f.track (0).setDisintegrationActive (true); } },
        { "erase", [] (auto& f) { f.track (1).erase(); } },
        { "shift", [] (auto& f) { f.track (0).shiftLeft(); } },
        { "copy", [] (auto& f) { f.track (3).copyFromOther (&f.track (0)); } },
        { "randomise", [] (auto& f) { f.track (0).randomizeAll (true); } },
        { "randomise density", [] (auto& f) { f.track (0).randomizeDensity (true); } },
        { "sequence length", [] (auto& f) { f.manager().setSequenceLength (32); } },
        { "dense steps",
          [] (auto& f)
          {
              // All three calls count as part of the case: a callback raised by any of them is
              // checked for a held lock.
              f.track (0).dice.setFixedRangeActive (GxSequencerMode::Density, true);
              f.manager().setSequencerMode (GxSequencerMode::Density);
              f.manager().controlsManager.stepsCountChanged (4);
          } },
        { "dice range",
          [] (auto& f) {
              f.track (0).dice.setDensity ({ 1, 3 });
          } },
        { "fixed value",
          [] (auto& f)
          {
              f.track (0).dice.setFixedRangeActive (GxSequencerMode::Volume, true);
              f.manager().setSequencerMode (GxSequencerMode::Volume);
              f.manager().controlsManager.setFixedRangeStepper (90);
          } },
        { "sample region", [] (auto& f) { f.track (0).sample.setFadeIn (0.25); } },
        { "transposition", [] (auto& f) { f.track (0).setTune (3); } },
        { "tempo", [] (auto& f) { f.runner.playhead().setTempo (100.0); } },
        { "undo",
          [] (auto& f)
          {
              f.manager().controlsManager.muteTrack (4, true);
              // Undoes the mute from the line above, so both the change and its reversal have to
              // tell their listeners with the lock free.
              f.manager().actionManager.undo();
          } },
        { "state load",
          [saveState] (auto& f)
          {
              // Saved before the two edits below, so the load finds a step and a sequence length
              // that differ and has something to tell.
              auto state = saveState (f.manager());
              f.track (0).setStepActive (0, false);
              f.manager().setSequenceLength (16);
              f.manager().loadStateFromXml (state.get(), false);
          } },
        { "sample load",
          [] (auto& f)
          {
              f.track (0).loadSample (f.folder / "b.wav");
              // Pumps here so that callbacks from the finished load arrive within this case and
              // under its name.
              gxPumpUntil ([&f] { return f.track (0).sample.loaded.load(); });
          } },
        { "sample clear", [] (auto& f) { f.track (0).sample.clearFile(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Reset for each case, so that the count and the names belong to this change alone.
        listener.calls = 0;
        listener.blocked.clear();

        c.change (*this);
        // Some listeners are called through posted messages; without this their callbacks would
        // fall into the next case or be missed.
        gxPumpPosted();
        // Comes last, when neither the change nor a posted callback can still be holding a lock.
        listener.settle();

        // Without this, a change that told nobody would pass, since no callback means no blocked
        // callback.
        EXPECT_GT (listener.calls, 0) << "no listener was told";
        EXPECT_TRUE (listener.blocked.empty()) << "blocked in: " << blockedNames (listener.blocked);
    }
}

// Shows that the listener above notices a held lock: the same sleep inside the lock the host holds around each block
// stalls the block.
TEST_F (GxListenerLockTest, AListenerUnderTheAudioLockIsNoticed)
{
    // Takes the full two seconds by design: the block cannot start until this call releases the
    // lock, so the wait has to run out.
    manager().withAudioLock ([this] { listener.sleep ("under the lock"); });
    // The lock is free again here, so the held-up block can finish before the fixture is torn
    // down.
    listener.settle();

    EXPECT_EQ (listener.blocked, std::set<std::string> { "under the lock" });
}

// The audio thread never waits for a track's own lock: a block that finds it held leaves that track out.
TEST_F (GxListenerLockTest, AListenerUnderATrackLockDoesNotStallTheBlock)
{
    {
        // The inner scope ends before settle() is called. Had the block been stalled by this lock,
        // waiting for it with the lock still held would never end.
        const juce::ScopedLock sl (track (0).criticalSection);
        // Expected to return quickly: the block passes over track 0, whose lock is taken, and
        // finishes with the other tracks.
        listener.sleep ("under the track lock");
    }
    listener.settle();

    EXPECT_TRUE (listener.blocked.empty()) << "blocked in: " << blockedNames (listener.blocked);
}
