#include "core/GxImageDecoder.h"

#include "support/GxImageBombs.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char* imageKindName (GxImageBombKind kind)
{
    return kind == GxImageBombKind::png ? "png" : kind == GxImageBombKind::jpeg ? "jpeg" : "gif";
}
} // namespace

TEST (GxImageDecoderTest, TheHeaderGivesTheSizeTheDecoderWouldMake)
{
    struct Case
    {
        GxImageBombKind kind;
        int width, height;
    };
    const Case cases[] = {
        { GxImageBombKind::png, 16, 16 },        { GxImageBombKind::jpeg, 16, 16 },
        { GxImageBombKind::gif, 16, 16 },        { GxImageBombKind::png, 60000, 60000 },
        { GxImageBombKind::jpeg, 60000, 60000 }, { GxImageBombKind::gif, 60000, 60000 },
        { GxImageBombKind::jpeg, 65535, 3 },     { GxImageBombKind::gif, 3, 65535 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (imageKindName (c.kind)) + " " + juce::String (c.width) + "x"
                      + juce::String (c.height));
        const auto bytes = gxImageClaiming (c.kind, c.width, c.height);
        juce::MemoryInputStream in (bytes, false);
        EXPECT_EQ (GxImageDecoder::sizeFromHeader (in), std::optional<juce::Point<int>> ({ c.width, c.height }));
    }
}

TEST (GxImageDecoderTest, HeadersThatEndEarlyOrAreNoPictureGiveNoSize)
{
    std::vector<juce::MemoryBlock> broken;
    for (const auto kind : { GxImageBombKind::png, GxImageBombKind::jpeg, GxImageBombKind::gif })
    {
        const auto whole = gxImageClaiming (kind, 16, 16);
        for (const size_t length : { (size_t) 3, (size_t) 9, (size_t) 15 })
            broken.emplace_back (whole.getData(), length);
    }
    broken.emplace_back ("plain text, not a picture", (size_t) 25);
    broken.emplace_back ("BM", (size_t) 2);
    // A JPEG whose scan starts before any frame: no size to trust.
    broken.emplace_back ("\xff\xd8\xff\xda\x00\x02", (size_t) 6);
    // A GIF that ends before its first image.
    broken.emplace_back ("GIF89a\x01\x00\x01\x00\x00\x00\x00;", (size_t) 14);

    for (size_t i = 0; i < broken.size(); ++i)
    {
        SCOPED_TRACE (i);
        juce::MemoryInputStream in (broken[i], false);
        EXPECT_EQ (GxImageDecoder::sizeFromHeader (in), std::nullopt);
    }
}

TEST (GxImageDecoderTest, PicturesClaimingMoreThanTheLimitAreRefusedBeforeDecoding)
{
    GxTempFolder folder;

    for (const auto kind : { GxImageBombKind::png, GxImageBombKind::jpeg, GxImageBombKind::gif })
    {
        SCOPED_TRACE (imageKindName (kind));
        const auto file = folder / "picture";

        const auto picture = gxImageClaiming (kind, 16, 16);
        ASSERT_TRUE (file.replaceWithData (picture.getData(), picture.getSize()));
        const auto real = GxImageDecoder::decodeFile (file, 16);
        EXPECT_EQ (real.getBounds(), juce::Rectangle<int> (16, 16));

        EXPECT_FALSE (GxImageDecoder::decodeFile (file, 15).isValid());

        for (const auto& [width, height] :
             { std::pair { 60000, 60000 }, std::pair { 17, 16 }, std::pair { 16, 60000 } })
        {
            const auto bomb = gxImageClaiming (kind, width, height);
            ASSERT_TRUE (file.replaceWithData (bomb.getData(), bomb.getSize()));
            EXPECT_FALSE (GxImageDecoder::decodeFile (file, 16).isValid()) << width << "x" << height;
        }
    }
}
