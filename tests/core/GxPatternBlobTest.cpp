/*
 * Checks how GxTrackBase writes a pattern of steps into XML and reads it back. Version 2 keeps the
 * pattern as one base64 text with seven bytes per step, while version 1 has a child element with
 * attributes for a step. Most read tests start from a pattern filled with a marker step, so that a
 * step the reader leaves alone still shows the marker, and compare the rest with known values.
 * Where exact bytes matter, the blob is built from a byte list instead of by the serializer, so
 * that a mistake made alike in writing and reading cannot cancel out.
 */
#include "core/GxTrackBase.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Step = GxTrackBase::Step;
using Pattern = GxTrackBase::Pattern;

/** A step unlike the default one in every field. */
Step markerStep()
{
    return { true, 3, 33, 44, 55, -22, true };
}

// Used as the target of a read. A default pattern would not do, since a step wrongly reset to its
// defaults would look untouched.
Pattern markerPattern()
{
    Pattern pattern;
    pattern.fill (markerStep());
    return pattern;
}

/** Steps that differ from each other and from the default in every field, within the fields' ranges. */
Pattern variedPattern()
{
    Pattern pattern;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto n = (int) i;
        // Step 0 becomes { true, 0, 90, 0, 127, -16, true } and step 31 becomes { false, 1, 121,
        // 93, 96, 15, false }, so nothing here is clamped on reading.
        pattern[i] = { n % 2 == 0,
                       (juce::uint8) (n % 6),
                       (juce::uint8) (90 + n),
                       (juce::uint8) (n * 3),
                       (juce::uint8) (127 - n),
                       (juce::int8) (n - 16),
                       n % 3 == 0 };
    }
    return pattern;
}

// The caller owns the element. Passing .get() of the returned temporary straight to a reader works
// because the temporary lives until the end of that full expression.
std::unique_ptr<juce::XmlElement> blobElement (const juce::String& text)
{
    auto element = std::make_unique<juce::XmlElement> ("Steps");
    element->addTextElement (text);
    return element;
}

// Encodes with juce::MemoryBlock, which writes the same count, dot and characters that the reader
// expects.
std::unique_ptr<juce::XmlElement> blobElement (const std::vector<juce::uint8>& bytes)
{
    return blobElement (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
}

/** A version-1 "Steps" element with the given number of children, each carrying the same attributes. */
std::unique_ptr<juce::XmlElement> stepsElementV1 (int numChildren, const juce::StringPairArray& attributes)
{
    auto element = std::make_unique<juce::XmlElement> ("Steps");
    for (int i = 0; i < numChildren; ++i)
    {
        auto* child = element->createNewChildElement ("S");
        for (const auto& key : attributes.getAllKeys())
            child->setAttribute (key, attributes[key]);
    }
    return element;
}

// Compares the half-open range from..to, so equal bounds compare nothing, as happens for the tail
// when the length is 32.
void expectSteps (const Pattern& actual, const Pattern& expected, int from, int to)
{
    for (int i = from; i < to; ++i)
    {
        SCOPED_TRACE (testing::Message() << "step " << i);
        EXPECT_EQ (actual[(size_t) i], expected[(size_t) i]);
    }
}
} // namespace

TEST (GxPatternBlobTest, RoundTripKeepsTheStepsInUse)
{
    for (const int length : { 16, 32 })
    {
        SCOPED_TRACE (testing::Message() << "length " << length);

        const auto written = variedPattern();
        juce::XmlElement element ("Steps");
        GxTrackBase::serializePattern_V2 (written, &element, (juce::uint8) length);

        auto read = markerPattern();
        GxTrackBase::deserializePattern_V2 (read, &element, (juce::uint8) length);

        expectSteps (read, written, 0, length);
        expectSteps (read, markerPattern(), length, GxTrackBase::numSteps);
    }
}

TEST (GxPatternBlobTest, BlobIsJuceBase64OfSevenBytesPerStep)
{
    Pattern pattern;
    pattern[0] = { true, 2, 3, 4, 5, -6, true };
    pattern[1] = {};

    juce::XmlElement element ("Steps");
    GxTrackBase::serializePattern_V2 (pattern, &element, 2);
    const auto text = element.getAllSubText();

    // JUCE's own form: the byte count, a dot, then JUCE's alphabet (no RFC 4648 padding or alphabet).
    EXPECT_TRUE (text.startsWith ("14."));
    EXPECT_FALSE (text.containsAnyOf ("=/"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (bytes.fromBase64Encoding (text));
    // The order is active, density, pitch, flam, volume, pan, lock. Pan is stored as a signed
    // byte, so -6 becomes 256 - 6 = 250 = 0xfa. The second half is a default step: pitch 60,
    // volume 100 and zero elsewhere.
    const std::vector<juce::uint8> expected { 1, 2, 3, 4, 5, 0xfa, 1, 0, 0, 60, 0, 100, 0, 0 };
    EXPECT_EQ (std::vector<juce::uint8> ((const juce::uint8*) bytes.getData(),
                                         (const juce::uint8*) bytes.getData() + bytes.getSize()),
               expected);
}

TEST (GxPatternBlobTest, EmptyLengthWritesAnEmptyBlobAndReadsNothing)
{
    juce::XmlElement element ("Steps");
    GxTrackBase::serializePattern_V2 (variedPattern(), &element, 0);
    EXPECT_EQ (element.getAllSubText(), "0.");

    auto read = markerPattern();
    // The blob holds two full steps, so the unchanged pattern is due to the length of 0 and not to
    // a lack of data.
    GxTrackBase::deserializePattern_V2 (read, blobElement (std::vector<juce::uint8> (14, 1)).get(), 0);
    EXPECT_EQ (read, markerPattern());
}

TEST (GxPatternBlobTest, LengthsOfWriterAndReaderMayDiffer)
{
    struct Case
    {
        int writtenLength, readLength, filled;
    };
    // Both directions fill 16 steps: in the first the blob ends after 16 * 7 = 112 bytes, in the
    // second the reader stops at its own length.
    const Case cases[] = { { 16, 32, 16 }, { 32, 16, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "written " << c.writtenLength << ", read " << c.readLength);

        juce::XmlElement element ("Steps");
        GxTrackBase::serializePattern_V2 (variedPattern(), &element, (juce::uint8) c.writtenLength);

        auto read = markerPattern();
        GxTrackBase::deserializePattern_V2 (read, &element, (juce::uint8) c.readLength);

        expectSteps (read, variedPattern(), 0, c.filled);
        expectSteps (read, markerPattern(), c.filled, GxTrackBase::numSteps);
    }
}

TEST (GxPatternBlobTest, ShortBlobFillsOnlyTheBytesItHas)
{
    // Fifteen bytes: two whole steps and the first byte (active = 0) of a third.
    const std::vector<juce::uint8> bytes { 1, 1, 61, 10, 90, 5, 0, 0, 2, 62, 20, 80, 0xfb, 1, 0 };

    auto read = markerPattern();
    GxTrackBase::deserializePattern_V2 (read, blobElement (bytes).get(), 16);

    EXPECT_EQ (read[0], (Step { true, 1, 61, 10, 90, 5, false }));
    EXPECT_EQ (read[1], (Step { false, 2, 62, 20, 80, -5, true }));

    // Reading stops at the byte and not at the step: the third step takes its active flag from the
    // blob and keeps the marker's other six fields.
    auto partial = markerStep();
    partial.active = false;
    EXPECT_EQ (read[2], partial);
    expectSteps (read, markerPattern(), 3, GxTrackBase::numSteps);
}

TEST (GxPatternBlobTest, VersionOneReadsTheStepsButNotThePitch)
{
    juce::StringPairArray attributes;
    attributes.set ("active", "1");
    attributes.set ("density", "4");
    attributes.set ("flam", "12");
    attributes.set ("pan", "-7");

    // Version 1 carries no pitch, so the marker's pitch has to survive in the steps read, and the
    // steps from 16 on stay whole.
    auto read = markerPattern();
    GxTrackBase::deserializePattern_V1 (read, stepsElementV1 (16, attributes).get(), 16);

    // Missing attributes take their defaults: volume 100, lock off.
    auto expected = markerPattern();
    for (size_t i = 0; i < 16; ++i)
        expected[i] = { true, 4, markerStep().pitch, 12, 100, -7, false };

    EXPECT_EQ (read, expected);
}

TEST (GxPatternBlobTest, VersionOneWithAnotherStepCountChangesNothing)
{
    juce::StringPairArray attributes;
    attributes.set ("active", "1");

    // The child count has to match the length of 16 exactly; one too few, one too many and none
    // are all refused as a whole.
    for (const int children : { 15, 17, 0 })
    {
        SCOPED_TRACE (testing::Message() << children << " children");
        auto read = markerPattern();
        GxTrackBase::deserializePattern_V1 (read, stepsElementV1 (children, attributes).get(), 16);
        EXPECT_EQ (read, markerPattern());
    }

    auto read = markerPattern();
    GxTrackBase::deserializePattern_V1 (read, nullptr, 16);
    EXPECT_EQ (read, markerPattern());
}

TEST (GxPatternBlobTest, DamagedBlobTextChangesNothing)
{
    // The temporary vector lives until the full expression ends, and MemoryBlock copies its bytes,
    // so data() stays valid long enough.
    const auto valid = juce::MemoryBlock (std::vector<juce::uint8> (14, 1).data(), 14).toBase64Encoding();

    // Seven bytes are 56 bits, which take ten characters of six bits. The rows with a count of 7
    // therefore break one thing at a time: four characters, fifteen, or ten with one that does not
    // belong. The large counts sit at the top of a 32-bit int and beyond 64 bits.
    const char* const texts[] = {
        "",
        "garbage text without a dot",
        ".AAAA",
        "-5.AAAAAAAAAA",
        "2147483647.AAAA",
        "99999999999999999999.A",
        "7.AAAA",            // fewer characters than the count needs
        "7.AAAAAAAAAAAAAAA", // more
        "7.AAAAAAAA!A",      // a character outside JUCE's alphabet
        "7.AAAAAAAA=A",
        "x7.AAAAAAAAAA",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        auto read = markerPattern();
        GxTrackBase::deserializePattern_V2 (read, blobElement (juce::String (text)).get(), 32);
        EXPECT_EQ (read, markerPattern());
    }

    // Surrounding blanks are not damage.
    auto read = markerPattern();
    GxTrackBase::deserializePattern_V2 (read, blobElement ("\n  " + valid + "  ").get(), 2);
    EXPECT_EQ (read[0], (Step { true, 1, 1, 1, 1, 1, true }));

    read = markerPattern();
    GxTrackBase::deserializePattern_V2 (read, nullptr, 32);
    EXPECT_EQ (read, markerPattern());
}

TEST (GxPatternBlobTest, ValuesOutsideTheirFieldsAreClamped)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        Step expected;
    };
    // The limits are density 5, pitch 127, flam 120, volume 127 and pan -50 to 50, and a non-zero
    // flag byte counts as true. The first row is one above each limit. In the second, pan 0x80 is
    // -128 and becomes -50. The last row sits on the limits (0xce is -50) and must pass unchanged.
    const Case cases[] = {
        { { 2, 6, 128, 121, 128, 51, 9 }, { true, 5, 127, 120, 127, 50, true } },
        { { 255, 255, 255, 255, 255, 0x80, 255 }, { true, 5, 127, 120, 127, -50, true } },
        { { 0, 5, 127, 120, 127, 0xce, 0 }, { false, 5, 127, 120, 127, -50, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "density byte " << (int) c.bytes[1]);
        Pattern read;
        GxTrackBase::deserializePattern_V2 (read, blobElement (c.bytes).get(), 16);
        EXPECT_EQ (read[0], c.expected);
    }
}

TEST (GxPatternBlobTest, VersionOneValuesAreClamped)
{
    juce::StringPairArray attributes;
    attributes.set ("active", "yes");
    attributes.set ("density", "300");
    attributes.set ("flam", "99999999999999999999999");
    attributes.set ("volume", "-4");
    attributes.set ("pan", "-1e300");
    attributes.set ("lock", "nan");

    Pattern read;
    GxTrackBase::deserializePattern_V1 (read, stepsElementV1 (16, attributes).get(), 16);
    // The clamp has to come before the narrowing to a byte: volume -4 gives 0, whereas cast first
    // it would be 252 and end at 127. Pitch 60 is the default, which version 1 does not touch.
    EXPECT_EQ (read[15], (Step { true, 5, 60, 120, 0, -50, false }));
}

TEST (GxPatternBlobTest, LengthAboveThirtyTwoStaysInsideThePattern)
{
    // Forty steps' worth of bytes read at length 255: only the 32 steps of the pattern are written.
    const std::vector<juce::uint8> bytes (40 * 7, 1);
    Pattern read;
    GxTrackBase::deserializePattern_V2 (read, blobElement (bytes).get(), 255);
    for (const auto& step : read)
        EXPECT_EQ (step, (Step { true, 1, 1, 1, 1, 1, true }));

    // Writing at 255 writes the 32 steps.
    juce::XmlElement element ("Steps");
    GxTrackBase::serializePattern_V2 (variedPattern(), &element, 255);
    // The count is 32 * 7 = 224 bytes; a length taken at its word would have asked for 255 * 7 =
    // 1785.
    EXPECT_TRUE (element.getAllSubText().startsWith ("224."));

    // The older form is read as 32 steps too.
    juce::StringPairArray attributes;
    attributes.set ("active", "1");
    Pattern readV1;
    GxTrackBase::deserializePattern_V1 (readV1, stepsElementV1 (32, attributes).get(), 255);
    EXPECT_TRUE (readV1[31].active);
}
