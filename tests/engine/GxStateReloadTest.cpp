#include "core/GxFileQuestion.h"
#include "core/GxPopupController.h"
#include "core/GxSafeFile.h"
#include "core/GxTrack.h"
#include "engine/GxProcessorHarness.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
constexpr double reloadRate = 48000.0;
constexpr int reloadBlockSize = 512;

/** A mono file at a constant level, long enough to sound through every block of the test. */
void writeLevelWav (const juce::File& file)
{
    constexpr int numFrames = 2 * (int) reloadRate;
    juce::AudioBuffer<float> audio (1, numFrames);
    for (int i = 0; i < numFrames; ++i)
        audio.setSample (0, i, 0.5f);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), reloadRate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, numFrames));
}

/** Loudest sample of a track's own output bus over the audio. */
float trackLevel (const juce::AudioBuffer<float>& audio, int track)
{
    return juce::jmax (audio.getMagnitude (2 + 2 * track, 0, audio.getNumSamples()),
                       audio.getMagnitude (3 + 2 * track, 0, audio.getNumSamples()));
}
} // namespace

// Loading a document (a saved session or a preset) while playing: a track whose sample the document names again
// keeps it and sounds on in the very next block; a track given another file loads that one.
TEST (GxStateReloadTest, SamplesNamedAgainKeepSoundingAndChangedOnesReload)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples (GxMidiEditionModelTest)";

    GxTempFolder folder;
    const auto first = folder / "first.wav", second = folder / "second.wav", other = folder / "other.wav";
    writeLevelWav (first);
    writeLevelWav (second);
    writeLevelWav (other);

    GxProcessorRunner runner (true);
    runner.prepare (reloadRate, reloadBlockSize);
    auto& manager = runner.processor->manager;

    for (const auto& [track, file] : { std::pair (0, first), std::pair (1, second) })
    {
        runner.activateSteps (track, 16);
        runner.track (track).loadSample (file);
        ASSERT_TRUE (gxPumpUntil ([&runner, track] { return runner.track (track).sample.loaded.load(); }));
    }

    runner.playhead().setPlaying (true);
    const auto before = runner.render (4 * reloadBlockSize, reloadBlockSize);
    ASSERT_GT (trackLevel (before, 0), 0.0f);
    ASSERT_GT (trackLevel (before, 1), 0.0f);

    juce::XmlElement state (GxGlobal::stateXmlTag);
    manager.saveStateToXml (&state, false);
    state.setAttribute ("s1", other.getFullPathName());
    manager.loadStateFromXml (&state, false);

    const auto next = runner.render (reloadBlockSize, reloadBlockSize);
    EXPECT_GT (trackLevel (next, 0), 0.0f);
    EXPECT_EQ (runner.track (0).sample.getFilePath(), first.getFullPathName());

    EXPECT_TRUE (gxPumpUntil (
        [&runner, &other]
        {
            const auto& sample = runner.track (1).sample;
            return sample.loaded.load() && sample.getFilePath() == other.getFullPathName();
        }));
}

namespace
{
/** The paths listed by the queued MissingSamples popups, one per line. */
juce::StringArray missingPathsListed (GxManager& manager)
{
    juce::StringArray paths;
    auto& popups = manager.getPopupController();
    for (int i = 0; i < popups.getNumPopups(); ++i)
        if (const auto* popup = popups.getPopup (i); popup->getType() == GxPopupType::MissingSamples)
            paths.addTokens (popup->getListText(), "\r\n", {});
    paths.removeEmptyStrings();
    return paths;
}

/** The session document the engine writes now. */
std::unique_ptr<juce::XmlElement> savedSession (GxManager& manager)
{
    auto state = std::make_unique<juce::XmlElement> (GxGlobal::stateXmlTag);
    manager.saveStateToXml (state.get(), false);
    return state;
}
} // namespace

// A session whose track 1 plays a sample on a drive that is unplugged at start: the user hears of the missing file,
// and the session saved meanwhile (at quit) still names it, however often the program looks for it. Once the drive
// is back, the track plays it again: at the next start, and as soon as the program is brought to the front.
TEST (GxStateReloadTest, ASampleWhoseDriveIsAwayStaysInTheSessionAndPlaysOnceItIsBack)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples (GxTrackElementTest keeps its paths)";

    enum class Return
    {
        nextStart,
        toTheFront
    };
    for (const auto comesBack : { Return::nextStart, Return::toTheFront })
    {
        SCOPED_TRACE (comesBack == Return::nextStart ? "at the next start" : "on coming to the front");
        GxTempFolder drive;
        const auto away = (drive / "Kits").getChildFile ("kick.wav");

        GxProcessorRunner runner (true);
        runner.prepare (reloadRate, reloadBlockSize);
        auto& manager = runner.processor->manager;
        auto session = savedSession (manager);
        session->setAttribute ("s0", away.getFullPathName());
        manager.loadStateFromXml (session.get(), false);

        // The file is looked for on the pool.
        ASSERT_TRUE (gxPumpUntil ([&] { return ! missingPathsListed (manager).isEmpty(); }));
        EXPECT_EQ (missingPathsListed (manager), juce::StringArray (away.getFullPathName()));
        manager.getPopupController().answer (*manager.getPopupController().getPopup (0), 0);
        EXPECT_FALSE (runner.track (0).sample.loaded.load());
        EXPECT_EQ (savedSession (manager)->getStringAttribute ("s0"), away.getFullPathName());

        // Looked for again while the drive is still away: no new popup, the path stays.
        manager.loadAwaitedSamples();
        ASSERT_TRUE (gxPumpUntil ([&] { return runner.track (0).sample.getFilePath().isEmpty(); }));
        gxPumpPosted();
        EXPECT_TRUE (missingPathsListed (manager).isEmpty());
        const auto quitSession = savedSession (manager);
        EXPECT_EQ (quitSession->getStringAttribute ("s0"), away.getFullPathName());

        // The drive is plugged in again.
        ASSERT_TRUE (away.getParentDirectory().createDirectory().wasOk());
        writeLevelWav (away);
        std::unique_ptr<GxProcessorRunner> restarted;
        auto* playing = &runner;
        if (comesBack == Return::nextStart)
        {
            restarted = std::make_unique<GxProcessorRunner> (true);
            restarted->prepare (reloadRate, reloadBlockSize);
            restarted->processor->manager.loadStateFromXml (quitSession.get(), false);
            playing = restarted.get();
        }
        else
        {
            manager.loadAwaitedSamples();
        }

        ASSERT_TRUE (gxPumpUntil ([&] { return playing->track (0).sample.loaded.load(); }));
        EXPECT_EQ (playing->track (0).sample.getFilePath(), away.getFullPathName());
        playing->activateSteps (0, 16);
        playing->playhead().setPlaying (true);
        EXPECT_GT (trackLevel (playing->render (4 * reloadBlockSize, reloadBlockSize), 0), 0.0f);
        EXPECT_TRUE (missingPathsListed (playing->processor->manager).isEmpty());
    }
}

namespace
{
/** A sample stick whose driver stopped answering: the file question waits for every path under its folder until
    answer(), and notes whether it was ever asked on the message thread. Other paths are looked at on the disk. */
struct GxHungStick
{
    explicit GxHungStick (const juce::File& folderToHang) : folder (folderToHang)
    {
        GxFileQuestion::useLookForTesting (
            [state = state, root = folder] (const juce::File& file)
            {
                if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                    state->askedOnMessageThread = true;
                if (file.isAChildOf (root))
                {
                    ++state->looks;
                    state->answered.wait (-1);
                }
                return GxSafeFile::isRegularFile (file) ? GxFileQuestion::Answer::regularFile
                       : file.exists()                  ? GxFileQuestion::Answer::other
                                                        : GxFileQuestion::Answer::nothing;
            });
    }

    ~GxHungStick()
    {
        answer();
        GxFileQuestion::useLookForTesting (nullptr);
    }

    void answer() { state->answered.signal(); }

    struct State
    {
        juce::WaitableEvent answered { true };
        std::atomic<int> looks { 0 };
        std::atomic<bool> askedOnMessageThread { false };
    };
    const juce::File folder;
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace

// A session restored at start whose track 1 plays a sample on a stick that stopped answering: the restore returns at
// once, the track keeps the file as it keeps one on an unplugged drive (no popup, since nothing is known to be
// missing), coming to the front meanwhile asks nothing more of the stick, and the sample loads once the stick answers.
TEST (GxStateReloadTest, ASampleOnADriveThatDoesNotAnswerHoldsNoStartAndLoadsOnceItAnswers)
{
    if (GxGlobal::isMidiEdition)
        GTEST_SKIP() << "the MIDI edition loads no samples";

    GxTempFolder drive;
    const auto kick = drive / "kick.wav";
    writeLevelWav (kick);

    GxProcessorRunner runner (true);
    runner.prepare (reloadRate, reloadBlockSize);
    auto& manager = runner.processor->manager;
    auto session = savedSession (manager);
    session->setAttribute ("s0", kick.getFullPathName());

    GxHungStick stick (drive.getFile());
    manager.loadStateFromXml (session.get(), false);
    auto& sample = runner.track (0).sample;
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.getAwaitedPath() == kick.getFullPathName(); }));

    EXPECT_FALSE (sample.loaded.load());
    EXPECT_EQ (savedSession (manager)->getStringAttribute ("s0"), kick.getFullPathName());
    gxPumpPosted();
    EXPECT_TRUE (missingPathsListed (manager).isEmpty());

    manager.loadAwaitedSamples();
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.getAwaitedPath() == kick.getFullPathName(); }));
    EXPECT_EQ (stick.state->looks.load(), 1);
    EXPECT_FALSE (sample.loaded.load());

    stick.answer();
    ASSERT_TRUE (gxPumpUntil ([&] { return sample.loaded.load(); }));
    EXPECT_EQ (sample.getFilePath(), kick.getFullPathName());
    EXPECT_FALSE (stick.state->askedOnMessageThread.load());
    EXPECT_TRUE (missingPathsListed (manager).isEmpty());
}
