/*
 * Packs the panel and both sizes into one 64-bit word and replaces part of it in a
 * compare-and-swap loop, so concurrent partial updates keep each other's values.
 */
#include "engine/GxEditorState.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr std::uint64_t sizeMask = 0xffff;

// Clamping keeps a size inside its 16 bits: -5 becomes 0 and 70000 becomes 65535, so neither
// spills into a neighbouring field.
std::uint64_t sizeBits (int size) noexcept
{
    return (std::uint64_t) juce::jlimit (0, (int) sizeMask, size);
}
} // namespace

bool GxEditorState::setPanel (GxEditorPanel panel) noexcept
{
    auto current = packed.load();

    for (;;)
    {
        auto values = unpack (current);
        if (values.panel == panel)
            return false;

        values.panel = panel;

        // A failed exchange reloads current, so the next pass applies the change to the latest
        // word.
        if (packed.compare_exchange_weak (current, pack (values)))
            return true;
    }
}

void GxEditorState::setSize (int width, int height) noexcept
{
    auto current = packed.load();

    for (;;)
    {
        auto values = unpack (current);
        values.width = width;
        values.height = height;

        if (packed.compare_exchange_weak (current, pack (values)))
            return;
    }
}

std::uint64_t GxEditorState::pack (const Values& values) noexcept
{
    return (std::uint64_t) (juce::uint8) values.panel << 32 | sizeBits (values.width) << 16 | sizeBits (values.height);
}

GxEditorState::Values GxEditorState::unpack (std::uint64_t bits) noexcept
{
    return { (GxEditorPanel) (juce::uint8) (bits >> 32), (int) ((bits >> 16) & sizeMask), (int) (bits & sizeMask) };
}
