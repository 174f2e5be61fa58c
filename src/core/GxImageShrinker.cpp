/*
 * Builds a picture from rows of RGBA pixels, averaging square blocks as they arrive so that the
 * full-size picture need not be held here. The constructor fixes the block side and the output
 * size. After that, addPixels either writes straight into the image (factor 1) or adds to running
 * sums, which getImage turns into averages. Sums only grow, so each source pixel should be added
 * once, in any order. getImage comes last, because it frees the sums.
 */
#include "core/GxImageShrinker.h"

namespace
{
// A block of 256 x 256 pixels is the most whose sums of colour times alpha (at most 255 * 255 each) fit 32 bits.
constexpr int maxFactor = 256;

// Rounds up so that a partial block at the edge still gets a pixel: 1001 pixels at factor 4 give
// 251.
juce::Point<int> shrunkSize (juce::Point<int> source, int factor)
{
    return { (source.x + factor - 1) / factor, (source.y + factor - 1) / factor };
}
} // namespace

// For 4000 x 3000 and a fitSide of 300 the factor is 13 and the picture becomes 308 x 231. A
// source smaller than the square divides to 0, which the limit raises to 1.
int GxImageShrinker::factorFor (juce::Point<int> sourceSize, int fitSide)
{
    if (fitSide <= 0)
        return 1;

    // Scaled to fit the square, the longer side becomes fitSide: any whole factor up to longer / fitSide keeps at
    // least that many pixels.
    return juce::jlimit (1, maxFactor, juce::jmax (sourceSize.x, sourceSize.y) / fitSide);
}

// Each member is computed from the ones before it, so the class must declare them in this order.
// The image starts cleared, so pixels that never arrive stay transparent, or black without alpha.
GxImageShrinker::GxImageShrinker (juce::Point<int> sourceSize, int fitSide, bool hasAlpha)
    : source (juce::jmax (1, sourceSize.x), juce::jmax (1, sourceSize.y)),
      factor (factorFor (source, fitSide)),
      size (shrunkSize (source, factor)),
      image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, size.x, size.y, true)
{
    if (factor > 1)
        sums.assign ((size_t) size.x * (size_t) size.y * 4, 0);
}

// Pixel i of the input belongs at column firstX + i * stepX, which lets an interlaced pass deliver
// a spaced part of a row. A row or start outside the source is ignored.
void GxImageShrinker::addPixels (int y, const juce::uint8* rgba, int firstX, int stepX, int count)
{
    if (y < 0 || y >= source.y || firstX < 0 || firstX >= source.x || stepX < 1)
        return;

    // Cuts the count to the columns that exist: width 20, firstX 4 and stepX 8 leave (20 - 4 + 7)
    // / 8 = 2 pixels, at 4 and 12.
    count = juce::jmin (count, (source.x - firstX + stepX - 1) / stepX);

    if (factor > 1)
    {
        addShrunk (y, rgba, firstX, stepX, count);
        return;
    }

    const juce::Image::BitmapData bitmap (image, 0, y, size.x, 1, juce::Image::BitmapData::writeOnly);
    const auto hasAlpha = image.hasAlphaChannel();

    for (int i = 0; i < count; ++i, rgba += 4)
    {
        auto* pixel = bitmap.getPixelPointer (firstX + i * stepX, 0);
        if (hasAlpha)
        {
            auto* argb = reinterpret_cast<juce::PixelARGB*> (pixel);
            argb->setARGB (rgba[3], rgba[0], rgba[1], rgba[2]);
            // The input has straight alpha, while JUCE's ARGB images hold premultiplied colour.
            argb->premultiply();
        }
        else
        {
            reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (0xff, rgba[0], rgba[1], rgba[2]);
        }
    }
}

// Colours are weighted by alpha so that transparent pixels lend no colour to the average. At
// factor 4, the pixel at x 10, y 5 adds to column 2 of row 1.
void GxImageShrinker::addShrunk (int y, const juce::uint8* rgba, int firstX, int stepX, int count)
{
    auto* rowSums = sums.data() + (size_t) (y / factor) * (size_t) size.x * 4;

    for (int i = 0; i < count; ++i, rgba += 4)
    {
        auto* pixelSums = rowSums + (size_t) ((firstX + i * stepX) / factor) * 4;
        const juce::uint32 alpha = rgba[3];
        pixelSums[0] += rgba[0] * alpha;
        pixelSums[1] += rgba[1] * alpha;
        pixelSums[2] += rgba[2] * alpha;
        pixelSums[3] += alpha;
    }
}

void GxImageShrinker::finishShrunk()
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const auto hasAlpha = image.hasAlphaChannel();
    const auto* pixelSums = sums.data();

    for (int y = 0; y < size.y; ++y)
    {
        // The last row and column of blocks may reach past the source.
        const auto blockHeight = juce::jmin (factor, source.y - y * factor);

        for (int x = 0; x < size.x; ++x, pixelSums += 4)
        {
            // Divides by the pixels really in the block: with a source 10 wide and factor 4, the
            // third block has only 2 columns.
            const auto count = (juce::uint64) (blockHeight * juce::jmin (factor, source.x - x * factor));
            // The average of colour times alpha is the premultiplied colour the image keeps.
            const auto colour = [&] (int channel)
            { return (juce::uint8) ((pixelSums[channel] + count * 255 / 2) / (count * 255)); };
            // Adding half the divisor rounds to nearest. One opaque red and one transparent pixel
            // give alpha (255 + 1) / 2 = 128 and red (65025 + 255) / 510 = 128.
            const auto alpha = (juce::uint8) ((pixelSums[3] + count / 2) / count);

            auto* pixel = bitmap.getPixelPointer (x, y);
            if (hasAlpha)
                reinterpret_cast<juce::PixelARGB*> (pixel)->setARGB (alpha, colour (0), colour (1), colour (2));
            else
                reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (0xff, colour (0), colour (1), colour (2));
        }
    }

    // Empty sums also mark the work as done, so a second getImage returns the same image without
    // averaging again.
    sums.clear();
    sums.shrink_to_fit();
}

juce::Image GxImageShrinker::getImage()
{
    if (! sums.empty())
        finishShrunk();
    return image;
}
