/*
 * Checks how PNG, JPEG and GIF pictures are sized, refused, shrunk and coloured. Damaged pictures,
 * and absurd sizes tried with the limit raised to 65535, go through decodeInChild, which forks and
 * brings back nothing but an Outcome, packed into an exit code. Tests that look at pixels decode
 * in this process instead and compare with colours known beforehand, mostly one per quadrant.
 * Throughout, maxSide is the limit past which a picture is refused, and fitSide the square it may
 * be shrunk towards, with 0 for no shrinking.
 */
#include "core/GxImageDecoder.h"

#include "core/GxGifDecoder.h"
#include "core/GxJpegDecoder.h"
#include "core/GxPngDecoder.h"
#include "support/GxTestJpegs.h"
#include "support/GxTestPictures.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr GxPictureKind allPictureKinds[] = { GxPictureKind::png, GxPictureKind::jpeg, GxPictureKind::gif };

using Decode = std::function<juce::Image (juce::InputStream&)>;

// The order matters: decodeInChild sends these values as exit codes and outcomeName uses them as
// indices. crashed has to stay last, because the parent takes only the codes below it as a real
// answer; a new outcome goes before it and needs a name at the same place in outcomeName.
enum class Outcome
{
    refused,
    decoded,
    decodedTooLarge,
    crashed
};

// Exit codes of the child, apart from the 1 that a sanitizer's report ends a program with.
constexpr int firstOutcomeCode = 70;

/** Decodes the bytes in a child process, where a crash ends only the child. A decoded image larger than maxSide
    either way counts as decodedTooLarge. */
Outcome decodeInChild (const juce::MemoryBlock& bytes, const Decode& decode, int maxSide)
{
    // The child starts with a copy of this process's memory, so it can use bytes and decode as
    // they are, and whatever a bad decode does to that memory never reaches the parent.
    const auto child = fork();
    if (child == 0)
    {
        // A decoder that hangs ends as a crash would.
        alarm (60);
        juce::MemoryInputStream in (bytes, false);
        const auto image = decode (in);
        const auto outcome = ! image.isValid()                                             ? Outcome::refused
                             : image.getWidth() <= maxSide && image.getHeight() <= maxSide ? Outcome::decoded
                                                                                           : Outcome::decodedTooLarge;
        // _exit leaves without running exit handlers or static destructors, so the child neither
        // goes on with the remaining tests nor flushes output buffers it inherited. The codes sent
        // are 70 for refused, 71 for decoded and 72 for decodedTooLarge.
        _exit (firstOutcomeCode + (int) outcome);
    }

    int status = 0;
    // The order of the checks counts: there is no child to wait for if fork failed, and the exit
    // status means something only after WIFEXITED. A child ended by a signal, the alarm's
    // included, stops at WIFEXITED; a sanitizer's 1 falls below 70. All of these count as crashed.
    if (child < 0 || waitpid (child, &status, 0) != child || ! WIFEXITED (status)
        || WEXITSTATUS (status) < firstOutcomeCode || WEXITSTATUS (status) >= firstOutcomeCode + (int) Outcome::crashed)
        return Outcome::crashed;
    return (Outcome) (WEXITSTATUS (status) - firstOutcomeCode);
}

const char* outcomeName (Outcome outcome)
{
    const char* names[] = { "refused", "decoded", "decoded too large", "crashed" };
    return names[(int) outcome];
}

Decode decoderFor (int maxSide, int fitSide)
{
    // The limits are captured by value, since the returned function is called after decoderFor and
    // its parameters are gone.
    return [=] (juce::InputStream& in) { return GxImageDecoder::decode (in, maxSide, fitSide); };
}

juce::MemoryBlock withoutBytes (const juce::MemoryBlock& bytes, size_t start, size_t count)
{
    // Works on a copy, so that one whole picture can serve several cases in the same test.
    juce::MemoryBlock result (bytes);
    result.removeSection (start, count);
    return result;
}

juce::Image decodeBytes (const juce::MemoryBlock& bytes, int maxSide, int fitSide)
{
    juce::MemoryInputStream in (bytes, false);
    return GxImageDecoder::decode (in, maxSide, fitSide);
}

/** How far two colours are apart in their farthest channel. */
int colourDistance (juce::Colour a, juce::Colour b)
{
    // The channels are widened to int before they are subtracted, so a difference may be negative
    // and abs sees it rightly. For example, 7f7f00 against 7a8100, both opaque, gives max (5, 2,
    // 0, 0) = 5.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}
} // namespace

TEST (GxImageDecoderTest, TheHeaderGivesTheSizeTheDecoderWouldMake)
{
    struct Case
    {
        GxPictureKind kind;
        int width, height;
    };
    // 65535 is the most that the 16-bit sizes of JPEG and GIF can hold, and 60000 would turn
    // negative if read as a signed 16-bit number. The uneven pairs would show width and height
    // swapped.
    const Case cases[] = {
        { GxPictureKind::png, 16, 16 },        { GxPictureKind::jpeg, 16, 16 },
        { GxPictureKind::gif, 16, 16 },        { GxPictureKind::png, 60000, 60000 },
        { GxPictureKind::jpeg, 60000, 60000 }, { GxPictureKind::gif, 60000, 60000 },
        { GxPictureKind::jpeg, 65535, 3 },     { GxPictureKind::gif, 3, 65535 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (gxPictureKindName (c.kind)) + " " + juce::String (c.width) + "x"
                      + juce::String (c.height));
        const auto bytes = gxImageClaiming (c.kind, c.width, c.height);
        juce::MemoryInputStream in (bytes, false);
        EXPECT_EQ (GxImageDecoder::sizeFromHeader (in), std::optional<juce::Point<int>> ({ c.width, c.height }));
    }
}

TEST (GxImageDecoderTest, HeadersThatEndEarlyOrAreNoPictureGiveNoSize)
{
    std::vector<juce::MemoryBlock> broken;
    for (const auto kind : allPictureKinds)
    {
        const auto whole = gxImageClaiming (kind, 16, 16);
        // For a PNG these end inside the 8-byte signature, one byte after it, and one byte before
        // the width at offset 16. For a GIF, 15 bytes already include the screen size at offsets 6
        // to 9, and there must still be no size.
        for (const size_t length : { (size_t) 3, (size_t) 9, (size_t) 15 })
            broken.emplace_back (whole.getData(), length);
    }
    // Lengths are given outright because the JPEG and GIF entries below contain zero bytes, where
    // a C string would end.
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

    for (const auto kind : allPictureKinds)
    {
        SCOPED_TRACE (gxPictureKindName (kind));
        const auto file = folder / "picture";

        const auto picture = gxImageClaiming (kind, 16, 16);
        ASSERT_TRUE (file.replaceWithData (picture.getData(), picture.getSize()));
        // The limit is inclusive: 16 x 16 passes at 16 and is refused at 15. This success also
        // gives the refusals below their meaning, as it shows that a picture of this make does
        // decode when its size is allowed.
        const auto real = GxImageDecoder::decodeFile (file, 16, 0);
        EXPECT_EQ (real.getBounds(), juce::Rectangle<int> (16, 16));

        EXPECT_FALSE (GxImageDecoder::decodeFile (file, 15, 0).isValid());

        // Besides the size that is far too large both ways, one pair is a single pixel too wide
        // and one is too tall only, so a check that looked at one side alone would fail here.
        for (const auto& [width, height] :
             { std::pair { 60000, 60000 }, std::pair { 17, 16 }, std::pair { 16, 60000 } })
        {
            const auto bomb = gxImageClaiming (kind, width, height);
            ASSERT_TRUE (file.replaceWithData (bomb.getData(), bomb.getSize()));
            EXPECT_FALSE (GxImageDecoder::decodeFile (file, 16, 0).isValid()) << width << "x" << height;
        }
    }
}

TEST (GxImageDecoderTest, DamagedPicturesAreRefusedOrDecodedButNeverCrash)
{
    constexpr int maxSide = 64;
    const auto decode = decoderFor (maxSide, 0);
    // The fixed seed gives the same damage on each run, so a failing variant can be repeated. All
    // kinds draw from this one sequence: adding a kind or a variant, or changing a file's size,
    // changes the damage of those that come after it.
    juce::Random random (20240611);

    for (const auto kind : allPictureKinds)
        for (const auto interlaced : { false, true })
        {
            const auto whole = gxQuadrantPicture (kind, 24, 20, interlaced);
            ASSERT_EQ (decodeInChild (whole, decode, maxSide), Outcome::decoded);
            const auto size = whole.getSize();

            // A file cut short, anywhere from its signature to its last two bytes, is refused whole.
            std::vector<size_t> cuts { 1, 4, 8, 12, 16, 24, 33, 50, size - 2 };
            // Multiplying before dividing keeps the cuts spread over the file: 1234 bytes give
            // 123, 246 and so on up to 1110, where size / 10 * tenth would drift. The fixed cuts
            // above need a picture longer than 50 bytes, as each length is copied straight out of
            // it.
            for (size_t tenth = 1; tenth < 10; ++tenth)
                cuts.push_back (size * tenth / 10);

            for (const auto length : cuts)
            {
                const auto outcome = decodeInChild (juce::MemoryBlock (whole.getData(), length), decode, maxSide);
                EXPECT_EQ (outcome, Outcome::refused)
                    << gxPictureKindName (kind) << (interlaced ? " interlaced" : "") << " cut to " << length << " of "
                    << size << " bytes: " << outcomeName (outcome);
            }

            // Bytes changed at random may still make a picture (most of a JPEG is pixels), but never a crash.
            for (int variant = 0; variant < 48; ++variant)
            {
                auto damaged = whole;
                // One to four bytes are changed. The value mixed in runs from 1 to 255 and never
                // is 0, which would leave the byte as it was.
                for (int flips = 1 + random.nextInt (4); flips > 0; --flips)
                    damaged[(size_t) random.nextInt ((int) size)] ^= (char) (1 + random.nextInt (255));

                const auto outcome = decodeInChild (damaged, decode, maxSide);
                // A changed byte may lie in the size fields, so a valid image larger than maxSide,
                // reported as decodedTooLarge, fails here just as a crash does.
                EXPECT_TRUE (outcome == Outcome::refused || outcome == Outcome::decoded)
                    << gxPictureKindName (kind) << (interlaced ? " interlaced" : "") << " variant " << variant << ": "
                    << outcomeName (outcome);
            }
        }
}

TEST (GxImageDecoderTest, AbsurdSizesEndInARefusalEvenPastTheHeaderCheck)
{
    // With the limit at the largest size a header can give, each decoder meets the claimed size itself and must
    // find out that the data does not hold it without trying to make room for it whole.
    constexpr int maxSide = 65535;
    const std::pair<const char*, Decode> decoders[] = {
        { "checked", decoderFor (maxSide, 200) },
        { "png", [] (juce::InputStream& in) { return GxPngDecoder::decode (in, maxSide, 200); } },
        { "jpeg", [] (juce::InputStream& in) { return GxJpegDecoder::decode (in, maxSide, 200); } },
        { "gif", [] (juce::InputStream& in) { return GxGifDecoder::decode (in, maxSide, 200); } },
    };

    for (const auto kind : allPictureKinds)
        for (const auto& [width, height] :
             { std::pair { 60000, 60000 }, std::pair { 65535, 1 }, std::pair { 1, 65535 }, std::pair { 0, 0 } })
        {
            // 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit int holds, so size
            // arithmetic done in int would overflow. Each of these goes to all four decoders, so
            // the three format decoders also meet files of the other formats and must refuse them.
            const auto bomb = gxImageClaiming (kind, width, height);
            for (const auto& [name, decode] : decoders)
            {
                const auto outcome = decodeInChild (bomb, decode, maxSide);
                EXPECT_EQ (outcome, Outcome::refused)
                    << gxPictureKindName (kind) << " claiming " << width << "x" << height << " to the " << name
                    << " decoder: " << outcomeName (outcome);
            }
        }
}

TEST (GxImageDecoderTest, LargePicturesComeBackNoLargerThanNeeded)
{
    struct Case
    {
        int width, height, fitSide;
        juce::Rectangle<int> smallest, largest;
    };
    // The first case: 3000 / 200 = 15, and 3000 x 2000 divided by 15 is 200 x 133, the smallest
    // allowed; one less than twice that is 399 x 266. A range is given because the divisor is left
    // open: dividing by 8, to 375 x 250, would pass too.
    const Case cases[] = {
        // Shrunk to at least the size that fits the square, and less than twice that.
        { 3000, 2000, 200, { 200, 133 }, { 399, 266 } },
        { 500, 4000, 200, { 25, 200 }, { 49, 399 } },
        // Smaller than the square: whole, as the caller makes it grow.
        { 100, 50, 200, { 100, 50 }, { 100, 50 } },
        { 300, 300, 0, { 300, 300 }, { 300, 300 } },
    };

    for (const auto kind : allPictureKinds)
        for (const auto interlaced : { false, true })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (gxPictureKindName (kind)) + (interlaced ? " interlaced " : " ")
                              + juce::String (c.width) + "x" + juce::String (c.height));
                const auto image =
                    decodeBytes (gxQuadrantPicture (kind, c.width, c.height, interlaced), 8192, c.fitSide);
                ASSERT_TRUE (image.isValid());
                EXPECT_GE (image.getWidth(), c.smallest.getWidth());
                EXPECT_GE (image.getHeight(), c.smallest.getHeight());
                EXPECT_LE (image.getWidth(), c.largest.getWidth());
                EXPECT_LE (image.getHeight(), c.largest.getHeight());

                // Each quadrant keeps its colour (JPEG's own losses aside).
                for (int quadrant = 0; quadrant < 4; ++quadrant)
                {
                    // Takes the middle of each quadrant, away from the borders where shrinking
                    // mixes colours. Bit 0 picks the right half and bit 1 the lower; quadrant & 2
                    // is already 0 or 2, so it needs no doubling. In a 200 x 133 image quadrant 3
                    // is read at x = 150, y = 99.
                    const auto x = image.getWidth() * (1 + 2 * (quadrant & 1)) / 4;
                    const auto y = image.getHeight() * (1 + (quadrant & 2)) / 4;
                    EXPECT_LE (colourDistance (image.getPixelAt (x, y), gxQuadrantColour (quadrant)),
                               kind == GxPictureKind::jpeg ? 24 : 0)
                        << "quadrant " << quadrant;
                }
            }
}

TEST (GxImageDecoderTest, InterlacedPicturesDecodeLikeTheirPlainTwins)
{
    // Sizes this small leave some interlace passes without pixels: at 1 x 1 only the first pass
    // has any, and a GIF two rows high uses just its first and last. A fit of 4 adds shrinking,
    // whose result must not depend on the order in which the pixels arrive.
    for (const auto kind : { GxPictureKind::png, GxPictureKind::gif })
        for (const auto& [width, height] :
             { std::pair { 1, 1 }, std::pair { 3, 2 }, std::pair { 9, 17 }, std::pair { 33, 8 } })
            for (const auto fitSide : { 0, 4 })
            {
                SCOPED_TRACE (juce::String (gxPictureKindName (kind)) + " " + juce::String (width) + "x"
                              + juce::String (height) + " fit " + juce::String (fitSide));
                const auto plain = decodeBytes (gxQuadrantPicture (kind, width, height, false), 64, fitSide);
                const auto interlaced = decodeBytes (gxQuadrantPicture (kind, width, height, true), 64, fitSide);
                ASSERT_TRUE (plain.isValid());
                // The bounds are compared first because the loops below run over the plain
                // picture's size and read both images with it.
                ASSERT_EQ (interlaced.getBounds(), plain.getBounds());

                for (int y = 0; y < plain.getHeight(); ++y)
                    for (int x = 0; x < plain.getWidth(); ++x)
                        ASSERT_EQ (interlaced.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
            }
}

TEST (GxImageDecoderTest, GifsWithoutColoursOrOffTheirScreenAreHandled)
{
    const auto whole = gxQuadrantGif (8, 8, false);
    constexpr size_t screenFlags = 10, colourMap = 13;

    // No colour map at all: nothing says what the pixels are.
    auto withoutMap = withoutBytes (whole, colourMap, 12);
    // Bit 7 of the flags says that a colour map follows the 13-byte start of the file. It has to
    // go together with the map's 12 bytes (4 colours of 3), or the decoder would take the blocks
    // after it for colours.
    withoutMap[screenFlags] = (char) (withoutMap[screenFlags] & 0x7f);
    EXPECT_FALSE (decodeBytes (withoutMap, 64, 0).isValid());

    // A map of two colours for pixels of four: the two past its end stay clear.
    auto shortMap = withoutBytes (whole, colourMap + 6, 6);
    // The low three bits n stand for 2^(n + 1) colours, so clearing them announces two. The 6
    // bytes removed are the last two colours, those of the lower quadrants.
    shortMap[screenFlags] = (char) (shortMap[screenFlags] & 0xf8);
    const auto partly = decodeBytes (shortMap, 64, 0);
    ASSERT_EQ (partly.getBounds(), juce::Rectangle<int> (8, 8));
    EXPECT_EQ (partly.getPixelAt (1, 1), gxQuadrantColour (0));
    EXPECT_EQ (partly.getPixelAt (6, 1), gxQuadrantColour (1));
    EXPECT_EQ (partly.getPixelAt (1, 6).getAlpha(), 0);
    EXPECT_EQ (partly.getPixelAt (6, 6).getAlpha(), 0);

    // An image placed far outside its screen is the picture all the same.
    auto offScreen = whole;
    for (const size_t at : { gxGifImageDescriptor + 1, gxGifImageDescriptor + 3 })
    {
        // Left and top follow the descriptor's first byte, two bytes each with the low one first,
        // so 60 ea reads as 0xea60 = 60000. That is far past the limit of 64 used below, which
        // must apply to the image's size and not to its position.
        offScreen[at] = (char) 0x60;
        offScreen[at + 1] = (char) 0xea;
    }
    const auto placed = decodeBytes (offScreen, 64, 0);
    ASSERT_EQ (placed.getBounds(), juce::Rectangle<int> (8, 8));
    EXPECT_EQ (placed.getPixelAt (6, 6), gxQuadrantColour (3));
}

TEST (GxImageDecoderTest, InkPicturesComeBackInTheirColours)
{
    // Quadrants of ink amounts (cyan, magenta, yellow, black; 255 is full ink) and the light they leave.
    struct Quadrant
    {
        juce::uint8 ink[4];
        juce::Colour colour;
    };
    // Each light channel is (255 - ink) * (255 - black) / 255. In the last row red is 255 * 127 /
    // 255 = 127 = 0x7f, green is the same, and full yellow leaves no blue.
    const Quadrant quadrants[] = {
        { { 255, 0, 0, 0 }, juce::Colour (0xff00ffff) },
        { { 0, 255, 255, 0 }, juce::Colour (0xffff0000) },
        { { 0, 0, 0, 0 }, juce::Colour (0xffffffff) },
        { { 0, 0, 255, 128 }, juce::Colour (0xff7f7f00) },
    };

    struct Case
    {
        const char* name;
        GxJpegLayout layout;
        int fitSide;
    };
    // All cases are fed the same inks and must give the same colours, however the file stores
    // them. There is no YCCK case without the Adobe marker, because libjpeg takes four components
    // without it as CMYK.
    const Case cases[] = {
        { "CMYK, Adobe", { JCS_CMYK, true, false, false }, 0 },
        { "YCCK, Adobe", { JCS_YCCK, true, false, false }, 0 },
        { "CMYK, plain", { JCS_CMYK, false, false, false }, 0 },
        { "CMYK, Adobe, progressive", { JCS_CMYK, true, true, true }, 0 },
        { "YCCK, Adobe, shrunk", { JCS_YCCK, true, false, false }, 16 },
    };

    constexpr int width = 64, height = 48;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = gxEncodeJpeg (width, height, c.layout,
                                         [&] (int y, std::vector<juce::uint8>& row)
                                         {
                                             for (int x = 0; x < width; ++x)
                                                 for (int i = 0; i < 4; ++i)
                                                 {
                                                     // The Adobe marker says the file holds each ink inverted.
                                                     const auto ink =
                                                         quadrants[gxQuadrantAt (x, y, width, height)].ink[i];
                                                     row[(size_t) x * 4 + (size_t) i] =
                                                         (juce::uint8) (c.layout.adobeMarker ? 255 - ink : ink);
                                                 }
                                         });

        const auto image = decodeBytes (bytes, 8192, c.fitSide);
        ASSERT_TRUE (image.isValid());
        for (int quadrant = 0; quadrant < 4; ++quadrant)
        {
            const auto x = image.getWidth() * (1 + 2 * (quadrant & 1)) / 4;
            const auto y = image.getHeight() * (1 + (quadrant & 2)) / 4;
            // The 8 allows for JPEG's losses only. Ink read the wrong way round would miss by far
            // more: the quadrant without ink would come out black instead of white, 255 away.
            EXPECT_LE (colourDistance (image.getPixelAt (x, y), quadrants[quadrant].colour), 8)
                << "quadrant " << quadrant << ": " << image.getPixelAt (x, y).toDisplayString (true);
        }
    }
}

TEST (GxImageDecoderTest, EveryJpegUpToTheLimitDecodesWhateverItsMode)
{
    // Progressive files keep the coefficients of the whole frame while they decode: the most memory at the limit
    // takes full sampling, and four components for ink.
    constexpr int limit = 8192;
    struct Case
    {
        const char* name;
        int width, height;
        GxJpegLayout layout;
    };
    // libjpeg keeps a coefficient in 2 bytes, so at 8192 x 8192 each fully sampled component takes
    // 128 MiB: 384 MiB for the first case and 512 MiB for the second.
    const Case cases[] = {
        { "progressive 4:4:4", limit, limit, { JCS_YCbCr, false, true, true } },
        { "progressive CMYK", limit, limit, { JCS_CMYK, true, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto components = c.layout.stored == JCS_CMYK ? 4 : 3;
        const auto bytes = gxEncodeJpeg (c.width, c.height, c.layout,
                                         [&] (int y, std::vector<juce::uint8>& row)
                                         {
                                             // Only the first component varies, as a diagonal ramp
                                             // that starts again after 255; the others are cleared
                                             // on each call, whatever the row held before.
                                             std::fill (row.begin(), row.end(), (juce::uint8) 0);
                                             for (int x = 0; x < c.width; ++x)
                                                 row[(size_t) (x * components)] = (juce::uint8) ((x + y) & 0xff);
                                         });

        const auto image = decodeBytes (bytes, limit, 200);
        ASSERT_TRUE (image.isValid());
        // The longer side may not fall below the fit: 8192 / 40 is about 205, while dividing by 41
        // would leave less than 200.
        EXPECT_GE (juce::jmax (image.getWidth(), image.getHeight()), 200);
    }
}
