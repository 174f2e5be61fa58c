/*
 * Tests the parameters a plug-in host sees for master volume, track volume, pan and step length,
 * and the traffic between them and the engine's model. Values set through a parameter go into the
 * model and on to the interface's listeners, while commands on the controls manager change the
 * model and are told to the host. A recorder attached to the processor notes what the host hears,
 * and the tests compare that with the model. What a change on another thread has to announce
 * arrives through posted messages, so those tests join the thread, pump the messages and then
 * look.
 */
#include "engine/GxExposedParameter.h"

#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
/** What the host hears through the processor: gestures and value changes, in order. */
struct GxHostRecorder final : juce::AudioProcessorListener
{
    // One call heard from the processor. Gesture calls bring no value with them, so theirs is
    // stored as 0.
    struct Event
    {
        enum class Kind
        {
            begin,
            change,
            end
        };

        Kind kind;
        int index;
        float value;
    };

    // The event list has no lock, so a test that raises events on another thread has to join that
    // thread before it reads them.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Event::Kind::change, index, value });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::Kind::begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::Kind::end, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The parameters told, in order, each checked for a complete gesture around exactly one change. */
    std::vector<std::pair<int, float>> gestures() const
    {
        // Walks the events in threes, which suits tests where each change has a begin and an end
        // of its own. Two changes inside one gesture make four events and would fail here, so such
        // a test must read the events directly.
        std::vector<std::pair<int, float>> result;

        for (size_t i = 0; i < events.size(); i += 3)
        {
            // With four events the second round starts at 3, and 3 + 2 lies past the end: the
            // leftover event is reported as a failure instead of being read out of bounds.
            if (i + 2 >= events.size())
            {
                ADD_FAILURE() << "incomplete gesture at event " << i;
                break;
            }

            const auto& begin = events[i];
            const auto& change = events[i + 1];
            const auto& end = events[i + 2];
            EXPECT_EQ (begin.kind, Event::Kind::begin);
            EXPECT_EQ (change.kind, Event::Kind::change);
            EXPECT_EQ (end.kind, Event::Kind::end);
            // All three events must name the same parameter; a begin for 3 closed by an end for 4
            // is not a gesture.
            EXPECT_TRUE (begin.index == change.index && change.index == end.index);
            result.emplace_back (change.index, change.value);
        }

        return result;
    }

    std::vector<Event> events;
};

/** Counts what the track listeners of the interface hear. */
struct GxMixCounter final : GxTrack::Listener
{
    void quantizationChanged (juce::uint8, GxNoteLength) override { ++quantizations; }
    void panChanged (juce::uint8, double) override { ++pans; }

    int quantizations = 0;
    int pans = 0;
};

// The indices fall into four blocks: 0 is the master volume, 1 to 8 are the track volumes, 9 to 16
// the pans and 17 to 24 the step lengths. With tracks counted from 0, track 2 therefore has volume
// 3, pan 11 and step length 19.
constexpr int numParameters = GxControlsManager::ExposedParameter::numParameters;
// Twelve step lengths spread evenly over 0 to 1 leave eleven gaps, so length number 5 is 5/11 as a
// host value.
constexpr float eleventh = 1.0f / 11.0f;
} // namespace

class GxHostParametersTest : public ::testing::Test
{
protected:
    // The recorder is registered once all members exist and removed in the destructor body while
    // they still do. It is declared after the engine and so is destroyed before it; left
    // registered, it would leave the processor with a dangling pointer.
    GxHostParametersTest() { engine.processor.addListener (&host); }
    ~GxHostParametersTest() override { engine.processor.removeListener (&host); }

    // Yields the same object the processor registered at this index, so tests can call it as a
    // host would.
    GxControlsManager::ExposedParameter& parameter (int index) { return *controls.exposedParameters[(size_t) index]; }
    GxTrack& track (int index) { return manager.getTrack (index); }

    // A plug-in wrapper that is not the standalone program; the tests below run as a host sees the engine.
    GxScopedWrapperType wrapper { juce::AudioProcessor::wrapperType_VST3 };
    // Must stay below the wrapper: the engine creates its parameters according to the wrapper type
    // in force while it is built, and under the standalone type it has none.
    GxTestEngine engine;
    GxManager& manager = engine.manager;
    GxControlsManager& controls = manager.controlsManager;
    GxHostRecorder host;
};

//==============================================================================
TEST (GxHostParametersHostingTest, OnlyThePluginHasParameters)
{
    {
        // Each half has its own block, so the first engine and its wrapper type are gone before
        // the second type is set.
        const GxScopedWrapperType plugin (juce::AudioProcessor::wrapperType_LV2);
        GxTestEngine engine;
        const auto& listed = engine.manager.controlsManager.exposedParameters;
        const auto& registered = engine.processor.getParameters();

        // These sizes are asserted, not just expected, because the loop below indexes both lists
        // up to numParameters.
        ASSERT_EQ (registered.size(), numParameters);
        ASSERT_EQ ((int) listed.size(), numParameters);

        // The processor owns them and numbers them in registration order, which is the index order.
        for (int i = 0; i < numParameters; ++i)
        {
            // Compares addresses: the manager's list refers to the processor's own objects and
            // holds no copies.
            EXPECT_EQ (registered[i], listed[(size_t) i]);
            EXPECT_EQ (listed[(size_t) i]->getParameterIndex(), i);
            EXPECT_EQ (listed[(size_t) i]->index, i);
        }
    }

    {
        const GxScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
        GxTestEngine engine;
        EXPECT_TRUE (engine.processor.getParameters().isEmpty());
        EXPECT_TRUE (engine.manager.controlsManager.exposedParameters.empty());

        // The commands still work, and there is nobody to tell.
        engine.manager.controlsManager.setVolumeForTrack (0, 0.5f, false);
        // An exact comparison is fine here, since 0.5 has an exact float representation.
        EXPECT_EQ (engine.manager.getTrack (0).volume, 0.5f);
    }
}

TEST_F (GxHostParametersTest, NamesIdsDefaultsAndStepsFollowTheTable)
{
    struct Case
    {
        int index;
        const char* name;
        const char* id;
        float defaultValue;
        int steps;
        bool discrete;
        const char* defaultText;
    };

    const auto continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    // Takes the first and last entry of each track block, so a block that starts one index off
    // shows up at its edges: 8 must still be a volume and 9 already a pan.
    const Case cases[] = {
        { 0, "Master Volume", "masterVolume", 0.9f, continuous, false, "0.90" },
        { 1, "T1 Volume", "t1Volume", 0.9f, continuous, false, "0.90" },
        { 8, "T8 Volume", "t8Volume", 0.9f, continuous, false, "0.90" },
        { 9, "T1 Pan", "t1Pan", 0.5f, 101, true, "0.00" },
        { 16, "T8 Pan", "t8Pan", 0.5f, 101, true, "0.00" },
        { 17, "T1 Quantization", "t1Quantization", 7.0f / 11.0f, 12, true, "1/16" },
        { 24, "T8 Quantization", "t8Quantization", 7.0f / 11.0f, 12, true, "1/16" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = parameter (c.index);

        // The length limit of 4 is not applied: "Master Volume" has to come back whole.
        EXPECT_EQ (p.getName (4), c.name);
        EXPECT_EQ (p.getParameterID(), c.id);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p.getDefaultValue(), c.defaultValue);
        EXPECT_EQ (p.getNumSteps(), c.steps);
        EXPECT_EQ (p.isDiscrete(), c.discrete);
        // The text shows the model's value, not the host's: a pan of 0.5 reads "0.00", the centre
        // of -50 to 50.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 16), c.defaultText);
        EXPECT_TRUE (p.getLabel().isEmpty());
        EXPECT_FALSE (p.isBoolean());
        EXPECT_TRUE (p.isAutomatable());
    }

    // The defaults are the model's own: a new engine reads exactly them.
    for (int i = 0; i < numParameters; ++i)
        EXPECT_FLOAT_EQ (parameter (i).getValue(), parameter (i).getDefaultValue()) << "parameter " << i;
}

TEST_F (GxHostParametersTest, IdsAreUniqueLetterFirstAndSeenByTheWrappers)
{
    std::set<juce::String> ids;

    for (auto* p : engine.processor.getParameters())
    {
        // The plug-in wrappers find IDs only on this base; anything else is numbered by position.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        // Stops the test here, because the pointer is dereferenced next.
        ASSERT_NE (withId, nullptr);

        const auto id = withId->paramID;
        EXPECT_TRUE (juce::CharacterFunctions::isLetter (id[0])) << id;
        EXPECT_TRUE (id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) << id;
        // The second member of the result is false when the set already holds the ID, so a
        // duplicate fails at the parameter that repeats it.
        EXPECT_TRUE (ids.insert (id).second) << id;
    }

    EXPECT_EQ ((int) ids.size(), numParameters);
}

//==============================================================================
TEST_F (GxHostParametersTest, ValueReadsTheModelNow)
{
    struct Case
    {
        int index;
        // Changes the model directly, past the parameter, so the value read afterwards cannot be
        // one the parameter stored when it was set.
        std::function<void()> change;
        float expected;
    };

    // Pan p is expected as (p + 50) / 100, so -50, 0 and 50 give 0, 0.5 and 1. Step length q is
    // expected as q / 11, so Eighth, number 5, gives 5/11. Index 22 is 17 + 5 and so belongs to
    // track 5.
    const Case cases[] = {
        { 0, [&] { manager.setMasterVolume (0.25f); }, 0.25f },
        { 3, [&] { track (2).setVolume (0.3f, false); }, 0.3f },
        { 9, [&] { track (0).setPan (-50, false); }, 0.0f },
        { 9, [&] { track (0).setPan (0, false); }, 0.5f },
        { 9, [&] { track (0).setPan (50, false); }, 1.0f },
        { 17, [&] { track (0).setQuantization (GxNoteLength::Whole, false); }, 0.0f },
        { 17, [&] { track (0).setQuantization (GxNoteLength::SixtyFourth, false); }, 1.0f },
        { 22, [&] { track (5).setQuantization (GxNoteLength::Eighth, false); }, 5.0f * eleventh },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.index << " expected " << c.expected);
        c.change();
        EXPECT_FLOAT_EQ (parameter (c.index).getValue(), c.expected);
    }
}

TEST_F (GxHostParametersTest, HostValuesMapOntoTheModelRoundingTiesToEvenAndClampingTheEdges)
{
    struct Case
    {
        int index;
        float value;
        float model; // master or track volume, pan, or step length
    };

    // A pan value v becomes v * 100 - 50, so 0.375 gives -12.5 and ends at -12. The value 300
    // would give 29950, far outside an eight-bit integer, so the limit has to be applied before
    // the result is narrowed; otherwise it would wrap to some ordinary-looking pan.
    const Case cases[] = {
        { 0, 0.4f, 0.4f },  { 0, 1.5f, 1.0f },   { 4, 0.0f, 0.0f },  { 4, -0.2f, 0.0f }, { 4, 7.0f, 1.0f },
        { 11, 0.25f, -25 }, { 11, 0.375f, -12 }, { 11, 0.625f, 12 }, // -12.5 and 12.5 go to the even neighbours
        { 11, -3.0f, -50 }, { 11, 1.7f, 50 },    { 11, 300.0f, 50 }, { 19, 0.5f, 6 }, // 5.5 goes to "1/8T"
        { 19, 1.0f, 11 },   { 19, 0.0f, 0 },     { 19, 2.0f, 11 },   { 19, -1.0f, 0 },   { 19, 4.0f * eleventh, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.index << " value " << c.value);
        parameter (c.index).setValue (c.value);

        // The index decides which model field the expected number is compared with. The last
        // branch serves index 19, the step length of track 2.
        if (c.index == 0)
            EXPECT_FLOAT_EQ (manager.masterVolume.load(), c.model);
        else if (c.index == 4)
            EXPECT_FLOAT_EQ (track (3).volume, c.model);
        else if (c.index == 11)
            EXPECT_EQ ((int) track (2).pan, (int) c.model);
        else
            EXPECT_EQ ((int) track (2).quantization, (int) c.model);

        // What the host reads back always lies in its range.
        EXPECT_TRUE (parameter (c.index).getValue() >= 0.0f && parameter (c.index).getValue() <= 1.0f);
    }

    // Not a number changes nothing anywhere.
    for (int i = 0; i < numParameters; ++i)
    {
        // The comparison below also catches a stored NaN, since NaN compares unequal to
        // everything, including the value kept here.
        const auto before = parameter (i).getValue();
        parameter (i).setValue (std::nanf (""));
        EXPECT_EQ (parameter (i).getValue(), before) << "parameter " << i;
    }
}

TEST_F (GxHostParametersTest, EveryModelValueSurvivesTheTripThroughTheHost)
{
    // Parameter 9 is the pan of track 0. All 101 positions are tried, because a rounding slip in
    // the division by 100 could shift single values while the ends and the centre still come out
    // right.
    auto& pan = parameter (9);
    for (int p = -50; p <= 50; ++p)
    {
        track (0).setPan ((juce::int8) p, false);
        const auto value = pan.getValue();

        // Moves the model away first, so that setValue has to bring the pan back itself and cannot
        // pass on a value left in place.
        track (0).setPan (0, false);
        pan.setValue (value);
        EXPECT_EQ ((int) track (0).pan, p);
        // Second trip, this time through the displayed text: a pan of -37 becomes 0.13, then
        // "-37.00", then 0.13 and -37 again.
        pan.setValue (pan.getValueForText (pan.getText (value, 16)));
        EXPECT_EQ ((int) track (0).pan, p);
    }

    // The step length of track 7, the last parameter.
    auto& length = parameter (24);
    for (int q = 0; q < GxGlobal::numNoteLengths; ++q)
    {
        // Uses the number q directly as the model's enum value, so this loop also pins the order
        // of the note lengths to the order of their strings.
        const auto value = (float) q * eleventh;
        EXPECT_EQ (length.getText (value, 16), GxGlobal::noteLengthStrings[q]);
        EXPECT_FLOAT_EQ (length.getValueForText (length.getText (value, 16)), value);

        length.setValue (value);
        EXPECT_EQ ((int) track (7).quantization, q);
        EXPECT_FLOAT_EQ (length.getValue(), value);
    }
}

TEST_F (GxHostParametersTest, TextsAndTheirValues)
{
    struct TextCase
    {
        int index;
        float value;
        const char* text;
    };

    // Out-of-range values are limited before they are shown: 1.4 reads as "1.00" and a pan of 1.5
    // as "50.00". A step length that is not a number gives an empty text instead of an arbitrary
    // entry from the name table.
    const TextCase texts[] = {
        { 0, 0.9f, "0.90" },   { 5, 0.123f, "0.12" },      { 5, 1.4f, "1.00" },          { 9, 0.0f, "-50.00" },
        { 9, 0.75f, "25.00" }, { 9, 1.5f, "50.00" },       { 17, 7.0f / 11.0f, "1/16" }, { 17, 0.5f, "1/8T" },
        { 17, 3.0f, "1/64" },  { 17, std::nanf (""), "" },
    };

    for (const auto& c : texts)
        EXPECT_EQ (parameter (c.index).getText (c.value, 16), c.text) << "parameter " << c.index << " " << c.value;

    struct ValueCase
    {
        int index;
        const char* text;
        float value;
    };

    // Typed text is read in the units shown, so pan "25" is (25 + 50) / 100 = 0.75. Words after a
    // number are ignored, and text without a number counts as 0, which for pan is the centre, 0.5.
    // Step length names match in either case, and an unknown name gives 0, the first length.
    const ValueCase values[] = {
        { 3, "0.5", 0.5f },           { 0, "0.75 gain", 0.75f },    { 0, "loud", 0.0f },  { 0, "3", 1.0f },
        { 9, "25", 0.75f },           { 9, "-50.00", 0.0f },        { 9, "-80", 0.0f },   { 9, "", 0.5f },
        { 17, "1/8T", 6 * eleventh }, { 17, "1/8t", 6 * eleventh }, { 17, "1/64", 1.0f }, { 17, "fast", 0.0f },
    };

    for (const auto& c : values)
        EXPECT_FLOAT_EQ (parameter (c.index).getValueForText (c.text), c.value)
            << "parameter " << c.index << " \"" << c.text << "\"";
}

TEST_F (GxHostParametersTest, ResettingToDefaultsGivesTheModelDefaults)
{
    // Everything is moved off its default first; otherwise a reset that did nothing would pass as
    // well.
    manager.setMasterVolume (0.2f);
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        track (i).setVolume (0.1f, false);
        track (i).setPan (-30, false);
        track (i).setQuantization (GxNoteLength::Whole, false);
    }

    for (auto* p : controls.exposedParameters)
        p->setValue (p->getDefaultValue());

    EXPECT_FLOAT_EQ (manager.masterVolume.load(), 0.9f);
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (track (i).volume, 0.9f);
        EXPECT_EQ (track (i).pan, 0);
        // Sixteenth is length number 7, which is why the parameter's default is 7/11.
        EXPECT_EQ (track (i).quantization, GxNoteLength::Sixteenth);
    }
}

//==============================================================================
TEST (GxHostParametersHostingTest, AnLv2HostIsToldEveryValueOnceThePluginIsPrepared)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    struct Case
    {
        Wrapper type;
        bool isTold;
    };

    // A VST3 host reads the values of a new instance itself.
    for (const auto c : { Case { Wrapper::wrapperType_LV2, true }, Case { Wrapper::wrapperType_VST3, false } })
    {
        SCOPED_TRACE (c.isTold ? "LV2" : "VST3");
        const GxScopedWrapperType plugin (c.type);
        // The AudioProcessor constructor takes its wrapperType from this setting, so it has to be
        // made before the processor is built. It is set back to undefined right after, so that
        // processors built later do not inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        GxProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
        ASSERT_EQ (processor.wrapperType, c.type);

        // Values away from the defaults, as a session restored before the host prepares the plug-in leaves them.
        auto& controls = processor.manager.controlsManager;
        // The last argument marks a change as coming from the host, and such a change is not told
        // back to it.
        controls.setVolumeForMasterTrack (0.4f, true);
        controls.setPanForTrack (5, 30, true);

        // Attached after the changes above, so that whatever it records comes from prepareToPlay
        // alone.
        GxHostRecorder host;
        processor.addListener (&host);
        processor.prepareToPlay (48000.0, 512);
        // The recorder is destroyed before the processor at the end of each round, so it has to be
        // taken off first.
        processor.removeListener (&host);

        if (! c.isTold)
        {
            EXPECT_TRUE (host.events.empty());
            continue;
        }

        // Every parameter once, with the value it holds, and no gesture: this is no user's edit.
        ASSERT_EQ ((int) host.events.size(), numParameters);
        for (int i = 0; i < numParameters; ++i)
        {
            const auto& event = host.events[(size_t) i];
            EXPECT_EQ (event.kind, GxHostRecorder::Event::Kind::change);
            EXPECT_EQ (event.index, i);
            // Index 14 is the pan of track 5: 30 becomes (30 + 50) / 100 = 0.8. The order of the
            // conditions matters, since 14 must be picked out before the test for the remaining
            // pans, up to 16, gives 0.5.
            const auto expected = i == 0 ? 0.4f : i <= 8 ? 0.9f : i == 14 ? 0.8f : i <= 16 ? 0.5f : 7.0f / 11.0f;
            EXPECT_NEAR (event.value, expected, 1.0e-6f) << i;
        }
    }
}

TEST_F (GxHostParametersTest, HostChangesReachTheModelAndAreNotSentBack)
{
    GxMixCounter counter;
    track (3).addListener (&counter);

    // Index 20 is the step length of track 3 and index 12 its pan; 5/11 stands for Eighth and 0
    // for hard left, -50.
    parameter (20).setValue (5.0f * eleventh);
    parameter (12).setValue (0.0f);

    EXPECT_EQ (track (3).pan, -50);
    // Also makes sure that a step length set by the host stays on its own track, although the
    // command for lengths can set all tracks at once.
    for (int i = 0; i < GxGlobal::numTracks; ++i)
        EXPECT_EQ (track (i).quantization, i == 3 ? GxNoteLength::Eighth : GxNoteLength::Sixteenth) << "track " << i;

    // The interface hears of the change; the host, which made it, does not.
    EXPECT_EQ (counter.quantizations, 1);
    EXPECT_EQ (counter.pans, 1);

    // From a host thread the model changes at once and the interface hears of it later, on the message thread.
    std::thread ([&] { parameter (12).setValue (1.0f); }).join();
    // Holds before any messages are pumped: the model was written on the calling thread, and the
    // join above makes that write visible here.
    EXPECT_EQ (track (3).pan, 50);
    gxPumpPosted();
    EXPECT_EQ (counter.pans, 2);

    EXPECT_TRUE (host.events.empty());
    // The counter dies at the end of this test while the track lives on in the fixture, so it must
    // not stay registered.
    track (3).removeListener (&counter);
}

TEST_F (GxHostParametersTest, CommandsTellTheHostInGestures)
{
    using Told = std::vector<std::pair<int, float>>;

    struct Case
    {
        const char* name;
        std::function<void()> command;
        // The expected parameter indices and values in the order told; empty when the host must
        // hear nothing.
        Told told;
    };

    // The cases run in order on one engine, and the "unchanged" ones rely on the values set above
    // them. Volume and pan commands count tracks from 0, so volume track 2 is index 3. The length
    // command counts from 1, so track 4 is index 20; 0 means all tracks, and 9 matches none.
    // Lengths are told even when unchanged: "all lengths" expects eight gestures although only one
    // track differs.
    const Case cases[] = {
        { "master", [&] { controls.setVolumeForMasterTrack (0.5f, false); }, { { 0, 0.5f } } },
        { "volume", [&] { controls.setVolumeForTrack (2, 0.4f, false); }, { { 3, 0.4f } } },
        { "pan", [&] { controls.setPanForTrack (0, 25, false); }, { { 9, 0.75f } } },
        { "one length",
          [&] { controls.setQuantizationForTrack (4, GxNoteLength::Quarter, true, false); },
          { { 20, 3 * eleventh } } },
        { "all lengths",
          [&] { controls.setQuantizationForTrack (0, GxNoteLength::Sixteenth, true, false); },
          { { 17, 7 * eleventh },
            { 18, 7 * eleventh },
            { 19, 7 * eleventh },
            { 20, 7 * eleventh },
            { 21, 7 * eleventh },
            { 22, 7 * eleventh },
            { 23, 7 * eleventh },
            { 24, 7 * eleventh } } },
        { "from the host", [&] { controls.setVolumeForTrack (1, 0.2f, true); }, {} },
        { "unchanged master", [&] { controls.setVolumeForMasterTrack (0.5f, false); }, {} },
        { "unchanged volume", [&] { controls.setVolumeForTrack (2, 0.4f, false); }, {} },
        { "unchanged pan", [&] { controls.setPanForTrack (0, 25, false); }, {} },
        { "from the host, all lengths",
          [&] { controls.setQuantizationForTrack (0, GxNoteLength::Half, true, true); },
          {} },
        { "no such track", [&] { controls.setQuantizationForTrack (9, GxNoteLength::Half, true, false); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.events.clear();
        c.command();

        const auto told = host.gestures();
        // Equal sizes are required before the loop reads both lists by the same index.
        ASSERT_EQ (told.size(), c.told.size());
        for (size_t i = 0; i < told.size(); ++i)
        {
            EXPECT_EQ (told[i].first, c.told[i].first);
            EXPECT_FLOAT_EQ (told[i].second, c.told[i].second);
        }
    }

    // The model holds what the commands set; telling the host wrote nothing else back.
    EXPECT_FLOAT_EQ (manager.masterVolume.load(), 0.5f);
    EXPECT_FLOAT_EQ (track (2).volume, 0.4f);
    EXPECT_EQ (track (0).pan, 25);
    // Half was set by the case that acts as the host for all lengths: the host heard nothing of
    // it, yet the model took it.
    EXPECT_EQ (track (4).quantization, GxNoteLength::Half);
}

TEST_F (GxHostParametersTest, ResetMixerTellsVolumeThenPanPerTrackThenTheMaster)
{
    // Away from the defaults first: a value the host already holds is not told again.
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        // Marked as coming from the host, so the recorder is still empty when the reset begins.
        controls.setVolumeForTrack ((juce::uint8) i, 0.5f, true);
        controls.setPanForTrack ((juce::uint8) i, 10, true);
    }
    controls.setVolumeForMasterTrack (0.5f, true);

    controls.resetMixer();

    const auto told = host.gestures();
    // Two gestures for each of the eight tracks and one for the master make 17.
    ASSERT_EQ (told.size(), 17u);

    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        // Track i takes places 2i and 2i + 1: for track 2, places 4 and 5 hold its volume, 3, and
        // its pan, 11.
        EXPECT_EQ (told[(size_t) (2 * i)].first, 1 + i);
        EXPECT_EQ (told[(size_t) (2 * i + 1)].first, 9 + i);
    }

    EXPECT_EQ (told.back().first, 0);
}

TEST_F (GxHostParametersTest, ALockedTrackTellsTheHostTheLengthItKept)
{
    // The lock is set on track 1 counted from 0, the same track the length command below calls 2.
    track (1).setLockTrack (true);
    controls.setQuantizationForTrack (2, GxNoteLength::Eighth, true, false);

    EXPECT_EQ (track (1).quantization, GxNoteLength::Sixteenth);
    const auto told = host.gestures();
    // The refused change is still told, with the value the track kept, 7/11, and not the 5/11 that
    // was asked for.
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].first, 18);
    EXPECT_FLOAT_EQ (told[0].second, 7 * eleventh);
}

TEST_F (GxHostParametersTest, ChangesOffTheMessageThreadArePostedAndCarryTheLatestValue)
{
    std::thread ([&] { controls.setVolumeForTrack (1, 0.3f, false); }).join();

    // Nothing reached the host on the other thread; the model has changed all the same.
    EXPECT_TRUE (host.events.empty());
    EXPECT_FLOAT_EQ (track (1).volume, 0.3f);

    // Delivers the posted message on this thread, which acts as the message thread in these tests.
    gxPumpPosted();
    auto told = host.gestures();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].first, 2);
    EXPECT_FLOAT_EQ (told[0].second, 0.3f);

    // A change made after the posted one, before it arrives, is not undone by it.
    host.events.clear();
    // Leaves a message waiting that was posted when the pan was -20; the next line sets 40 before
    // that message is delivered.
    std::thread ([&] { controls.setPanForTrack (1, -20, false); }).join();
    controls.setPanForTrack (1, 40, false);
    gxPumpPosted();

    EXPECT_EQ (track (1).pan, 40);
    told = host.gestures();
    // How many gestures arrive is left open. What counts is that the last one carries the present
    // pan, (40 + 50) / 100 = 0.9, so the message has to read the model on arrival instead of
    // bringing -20 along.
    ASSERT_FALSE (told.empty());
    EXPECT_EQ (told.back().first, 10);
    EXPECT_FLOAT_EQ (told.back().second, 0.9f);
}

// A restored session goes to the host only while the host is handing it over: the wrappers take the values as read
// back then (VST3 ignores them inside its own hand-over and reads the parameters itself). Sent as edits, they would
// arrive later, after the host's next changes (posted from a host thread, or queued by the host), and write the
// session's old values over them before the next save.
TEST (GxHostParametersStateTest, AStateTheHostHandsOverIsNotSentBackAsEdits)
{
    const GxScopedWrapperType plugin (juce::AudioProcessor::wrapperType_VST3);
    GxProcessor processor;
    auto& controls = processor.manager.controlsManager;
    // A reference to the track's own field, so each check below reads the length as it stands
    // then.
    auto& length = processor.manager.getTrack (2).quantization;

    // The session differs from the engine in a master volume and a step length; both readers would tell of them.
    controls.setVolumeForMasterTrack (0.5f, true);
    controls.setQuantizationForTrack (3, GxNoteLength::Eighth, true, true);
    // Saved while volume and length are off their defaults; every round loads this same block.
    juce::MemoryBlock session;
    processor.getStateInformation (session);

    GxHostRecorder host;
    processor.addListener (&host);

    struct Case
    {
        const char* thread;
        // Runs the given function on the thread the case is named after and returns only when it
        // has finished.
        std::function<void (const std::function<void()>&)> runOn;
    };
    const Case cases[] = { { "message thread", [] (const std::function<void()>& f) { f(); } },
                           { "host thread", [] (const std::function<void()>& f) { std::thread (f).join(); } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thread);
        // Puts both values back to something other than the session's, so that each load really
        // has to change them. The host flag keeps this step from posting anything.
        controls.setVolumeForMasterTrack (0.9f, true);
        controls.setQuantizationForTrack (3, GxNoteLength::Sixteenth, true, true);
        host.events.clear();

        c.runOn ([&] { processor.setStateInformation (session.getData(), (int) session.getSize()); });
        // Counted before the messages are pumped: anything posted during the load would raise the
        // count afterwards and fail the check below.
        const auto duringHandOver = host.events.size();
        gxPumpPosted();

        EXPECT_FLOAT_EQ (processor.manager.masterVolume.load(), 0.5f);
        EXPECT_EQ (length, GxNoteLength::Eighth);
        EXPECT_EQ (host.events.size(), duringHandOver) << "told after the hand-over";

        using Kind = GxHostRecorder::Event::Kind;
        // Plain value changes during the hand-over are allowed, but no begin or end, which would
        // mark them as a user's edit.
        for (const auto& event : host.events)
            EXPECT_EQ (event.kind, Kind::change) << "a gesture for parameter " << event.index;
    }

    // The restore over, the system's own changes reach the host again.
    host.events.clear();
    // Guards against the silence during a load staying on afterwards. The command's track 3 is
    // index 19, and Quarter is number 3, hence 3/11.
    controls.setQuantizationForTrack (3, GxNoteLength::Quarter, true, false);
    const auto told = host.gestures();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].first, 19);
    EXPECT_FLOAT_EQ (told[0].second, 3 * eleventh);

    processor.removeListener (&host);
}

TEST (GxHostParametersLifetimeTest, APostedChangeOutlivedByItsEngineIsDropped)
{
    const GxScopedWrapperType plugin (juce::AudioProcessor::wrapperType_VST3);
    // Held by pointer so that the engine can be destroyed in the middle of the test, while its
    // message is still waiting.
    auto engine = std::make_unique<GxTestEngine>();

    // Changed on another thread so that the news for the host is posted and not delivered at once.
    std::thread ([&] { engine->manager.controlsManager.setVolumeForMasterTrack (0.1f, false); }).join();
    engine.reset();

    gxPumpPosted();
    // There is nothing left to compare: the test passes by getting here without the message having
    // touched the destroyed engine.
    SUCCEED();
}

TEST_F (GxHostParametersTest, AGestureTheEditorOpenedCarriesEveryValueWithoutGesturesOfItsOwn)
{
    auto& volume = parameter (3);
    // While this flag is set, a command sends its value without a begin and end. It is raised
    // before the gesture opens and lowered after it closes, so no command can fall between the two
    // and nest a gesture.
    volume.inGesture = true;
    volume.beginChangeGesture();
    controls.setVolumeForTrack (2, 0.3f, false);
    controls.setVolumeForTrack (2, 0.6f, false);
    volume.endChangeGesture();
    volume.inGesture = false;

    using Kind = GxHostRecorder::Event::Kind;
    // Begin, two changes and end make four; with a gesture around each value there would be eight.
    // The events are read directly because gestures() expects exactly one change in each gesture.
    ASSERT_EQ (host.events.size(), 4u);
    EXPECT_EQ (host.events[0].kind, Kind::begin);
    EXPECT_EQ (host.events[1].kind, Kind::change);
    EXPECT_FLOAT_EQ (host.events[1].value, 0.3f);
    EXPECT_EQ (host.events[2].kind, Kind::change);
    EXPECT_FLOAT_EQ (host.events[2].value, 0.6f);
    EXPECT_EQ (host.events[3].kind, Kind::end);
    for (const auto& event : host.events)
        EXPECT_EQ (event.index, 3);
}
