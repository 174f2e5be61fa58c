#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** A zip archive in memory with the given entries (name, content), in order, as the factory content is embedded. */
inline juce::MemoryBlock gxZipArchive (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 9, name,
                          juce::Time (2024, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    (void) builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}
