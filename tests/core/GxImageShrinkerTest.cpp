#include "core/GxImageShrinker.h"

#include <gtest/gtest.h>

#include <array>

TEST (GxImageShrinkerTest, BlocksBecomeTheAverageOfTheirPixelsInAnyOrder)
{
    // 5 x 3 shrunk by 2: blocks of 2 x 2, and a last column and row of blocks that reach past the source.
    GxImageShrinker shrinker ({ 5, 3 }, 2, true);
    ASSERT_EQ (shrinker.getSize(), juce::Point<int> (3, 2));

    // Opaque red and clear pixels alternate across each row; the last column is half-transparent blue.
    const auto rowOf = [] (int y)
    {
        std::array<juce::uint8, 5 * 4> rgba {};
        for (int x = 0; x < 4; x += 2)
            rgba[(size_t) x * 4] = 255, rgba[(size_t) x * 4 + 3] = 255;
        rgba[4 * 4 + 2] = (juce::uint8) (y == 2 ? 255 : 0);
        rgba[4 * 4 + 3] = 128;
        return rgba;
    };

    // The rows backwards, each as two interleaved halves, as an interlaced file would give them.
    for (int y = 2; y >= 0; --y)
    {
        const auto row = rowOf (y);
        std::array<juce::uint8, 3 * 4> even {}, odd {};
        for (int i = 0; i < 3; ++i)
            std::copy_n (row.data() + i * 8, 4, even.data() + i * 4);
        for (int i = 0; i < 2; ++i)
            std::copy_n (row.data() + i * 8 + 4, 4, odd.data() + i * 4);
        shrinker.addPixels (y, odd.data(), 1, 2, 2);
        shrinker.addPixels (y, even.data(), 0, 2, 3);
    }

    const auto image = shrinker.getImage();
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
    // Half of each block is opaque red: red at half alpha, not a darkened red.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0x80ff0000u));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0x80ff0000u));
    // The last column's blocks hold 2 and 1 pixels: black, then blue, each at their own alpha.
    EXPECT_EQ (image.getPixelAt (2, 0), juce::Colour (0x80000000u));
    EXPECT_EQ (image.getPixelAt (2, 1), juce::Colour (0x800000ffu));
}
