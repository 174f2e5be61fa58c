#include "core/GxJpegDecoder.h"

#include "core/GxImageShrinker.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace
{
// A progressive or multi-scan file keeps the coefficients of the whole frame: two bytes a pixel for each of up to
// four components sampled in full (CMYK), the frame padded to whole blocks of up to 32 pixels. libjpeg refuses a file
// that would need more, having no disk to spill to; every picture that fits the caller's limit gets what it needs,
// plus room for the tables and rows of the decode itself.
constexpr long maxJpegComponents = 4;
constexpr long jpegWorkingMemory = 32L * 1024 * 1024;

long jpegMemoryFor (int maxSide)
{
    const auto side = ((long) juce::jmax (1, maxSide) + 31) / 32 * 32;
    return maxJpegComponents * side * side * (long) sizeof (JCOEF) + jpegWorkingMemory;
}

// Each scan of a progressive file walks the whole frame again: a file of thousands of tiny scans would keep a thread
// busy for minutes. Real encoders write about ten.
constexpr int maxJpegScans = 500;

/** libjpeg hands its handlers a pointer to the first member. */
struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct JpegStreamSource
{
    jpeg_source_mgr pub;
    juce::InputStream* in;
    std::array<JOCTET, 65536> buffer;
};

/** libjpeg hands its progress monitor a pointer to the first member. */
struct JpegProgress
{
    jpeg_progress_mgr pub;
    std::function<bool()> shouldStop;
};

/** Everything that needs freeing once libjpeg has jumped back out of its read. */
struct JpegReadState
{
    ~JpegReadState() { jpeg_destroy_decompress (&info); }

    jpeg_decompress_struct info {};
    JpegErrorManager errors {};
    JpegStreamSource source {};
    JpegProgress progress {};
    std::vector<JSAMPLE> row;
    std::optional<GxImageShrinker> shrinker;
};

[[noreturn]] void exitJpegDecoder (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrorManager*> (info->err)->jump, 1);
}

/** libjpeg calls this every few rows of each pass: the place to give up on a file of too many scans or on a decode
    that is no longer wanted. */
void watchJpegProgress (j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxJpegScans)
        exitJpegDecoder (info);

    const auto& shouldStop = reinterpret_cast<const JpegProgress*> (info->progress)->shouldStop;
    if (shouldStop && shouldStop())
        exitJpegDecoder (info);
}

void startJpegSource (j_decompress_ptr)
{}

boolean fillJpegSource (j_decompress_ptr info)
{
    // libjpeg would read on into a made-up end marker and fill the rest of the picture with grey: a file cut short
    // is refused instead.
    auto& source = *reinterpret_cast<JpegStreamSource*> (info->src);
    const auto numRead = source.in->read (source.buffer.data(), (int) source.buffer.size());
    if (numRead <= 0)
        exitJpegDecoder (reinterpret_cast<j_common_ptr> (info));

    source.pub.next_input_byte = source.buffer.data();
    source.pub.bytes_in_buffer = (size_t) numRead;
    return TRUE;
}

void skipJpegSource (j_decompress_ptr info, long count)
{
    auto& source = *reinterpret_cast<JpegStreamSource*> (info->src);
    if (count <= 0)
        return;

    while (count > (long) source.pub.bytes_in_buffer)
    {
        count -= (long) source.pub.bytes_in_buffer;
        fillJpegSource (info);
    }

    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= (size_t) count;
}

void checkJpegWarning (j_common_ptr info, int level)
{
    // A scan whose data ends before its pixels do is refused as well: libjpeg would fill the rest with grey, and a
    // header claiming thousands of rows more than its few bytes hold would be decoded to the end.
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        exitJpegDecoder (info);
}

void attachJpegStream (JpegReadState& s, juce::InputStream& in)
{
    s.source.in = &in;
    s.source.pub.init_source = startJpegSource;
    s.source.pub.fill_input_buffer = fillJpegSource;
    s.source.pub.skip_input_data = skipJpegSource;
    s.source.pub.resync_to_restart = jpeg_resync_to_restart;
    s.source.pub.term_source = startJpegSource;
    s.progress.pub.progress_monitor = watchJpegProgress;

    s.info.err = jpeg_std_error (&s.errors.pub);
    s.errors.pub.error_exit = exitJpegDecoder;
    s.errors.pub.emit_message = checkJpegWarning;
}

/** The eighths (1 to 8) of its size at which libjpeg decodes a picture: the fewest that still fill a square of
    fitSide when scaled to fit it, all eight when it would have to grow. */
int eighthsFor (juce::Point<int> size, int fitSide)
{
    const auto longer = juce::jmax (size.x, size.y);
    if (fitSide <= 0 || longer <= 0)
        return 8;

    return (int) juce::jlimit<juce::int64> (1, 8, ((juce::int64) fitSide * 8 + longer - 1) / longer);
}

/** Ink to light: CMYK rows as libjpeg gives them, turned into RGBA in place. Files with the Adobe marker store each ink
    inverted (255 is none), as the print programs that write them do; the others store it plain. */
void cmykToRgba (JSAMPLE* row, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, row += 4)
    {
        const auto light = [inverted] (int ink) { return inverted ? ink : 255 - ink; };
        const auto k = light (row[3]);
        row[0] = (JSAMPLE) ((light (row[0]) * k + 127) / 255);
        row[1] = (JSAMPLE) ((light (row[1]) * k + 127) / 255);
        row[2] = (JSAMPLE) ((light (row[2]) * k + 127) / 255);
        row[3] = 255;
    }
}

// Kept apart from decode so that nothing with a destructor lives in the frame that setjmp returns to twice.
bool readJpegPixels (JpegReadState& s, int maxSide, int fitSide)
{
    if (setjmp (s.errors.jump) != 0)
        return false;

    // Creating the decompressor clears everything but the error handler.
    jpeg_create_decompress (&s.info);
    s.info.mem->max_memory_to_use = jpegMemoryFor (maxSide);
    s.info.src = &s.source.pub;
    s.info.progress = &s.progress.pub;

    if (jpeg_read_header (&s.info, TRUE) != JPEG_HEADER_OK)
        return false;

    const auto width = (int) s.info.image_width;
    const auto height = (int) s.info.image_height;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;

    // libjpeg makes no RGB from ink: four-component files come out as CMYK and are converted here.
    const auto isCmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.info.out_color_space = isCmyk ? JCS_CMYK : JCS_EXT_RGBA;
    s.info.scale_num = (unsigned int) eighthsFor ({ width, height }, fitSide);
    s.info.scale_denom = 8;

    if (! jpeg_start_decompress (&s.info))
        return false;

    const auto outputWidth = (int) s.info.output_width;
    s.row.resize ((size_t) outputWidth * 4);
    s.shrinker.emplace (juce::Point<int> (outputWidth, (int) s.info.output_height), fitSide, false);

    while (s.info.output_scanline < s.info.output_height)
    {
        const auto y = (int) s.info.output_scanline;
        auto* rowPointer = s.row.data();
        if (jpeg_read_scanlines (&s.info, &rowPointer, 1) != 1)
            return false;
        if (isCmyk)
            cmykToRgba (s.row.data(), outputWidth, s.info.saw_Adobe_marker != 0);
        s.shrinker->addPixels (y, s.row.data(), 0, 1, outputWidth);
    }

    return true;
}
} // namespace

juce::Image GxJpegDecoder::decode (juce::InputStream& in, int maxSide, int fitSide,
                                   const std::function<bool()>& shouldStop)
{
    // On the heap: the source's buffer is large for a pool thread's stack.
    const auto s = std::make_unique<JpegReadState>();
    attachJpegStream (*s, in);
    s->progress.shouldStop = shouldStop;

    if (! readJpegPixels (*s, maxSide, fitSide))
        return {};

    return s->shrinker->getImage();
}
