#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Decodes pictures from outside (PNG, JPEG and GIF) without trusting them: the size is read from the file's header
    first, and a picture that claims more pixels than the caller wants is refused before any decoder allocates room
    for it (a header can claim 65535 pixels each way in a file of a few bytes). Each format then goes through a decoder
    that survives damaged input (GxPngDecoder, GxJpegDecoder, GxGifDecoder) and makes the picture no larger than the
    caller needs. Any thread. */
class GxImageDecoder final
{
public:
    /** Width and height of the picture as the decoder would make it: the PNG header's, the first JPEG frame's, the
        first GIF image's. Nothing for any other data and for a header that ends early or is not well formed. Reads
        from where the stream stands. */
    static std::optional<juce::Point<int>> sizeFromHeader (juce::InputStream& in);

    /** The picture in the stream, from where it stands, no smaller than it takes to fit a square of fitSide when
        scaled by one factor (0 or less: the whole picture) and at most about twice that each way. A null image when
        it is none of the three formats, cannot be decoded, or claims more than maxSide pixels either way. */
    static juce::Image decode (juce::InputStream& in, int maxSide, int fitSide);

    /** decode for a regular file. */
    static juce::Image decodeFile (const juce::File& file, int maxSide, int fitSide);

    GxImageDecoder() = delete;
};
