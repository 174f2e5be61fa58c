#include "GxPluginHost.h"
#include "GxXDesktop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using GxPluginHost::Format;

namespace
{
// Before anything in the process touches X: JUCE leaves a host that is no JUCE application to do it.
const bool xDesktopReady = GxXDesktop::prepare();

/** Every test runs once per format. */
class GxPluginHostTest : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = GxPluginHost::instantiate (GetParam(), rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    void restore (juce::AudioPluginInstance& instance, const juce::String& fixture)
    {
        const auto chunk = GxPluginHost::readFixtureState (fixture);
        ASSERT_GT (chunk.getSize(), 0u) << fixture;
        restore (instance, chunk);
    }

    void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
    {
        ASSERT_TRUE (GxPluginHost::restoreEngineState (instance, GetParam(), chunk));

        // JUCE's LV2 host hands a state over with the next block: one block with the transport stopped takes it in,
        // as a host's first block does after loading a project.
        GxPluginHost::MovingPlayHead stopped;
        stopped.playing = false;
        GxPluginHost::run (instance, stopped, juce::jmax (1, instance.getBlockSize()),
                           [&] (int) { return juce::jmax (1, instance.getBlockSize()); });
    }

    /** The parameter a host knows by the given ID: VST3 publishes the hash of the ID (its top bit cleared), LV2 a
        URI that ends in the ID. Null when there is none. */
    juce::HostedAudioProcessorParameter* parameterById (juce::AudioPluginInstance& instance, const juce::String& id)
    {
        const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

        for (auto* p : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (GetParam() == Format::vst3 ? hosted->getParameterID() == vst3Id
                                               : hosted->getParameterID().endsWith (":" + id))
                    return hosted;

        return nullptr;
    }

    static std::vector<juce::int64> noteOnsOnChannel (const std::vector<GxPluginHost::Event>& events, int channel)
    {
        std::vector<juce::int64> samples;
        for (const auto& e : events)
            if (e.message.isNoteOn (true) && e.message.getChannel() == channel)
                samples.push_back (e.sample);
        return samples;
    }

    /** Runs the message loop until the condition holds; generous, for a loaded machine. */
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    /** Plays stopped blocks until the host's copies of the parameters hold the values: a VST3 host reads them back
        at once, an LV2 host learns them from the messages the plug-in sends with its next blocks. */
    bool runUntilTheHostShows (juce::AudioPluginInstance& instance,
                               const std::vector<std::pair<const char*, float>>& values)
    {
        const auto shown = [&]
        {
            for (const auto& [id, value] : values)
                if (auto* parameter = parameterById (instance, id);
                    parameter == nullptr || std::abs (parameter->getValue() - value) >= 1.0e-3f)
                    return false;
            return true;
        };

        GxPluginHost::MovingPlayHead stopped;
        stopped.playing = false;
        return pumpUntil (
            [&]
            {
                if (shown())
                    return true;
                GxPluginHost::run (instance, stopped, stopped.timeInSamples + 512, [] (int) { return 512; });
                return false;
            });
    }

    /** Delivers every call posted so far, the plug-in's own posted notifications among them. */
    static bool pumpPosted()
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return pumpUntil ([delivered] { return delivered->load(); });
    }
};

/** First sample of step m of a 1/16 loop without shuffle: even steps on their pair's boundary, odd ones just after
    its middle. */
juce::int64 expectedOnset (juce::int64 m, double rate, double bpm)
{
    const auto pair = 2.0 * rate * 60.0 / bpm / 4.0;
    const auto k = (long double) (m / 2);
    if (m % 2 == 0)
        return (juce::int64) std::ceil (k * (long double) pair);
    return (juce::int64) std::floor (k * (long double) pair + 0.5L * (long double) pair) + 1;
}

// The parameter IDs as they are published; a host that tells parameters apart by ID finds these.
const char* const parameterIds[] = {
    "masterVolume",   "t1Volume",       "t2Volume",       "t3Volume",       "t4Volume",
    "t5Volume",       "t6Volume",       "t7Volume",       "t8Volume",       "t1Pan",
    "t2Pan",          "t3Pan",          "t4Pan",          "t5Pan",          "t6Pan",
    "t7Pan",          "t8Pan",          "t1Quantization", "t2Quantization", "t3Quantization",
    "t4Quantization", "t5Quantization", "t6Quantization", "t7Quantization", "t8Quantization",
};

juce::String nameForIndex (int i)
{
    if (i == 0)
        return "Master Volume";
    const auto track = juce::String ((i - 1) % 8 + 1);
    return "T" + track + (i <= 8 ? " Volume" : i <= 16 ? " Pan" : " Quantization");
}
} // namespace

TEST_P (GxPluginHostTest, TheScanFindsOneInstrumentWithMidiAndNineStereoOutputs)
{
    const auto description = GxPluginHost::scan (GetParam());
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "Trommix 3 MIDI");
    EXPECT_EQ (description->pluginFormatName, GxPluginHost::nameOf (GetParam()));
    EXPECT_TRUE (description->isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 9);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 18);

    // JUCE's LV2 client publishes the channels as plain ports, so only VST3 keeps the bus names.
    if (GetParam() == Format::vst3)
    {
        for (int b = 0; b < 9; ++b)
            EXPECT_EQ (instance->getBus (false, b)->getName(), b == 0 ? "Output" : "Track " + juce::String (b));
    }
}

TEST_P (GxPluginHostTest, TheTwentyFiveParametersAreFoundByIdWithTheirNamesDefaultsAndTexts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();

    for (int i = 0; i < 25; ++i)
    {
        SCOPED_TRACE (parameterIds[i]);
        auto* parameter = parameterById (*instance, parameterIds[i]);
        ASSERT_NE (parameter, nullptr);

        // VST3 keeps the processor's order (then its bypass and controller parameters); JUCE's LV2 host lists the
        // parameters by URI.
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (parameters.indexOf (parameter), i);
        }

        EXPECT_EQ (parameter->getName (100), nameForIndex (i));

        const auto expectedDefault = i <= 8 ? 0.9f : i <= 16 ? 0.5f : 7.0f / 11.0f;
        EXPECT_NEAR (parameter->getDefaultValue(), expectedDefault, 1.0e-3);
        EXPECT_NEAR (parameter->getValue(), expectedDefault, 1.0e-3);

        if (i > 16)
        {
            EXPECT_EQ (parameter->getText (7.0f / 11.0f, 100), "1/16");
        }
    }
}

TEST_P (GxPluginHostTest, NotesFollowTheMovingHostToTheSampleAtEveryRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int blockSize; // 0: a different length for every block
    };
    const Case cases[] = { { 44100.0, 1 }, { 44100.0, 64 }, { 44100.0, 512 }, { 44100.0, 4096 }, { 44100.0, 0 },
                           { 96000.0, 1 }, { 96000.0, 64 }, { 96000.0, 512 }, { 96000.0, 4096 }, { 96000.0, 0 } };
    constexpr int numSteps = 9;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.blockSize);
        auto instance = load (c.rate, c.blockSize > 0 ? c.blockSize : 1024);
        ASSERT_NE (instance, nullptr);
        restore (*instance, "timing.state");

        GxPluginHost::MovingPlayHead playHead;
        const auto sizes = [&c] (int index) { return c.blockSize > 0 ? c.blockSize : 1 + (index * 397) % 1024; };
        const auto events =
            GxPluginHost::run (*instance, playHead, expectedOnset (numSteps, c.rate, playHead.bpm), sizes);

        std::vector<juce::int64> expected;
        for (int m = 0; m < numSteps; ++m)
            expected.push_back (expectedOnset (m, c.rate, playHead.bpm));

        EXPECT_EQ (noteOnsOnChannel (events, 1), expected);
        instance->releaseResources();
    }
}

TEST_P (GxPluginHostTest, EveryParameterCanBeAutomatedWhilePlaying)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    restore (*instance, "busy.state");
    GxPluginHost::MovingPlayHead playHead;
    for (int i = 0; i < 25; ++i)
    {
        SCOPED_TRACE (parameterIds[i]);
        auto* parameter = parameterById (*instance, parameterIds[i]);
        ASSERT_NE (parameter, nullptr);
        // Values the model holds exactly: a volume, a pan position, a step length.
        const auto value = i <= 8 ? 0.25f : i <= 16 ? 0.75f : 3.0f / 11.0f;
        parameter->setValueNotifyingHost (value);

        GxPluginHost::run (*instance, playHead, playHead.timeInSamples + 2048, [] (int) { return 512; });
        EXPECT_NEAR (parameter->getValue(), value, 1.0e-3);
    }
}

TEST_P (GxPluginHostTest, StateMovesToASecondInstance)
{
    // One row per kind of parameter: a session restores the first value, then the host sets the second before the
    // session is saved again. The restore changes each of them, so the plug-in has a reason to speak of them.
    struct Change
    {
        const char* id;
        float restored;
        float set;
    };
    const Change changes[] = { { "masterVolume", 0.5f, 0.3f },
                               { "t3Quantization", 2.0f / 11.0f, 5.0f / 11.0f },
                               { "t6Pan", 0.7f, 0.2f } };

    const auto fixture = GxPluginHost::readFixtureState ("timing.state");
    auto session = juce::AudioProcessor::getXmlFromBinary (fixture.getData(), (int) fixture.getSize());
    ASSERT_NE (session, nullptr);
    auto* tracks = session->getChildByName ("Tracks");
    ASSERT_TRUE (tracks != nullptr && tracks->getNumChildElements() == 8);
    session->setAttribute ("master-Volume", 0.5);
    tracks->getChildElement (2)->setAttribute ("quantization", 2);
    tracks->getChildElement (5)->setAttribute ("pan", 20);
    juce::MemoryBlock sessionChunk;
    juce::AudioProcessor::copyXmlToBinary (*session, sessionChunk);

    auto first = load();
    auto second = load();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    restore (*first, sessionChunk);
    for (const auto& change : changes)
    {
        auto* parameter = parameterById (*first, change.id);
        ASSERT_NE (parameter, nullptr) << change.id;
        parameter->setValueNotifyingHost (change.set);
    }

    // The host hands automation over with the blocks it processes, as between an edit and a save in a session.
    GxPluginHost::MovingPlayHead stoppedFirst;
    stoppedFirst.playing = false;
    GxPluginHost::run (*first, stoppedFirst, 2048, [] (int) { return 512; });
    EXPECT_TRUE (pumpPosted());

    juce::MemoryBlock chunk;
    first->getStateInformation (chunk);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());

    // The host's copies of the parameters show the values that were set.
    std::vector<std::pair<const char*, float>> set;
    for (const auto& change : changes)
        set.emplace_back (change.id, change.set);
    EXPECT_TRUE (runUntilTheHostShows (*second, set));

    for (const auto& change : changes)
    {
        auto* parameter = parameterById (*second, change.id);
        ASSERT_NE (parameter, nullptr) << change.id;
        EXPECT_NEAR (parameter->getValue(), change.set, 1.0e-3f) << change.id;
    }

    // The second instance plays the first one's pattern.
    GxPluginHost::MovingPlayHead playHead;
    const auto events = GxPluginHost::run (*second, playHead, 44100, [] (int) { return 512; });
    EXPECT_FALSE (noteOnsOnChannel (events, 1).empty());
    EXPECT_TRUE (noteOnsOnChannel (events, 2).empty());
}

TEST_P (GxPluginHostTest, TheHostLearnsEveryValueOfARestoredSession)
{
    // Every parameter away from its default, each track's values differing from the others'.
    const auto fixture = GxPluginHost::readFixtureState ("timing.state");
    auto session = juce::AudioProcessor::getXmlFromBinary (fixture.getData(), (int) fixture.getSize());
    ASSERT_NE (session, nullptr);
    auto* tracks = session->getChildByName ("Tracks");
    ASSERT_TRUE (tracks != nullptr && tracks->getNumChildElements() == 8);

    std::vector<float> expected (25);
    session->setAttribute ("master-Volume", 0.5);
    expected[0] = 0.5f;
    for (int t = 0; t < 8; ++t)
    {
        auto* track = tracks->getChildElement (t);
        const auto volume = 0.1 + 0.05 * t;
        const auto pan = -40 + 10 * t;
        const auto length = t < 7 ? t : 9; // 7 is the default step length
        track->setAttribute ("volume", volume);
        track->setAttribute ("pan", pan);
        track->setAttribute ("quantization", length);
        expected[(size_t) (1 + t)] = (float) volume;
        expected[(size_t) (9 + t)] = (float) (pan + 50) / 100.0f;
        expected[(size_t) (17 + t)] = (float) length / 11.0f;
    }
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*session, chunk);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    restore (*instance, chunk);

    std::vector<std::pair<const char*, float>> restored;
    for (int i = 0; i < 25; ++i)
        restored.emplace_back (parameterIds[i], expected[(size_t) i]);
    EXPECT_TRUE (runUntilTheHostShows (*instance, restored));

    for (int i = 0; i < 25; ++i)
    {
        auto* parameter = parameterById (*instance, parameterIds[i]);
        ASSERT_NE (parameter, nullptr) << parameterIds[i];
        EXPECT_NEAR (parameter->getValue(), expected[(size_t) i], 1.0e-3f) << parameterIds[i];
    }
}

TEST_P (GxPluginHostTest, TheEditorOpensOnScreenAndClosesRepeatedlyWhilePlaying)
{
    if (! xDesktopReady)
        GTEST_SKIP() << "no X display";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    restore (*instance, "busy.state");
    GxPluginHost::MovingPlayHead playHead;
    const auto errorsBefore = GxXDesktop::errorCount();

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        // The host's window, with the plug-in's own view embedded in it and sized by the plug-in.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                auto* peer = editor->getPeer();
                return peer != nullptr && editor->getWidth() > 100 && editor->getHeight() > 100
                       && GxXDesktop::countViewableDescendants (peer->getNativeHandle()) > 0;
            }));

        GxPluginHost::run (*instance, playHead, playHead.timeInSamples + 4096, [] (int) { return 256; });
        EXPECT_TRUE (pumpPosted());
        editor.reset();
        EXPECT_TRUE (pumpPosted());
    }

    // The notes go on after the last editor went.
    const auto events =
        GxPluginHost::run (*instance, playHead, playHead.timeInSamples + 22050, [] (int) { return 512; });
    EXPECT_FALSE (noteOnsOnChannel (events, 1).empty());
    EXPECT_EQ (GxXDesktop::errorCount(), errorsBefore) << GxXDesktop::lastError();
}

TEST_P (GxPluginHostTest, BypassPassesTheInputAndStartsNoNotes)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    restore (*instance, "busy.state");

    auto* bypass = instance->getBypassParameter();
    if (bypass == nullptr)
        GTEST_SKIP() << "the format offers the host no bypass";

    bypass->setValueNotifyingHost (1.0f);

    GxPluginHost::MovingPlayHead playHead;
    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    instance->setPlayHead (&playHead);

    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100), 7);
        instance->processBlock (buffer, midi);

        auto notes = 0;
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                ++notes;

        EXPECT_EQ (notes, 1) << "block " << block;
        playHead.timeInSamples += 512;
    }

    instance->setPlayHead (nullptr);
}

TEST_P (GxPluginHostTest, AnInstanceDestroyedWhilePlayingOnAnotherThreadGoesQuietly)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    restore (*instance, "busy.state");

    GxPluginHost::MovingPlayHead playHead;
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            GxPluginHost::run (*instance, playHead, 44100 * 2,
                               [&] (int)
                               {
                                   ++blocks;
                                   return 256;
                               });
        });

    // Gone as a host removes a plug-in: the transport still runs and notes sound when the last block ends, and
    // what the audio thread posted arrives after the instance has gone.
    EXPECT_TRUE (pumpUntil ([&] { return blocks.load() > 50; }));
    audio.join();
    instance.reset();
    EXPECT_TRUE (pumpPosted());
}

INSTANTIATE_TEST_SUITE_P (Formats, GxPluginHostTest, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& formatInfo)
                          { return GxPluginHost::nameOf (formatInfo.param).toStdString(); });
