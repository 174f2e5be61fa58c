#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes PNG files that may be damaged or hostile. The framework's own PNG reader, built against the system's
    libpng, returns from libpng's error handler, which libpng does not allow: a damaged file then ends the process.
    This one catches libpng's errors where they belong, refuses images larger than the caller allows and shrinks the
    rows as they arrive (see GxImageShrinker), so a large picture wanted small never sits whole in memory. Any
    thread. */
class GxPngDecoder final
{
public:
    /** The image in the stream shrunk by a whole factor to no less than it takes to fit a square of fitSide (0 or
        less: the whole image), or a null image when it is no PNG, is damaged, or is wider or higher than maxSide. */
    static juce::Image decode (juce::InputStream& in, int maxSide, int fitSide);

    /** decode for a regular file. */
    static juce::Image decodeFile (const juce::File& file, int maxSide, int fitSide);

    GxPngDecoder() = delete;
};
