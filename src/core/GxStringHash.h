#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

/** Hashes a String by its UTF-8 bytes, for maps that hold a library's paths by the million.

    JUCE's own hash walks the text character by character, decoding each, and std::unordered_map asks it again on
    every growth; a read of a large index spent a third of its time there. Hashing the bytes as they are stored
    gives the same equality (equal Strings hold equal bytes) at the speed of a memory scan. */
struct GxStringHash
{
    // Deliberately not noexcept: libstdc++ then keeps each key's hash beside it, so that a look-up walking its bucket
    // compares stored hashes instead of hashing every path it passes.
    size_t operator() (const juce::String& text) const
    {
        const auto* bytes = text.toRawUTF8();
        return std::hash<std::string_view>() (std::string_view (bytes, std::strlen (bytes)));
    }
};

/** A map keyed by String that hashes with GxStringHash. */
template <typename Value>
using GxStringMap = std::unordered_map<juce::String, Value, GxStringHash>;

/** A set of Strings that hashes with GxStringHash. */
using GxStringSet = std::unordered_set<juce::String, GxStringHash>;
