#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

/** How a test JPEG is stored: its colour space as the file holds it, whether it carries the Adobe marker (with which
    print programs store inverted CMYK), whether it is progressive, and whether every component is sampled in full
    (4:4:4) or the encoder's default applies. */
struct GxJpegLayout
{
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool adobeMarker = false;
    bool progressive = false;
    bool fullSampling = false;
};

/** Encodes a picture with libjpeg's own compressor. Input rows are RGB (3 bytes a pixel) for YCbCr and greyscale
    layouts and CMYK (4 bytes a pixel, as written to the file) for CMYK and YCCK layouts; fillRow fills row y. */
inline juce::MemoryBlock gxEncodeJpeg (int width, int height, const GxJpegLayout& layout,
                                       const std::function<void (int y, std::vector<juce::uint8>& row)>& fillRow)
{
    const auto isInk = layout.stored == JCS_CMYK || layout.stored == JCS_YCCK;
    jpeg_compress_struct jpeg {};
    jpeg_error_mgr errors {};
    jpeg.err = jpeg_std_error (&errors);
    jpeg_create_compress (&jpeg);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&jpeg, &buffer, &size);
    jpeg.image_width = (JDIMENSION) width;
    jpeg.image_height = (JDIMENSION) height;
    jpeg.input_components = isInk ? 4 : 3;
    jpeg.in_color_space = isInk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults (&jpeg);
    jpeg_set_colorspace (&jpeg, layout.stored);
    jpeg.write_Adobe_marker = layout.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality (&jpeg, 95, TRUE);
    // The fast transform: large test pictures are made in a fraction of the time, flat areas stay flat.
    jpeg.dct_method = JDCT_IFAST;

    if (layout.fullSampling)
        for (int c = 0; c < jpeg.num_components; ++c)
            jpeg.comp_info[c].h_samp_factor = jpeg.comp_info[c].v_samp_factor = 1;

    if (layout.progressive)
        jpeg_simple_progression (&jpeg);
    jpeg_start_compress (&jpeg, TRUE);

    std::vector<juce::uint8> row ((size_t) width * (size_t) jpeg.input_components);
    for (int y = 0; y < height; ++y)
    {
        fillRow (y, row);
        auto* rowPointer = row.data();
        jpeg_write_scanlines (&jpeg, &rowPointer, 1);
    }

    jpeg_finish_compress (&jpeg);
    juce::MemoryBlock bytes (buffer, size);
    jpeg_destroy_compress (&jpeg);
    std::free (buffer);
    return bytes;
}
