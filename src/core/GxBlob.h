#pragma once

#include <juce_core/juce_core.h>

namespace GxBlob
{
/** Decodes a byte blob written by juce::MemoryBlock::toBase64Encoding. Only text in the exact shape that encoder
    writes is accepted; anything else returns false and leaves result in an unspecified state. Any thread. */
bool decode (const juce::String& text, juce::MemoryBlock& result);
} // namespace GxBlob
