#include "core/GxPngDecoder.h"

#include "core/GxFileNames.h"
#include "core/GxSafeFile.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace
{
void readFromStream (png_structp png, png_bytep data, png_size_t length)
{
    auto* in = static_cast<juce::InputStream*> (png_get_io_ptr (png));
    if (in->read (data, (int) length) != (int) length)
        png_error (png, "the file ends early");
}

void ignoreWarning (png_structp, png_const_charp)
{}

/** Everything that needs freeing once libpng has jumped back out of its read. */
struct ReadState
{
    ~ReadState() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
};

// Kept apart from decode so that nothing with a destructor lives in the frame that setjmp returns to twice.
bool readRgba (ReadState& s, juce::InputStream& in, int maxSide, png_uint_32& width, png_uint_32& height)
{
    if (setjmp (png_jmpbuf (s.png)) != 0)
        return false;

    png_set_read_fn (s.png, &in, readFromStream);
    png_read_info (s.png, s.info);

    width = png_get_image_width (s.png, s.info);
    height = png_get_image_height (s.png, s.info);
    if (width == 0 || height == 0 || width > (png_uint_32) maxSide || height > (png_uint_32) maxSide)
        return false;

    // Every kind of PNG as 8-bit RGBA.
    png_set_expand (s.png);
    png_set_strip_16 (s.png);
    png_set_gray_to_rgb (s.png);
    png_set_filler (s.png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (s.png);
    png_read_update_info (s.png, s.info);

    if (png_get_rowbytes (s.png, s.info) != (png_size_t) width * 4)
        return false;

    s.pixels.resize ((size_t) width * height * 4);
    s.rows.resize (height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rows[y] = s.pixels.data() + (size_t) y * width * 4;

    png_read_image (s.png, s.rows.data());
    png_read_end (s.png, nullptr);
    return true;
}
} // namespace

juce::Image GxPngDecoder::decode (juce::InputStream& in, int maxSide)
{
    ReadState s;
    s.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (s.png == nullptr)
        return {};

    s.info = png_create_info_struct (s.png);
    if (s.info == nullptr)
        return {};

    png_uint_32 width = 0, height = 0;
    if (! readRgba (s, in, maxSide, width, height))
        return {};

    juce::Image image (juce::Image::ARGB, (int) width, (int) height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < (int) height; ++y)
    {
        const auto* source = s.rows[(size_t) y];
        for (int x = 0; x < (int) width; ++x, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y));
            pixel->setARGB (source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
    }

    return image;
}

juce::Image GxPngDecoder::decodeFile (const juce::File& file, int maxSide)
{
    if (! GxSafeFile::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    return in.openedOk() ? decode (in, maxSide) : juce::Image();
}
