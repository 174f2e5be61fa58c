#pragma once

#include <juce_graphics/juce_graphics.h>

/** The three typefaces the interface draws with, made once per process from the embedded font data.

    Every operation returns a fresh copy sized for the caller, so no caller shares a mutable font. The set is built
    on first use (thread-safely) and never changes afterwards; it goes when JUCE shuts down, together with the glyph
    caches of its typefaces. */
class GxFonts final : private juce::DeletedAtShutdown
{
public:
    /** The process-wide set, built on the first call. */
    static GxFonts& fonts();

    /** The bold display face, at a height in pixels (as juce::Font::setHeight takes it) with an extra kerning factor
        (a fraction of the height added between characters; 0 keeps the designed spacing). */
    static juce::Font nexaBold (float height, float extraKerning);

    /** The bold text face, at a height in pixels with an extra kerning factor. */
    static juce::Font bold (float height, float extraKerning);

    /** The semibold text face, at a height in pixels with an extra kerning factor. */
    static juce::Font semibold (float height, float extraKerning);

private:
    GxFonts();
    ~GxFonts() override;

    static juce::Font sized (const juce::Font& font, float height, float extraKerning);

    juce::Font nexaBoldFont;
    juce::Font boldFont;
    juce::Font semiboldFont;

    JUCE_DECLARE_SINGLETON (GxFonts, false)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxFonts)
};
