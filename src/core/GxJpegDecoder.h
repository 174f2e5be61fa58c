#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes JPEG files that may be damaged or hostile, through libjpeg with an error handler that returns to us: the
    framework's reader lets libjpeg go on after an error and then divides by zero on a truncated file. A picture
    wanted small is decoded small: libjpeg's scaled decoding takes it down by eighths, the rest is shrunk as the rows
    arrive (see GxImageShrinker). Any thread. */
class GxJpegDecoder final
{
public:
    /** The image in the stream, no smaller than it takes to fit a square of fitSide (0 or less: the whole image), or
        a null image when it is no JPEG, is broken beyond what libjpeg can pass over, ends early, is wider or higher
        than maxSide, or would take libjpeg more than 256 MB or 500 scans. */
    static juce::Image decode (juce::InputStream& in, int maxSide, int fitSide);

    GxJpegDecoder() = delete;
};
