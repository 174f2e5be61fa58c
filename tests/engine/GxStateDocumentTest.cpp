/*
 * These tests turn an engine's state into an XML document or a binary host chunk, load it into
 * another or the same engine, and compare the result. Most comparisons use the text that save()
 * returns: equal text before and after means a load changed nothing that a document carries, and
 * equal text from two engines means a round trip lost nothing. changeEverything() first moves the
 * engine away from its defaults, so a value that was reset can be told from one that was kept. The
 * later tests give the XML reader deep, malformed or wrongly encoded text and check what it lets
 * through.
 */
#include "core/GxPopupController.h"
#include "core/GxTrack.h"
#include "core/GxXmlValues.h"
#include "engine/GxManager.h"
#include "engine/GxProcessor.h"
#include "library/presets/GxPresetManager.h"
#include "support/GxScopedWrapperType.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Returns the state as one line of text without an XML header, so tests can compare two states
// with plain string equality. The preset flag is passed on and decides which settings are written:
// a preset leaves out the editor size, for example.
juce::String save (GxManager& manager, bool preset)
{
    juce::XmlElement root (GxGlobal::stateXmlTag);
    manager.saveStateToXml (&root, preset);
    return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A parse failure is recorded but does not stop the test, and callers use the result at once, so
// the text passed in has to be well formed.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

int popupsOfType (GxManager& manager, GxPopupType type)
{
    // Runs before the count so that a popup still waiting in posted work is included.
    gxPumpPosted();
    auto& popups = manager.getPopupController();
    int count = 0;
    for (int i = 0; i < popups.getNumPopups(); ++i)
        if (popups.getPopup (i)->getType() == type)
            ++count;
    return count;
}

// Gives the engine values that differ from the defaults the empty root test expects, such as
// length 32 against 16 and volume 0.42 against 0.9. Other tests repeat these numbers in their
// expectations, among them tempo 97.25, track 4, Flam and Smart, so a change here has to be
// carried over to them.
void changeEverything (GxManager& manager)
{
    manager.setSequenceLength (32);
    manager.setMasterVolume (0.42f);
    manager.setSelectedTrack (4);
    manager.setSequencerMode (GxSequencerMode::Flam);
    manager.setDiceMode (GxDiceMode::Smart);
    manager.setEditorSize (1600, 1200);
    manager.playhead.setSyncToHost (false);
    manager.playhead.setTempo (97.25);

    // Each track gets its own values, so a load that swaps or shifts tracks shows up in the saved
    // text. The pan, for example, runs from -20 on track 0 through 0 on track 4 to 15 on track 7.
    for (int t = 0; t < 8; ++t)
    {
        auto& track = manager.getTrack (t);
        track.setRange ({ (juce::uint8) t, (juce::uint8) (20 + t) });
        track.setPan ((juce::int8) (t * 5 - 20));
        track.setShuffle (t * 10.0);
        // The active steps shift with the track: track 0 switches on steps 0, 3, 6 and so on,
        // track 1 steps 2, 5, 8. All 32 steps are filled, matching the sequence length set above.
        for (juce::uint8 s = 0; s < 32; ++s)
            track.setStep (s, { (s + t) % 3 == 0, (juce::uint8) (s % 6), (juce::uint8) (30 + s + t), 0,
                                (juce::uint8) (60 + s), 0, false });
    }

    manager.arrayOfRemixesManager.fillArray();
}

// A result of zero stands for an empty undo history in the preset test below.
int validUndoStates (GxManager& manager)
{
    int count = 0;
    for (int i = 0; i < GxActionManager::numStates; ++i)
        count += manager.actionManager.getState (i).valid ? 1 : 0;
    return count;
}
} // namespace

class GxStateDocumentTest : public ::testing::Test
{
protected:
    GxTestEngine engine;
    // Refers into engine, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    GxManager& manager = engine.manager;
};

// Saves a changed engine, loads the text into a fresh one and expects that one to save the very
// same text. This runs for session and preset documents, each under the standalone and the
// undefined wrapper type.
TEST_F (GxStateDocumentTest, SavedStateLoadsIntoAFreshEngineAndSavesIdentically)
{
    for (const auto standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        // Declared before the engines, so the wrapper type is set when they are built and still in
        // place when they are destroyed.
        GxScopedWrapperType wrapper (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                : juce::AudioProcessor::wrapperType_Undefined);
        GxTestEngine original;
        changeEverything (original.manager);
        if (! standalone)
        {
            original.manager.setLockMidiOutputNotes (true);
            original.manager.getTrack (3).dice.setLockedOutputPitchNotes (70);

            // While the output notes are locked every step plays its track's locked note, and reloading says so.
            for (int t = 0; t < 8; ++t)
                for (auto& step : original.manager.getTrack (t).steps)
                    step.pitch = (juce::uint8) original.manager.lockedOutputPitchNotes[(size_t) t];
        }

        for (const auto preset : { false, true })
        {
            // Written once per kind of document, after all changes to the original, and used both
            // as the input of the load and as the expected output.
            const auto written = save (original.manager, preset);

            GxTestEngine fresh;
            if (preset)
            {
                // Session settings that presets leave alone: the fresh engine already has them.
                fresh.manager.playhead.setSyncToHost (false);
                fresh.manager.playhead.setTempo (97.25);
                fresh.manager.setLockMidiOutputNotes (original.manager.lockMidiOutputNotes);
                fresh.manager.lockedOutputPitchNotes = original.manager.lockedOutputPitchNotes;
            }
            // The parsed element is a temporary that lives until the end of this statement, so the
            // raw pointer stays valid for the whole load.
            fresh.manager.loadStateFromXml (parse (written).get(), preset);
            EXPECT_EQ (save (fresh.manager, preset), written);
        }
    }
}

// A root without attributes resets the listed settings to their defaults. Its tag name plays no
// part, because loadStateFromXml() accepts "anything"; the tag is checked on the way in through a
// host chunk.
TEST_F (GxStateDocumentTest, EmptyRootLoadsTheDefaultsAndKeepsSamplesAndBank)
{
    changeEverything (manager);
    // changeEverything() switched the sync off. It is on again before the load, so the check below
    // shows that a document without isSync leaves it on.
    manager.playhead.setSyncToHost (true);
    // A copy, not a reference, so it still holds the old slots when they are compared after the
    // load.
    const auto bankBefore = manager.arrayOfRemixesManager.slots;

    juce::XmlElement root ("anything");
    manager.loadStateFromXml (&root, false);

    EXPECT_EQ (manager.sequenceLength.load(), 16);
    EXPECT_FLOAT_EQ (manager.masterVolume.load(), 0.9f);
    EXPECT_EQ (manager.selectedTrack.load(), 0);
    EXPECT_EQ (manager.sequencerMode, GxSequencerMode::Steps);
    EXPECT_EQ (manager.diceMode.load(), GxDiceMode::Pure);
    EXPECT_EQ (manager.getEditorWidth(), 1024);
    EXPECT_EQ (manager.getEditorHeight(), 768);
    EXPECT_TRUE (manager.playhead.syncToHost.load());
    EXPECT_EQ (manager.arrayOfRemixesManager.slots, bankBefore);
}

// The document also carries a length, a volume, a selected track and a mute. If one of them were
// applied before the version was checked, the saved text would differ from the one taken before
// the load.
TEST_F (GxStateDocumentTest, NewerVersionIsRefusedWholeWithItsPopup)
{
    for (const auto* version : { "3", "1e999", "256" })
    {
        SCOPED_TRACE (version);
        GxTestEngine fresh;
        const auto before = save (fresh.manager, false);

        auto root = parse (
            R"(<X sequence-length="32" master-Volume="0.1" selected-track="3"><Tracks><T mute="1"/></Tracks></X>)");
        // Set on the parsed tree, so that one document text serves every version. The value 1e999
        // is too large for a double, which makes it a test of overflow as well.
        root->setAttribute ("v", version);
        fresh.manager.loadStateFromXml (root.get(), false);

        EXPECT_EQ (popupsOfType (fresh.manager, GxPopupType::NewerVersionState), 1);
        EXPECT_EQ (save (fresh.manager, false), before);
    }
}

TEST_F (GxStateDocumentTest, PresetNeverTouchesTheSessionSettings)
{
    changeEverything (manager);
    // An empty action is enough to leave a valid undo state. The assertion below stops the test if
    // it did not, since the later check that a preset keeps the history would then mean nothing.
    manager.actionManager.beginAction();
    manager.actionManager.endAction();
    ASSERT_GT (validUndoStates (manager), 0);

    // The values differ from those set by changeEverything(), for example tempo 180 against 97.25
    // and track 1 against 4, so each one that got through would be noticed. Only the length of 16
    // is expected to arrive.
    auto preset = parse (R"(<P v="2" tempo="180" isSync="1" lockMidiOutNotes="1" dice-mode="0" selected-track="1"
                              sequencer-mode="0" editor-width="800" editor-height="600" sequence-length="16"/>)");
    manager.loadStateFromXml (preset.get(), true);

    EXPECT_EQ (manager.playhead.tempo.load(), 97.25);
    EXPECT_FALSE (manager.playhead.syncToHost.load());
    EXPECT_FALSE (manager.lockMidiOutputNotes.load());
    EXPECT_EQ (manager.diceMode.load(), GxDiceMode::Smart);
    EXPECT_EQ (manager.selectedTrack.load(), 4);
    EXPECT_EQ (manager.sequencerMode, GxSequencerMode::Flam);
    EXPECT_EQ (manager.getEditorWidth(), 1600);
    EXPECT_GT (validUndoStates (manager), 0);
    EXPECT_EQ (manager.sequenceLength.load(), 16); // a preset does carry the sequence length

    // Nor does a preset document carry them.
    const auto written = parse (save (manager, true));
    for (const auto* name :
         { "editor-width", "editor-height", "selected-track", "sequencer-mode", "loaded-preset", "dice-mode" })
        EXPECT_FALSE (written->hasAttribute (name)) << name;

    // A session document empties the undo history.
    manager.loadStateFromXml (parse ("<S/>").get(), false);
    // The same count was above zero after the preset load, so the session load is what emptied it.
    EXPECT_EQ (validUndoStates (manager), 0);
}

TEST_F (GxStateDocumentTest, PresetKeepsTheLockedOutputNotesInThePlugIn)
{
    manager.setLockMidiOutputNotes (true);
    for (int t = 0; t < 8; ++t)
    {
        // Notes 90 to 97, one per track, so that a note landing on the wrong track is noticed too.
        manager.getTrack (t).dice.setLockedOutputPitchNotes ((juce::uint8) (90 + t));
        manager.getTrack (t).dice.setLockedOutputRangePitchActive (true);
    }

    // A preset saved on another engine, without the lock and with its own fixed pitches.
    GxTestEngine other;
    for (int t = 0; t < 8; ++t)
        other.manager.getTrack (t).dice.setFixedRangeStepper (GxSequencerMode::Pitch, 20);
    // The other engine's fixed pitch of 20 would end up in the same field that the locked note
    // uses. The checks below expect that field to hold 90 + t still, and its range to be active.
    manager.loadStateFromXml (parse (save (other.manager, true)).get(), true);

    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (manager.getTrack (t).dice.fixedRangeStepperPitch, 90 + t);
        EXPECT_TRUE (manager.getTrack (t).dice.fixedRangeActivePitch);
    }
}

TEST_F (GxStateDocumentTest, VersionsFarOutsideAnIntAreClampedBeforeTheyAreUsed)
{
    // A version below 3 loads the root; only versions 1 and 2 carry patterns. Versions beyond an int's range are
    // read without undefined conversions (the sanitizer builds check float-to-int casts).
    struct Case
    {
        const char* version;
        // A refused version must raise one popup and leave the saved text unchanged; any other
        // must apply the sequence length of 32.
        bool refused;
        bool readsPattern;
    };

    // A fraction is cut off, so 2.9 counts as version 2 and its pattern is read. The text "nan" is
    // also accepted and reads the pattern, while 0 and the negative versions load the root values
    // but leave step 0 off.
    const Case cases[] = {
        { "-1e300", false, false }, { "-inf", false, false }, { "-2147483649", false, false },
        { "0", false, false },      { "1e300", true, false }, { "inf", true, false },
        { "2", false, true },       { "2.9", false, true },   { "nan", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        GxTestEngine fresh;
        const auto before = save (fresh.manager, false);

        // One step in use, switched on.
        juce::MemoryBlock pattern (7 * 32, true);
        pattern[0] = 1;
        auto root = parse (R"(<X sequence-length="32"><Tracks><T><Pattern/></T></Tracks></X>)");
        // Walks from Tracks to T to Pattern without null checks, so the nesting in the literal
        // above must keep this shape.
        root->getChildByName ("Tracks")->getFirstChildElement()->getFirstChildElement()->addTextElement (
            pattern.toBase64Encoding());
        root->setAttribute ("v", c.version);
        fresh.manager.loadStateFromXml (root.get(), false);

        EXPECT_EQ (popupsOfType (fresh.manager, GxPopupType::NewerVersionState), c.refused ? 1 : 0);
        if (c.refused)
            EXPECT_EQ (save (fresh.manager, false), before);
        else
            EXPECT_EQ (fresh.manager.sequenceLength.load(), 32);
        // Holds for refused versions too: their step must stay off as in a fresh engine.
        EXPECT_EQ (fresh.manager.getTrack (0).steps[0].active, c.readsPattern);
    }
}

// The three children have different tag names, yet each mutes the track at its own position: T is
// track 0, A is track 1 and B is track 2.
TEST_F (GxStateDocumentTest, TracksAreTakenByPositionAndMissingOnesApplyOnlyTheirSamplePath)
{
    auto root = parse (R"(<S><Tracks><T mute="1"/><A mute="1"/><B mute="1"/></Tracks></S>)");
    // Set before the load to tell "left alone" from "reset": track 5 has no element in the
    // document and must still be muted afterwards.
    manager.getTrack (5).setMute (true);
    manager.loadStateFromXml (root.get(), false);

    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE (manager.getTrack (t).mute.load()) << t;
    EXPECT_FALSE (manager.getTrack (3).mute.load());
    EXPECT_TRUE (manager.getTrack (5).mute.load());
}

TEST_F (GxStateDocumentTest, RootValuesOutOfRangeAreClampedOrLeftAsTheyWere)
{
    struct Case
    {
        const char* root;
        // Run on the engine after the load; returns whether the value ended up as expected.
        std::function<bool (GxManager&)> holds;
    };

    // Numbers with a range are clamped: volume 5 becomes 1, width 10 becomes 256, tempo 5000
    // becomes 999 and note 300 becomes 127. Choices that do not exist, such as track 9 or dice
    // mode 3, keep the earlier value, and so does a tempo of zero or less.
    const Case cases[] = {
        { R"(<S sequence-length="20"/>)", [] (GxManager& m) { return m.sequenceLength == 32; } },
        { R"(<S master-Volume="5"/>)", [] (GxManager& m) { return m.masterVolume == 1.0f; } },
        { R"(<S master-Volume="-1e999"/>)", [] (GxManager& m) { return m.masterVolume == 0.0f; } },
        { R"(<S selected-track="9"/>)", [] (GxManager& m) { return m.selectedTrack == 4; } },
        { R"(<S sequencer-mode="6"/>)", [] (GxManager& m) { return m.sequencerMode == GxSequencerMode::Flam; } },
        { R"(<S dice-mode="3"/>)", [] (GxManager& m) { return m.diceMode == GxDiceMode::Smart; } },
        { R"(<S dice-mode="-1"/>)", [] (GxManager& m) { return m.diceMode == GxDiceMode::Smart; } },
        { R"(<S editor-width="10" editor-height="99999999999999999999"/>)",
          [] (GxManager& m) { return m.getEditorWidth() == 256 && m.getEditorHeight() == 2304; } },
        { R"(<S isSync="0" tempo="0"/>)", [] (GxManager& m) { return m.playhead.tempo == 97.25; } },
        { R"(<S isSync="0" tempo="-5"/>)", [] (GxManager& m) { return m.playhead.tempo == 97.25; } },
        { R"(<S isSync="0" tempo="5000"/>)", [] (GxManager& m) { return m.playhead.tempo == 999.0; } },
        { R"(<S lockMidiOutNotes="1"><notesOutputLocked lockOutputNoteForTrack2="300"/></S>)",
          [] (GxManager& m) { return m.lockedOutputPitchNotes[2] == 127; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root);
        GxTestEngine fresh;
        // Needed in every case, because the values that count as "left as they were" are the ones
        // set here.
        changeEverything (fresh.manager);
        fresh.manager.loadStateFromXml (parse (c.root).get(), false);
        EXPECT_TRUE (c.holds (fresh.manager));
    }
}

//==============================================================================
class GxStateChunkTest : public ::testing::Test
{
protected:
    // Takes the route a host takes: the XML is packed into a binary chunk and handed to the
    // processor, so the checks on the chunk and its root tag run before the state is loaded.
    void setChunk (const juce::XmlElement& root)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (root, chunk);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    GxProcessor processor;
    // Refers into the processor and therefore has to be declared after it.
    GxManager& manager = processor.manager;
};

TEST_F (GxStateChunkTest, ChunkRoundTripsThroughTheHost)
{
    changeEverything (manager);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    GxProcessor fresh;
    fresh.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Compares the XML text of the two engines rather than the chunks themselves.
    EXPECT_EQ (save (fresh.manager, false), save (manager, false));
}

TEST_F (GxStateChunkTest, FirstGenerationVersionsAreReadAsVersionOne)
{
    // A version-1 pattern: step 0 active, as a "Steps" list of the 16 steps in use.
    const auto steps = R"(<Steps><S active="1" volume="11"/>)" + juce::String::repeatedString ("<S/>", 15) + "</Steps>";

    for (const auto* version : { "300", "257" })
    {
        SCOPED_TRACE (version);
        GxProcessor fresh;
        // The root tag is the state tag in lower case, at both ends because XML tags match by
        // case. Under this spelling 300 and 257 load as version 1, whereas the mixed-case tag
        // further down makes 256 a newer version that is refused.
        auto root = parse ("<" + GxGlobal::stateXmlTag.toLowerCase() + " v=\"" + version + "\"><Tracks><T>" + steps
                           + "</T></Tracks></" + GxGlobal::stateXmlTag.toLowerCase() + ">");
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*root, chunk);
        fresh.setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_TRUE (fresh.manager.getTrack (0).steps[0].active);
        // Shows that the step's attributes were read, not just its active flag.
        EXPECT_EQ (fresh.manager.getTrack (0).steps[0].volume, 11);
        EXPECT_EQ (popupsOfType (fresh.manager, GxPopupType::NewerVersionState), 0);
    }

    auto refused = parse (R"(<Quellafonic.Trommix3_State v="256" sequence-length="32"/>)");
    setChunk (*refused);
    EXPECT_EQ (popupsOfType (manager, GxPopupType::NewerVersionState), 1);
    EXPECT_EQ (manager.sequenceLength.load(), 16);
}

TEST_F (GxStateChunkTest, ForeignOrDamagedChunksAreIgnored)
{
    // Taken once and compared after all the chunks below, so any one of them that changed the
    // state fails the test.
    const auto before = save (manager, false);

    // A well-formed chunk whose root tag is a different one; the length of 32 would show if it
    // were loaded.
    setChunk (*parse (R"(<Quellafonic.Trommix3_Preset sequence-length="32"/>)"));

    const char garbage[] = "VC2!\xff\xff\xff\x7f<Quellafonic.Trommix3_State";
    // The four bytes after "VC2!" form the length field and give 2147483647 in little-endian
    // order, far more than the block holds.
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation ("\x56\x43\x32\x21", 4);

    // Far deeper than any stack allows the framework's parser to recurse.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("x"), chunk);
    juce::MemoryOutputStream out;
    // The leading number is copied from a real chunk, so this block passes as one and its text
    // gets as far as the nesting check.
    out.writeInt ((int) juce::ByteOrder::littleEndianInt (chunk.getData()));
    out.writeInt ((int) deep.getNumBytesAsUTF8() + 1);
    out << "<Quellafonic.Trommix3_State sequence-length=\"32\">" << deep;
    out.writeByte (0);
    processor.setStateInformation (out.getData(), (int) out.getDataSize());

    EXPECT_EQ (save (manager, false), before);
}

//==============================================================================
TEST (GxXmlValuesTest, NestingGuardPassesOurDocumentsAndStopsDeepOrOpaqueOnes)
{
    GxTestEngine engine;
    changeEverything (engine.manager);
    juce::XmlElement root (GxGlobal::stateXmlTag);
    // Quotes, angle brackets, an ampersand and a line break are escaped when written. The guard
    // must accept that output, or the engine's own documents could be refused.
    root.setAttribute ("loaded-preset", "U<odd> & \"quoted\" 'name'\n");
    engine.manager.saveStateToXml (&root, false);
    EXPECT_FALSE (GxXmlValues::isNestedTooDeeply (root.toString()));
    EXPECT_NE (GxXmlValues::parse (root.toString()), nullptr);

    struct Case
    {
        juce::String text;
        bool refused;
    };

    // Repeats the text without adding closing tags. Most of the results are not well formed, which
    // is fine here because only the guard reads them, not the parser.
    const auto nested = [] (const juce::String& open, int levels)
    { return juce::String::repeatedString (open, levels); };

    // The limit lies between 64 open elements, which pass, and 65, which are refused. Siblings do
    // not add up: 5000 closed elements never go deeper than one level. In the quoted cases a "/>"
    // or a stray quote inside an attribute value must not end the tag, so 100 of them count as 100
    // levels.
    const Case cases[] = {
        { nested ("<a>", 64), false },
        { nested ("<a>", 65), true },
        { nested ("<a/>", 5000), false },
        { nested ("<a></a>", 5000), false },
        // Tricks that hide an opening tag from a careless scan.
        { nested (R"(<a b="/>">)", 100), true },
        { nested (R"(<a b='x"y'>)", 100), true },
        { nested ("<a><!-- </a> -->", 100), true },
        { nested ("< a >", 100), true },
        { nested ("<a\n>", 100), true },
        // Comments and CDATA hide nothing from the parser either.
        { nested ("<!-- <a> -->", 100), false },
        { "<r>" + nested ("<![CDATA[<a>]]>", 100) + "</r>", false },
        // Declarations and entities beyond the predefined ones are not followed.
        { R"(<!DOCTYPE r [<!ENTITY e "<a>">]><r>&e;</r>)", true },
        { "<r>&e;</r>", true },
        { "<r a=\"&#x1F600;&lt;&amp;\">&#65;</r>", false },
        { "<r a=\"&#x1234567890;\"/>", true },
        // The parser loops forever on text after a processing instruction inside an element.
        { "<r><?p?>x</r>", true },
        { "<?xml version=\"1.0\"?>\r\n<?other?><r/>", false },
    };

    for (const auto& c : cases)
    {
        // Shortened because the repeated texts run to thousands of characters.
        SCOPED_TRACE (c.text.substring (0, 60));
        EXPECT_EQ (GxXmlValues::isNestedTooDeeply (c.text), c.refused);
    }
}

TEST (GxXmlValuesTest, OnlyWholeUtf8TextReachesTheParser)
{
    struct Case
    {
        // A std::string rather than a C string, because one case contains a zero byte. That case
        // passes its length of 6 explicitly: four characters of markup, the zero and one byte
        // after it.
        std::string bytes;
        bool parses;
    };

    const Case cases[] = {
        { "<r a=\"\xc3\xa9\"/>", true },
        { "<r a=\"\xc3\"/>", false },            // a lead byte without its continuation
        { "<r a=\"\xff\xfe\"/>", false },        // bytes that never occur in UTF-8
        { "<r a=\"x\"/>\xe2\x82", false },       // a sequence cut off by the end of the data
        { std::string ("<r/>\0\xff", 6), true }, // the text ends at its first zero byte
        { "", false },
    };

    for (const auto& c : cases)
    {
        // Printed as hex, since several cases hold bytes that are not valid text.
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()));
        EXPECT_EQ (GxXmlValues::parseUtf8 (c.bytes.data(), c.bytes.size()) != nullptr, c.parses);
    }

    GxTempFolder folder;
    const auto file = folder / "doc.gxx";
    // The first three bytes are the UTF-8 byte order mark, which parseFile() has to skip before
    // the root element.
    const std::string withByteOrderMark = "\xef\xbb\xbf<r v=\"2\"><c/></r>";
    ASSERT_TRUE (file.replaceWithData (withByteOrderMark.data(), withByteOrderMark.size()));
    const auto withMark = GxXmlValues::parseFile (file);
    ASSERT_NE (withMark, nullptr);
    EXPECT_EQ (withMark->getNumChildElements(), 1);

    // With true as the second argument only the root element and its attributes come back: v is
    // still 2, but the child c that the full parse found is absent.
    const auto outer = GxXmlValues::parseFile (file, true);
    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (outer->getIntAttribute ("v"), 2);
    EXPECT_EQ (outer->getNumChildElements(), 0);

    // A file that does not exist gives a null pointer, so callers can treat it like one that
    // failed to parse.
    EXPECT_EQ (GxXmlValues::parseFile (folder / "missing.gxx"), nullptr);
}
