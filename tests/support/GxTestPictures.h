#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

/** Picture files for the decoders' tests, encoded by the libraries themselves (so that interlaced and progressive
    files can be made too), and bombs: small files whose headers claim a size of our choosing. */
enum class GxPictureKind
{
    png,
    jpeg,
    gif
};

inline const char* gxPictureKindName (GxPictureKind kind)
{
    return kind == GxPictureKind::png ? "png" : kind == GxPictureKind::jpeg ? "jpeg" : "gif";
}

/** The colours of the quadrants: red top left, green top right, blue bottom left, white bottom right. */
inline juce::Colour gxQuadrantColour (int quadrant)
{
    const juce::uint32 colours[] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff };
    return juce::Colour (colours[quadrant & 3]);
}

inline int gxQuadrantAt (int x, int y, int width, int height)
{
    return (x * 2 >= width ? 1 : 0) + (y * 2 >= height ? 2 : 0);
}

/** A row of quadrant pixels as 8-bit RGB. */
inline void gxQuadrantRow (std::vector<juce::uint8>& rgb, int y, int width, int height)
{
    rgb.resize ((size_t) width * 3);
    for (int x = 0; x < width; ++x)
    {
        const auto colour = gxQuadrantColour (gxQuadrantAt (x, y, width, height));
        rgb[(size_t) x * 3] = colour.getRed();
        rgb[(size_t) x * 3 + 1] = colour.getGreen();
        rgb[(size_t) x * 3 + 2] = colour.getBlue();
    }
}

inline void gxWritePngBytes (png_structp png, png_bytep data, png_size_t length)
{
    static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (png))->write (data, length);
}

inline juce::MemoryBlock gxQuadrantPng (int width, int height, bool interlaced)
{
    juce::MemoryOutputStream out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (png, &out, gxWritePngBytes, nullptr);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB,
                  interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level (png, 1);
    png_set_filter (png, 0, PNG_FILTER_NONE);
    png_write_info (png, info);

    std::vector<juce::uint8> row;
    const auto passes = png_set_interlace_handling (png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
        {
            gxQuadrantRow (row, y, width, height);
            png_write_row (png, row.data());
        }

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock gxQuadrantJpeg (int width, int height, bool progressive)
{
    jpeg_compress_struct jpeg {};
    jpeg_error_mgr errors {};
    jpeg.err = jpeg_std_error (&errors);
    jpeg_create_compress (&jpeg);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&jpeg, &buffer, &size);
    jpeg.image_width = (JDIMENSION) width;
    jpeg.image_height = (JDIMENSION) height;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults (&jpeg);
    jpeg_set_quality (&jpeg, 90, TRUE);
    if (progressive)
        jpeg_simple_progression (&jpeg);
    jpeg_start_compress (&jpeg, TRUE);

    std::vector<juce::uint8> row;
    for (int y = 0; y < height; ++y)
    {
        gxQuadrantRow (row, y, width, height);
        auto* rowPointer = row.data();
        jpeg_write_scanlines (&jpeg, &rowPointer, 1);
    }

    jpeg_finish_compress (&jpeg);
    juce::MemoryBlock bytes (buffer, size);
    jpeg_destroy_compress (&jpeg);
    std::free (buffer);
    return bytes;
}

inline int gxWriteGifBytes (GifFileType* gif, const GifByteType* data, int length)
{
    return static_cast<juce::MemoryOutputStream*> (gif->UserData)->write (data, (size_t) length) ? length : 0;
}

/** A GIF87a: header, screen, a global map of the four colours, one image, its data, the end. */
inline juce::MemoryBlock gxQuadrantGif (int width, int height, bool interlaced)
{
    juce::MemoryOutputStream out;
    int error = 0;
    auto* gif = EGifOpen (&out, gxWriteGifBytes, &error);

    GifColorType colours[4];
    for (int i = 0; i < 4; ++i)
        colours[i] = { gxQuadrantColour (i).getRed(), gxQuadrantColour (i).getGreen(), gxQuadrantColour (i).getBlue() };
    auto* map = GifMakeMapObject (4, colours);
    EGifPutScreenDesc (gif, width, height, 8, 0, map);
    EGifPutImageDesc (gif, 0, 0, width, height, interlaced, nullptr);

    // An interlaced image is written in the order of its four passes.
    std::vector<GifPixelType> row ((size_t) width);
    const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? starts[pass] : 0; y < height; y += interlaced ? steps[pass] : 1)
        {
            for (int x = 0; x < width; ++x)
                row[(size_t) x] = (GifPixelType) gxQuadrantAt (x, y, width, height);
            EGifPutLine (gif, row.data(), width);
        }

    EGifCloseFile (gif, &error);
    GifFreeMapObject (map);
    return out.getMemoryBlock();
}

/** A picture of four quadrants, width x height, as the kind; interlaced gives an interlaced PNG or GIF and a
    progressive JPEG. Rows are made as they are written: large pictures take little memory. */
inline juce::MemoryBlock gxQuadrantPicture (GxPictureKind kind, int width, int height, bool interlaced = false)
{
    if (kind == GxPictureKind::png)
        return gxQuadrantPng (width, height, interlaced);
    if (kind == GxPictureKind::jpeg)
        return gxQuadrantJpeg (width, height, interlaced);
    return gxQuadrantGif (width, height, interlaced);
}

/** Where the image descriptor of a GIF made by gxQuadrantGif starts: after the screen and its map. */
constexpr size_t gxGifImageDescriptor = 13 + 3 * 4;

/** A 16 x 16 picture of the kind whose header claims width x height; 16 x 16 gives the true picture. The decoders
    would make an image of the claimed size from a file of a few hundred bytes. */
inline juce::MemoryBlock gxImageClaiming (GxPictureKind kind, int width, int height)
{
    auto bytes = gxQuadrantPicture (kind, 16, 16);
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const auto put = [data] (size_t at, int value, int numBytes, bool bigEndian)
    {
        for (int i = 0; i < numBytes; ++i)
            data[at + (size_t) (bigEndian ? numBytes - 1 - i : i)] = (juce::uint8) ((value >> (8 * i)) & 0xff);
    };

    if (kind == GxPictureKind::png)
    {
        put (16, width, 4, true);
        put (20, height, 4, true);
    }
    else if (kind == GxPictureKind::jpeg)
    {
        for (size_t i = 2; i + 9 < bytes.getSize(); ++i)
            if (data[i] == 0xff && (data[i + 1] == 0xc0 || data[i + 1] == 0xc2))
            {
                put (i + 5, height, 2, true);
                put (i + 7, width, 2, true);
                break;
            }
    }
    else
    {
        // The image's own size: the decoders go by that, not by the screen's.
        put (gxGifImageDescriptor + 5, width, 2, false);
        put (gxGifImageDescriptor + 7, height, 2, false);
    }

    return bytes;
}
