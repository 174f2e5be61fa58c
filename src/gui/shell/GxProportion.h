#pragma once

/** Layouts place everything as a share of the owner's size, so the interface scales with the window. */
namespace GxProportion
{
/** A share in percent of a length, in whole pixels (truncated, so neighbours never overlap). */
inline int of (int length, float percent) noexcept
{
    return (int) ((float) length * percent * 0.01f);
}

/** A fraction (0 to 1) of a length, in whole pixels and never negative. */
inline int part (int length, float fraction) noexcept
{
    const auto pixels = (int) ((float) length * fraction);
    return pixels > 0 ? pixels : 0;
}

/** The same share, unrounded, for painting at fractional positions. */
inline float exactly (float length, float percent) noexcept
{
    return length * percent * 0.01f;
}
} // namespace GxProportion
