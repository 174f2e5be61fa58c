#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Decodes JPEG files that may be damaged or hostile, through libjpeg with an error handler that returns to us: the
    framework's reader lets libjpeg go on after an error and then divides by zero on a truncated file. A picture
    wanted small is decoded small: libjpeg's scaled decoding takes it down by eighths, the rest is shrunk as the rows
    arrive (see GxImageShrinker). Any thread. */
class GxJpegDecoder final
{
public:
    /** The image in the stream, no smaller than it takes to fit a square of fitSide (0 or less: the whole image), or
        a null image when it is no JPEG, is broken beyond what libjpeg can pass over, ends early, is wider or higher
        than maxSide, has more than four components or 500 scans, or when shouldStop (may be empty, asked every few
        rows) says to give up. Every picture up to maxSide a side decodes, progressive ones included, which takes up
        to eight bytes a pixel while it runs. RGB, greyscale, CMYK and YCCK files alike. */
    static juce::Image decode (juce::InputStream& in, int maxSide, int fitSide,
                               const std::function<bool()>& shouldStop = {});

    GxJpegDecoder() = delete;
};
