/*
 * Checks that the embedded font data and the GxFonts functions agree with one table of expected
 * faces. The table drives two tests: one finds each resource by name and reads its bytes directly
 * as a font file, the other builds a font and asks the loaded typeface for its family and style.
 * The remaining tests cover failed lookups, distinct glyph widths, and height and kerning that
 * stay with each returned font while the typeface is shared.
 */
#include "gui/shell/GxFonts.h"

#include <GxBinaryData.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct FaceCase
{
    // Looked up as an exact string, and also used as the trace label when a case fails.
    const char* itemName;
    const char* data;
    int size;
    juce::Font (*make) (float, float);
    // Family and style are compared with what the loaded typeface reports, so they need not
    // resemble the item name.
    const char* family;
    const char* style;
    int weightClass;
};

const FaceCase faceCases[] = {
    { "NexaBold_otf", GxBinaryData::NexaBold_otf, GxBinaryData::NexaBold_otfSize, &GxFonts::nexaBold, "League Spartan",
      "Bold", 700 },
    { "Wavehaus128Bold_otf", GxBinaryData::Wavehaus128Bold_otf, GxBinaryData::Wavehaus128Bold_otfSize, &GxFonts::bold,
      "Inter", "Bold", 700 },
    { "Wavehaus95SemiBold_otf", GxBinaryData::Wavehaus95SemiBold_otf, GxBinaryData::Wavehaus95SemiBold_otfSize,
      &GxFonts::semibold, "Inter", "Semi Bold", 600 },
};
int readBigEndian16 (const char* data)
{
    // Going through unsigned char stops bytes from 0x80 up being sign-extended: 0x02 0xBC gives
    // 512 + 188 = 700.
    return ((int) (unsigned char) data[0] << 8) | (int) (unsigned char) data[1];
}

juce::uint32 readBigEndian32 (const char* data)
{
    return ((juce::uint32) readBigEndian16 (data) << 16) | (juce::uint32) readBigEndian16 (data + 2);
}

/** The usWeightClass of a font file's OS/2 table, or -1 when the file has none. */
int weightClassOf (const char* data, int size)
{
    const auto tableCount = readBigEndian16 (data + 4);
    // Table records of 16 bytes follow a 12-byte header, so record 0 is read only if the file has
    // at least 28 bytes.
    for (int i = 0; i < tableCount && 12 + 16 * (i + 1) <= size; ++i)
    {
        const auto* record = data + 12 + 16 * i;
        const auto offset = (int) readBigEndian32 (record + 8);
        // The weight occupies bytes 4 and 5 of the table, hence the 6 bytes required past its
        // offset.
        if (std::memcmp (record, "OS/2", 4) == 0 && offset + 6 <= size)
            return readBigEndian16 (data + offset + 4);
    }
    return -1;
}
} // namespace

TEST (GxFontsTest, EmbeddedTypefacesAreOpenTypeWithCffOutlines)
{
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.itemName);
        // Starts at a value no resource can have, so the checks below prove that the lookup wrote
        // it.
        int size = -1;
        const auto* data = GxBinaryData::getNamedResource (c.itemName, size);
        ASSERT_EQ (data, c.data);
        ASSERT_EQ (size, c.size);
        ASSERT_GT (size, 4);
        EXPECT_EQ (std::memcmp (data, "OTTO", 4), 0);
        EXPECT_EQ (weightClassOf (data, size), c.weightClass);
    }
}

TEST (GxFontsTest, UnknownItemNamesFindNothing)
{
    // The last two differ from a real name only in the case of one letter and in a dot for the
    // underscore.
    for (const char* name : { static_cast<const char*> (nullptr), "", "nexaBold_otf", "NexaBold.otf" })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = -1;
        EXPECT_EQ (GxBinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (GxFontsTest, EachOperationDrawsWithItsOwnEmbeddedFace)
{
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.itemName);
        const auto font = c.make (20.0f, 0.0f);
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        // A face that failed to load measures every text as empty.
        EXPECT_GT (font.getStringWidthFloat ("Error"), 0.0f);
    }
}

TEST (GxFontsTest, TheThreeFacesDrawDifferentGlyphs)
{
    // A face that fell back to one system font would measure the same text identically in all three.
    const juce::String text ("TROMMIX rhythm 0123");
    const auto nexa = GxFonts::nexaBold (24.0f, 0.0f).getStringWidthFloat (text);
    const auto bold = GxFonts::bold (24.0f, 0.0f).getStringWidthFloat (text);
    const auto semibold = GxFonts::semibold (24.0f, 0.0f).getStringWidthFloat (text);
    EXPECT_NE (nexa, bold);
    EXPECT_NE (bold, semibold);
    EXPECT_NE (nexa, semibold);
}

TEST (GxFontsTest, SemiboldTakesTheRequestedHeightAndKerning)
{
    const auto font = GxFonts::semibold (14.0f, 0.1f);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
    // Height and kerning belong to the font, so two sizes must still share one typeface object.
    EXPECT_EQ (font.getTypefacePtr(), GxFonts::semibold (30.0f, 0.0f).getTypefacePtr());

    const auto plain = GxFonts::semibold (14.0f, 0.0f);
    EXPECT_FLOAT_EQ (plain.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (plain.getExtraKerningFactor(), 0.0f);
    // Kerning is a proportion of the height: 0.1 at 14 adds about 1.4 per character.
    EXPECT_GT (font.getStringWidthFloat ("Warning"), plain.getStringWidthFloat ("Warning"));
}

TEST (GxFontsTest, EveryCallReturnsAnIndependentCopy)
{
    auto first = GxFonts::bold (12.0f, 0.1f);
    EXPECT_EQ (first, GxFonts::bold (12.0f, 0.1f));

    // Changing this copy must not reach the font that the next call returns.
    first.setHeight (40.0f);
    first.setExtraKerningFactor (0.5f);

    const auto next = GxFonts::bold (12.0f, 0.1f);
    EXPECT_FLOAT_EQ (next.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (next.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ (next.getTypefacePtr(), first.getTypefacePtr());
}
