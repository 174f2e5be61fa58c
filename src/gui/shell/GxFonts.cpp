/*
 * Builds three fonts once from embedded data and hands out sized copies; the static accessors all
 * go through one shared instance, made on first use.
 */
#include "gui/shell/GxFonts.h"

#include <GxBinaryData.h>

namespace
{
juce::Font makeFont (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}
} // namespace

GxFonts::GxFonts()
    : nexaBoldFont (makeFont (GxBinaryData::NexaBold_otf, GxBinaryData::NexaBold_otfSize)),
      boldFont (makeFont (GxBinaryData::Wavehaus128Bold_otf, GxBinaryData::Wavehaus128Bold_otfSize)),
      semiboldFont (makeFont (GxBinaryData::Wavehaus95SemiBold_otf, GxBinaryData::Wavehaus95SemiBold_otfSize))
{}

GxFonts::~GxFonts()
{
    // JUCE's singleton pattern needs this: without it the static pointer would keep the address of
    // the deleted object.
    clearSingletonInstance();
}

// Not a function-local static: that would outlive JUCE's shutdown, and the typefaces' glyph caches with it.
JUCE_IMPLEMENT_SINGLETON (GxFonts)

GxFonts& GxFonts::fonts()
{
    return *getInstance();
}

juce::Font GxFonts::nexaBold (float height, float extraKerning)
{
    return sized (fonts().nexaBoldFont, height, extraKerning);
}

juce::Font GxFonts::bold (float height, float extraKerning)
{
    return sized (fonts().boldFont, height, extraKerning);
}

juce::Font GxFonts::semibold (float height, float extraKerning)
{
    return sized (fonts().semiboldFont, height, extraKerning);
}

juce::Font GxFonts::sized (const juce::Font& font, float height, float extraKerning)
{
    // Sizing works on a copy, so the shared font keeps its own height; withExtraKerningFactor
    // returns a further font rather than changing this one.
    auto copy = font;
    copy.setHeight (height);
    return copy.withExtraKerningFactor (extraKerning);
}
