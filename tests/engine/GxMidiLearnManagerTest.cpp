/*
 * Checks how controller and key numbers are learned for numbered commands, and how the resulting
 * table goes to an XML file and back. A recorder registered as a listener turns callbacks into
 * short texts, so a test can compare what was announced and in which order. An engine reads the
 * shared mapping file while it is being constructed, so the file must be in place before the
 * engine is. Leaving learn mode writes that file, and a second engine then picks it up.
 */
#include "engine/GxMidiLearnManager.h"

#include "engine/GxManager.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/** Writes every callback down as a short text, in the order heard. */
struct GxLearnRecorder final : GxMidiLearnManager::Listener
{
    void midiLearnActiveChanged (bool active) override { events.push_back (active ? "active" : "inactive"); }
    void mappedComponentChanged (juce::uint8 value, juce::uint8 id) override
    {
        // The uint8 arguments promote to int, so they come out as decimal numbers: controller 20
        // learned for command 5 gives "mapped 20 5".
        events.push_back ("mapped " + juce::String (value) + " " + juce::String (id));
    }
    void removeMappingChanged (juce::uint8 id) override { events.push_back ("removed " + juce::String (id)); }
    void showAssingStateChanged (GxMidiLearnManager::MidiLearnAssignedState state) override
    {
        // The text holds the enumerator's integer value, so the expected hints depend on the
        // enum's numbering; AwaitControlChange is heard as "hint 1".
        events.push_back ("hint " + juce::String ((int) state));
    }

    std::vector<juce::String> events;
};

/** The mapping file is shared by every engine of the process: each test starts and ends without one. */
class GxMidiLearnManagerTest : public ::testing::Test
{
protected:
    GxMidiLearnManagerTest() { GxMidiLearnManager::getDefaultMappingsFile().deleteFile(); }
    ~GxMidiLearnManagerTest() override { GxMidiLearnManager::getDefaultMappingsFile().deleteFile(); }

    // The return type has to be void, because the ASSERT macros leave the function with a plain
    // return.
    static void writeMappingsFile (const juce::String& text)
    {
        const auto file = GxMidiLearnManager::getDefaultMappingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }
};
} // namespace

TEST_F (GxMidiLearnManagerTest, LearningTakesTheNumberFromOtherMappingsOfTheSameModeFirst)
{
    GxTestEngine engine;
    auto& learn = engine.manager.midiLearnManager;
    GxLearnRecorder recorder;
    learn.addListener (&recorder);

    // Writing the fields directly notifies nobody, so the recorder hears only what
    // setMappingComponent does. Command 12 holds 20 as a key, which learning controller 20 must
    // not disturb.
    learn.mappings[9].parameterMapped = 20;
    learn.mappings[12].ccOrKeyMode = false;
    learn.mappings[12].parameterKeyMapped = 20;

    // Selects the command that receives the next number. It stays selected after learning, so the
    // later calls with 20 and 21 still go to command 5.
    learn.mappingComponent = 5;
    learn.setMappingComponent (20);

    EXPECT_EQ (learn.mappings[5].parameterMapped.load(), 20);
    EXPECT_EQ (learn.mappings[9].parameterMapped.load(), GxMidiLearnManager::none);
    EXPECT_EQ (learn.mappings[12].parameterKeyMapped.load(), 20);

    const std::vector<juce::String> first { "removed 9", "mapped 20 5" };
    EXPECT_EQ (recorder.events, first);

    // Learning the same number again clears it from the learned command itself first; a fresh number is only set.
    recorder.events.clear();
    learn.setMappingComponent (20);
    learn.setMappingComponent (21);
    const std::vector<juce::String> again { "removed 5", "mapped 20 5", "mapped 21 5" };
    EXPECT_EQ (recorder.events, again);

    // Key mode learns among key-mode mappings only.
    recorder.events.clear();
    // By now command 5 holds controller 21 and command 12 still holds key 20, so learning key 20
    // for command 7 takes it from command 12 alone.
    learn.mappings[7].ccOrKeyMode = false;
    learn.mappingComponent = 7;
    learn.setMappingComponent (20);
    EXPECT_EQ (learn.mappings[12].parameterKeyMapped.load(), GxMidiLearnManager::none);
    EXPECT_EQ (learn.mappings[5].parameterMapped.load(), 21);
    const std::vector<juce::String> keys { "removed 12", "mapped 20 7" };
    EXPECT_EQ (recorder.events, keys);

    // Clearing all goes back to controller mode and keeps TOGGLE/BUTTON.
    learn.mappings[7].toggleType = false;
    learn.removeAllMappings();
    EXPECT_TRUE (learn.mappings[7].ccOrKeyMode.load());
    EXPECT_FALSE (learn.mappings[7].toggleType.load());
    EXPECT_EQ (learn.mappings[7].parameterKeyMapped.load(), GxMidiLearnManager::none);

    // The recorder is declared after the engine and so destroyed before it; it must be
    // unregistered while both exist.
    learn.removeListener (&recorder);
}

TEST_F (GxMidiLearnManagerTest, LeavingLearnModeWritesAFileTheNextEngineReadsBack)
{
    {
        GxTestEngine engine;
        auto& learn = engine.manager.midiLearnManager;
        GxLearnRecorder recorder;
        learn.addListener (&recorder);

        learn.setActive (true);
        learn.mappingComponent = 3;
        learn.setShowAssingState (GxMidiLearnManager::MidiLearnAssignedState::AwaitControlChange);
        // Controller 0 is a real number and must stay distinct from none, which is stored as 255.
        learn.mappings[3].parameterMapped = 0;
        learn.mappings[136].ccOrKeyMode = false;
        learn.mappings[136].toggleType = false;
        learn.mappings[136].parameterKeyMapped = 127;
        // Besides saving, this clears the selected command and sets the hint back to 0.
        learn.setActive (false);

        EXPECT_EQ (learn.mappingComponent.load(), GxMidiLearnManager::none);
        const std::vector<juce::String> heard { "active", "hint 0", "hint 1", "inactive", "hint 0" };
        EXPECT_EQ (recorder.events, heard);
        learn.removeListener (&recorder);
    }

    const auto file = GxMidiLearnManager::getDefaultMappingsFile();
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CRLF pair taken out, a remaining newline would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "MidiMappings");
    // 137 commands with four attributes each, in command order: the last field of command 136 is
    // at 136 * 4 + 3 = 547.
    ASSERT_EQ (root->getNumAttributes(), 548);
    EXPECT_EQ (root->getAttributeName (0), "ccOrKeyMode0");
    EXPECT_EQ (root->getAttributeName (1), "ToggleType0");
    EXPECT_EQ (root->getAttributeName (2), "ParameterMapped0");
    EXPECT_EQ (root->getAttributeName (547), "ParameterKeyMapped136");
    EXPECT_EQ (root->getStringAttribute ("ParameterMapped1"), "255");

    GxTestEngine reader;
    const auto& mappings = reader.manager.midiLearnManager.mappings;
    EXPECT_EQ (mappings[3].parameterMapped.load(), 0);
    EXPECT_FALSE (mappings[136].ccOrKeyMode.load());
    EXPECT_FALSE (mappings[136].toggleType.load());
    EXPECT_EQ (mappings[136].parameterKeyMapped.load(), 127);
    EXPECT_EQ (mappings[0].parameterMapped.load(), GxMidiLearnManager::none);
    EXPECT_TRUE (mappings[0].toggleType.load());
}

TEST_F (GxMidiLearnManagerTest, ForeignOrDamagedFilesLoadWithoutHarm)
{
    struct Case
    {
        const char* name;
        juce::String text;
        int controllerOf3; // expected parameterMapped of command 3
    };

    // Range is judged before narrowing to uint8: cut to eight bits, 300 would become controller 44
    // and -4 would become 252. Text without digits parses as 0, which is in range and therefore
    // kept.
    const Case cases[] = {
        { "lower-case root tag is read", "<midimappings ParameterMapped3=\"12\"/>", 12 },
        { "other root tag is ignored", "<MidiMapping ParameterMapped3=\"12\"/>", 255 },
        { "out of range reads as none", "<MidiMappings ParameterMapped3=\"300\"/>", 255 },
        { "negative reads as none", "<MidiMappings ParameterMapped3=\"-4\"/>", 255 },
        { "not a number reads as 0", "<MidiMappings ParameterMapped3=\"abc\"/>", 0 },
        { "attribute names are exact", "<MidiMappings parametermapped3=\"12\"/>", 255 },
        { "binary garbage", juce::String::fromUTF8 ("\x01\xff\xfe<\x00", 5), 255 },
        { "empty file", "", 255 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeMappingsFile (c.text);

        // Created anew for each case, after the write, since construction is what loads the file.
        GxTestEngine engine;
        const auto& mappings = engine.manager.midiLearnManager.mappings;
        EXPECT_EQ ((int) mappings[3].parameterMapped.load(), c.controllerOf3);
        // No case supplies this attribute, so the default, controller mode, has to remain.
        EXPECT_TRUE (mappings[3].ccOrKeyMode.load());
        EXPECT_EQ (mappings[4].parameterMapped.load(), GxMidiLearnManager::none);
    }
}
