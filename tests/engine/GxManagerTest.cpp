#include "core/GxSafeFile.h"
#include "core/GxStorage.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
/** Records every manager callback as a short text, in the order they arrive. */
struct ManagerRecorder final : GxManager::Listener
{
    void sequencerModeChanged (GxSequencerMode m) override { calls.add ("mode " + juce::String ((int) m)); }
    void selectedTrackChanged (juce::uint8 t) override { calls.add ("track " + juce::String (t)); }
    void sequenceLengthChanged (juce::uint8 l) override { calls.add ("length " + juce::String (l)); }
    void currentEditorPanelChanged (GxEditorPanel p) override { calls.add ("panel " + juce::String ((int) p)); }
    void masterVolumeChanged (float v) override { calls.add ("volume " + juce::String (v)); }
    void diceModeChanged (GxDiceMode m) override { calls.add ("dice " + juce::String ((int) m)); }
    void lockMidiOutputNotesChanged (bool b) override { calls.add ("lock " + juce::String ((int) b)); }
    void wasRandomized() override { calls.add ("randomized"); }
    void collapsedChanged() override { calls.add ("collapsed"); }

    juce::StringArray calls;
};

GxTrackBase::Step numberedStep (int n)
{
    GxTrackBase::Step step;
    step.active = (n % 2) == 0;
    step.pitch = (juce::uint8) (30 + n);
    step.volume = (juce::uint8) (n * 3);
    return step;
}
} // namespace

class GxManagerTest : public ::testing::Test
{
protected:
    GxManagerTest() { engine.manager.addListener (&recorder); }
    ~GxManagerTest() override { engine.manager.removeListener (&recorder); }

    void numberSteps()
    {
        for (int t = 0; t < 8; ++t)
            for (int s = 0; s < 32; ++s)
                engine.manager.getTrack (t).steps[(size_t) s] = numberedStep (s);
    }

    GxTestEngine engine;
    GxManager& manager = engine.manager;
    ManagerRecorder recorder;
};

TEST_F (GxManagerTest, NewManagerHoldsTheStartingSettings)
{
    EXPECT_EQ (manager.sequenceLength.load(), 16);
    EXPECT_FLOAT_EQ (manager.masterVolume.load(), 0.9f);
    EXPECT_EQ (manager.selectedTrack.load(), 0);
    EXPECT_EQ (manager.sequencerMode, GxSequencerMode::Steps);
    EXPECT_EQ (manager.diceMode.load(), GxDiceMode::Remix);
    EXPECT_EQ (manager.getCurrentEditorPanel(), GxEditorPanel::None);
    EXPECT_EQ (manager.getEditorWidth(), 1024);
    EXPECT_EQ (manager.getEditorHeight(), 768);
    EXPECT_FALSE (manager.lockMidiOutputNotes.load());

    for (int t = 0; t < 8; ++t)
    {
        // Each track's dice resets at construction and mirrors its fixed pitch into the table, so the table
        // shows the edition's default fixed pitch (60 for every track, or 60 + index in the MIDI edition).
        EXPECT_EQ (manager.lockedOutputPitchNotes[(size_t) t], GxGlobal::defaultFixedRangePitch[(size_t) t]);
        // The switch follows the fixed pitch's, which the MIDI edition starts switched on.
        EXPECT_EQ (manager.lockedOutputRangePitchActive[(size_t) t], GxGlobal::defaultFixedRangeActive);
        EXPECT_EQ (manager.getTrack (t).index, t);
    }

    // Every format the samples can come in is offered to folder listings.
    for (auto* extension : { "*.wav", "*.aif", "*.flac", "*.ogg", "*.mp3" })
        EXPECT_TRUE (GxManager::wildcardForAudioFormats.contains (extension)) << extension;
}

TEST_F (GxManagerTest, SettersNotifyOnlyRealChanges)
{
    manager.setMasterVolume (0.9f);
    manager.setSelectedTrack (0);
    manager.setDiceMode (GxDiceMode::Remix);
    manager.setLockMidiOutputNotes (false);
    manager.setCurrentEditorPanel (GxEditorPanel::None);
    EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.calls.joinIntoString (", ");

    manager.setMasterVolume (0.5f);
    manager.setSelectedTrack (3);
    manager.setDiceMode (GxDiceMode::Smart);
    manager.setLockMidiOutputNotes (true);
    manager.setCurrentEditorPanel (GxEditorPanel::Mixer);
    manager.randomizeSamples();
    manager.setCollapsed();

    EXPECT_EQ (recorder.calls.joinIntoString (", "),
               "volume 0.5, track 3, dice 2, lock 1, panel 1, randomized, collapsed");
}

TEST_F (GxManagerTest, SequencerModeAlwaysNotifiesAndClosesTheExtraPanel)
{
    manager.setSequencerMode (GxSequencerMode::Steps);
    EXPECT_EQ (recorder.calls.joinIntoString (", "), "mode 0");

    recorder.calls.clear();
    manager.setCurrentEditorPanel (GxEditorPanel::SampleEditor);
    manager.setSequencerMode (GxSequencerMode::Pitch);

    EXPECT_EQ (recorder.calls.joinIntoString (", "), "panel 2, panel 0, mode 2");
    EXPECT_EQ (manager.getCurrentEditorPanel(), GxEditorPanel::None);
}

TEST_F (GxManagerTest, NaNMasterVolumeCountsAsAChange)
{
    manager.setMasterVolume (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (recorder.calls.size(), 1);
}

TEST_F (GxManagerTest, ChangesFromAnotherThreadArriveLaterWithTheValueAtDelivery)
{
    std::thread host (
        [this]
        {
            manager.setMasterVolume (0.3f);
            manager.setMasterVolume (0.4f);
        });
    host.join();

    EXPECT_TRUE (recorder.calls.isEmpty());
    gxPumpPosted();

    // Both posted calls read the field when they run, so the second value arrives twice.
    EXPECT_EQ (recorder.calls.joinIntoString (", "), "volume 0.4, volume 0.4");
}

TEST_F (GxManagerTest, UnchangedOrImpossibleLengthsDoNothing)
{
    numberSteps();

    for (int length : { 16, 0, 24, 64, 255 })
        manager.setSequenceLength ((juce::uint8) length);

    EXPECT_EQ (manager.sequenceLength.load(), 16);
    EXPECT_TRUE (recorder.calls.isEmpty());
}

TEST_F (GxManagerTest, GrowingCopiesTheFirstHalfOnEveryTrackLockedOrNot)
{
    numberSteps();
    manager.getTrack (2).setLockTrack (true);
    manager.getTrack (5).setRange ({ 2, 9 }, true);
    manager.getTrack (5).dice.setSteps ({ 5, 7 });

    manager.setSequenceLength (32);

    EXPECT_EQ (manager.sequenceLength.load(), 32);
    EXPECT_EQ (recorder.calls.joinIntoString (", "), "length 32");

    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 16; ++k)
        {
            const auto& copied = manager.getTrack (t).steps[(size_t) (16 + k)];
            const auto expected = numberedStep (k);
            EXPECT_EQ (copied.pitch, expected.pitch) << "track " << t << " step " << 16 + k;
            EXPECT_EQ (copied.active, expected.active);
            EXPECT_EQ (copied.volume, expected.volume);
        }

    EXPECT_EQ (manager.getTrack (5).range, (GxTrackRange { 2, 9 }));
    EXPECT_EQ (manager.getTrack (5).dice.stepsRange, juce::Range<int> (5, 7));
}

TEST_F (GxManagerTest, ShrinkingMovesOrClipsRangesAndClampsTheDice)
{
    struct Case
    {
        GxTrackRange before, after;
        bool stepsMove;
    };

    const Case cases[] = {
        { { 20, 27 }, { 4, 11 }, true },
        { { 16, 31 }, { 0, 15 }, true },
        { { 10, 25 }, { 10, 15 }, false },
        { { 3, 9 }, { 3, 9 }, false },
    };

    manager.setSequenceLength (32);
    numberSteps();

    for (size_t i = 0; i < std::size (cases); ++i)
        manager.getTrack ((int) i).setRange (cases[i].before, true);

    auto& dice = manager.getTrack (0).dice;
    dice.setSteps ({ 20, 30 });
    dice.setDenseSteps (24);
    manager.getTrack (1).dice.setSteps ({ 4, 30 });
    manager.getTrack (2).dice.setSteps ({ 16, 16 });

    recorder.calls.clear();
    manager.setSequenceLength (16);

    EXPECT_EQ (recorder.calls.joinIntoString (", "), "length 16");

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (testing::Message() << "range " << (int) cases[i].before.start << ".."
                                         << (int) cases[i].before.end);
        const auto& track = manager.getTrack ((int) i);
        EXPECT_EQ (track.range, cases[i].after);

        for (int j = 0; j < 16; ++j)
            EXPECT_EQ (track.steps[(size_t) j].pitch, numberedStep (cases[i].stepsMove ? j + 16 : j).pitch);
    }

    EXPECT_EQ (dice.stepsRange, juce::Range<int> (16, 16));
    EXPECT_EQ (dice.denseSteps, 16);
    EXPECT_EQ (manager.getTrack (1).dice.stepsRange, juce::Range<int> (4, 16));
    EXPECT_EQ (manager.getTrack (2).dice.stepsRange, juce::Range<int> (16, 16));
}

TEST_F (GxManagerTest, SequenceLengthChangeIsToldOnceTheAudioLockIsLetGo)
{
    struct LockProbe final : GxManager::Listener
    {
        explicit LockProbe (juce::AudioProcessor& p) : processor (p) {}

        void sequenceLengthChanged (juce::uint8) override
        {
            // The audio thread must get the callback lock while the change is announced: a slow listener would
            // otherwise stall it.
            std::thread other (
                [this]
                {
                    auto& lock = processor.getCallbackLock();
                    heldElsewhere = ! lock.tryEnter();

                    if (! heldElsewhere)
                        lock.exit();
                });
            other.join();
        }

        juce::AudioProcessor& processor;
        bool heldElsewhere = false;
    } probe (engine.processor);

    manager.addListener (&probe);
    manager.setSequenceLength (32);
    manager.removeListener (&probe);

    EXPECT_FALSE (probe.heldElsewhere);
    EXPECT_EQ (manager.sequenceLength.load(), 32);
}

TEST (GxManagerStartTest, TemporariesAbandonedInsideAPacksSampleFolderGoAtStart)
{
    const auto packFolder = GxStorage::getInstance().importedSamplesFolder.getChildFile ("Some Pack");
    ASSERT_TRUE (packFolder.createDirectory().wasOk());
    // What a writer that was stopped left: no lock holds it.
    const auto abandoned = GxSafeFile::temporaryFor (packFolder.getChildFile ("kick.wav")).getFileName();
    ASSERT_TRUE (packFolder.getChildFile (abandoned).replaceWithText ("half"));
    ASSERT_TRUE (packFolder.getChildFile ("kick.wav").replaceWithText ("kept"));

    {
        GxTestEngine engine;
    }

    EXPECT_FALSE (packFolder.getChildFile (abandoned).exists());
    EXPECT_TRUE (packFolder.getChildFile ("kick.wav").existsAsFile());
    EXPECT_TRUE (packFolder.deleteRecursively());
}
