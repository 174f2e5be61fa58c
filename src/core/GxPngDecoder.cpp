#include "core/GxPngDecoder.h"

#include "core/GxImageShrinker.h"
#include "core/GxSafeFile.h"

#include <png.h>

#include <csetjmp>
#include <optional>
#include <vector>

namespace
{
void readPngStream (png_structp png, png_bytep data, png_size_t length)
{
    auto* in = static_cast<juce::InputStream*> (png_get_io_ptr (png));
    if (in->read (data, (int) length) != (int) length)
        png_error (png, "the file ends early");
}

[[noreturn]] void exitPngDecoder (png_structp png, png_const_charp)
{
    // libpng's own handler would print the message first.
    png_longjmp (png, 1);
}

void ignorePngWarning (png_structp, png_const_charp)
{}

/** Everything that needs freeing once libpng has jumped back out of its read. */
struct PngReadState
{
    ~PngReadState() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    std::optional<GxImageShrinker> shrinker;
};

// Like readPngPixels, this may be left by libpng's jump: it keeps nothing with a destructor in its frame.
void readPngPass (PngReadState& s, int pass, bool isInterlaced, int width, int height)
{
    // An interlaced file comes as seven smaller pictures, each holding every n-th pixel of every m-th row; libpng
    // leaves out the passes that hold no pixel at all.
    const auto columns = isInterlaced ? PNG_PASS_COLS (width, pass) : width;
    const auto rows = isInterlaced ? PNG_PASS_ROWS (height, pass) : height;
    if (columns <= 0 || rows <= 0)
        return;

    const auto firstX = isInterlaced ? PNG_PASS_START_COL (pass) : 0;
    const auto stepX = isInterlaced ? 1 << PNG_PASS_COL_SHIFT (pass) : 1;

    for (int r = 0; r < rows; ++r)
    {
        png_read_row (s.png, s.row.data(), nullptr);
        const auto y = isInterlaced ? PNG_ROW_FROM_PASS_ROW (r, pass) : r;
        s.shrinker->addPixels (y, s.row.data(), firstX, stepX, columns);
    }
}

// Kept apart from decode so that nothing with a destructor lives in the frame that setjmp returns to twice.
bool readPngPixels (PngReadState& s, juce::InputStream& in, int maxSide, int fitSide)
{
    if (setjmp (png_jmpbuf (s.png)) != 0)
        return false;

    png_set_read_fn (s.png, &in, readPngStream);
    png_read_info (s.png, s.info);

    const auto width = png_get_image_width (s.png, s.info);
    const auto height = png_get_image_height (s.png, s.info);
    if (width == 0 || height == 0 || width > (png_uint_32) maxSide || height > (png_uint_32) maxSide)
        return false;

    // Every kind of PNG as 8-bit RGBA, the passes of an interlaced file left apart.
    png_set_expand (s.png);
    png_set_strip_16 (s.png);
    png_set_gray_to_rgb (s.png);
    png_set_filler (s.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info (s.png, s.info);

    if (png_get_rowbytes (s.png, s.info) != (png_size_t) width * 4)
        return false;

    s.row.resize ((size_t) width * 4);
    s.shrinker.emplace (juce::Point<int> ((int) width, (int) height), fitSide, true);

    const auto isInterlaced = png_get_interlace_type (s.png, s.info) == PNG_INTERLACE_ADAM7;
    for (int pass = 0; pass < (isInterlaced ? PNG_INTERLACE_ADAM7_PASSES : 1); ++pass)
        readPngPass (s, pass, isInterlaced, (int) width, (int) height);

    png_read_end (s.png, nullptr);
    return true;
}
} // namespace

juce::Image GxPngDecoder::decode (juce::InputStream& in, int maxSide, int fitSide)
{
    PngReadState s;
    s.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, exitPngDecoder, ignorePngWarning);
    if (s.png == nullptr)
        return {};

    s.info = png_create_info_struct (s.png);
    if (s.info == nullptr || ! readPngPixels (s, in, maxSide, fitSide))
        return {};

    return s.shrinker->getImage();
}

juce::Image GxPngDecoder::decodeFile (const juce::File& file, int maxSide, int fitSide)
{
    if (! GxSafeFile::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    return in.openedOk() ? decode (in, maxSide, fitSide) : juce::Image();
}
