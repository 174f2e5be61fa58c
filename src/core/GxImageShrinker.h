#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Builds a decoded picture from its pixels, shrunk by a whole factor to no less than its user needs: each block of
    factor x factor source pixels becomes their average. Pixels may come in any order of rows, and a row may hold only
    every n-th pixel, as interlaced files deliver them, so a decoder never needs the whole source in memory: the
    memory taken is that of the result. One thread at a time. */
class GxImageShrinker final
{
public:
    /** The largest whole factor by which a picture of the given size can shrink and still be at least as large as
        when it is scaled by one factor to fit a square of fitSide: 1 when it would have to grow (or fitSide is 0 or
        less, for the whole picture), and at most 256. */
    static int factorFor (juce::Point<int> size, int fitSide);

    /** For a source of the given size, both sides at least 1, shrunk by factorFor (size, fitSide). Without alpha the
        result is an RGB image. */
    GxImageShrinker (juce::Point<int> sourceSize, int fitSide, bool hasAlpha);

    /** Takes count pixels of source row y, 8-bit RGBA with straight alpha, for the columns firstX, firstX + stepX,
        firstX + 2 * stepX, ... Pixels outside the source are ignored. */
    void addPixels (int y, const juce::uint8* rgba, int firstX, int stepX, int count);

    /** The shrunk picture; meaningful once every source pixel was added once. */
    juce::Image getImage();

    /** The size of the shrunk picture. */
    juce::Point<int> getSize() const noexcept { return size; }

private:
    void addShrunk (int y, const juce::uint8* rgba, int firstX, int stepX, int count);
    void finishShrunk();

    const juce::Point<int> source;
    const int factor;
    const juce::Point<int> size;
    juce::Image image;
    // Per pixel of the result, the sums of red, green and blue times alpha and of alpha, while factor > 1.
    std::vector<juce::uint32> sums;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxImageShrinker)
};
