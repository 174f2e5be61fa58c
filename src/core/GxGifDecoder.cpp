#include "core/GxGifDecoder.h"

#include "core/GxImageShrinker.h"

#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include <gif_lib.h>

namespace
{
int readGifStream (GifFileType* gif, GifByteType* data, int length)
{
    // Fewer bytes than asked for are an error to giflib, which then gives up.
    return juce::jmax (0, static_cast<juce::InputStream*> (gif->UserData)->read (data, length));
}

struct GifCloser
{
    void operator() (GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile (gif, &error);
    }
};

using GifFile = std::unique_ptr<GifFileType, GifCloser>;
using Palette = std::array<std::array<juce::uint8, 4>, 256>;

/** Reads one extension; a graphic control block gives the transparent colour of the image after it. */
bool readGifExtension (GifFileType& gif, int& transparentIndex)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension (&gif, &code, &block) == GIF_ERROR)
        return false;

    // The block's first byte is its length: flags, delay (two bytes), transparent colour.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        transparentIndex = (block[1] & 1) != 0 ? block[4] : -1;

    while (block != nullptr)
        if (DGifGetExtensionNext (&gif, &block) == GIF_ERROR)
            return false;

    return true;
}

Palette gifPaletteOf (const ColorMapObject& map, int transparentIndex)
{
    // Indices past the map are left clear, as is the transparent one.
    Palette palette {};
    const auto numColours = juce::jlimit (0, 256, map.ColorCount);
    for (int i = 0; i < numColours; ++i)
        if (i != transparentIndex)
            palette[(size_t) i] = { map.Colors[i].Red, map.Colors[i].Green, map.Colors[i].Blue, 0xff };
    return palette;
}

/** The source rows in the order the file holds them: an interlaced image comes in four passes. */
std::vector<int> gifRowOrder (int height, bool isInterlaced)
{
    std::vector<int> rows ((size_t) height);
    std::iota (rows.begin(), rows.end(), 0);
    if (! isInterlaced)
        return rows;

    rows.clear();
    for (const auto& [first, step] : { std::pair { 0, 8 }, std::pair { 4, 8 }, std::pair { 2, 4 }, std::pair { 1, 2 } })
        for (int y = first; y < height; y += step)
            rows.push_back (y);
    return rows;
}

juce::Image readGifImage (GifFileType& gif, int transparentIndex, int maxSide, int fitSide)
{
    if (DGifGetImageDesc (&gif) == GIF_ERROR)
        return {};

    const auto& image = gif.Image;
    const auto* colourMap = image.ColorMap != nullptr ? image.ColorMap : gif.SColorMap;
    if (image.Width <= 0 || image.Height <= 0 || image.Width > maxSide || image.Height > maxSide || colourMap == nullptr
        || colourMap->Colors == nullptr)
        return {};

    const auto palette = gifPaletteOf (*colourMap, transparentIndex);
    GxImageShrinker shrinker ({ image.Width, image.Height }, fitSide, true);
    std::vector<GifPixelType> indices ((size_t) image.Width);
    std::vector<juce::uint8> rgba ((size_t) image.Width * 4);

    for (const auto y : gifRowOrder (image.Height, image.Interlace))
    {
        if (DGifGetLine (&gif, indices.data(), image.Width) == GIF_ERROR)
            return {};

        for (size_t x = 0; x < indices.size(); ++x)
            std::copy_n (palette[indices[x]].data(), 4, rgba.data() + x * 4);

        shrinker.addPixels (y, rgba.data(), 0, 1, image.Width);
    }

    return shrinker.getImage();
}
} // namespace

juce::Image GxGifDecoder::decode (juce::InputStream& in, int maxSide, int fitSide)
{
    int error = 0;
    const GifFile gif (DGifOpen (&in, readGifStream, &error));
    if (gif == nullptr)
        return {};

    // Extensions may come before the first image; whatever follows it is not read.
    auto transparentIndex = -1;
    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType (gif.get(), &record) == GIF_ERROR)
            return {};

        if (record == IMAGE_DESC_RECORD_TYPE)
            return readGifImage (*gif, transparentIndex, maxSide, fitSide);

        if (record != EXTENSION_RECORD_TYPE || ! readGifExtension (*gif, transparentIndex))
            return {};
    }
}
