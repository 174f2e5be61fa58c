/*
 * Checks the conversion of first-format preset files to the current format, from whole documents
 * down to single dice attributes. Seeded builders make a first-format document, the fixture writes
 * it to a temporary folder, the converter rewrites the file, and the result is parsed from disk
 * and compared. Steps and expected patterns come from the same seed formula, so a pattern that
 * lands in the wrong track or slot shows up as a mismatch. Further tests cover files that must be
 * left alone, the probe that recognises the first format, and conversion through the queue.
 */
#include "library/presets/GxPresetConverter.h"

#include "core/GxDice.h"
#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "core/GxTrackBase.h"
#include "support/GxTestEngine.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using Pattern = GxTrackBase::Pattern;

/** The step a first-format step element with this seed describes (the older form has no pitch: 60 stays). */
GxTrackBase::Step seededStep (int seed, int index)
{
    GxTrackBase::Step step;
    step.active = (index + seed) % 2 == 0;
    step.density = (juce::uint8) ((index + seed) % 6);
    // The casts lose nothing for the seeds used here. The remix bank goes up to seed 21 and
    // patterns up to index 31, which gives flam 31 * 3 + 21 = 114 and volume 20 + 31 + 21 = 72,
    // while pan runs from -31 (index 0, seed 21) to 21 (index 31, seed 0).
    step.flam = (juce::uint8) (index * 3 + seed);
    step.volume = (juce::uint8) (20 + index + seed);
    step.pan = (juce::int8) (index - 10 - seed);
    // At most one step is locked, and none when the seed is not below the step count, as with seed
    // 20 in a 16-step pattern.
    step.lock = index == seed;
    return step;
}

/** A first-format "Steps" element of count step elements whose values depend on the seed. */
std::unique_ptr<juce::XmlElement> makeSteps (int count, int seed)
{
    auto steps = std::make_unique<juce::XmlElement> ("Steps");

    for (int i = 0; i < count; ++i)
    {
        const auto step = seededStep (seed, i);
        auto* e = steps->createNewChildElement ("Step");
        // Booleans and small integers promote to int here, so the switches are written as 1 or 0
        // and the other values as decimal numbers.
        e->setAttribute ("active", step.active);
        e->setAttribute ("density", step.density);
        e->setAttribute ("flam", step.flam);
        e->setAttribute ("volume", step.volume);
        e->setAttribute ("pan", step.pan);
        e->setAttribute ("lock", step.lock);
    }

    return steps;
}

/** Decodes a "Pattern" or "T" blob; the steps it does not hold keep a value no conversion writes. */
Pattern decodePattern (const juce::XmlElement* element)
{
    // The marker fill makes the decoded length visible. After a 16-step blob, the entries from
    // index 16 on must still hold the marker, so a blob with too many steps fails the comparison
    // just as one with wrong values does.
    Pattern pattern;
    pattern.fill ({ true, 5, 1, 120, 1, 50, true });
    GxTrackBase::deserializePattern_V2 (pattern, element, 32);
    return pattern;
}

// The expected decoding when a pattern could not be taken over: default steps up to length, then
// the marker.
Pattern defaultPatternThenMarked (int length)
{
    Pattern pattern;
    // Must be the same marker as in decodePattern, otherwise the entries past length would differ
    // in each comparison.
    pattern.fill ({ true, 5, 1, 120, 1, 50, true });
    for (int i = 0; i < length; ++i)
        pattern[(size_t) i] = GxTrackBase::Step();
    return pattern;
}

// The expected decoding of a pattern that was converted properly. It replaces the default steps
// with the ones makeSteps wrote for this seed and leaves the marker after them.
Pattern seededThenMarked (int seed, int length)
{
    auto pattern = defaultPatternThenMarked (length);
    for (int i = 0; i < length; ++i)
        pattern[(size_t) i] = seededStep (seed, i);
    return pattern;
}

// Gives the text a dice is expected to have in the converted file. It uses the dice's own writer,
// so tests can compare text without decoding the blob.
juce::String diceBlob (const GxDiceBase& dice)
{
    juce::XmlElement element ("Dice");
    dice.saveToXml_V2 (&element);
    return element.getAllSubText();
}

/** A first-format preset: three tracks, each with an element before and after its "Steps" and "Dice", the tags,
    sample references and an element the conversion must not touch, and a remix bank of three slots of two
    tracks. */
std::unique_ptr<juce::XmlElement> makeFirstFormat (std::optional<int> sequenceLength)
{
    // Without a value the sequence-length attribute is left out, yet 16 steps per pattern are
    // still written, because a reader has to take 16 for a missing length.
    const auto length = sequenceLength.value_or (16);

    auto root = std::make_unique<juce::XmlElement> (GxGlobal::presetXmlTag);
    root->setAttribute ("v", "1");
    if (sequenceLength)
        root->setAttribute ("sequence-length", *sequenceLength);
    for (int i = 0; i < 3; ++i)
        root->setAttribute ("t" + juce::String (i), "tag " + juce::String (i));
    for (int i = 0; i < 8; ++i)
        root->setAttribute ("s" + juce::String (i), "Kit/sample " + juce::String (i) + ".wav");

    // The order of the top-level children matters to the tests: Other is 0, Tracks 1,
    // ArrayOfRemixes 2 and Last 3, and some of them are fetched by that index.
    auto* other = root->createNewChildElement ("Other");
    other->setAttribute ("keep", "as is");
    other->createNewChildElement ("Inner")->addTextElement ("text");

    auto* tracks = root->createNewChildElement ("Tracks");
    for (int t = 0; t < 3; ++t)
    {
        auto* track = tracks->createNewChildElement ("Track" + juce::String (t));
        track->setAttribute ("volume", 0.5);
        track->createNewChildElement ("Before");
        // The parent element takes ownership of the child, hence the release.
        track->addChildElement (makeSteps (length, t).release());
        track->createNewChildElement ("Dice");
        track->createNewChildElement ("After");
    }

    auto* remixes = root->createNewChildElement ("ArrayOfRemixes");
    remixes->setAttribute ("arrayIsEmpty", false);
    remixes->setAttribute ("activeSlot", 2);
    // The seed is 10 * slot + t, so slot 2 has seeds 20 and 21 and no two patterns in the bank are
    // alike. A mix-up of slots or of tracks within a slot is therefore detected.
    for (int slot = 0; slot < 3; ++slot)
    {
        auto* slotElement = remixes->createNewChildElement ("Remix");
        for (int t = 0; t < 2; ++t)
            slotElement->createNewChildElement ("Track")->addChildElement (makeSteps (length, 10 * slot + t).release());
    }

    root->createNewChildElement ("Last");
    return root;
}
} // namespace

// GoogleTest creates a new fixture object for each test, so no test sees another one's folder
// object. Within a test, write uses the same file name each time and replaces the earlier
// document.
class GxPresetConverterTest : public ::testing::Test
{
protected:
    juce::File write (const juce::XmlElement& document)
    {
        const auto file = folder / "Beat.gxp";
        // EXPECT rather than ASSERT, since the fatal macros can only be used in functions
        // returning void. Callers of convert check the returned root for null instead.
        EXPECT_TRUE (document.writeTo (file));
        return file;
    }

    /** Converts the document and returns the file's new root. */
    std::unique_ptr<juce::XmlElement> convert (const juce::XmlElement& document)
    {
        const auto file = write (document);
        EXPECT_TRUE (GxPresetConverter::convertFile (file));
        return juce::XmlDocument::parse (file);
    }

    GxTempFolder folder;
};

// Runs once with an explicit length of 32 and once without the attribute, where the converted
// patterns must have 16 steps.
TEST_F (GxPresetConverterTest, PatternsBecomeBlobsInPlaceAndEverythingElseStays)
{
    struct Case
    {
        std::optional<int> sequenceLength;
        int steps;
    };

    for (const auto& c : { Case { 32, 32 }, Case { std::nullopt, 16 } })
    {
        SCOPED_TRACE (c.steps);
        const auto original = makeFirstFormat (c.sequenceLength);
        const auto root = convert (*original);
        ASSERT_NE (root, nullptr);

        EXPECT_EQ (root->getStringAttribute ("v"), "2");
        EXPECT_EQ (root->getStringAttribute ("pv"), "3.2.0");
        for (const auto* name : { "t0", "t1", "t2", "s0", "s7" })
            EXPECT_EQ (root->getStringAttribute (name), original->getStringAttribute (name)) << name;
        // The false argument makes the order of attributes count too, so the element has to come
        // through in the same form, nested text included.
        EXPECT_TRUE (root->getChildByName ("Other")->isEquivalentTo (original->getChildByName ("Other"), false));
        EXPECT_EQ (root->getChildElement (3)->getTagName(), "Last");

        int t = 0;
        for (const auto* track : root->getChildByName ("Tracks")->getChildIterator())
        {
            SCOPED_TRACE (t);
            // Fatal on purpose: getChildElement returns null past the end, and the following lines
            // dereference children up to index 3. The indices also prove that the new elements
            // took the places of the old ones between Before and After.
            ASSERT_EQ (track->getNumChildElements(), 4);
            EXPECT_EQ (track->getChildElement (0)->getTagName(), "Before");
            EXPECT_EQ (track->getChildElement (1)->getTagName(), "Pattern");
            EXPECT_EQ (track->getChildElement (3)->getTagName(), "After");
            EXPECT_EQ (track->getDoubleAttribute ("volume"), 0.5);

            const auto* pattern = track->getChildElement (1);
            // The blob text has to begin with seven times the step count and a dot, "224." for 32
            // steps and "112." for 16. This pins the stored length without relying on the decoder.
            EXPECT_TRUE (pattern->getAllSubText().startsWith (juce::String (c.steps * 7) + "."));
            EXPECT_EQ (decodePattern (pattern), seededThenMarked (t, c.steps));
            ++t;
        }
        // Guards against a loop that passes because it ran over too few tracks.
        EXPECT_EQ (t, 3);
    }
}

// Places a damaged pattern after a good one, in the tracks and in the remix bank. If the converter
// kept steps from the previous pattern, track 1 would decode as seed 0 and the second track of
// slot 1 as seed 10 instead of as defaults.
TEST_F (GxPresetConverterTest, AMalformedOrMissingPatternGivesTheDefaultNotTheOneBefore)
{
    auto document = makeFirstFormat (16);

    // Track 1's pattern has one step too few; slot 1's second track has no "Steps" at all.
    auto* tracks = document->getChildByName ("Tracks");
    auto* track1 = tracks->getChildElement (1);
    track1->replaceChildElement (track1->getChildByName ("Steps"), makeSteps (15, 1).release());

    auto* slot1Track1 = document->getChildByName ("ArrayOfRemixes")->getChildElement (1)->getChildElement (1);
    // The track element itself stays, so the slot still has two tracks and must still produce two
    // blobs.
    slot1Track1->deleteAllChildElements();

    const auto root = convert (*document);
    ASSERT_NE (root, nullptr);

    const auto* newTracks = root->getChildByName ("Tracks");
    EXPECT_EQ (decodePattern (newTracks->getChildElement (0)->getChildByName ("Pattern")), seededThenMarked (0, 16));
    // The default has the document's 16 steps, not the 15 that were found. Track 2 afterwards
    // shows that one bad pattern does not stop the rest.
    EXPECT_EQ (decodePattern (newTracks->getChildElement (1)->getChildByName ("Pattern")),
               defaultPatternThenMarked (16));
    EXPECT_EQ (decodePattern (newTracks->getChildElement (2)->getChildByName ("Pattern")), seededThenMarked (2, 16));

    const auto* slot1 = root->getChildByName ("ArrayOfRemixes")->getChildByName ("Slot1");
    ASSERT_NE (slot1, nullptr);
    ASSERT_EQ (slot1->getNumChildElements(), 2);
    EXPECT_EQ (decodePattern (slot1->getChildElement (0)), seededThenMarked (10, 16));
    EXPECT_EQ (decodePattern (slot1->getChildElement (1)), defaultPatternThenMarked (16));
}

TEST_F (GxPresetConverterTest, DiceAttributesBecomeTheBlobWithDefaultsAndLimits)
{
    struct Case
    {
        const char* name;
        // Attributes put on the first track's dice before converting. They are written through
        // toString, so true and "1" both end up as the text 1 in the file.
        std::vector<std::pair<const char*, juce::var>> attributes;
        // Applies to a default dice just the changes this case should cause; what it leaves alone
        // must come out as the default.
        std::function<void (GxDiceBase&)> expect;
    };

    const Case cases[] = {
        { "no attributes", {}, [] (GxDiceBase&) {} },
        { "end below start",
          { { "steps-start", 5 }, { "steps-end", 2 } },
          [] (GxDiceBase& d) {
              // An end below its start is raised to the start, so 5 to 2 becomes 5 to 5.
              d.stepsRange = { 5, 5 };
          } },
        { "values as given",
          { { "lock-pitch", true },
            { "lock-pan", "1" },
            { "volume-start", 10 },
            { "volume-end", 60 },
            { "fixedRangeActiveFlam", true },
            { "fixedRangeStepperVolume", 90 },
            { "dense-steps", 4 } },
          [] (GxDiceBase& d)
          {
              d.lockPitch = d.lockPan = true;
              d.volumeRange = { 10, 60 };
              d.fixedRangeActiveFlam = true;
              d.fixedRangeStepperVolume = 90;
              d.denseSteps = 4;
          } },
        { "one switch given off",
          { { "fixedRangeActivePan", false } },
          [] (GxDiceBase& d) { d.fixedRangeActivePan = false; } },
        { "values beyond their limits",
          { { "density-end", 9 },
            { "pan-start", -80 },
            { "dense-steps", 40 },
            { "fixedRangeStepperPitch", 300 },
            { "fixedRangeStepperSteps", -3 } },
          [] (GxDiceBase& d)
          {
              // Only density-end is given: 9 is cut to 5, and the start of 2 is the default.
              // Likewise pan-start goes from -80 to -50 while the end keeps its default of 0.
              d.densityRange = { 2, 5 };
              d.panRange = { -50, 0 };
              // The single values are limited in the same way: 40 becomes 16, 300 becomes 127 and
              // -3 becomes 0.
              d.denseSteps = 16;
              d.fixedRangeStepperPitch = 127;
              d.fixedRangeStepperSteps = 0;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new document for each case, so attributes from one case cannot leak into the next.
        auto document = makeFirstFormat (16);
        auto* dice = document->getChildByName ("Tracks")->getChildElement (0)->getChildByName ("Dice");
        for (const auto& [attribute, value] : c.attributes)
            dice->setAttribute (attribute, value.toString());

        const auto root = convert (*document);
        ASSERT_NE (root, nullptr);
        const auto* converted = root->getChildByName ("Tracks")->getChildElement (0)->getChildByName ("Dice");

        // A missing switch is the edition's default: off in the application, on in the MIDI edition.
        GxDiceBase expected;
        // Has to come before the case's own changes. Done afterwards, it would overwrite switches
        // that a case sets explicitly, such as fixedRangeActivePan.
        expected.fixedRangeActiveSteps = expected.fixedRangeActiveDensity = expected.fixedRangeActivePitch =
            expected.fixedRangeActiveVolume = expected.fixedRangeActivePan = expected.fixedRangeActiveFlam =
                GxGlobal::defaultFixedRangeActive;
        c.expect (expected);
        // The old attributes must be gone, with the blob as the only carrier of the values.
        EXPECT_EQ (converted->getNumAttributes(), 0);
        EXPECT_EQ (converted->getAllSubText(), diceBlob (expected));
    }

    // The defaults are those of the first track: pitch fixed value 60, flam fixed value 30.
    GxDiceBase defaults;
    // The expected dice above start from the class defaults, so a change to those would move the
    // expectation along with it. These two checks tie them to fixed numbers.
    EXPECT_EQ (defaults.fixedRangeStepperPitch, 60);
    EXPECT_EQ (defaults.fixedRangeStepperFlam, 30);
}

// Covers a filled bank, where the Remix elements become Slot0 to Slot2 with T children, and a bank
// flagged as empty.
TEST_F (GxPresetConverterTest, TheRemixBankBecomesNumberedSlots)
{
    const auto root = convert (*makeFirstFormat (16));
    ASSERT_NE (root, nullptr);

    const auto* remixes = root->getChildElement (2);
    ASSERT_EQ (remixes->getTagName(), "ArrayOfRemixes");
    // Only activeSlot survives; arrayIsEmpty is dropped even when it was false.
    EXPECT_EQ (remixes->getNumAttributes(), 1);
    EXPECT_EQ (remixes->getIntAttribute ("activeSlot"), 2);
    ASSERT_EQ (remixes->getNumChildElements(), 3);

    for (int slot = 0; slot < 3; ++slot)
    {
        const auto* slotElement = remixes->getChildElement (slot);
        EXPECT_EQ (slotElement->getTagName(), "Slot" + juce::String (slot));
        ASSERT_EQ (slotElement->getNumChildElements(), 2);
        for (int t = 0; t < 2; ++t)
        {
            EXPECT_EQ (slotElement->getChildElement (t)->getTagName(), "T");
            EXPECT_EQ (decodePattern (slotElement->getChildElement (t)), seededThenMarked (10 * slot + t, 16));
        }
    }

    auto empty = makeFirstFormat (16);
    // The three slots are still in the document, so this shows that the flag decides and not the
    // children. The result is a bare element without slots or activeSlot, still at its old
    // position.
    empty->getChildByName ("ArrayOfRemixes")->setAttribute ("arrayIsEmpty", true);
    const auto emptied = convert (*empty);
    ASSERT_NE (emptied, nullptr);
    const auto* emptyRemixes = emptied->getChildElement (2);
    EXPECT_EQ (emptyRemixes->getTagName(), "ArrayOfRemixes");
    EXPECT_EQ (emptyRemixes->getNumAttributes(), 0);
    EXPECT_EQ (emptyRemixes->getNumChildElements(), 0);
}

// For each of these inputs convertFile must return false and leave the file's bytes unchanged.
TEST_F (GxPresetConverterTest, FilesNotToConvertStayByteForByte)
{
    const auto withVersion = [] (const char* version)
    {
        auto document = makeFirstFormat (16);
        document->setAttribute ("v", version);
        return document->toString();
    };

    auto noVersion = makeFirstFormat (16);
    noVersion->removeAttribute ("v");
    auto oddLength = makeFirstFormat (16);
    // Only the attribute is odd; the patterns still have 16 steps, so the refusal comes from the
    // declared length.
    oddLength->setAttribute ("sequence-length", 20);

    struct Case
    {
        const char* name;
        juce::String text;
    };

    const Case cases[] = {
        { "current format", withVersion ("2") },
        { "version 0", withVersion ("0") },
        { "no version", noVersion->toString() },
        { "sequence length neither 16 nor 32", oddLength->toString() },
        { "unparsable", "<Quellafonic.Trommix3_Preset v=\"1\"><Tracks>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / "Keep.gxp";
        ASSERT_TRUE (file.replaceWithText (c.text));
        // The reference is read back from disk instead of taken from the case text, since writing
        // text may alter line endings. Comparing raw bytes also catches a rewrite that would parse
        // to the same XML.
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        EXPECT_FALSE (GxPresetConverter::convertFile (file));

        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
    }

    const auto missing = folder / "Missing.gxp";
    EXPECT_FALSE (GxPresetConverter::convertFile (missing));
    // A failed conversion must not leave a new file behind either.
    EXPECT_FALSE (missing.exists());
}

// The probe is looser than the conversion: version 0 and a broken body count as first format here,
// although convertFile refuses such files. A true result therefore does not promise that
// converting will succeed.
TEST_F (GxPresetConverterTest, FirstFormatIsReadFromTheOuterElement)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool firstFormat;
    };

    const Case cases[] = {
        { "version 1", "<Quellafonic.Trommix3_Preset v=\"1\"><Tracks/></Quellafonic.Trommix3_Preset>", true },
        { "tag in other case", "<QUELLAFONIC.TROMMIX3_PRESET v=\"1\"/>", true },
        { "version 0", "<Quellafonic.Trommix3_Preset v=\"0\"/>", true },
        { "current format", "<Quellafonic.Trommix3_Preset v=\"2\"/>", false },
        { "no version", "<Quellafonic.Trommix3_Preset/>", false },
        { "another document", "<Quellafonic.Trommix3_State v=\"1\"/>", false },
        // Only the outer element is read: a broken body does not matter.
        { "broken body", "<Quellafonic.Trommix3_Preset v=\"1\"><Tracks><Steps>", true },
        { "not XML", "plain text", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / "Probe.gxp";
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (GxPresetConverter::isFirstFormat (file), c.firstFormat);
    }

    EXPECT_FALSE (GxPresetConverter::isFirstFormat (folder / "Missing.gxp"));
}

TEST_F (GxPresetConverterTest, AQueuedConversionRewritesTheFileOnThePoolAndTellsNobody)
{
    GxTestEngine engine;
    const auto file = write (*makeFirstFormat (32));
    // Without this precondition the wait below could end at once and prove nothing.
    ASSERT_TRUE (GxPresetConverter::isFirstFormat (file));

    GxPresetConverter::queueConversion (engine.manager, file);

    // The conversion runs asynchronously, so the test keeps pumping until the probe no longer sees
    // the first format. The probe is also false for a missing or unreadable file, which is why the
    // result is parsed and its version checked afterwards.
    EXPECT_TRUE (gxPumpUntil ([&] { return ! GxPresetConverter::isFirstFormat (file); }, 30000));
    const auto root = juce::XmlDocument::parse (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("v"), "2");
    // A successful queued conversion must be silent, with no popup for the user.
    EXPECT_EQ (engine.manager.getPopupController().getNumPopups(), 0);
}
