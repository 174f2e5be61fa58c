#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes GIF files that may be damaged or hostile, through giflib with every result checked: the framework's
    reader follows a damaged file's codes out of its tables. The picture is the file's first image at its own size
    (where it lies on the screen is of no account), its pixels of the transparent colour, and those naming no colour
    of the map, left clear. It is shrunk as the rows arrive (see GxImageShrinker). Any thread. */
class GxGifDecoder final
{
public:
    /** The first image in the stream, no smaller than it takes to fit a square of fitSide (0 or less: the whole
        image), or a null image when it is no GIF, has no image or no colour map, is damaged or ends early, or is
        wider or higher than maxSide. */
    static juce::Image decode (juce::InputStream& in, int maxSide, int fitSide);

    GxGifDecoder() = delete;
};
