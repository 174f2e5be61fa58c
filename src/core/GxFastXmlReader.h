#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

/** Reads the plain XML the program writes (its indexes, presets and states) straight from UTF-8 bytes, into exactly the
    tree juce::parseXML gives for the same text, without the framework's per-character decoding and without a lookup
    in its process-wide string pool for each element and each run of text. Any thread; no state is shared between
    calls. */
class GxFastXmlReader final
{
public:
    /** The document in the bytes, or nullopt when it holds anything beyond what this reader takes: a document type
        declaration, a CDATA section, a processing instruction other than a leading XML declaration, an entity other
        than the five predefined ones and character numbers, a malformed or unclosed tag, a closing tag of another
        name, a root not closed, nesting deeper than GxXmlValues::maxNestingDepth, an element with more than
        maxAttributes attributes or the same attribute twice, or an overlong UTF-8 sequence. The caller then parses
        the text the framework's way, which decides on it as before. What follows the root is ignored, as the
        framework ignores it.

        The bytes must be valid UTF-8 as juce::CharPointer_UTF8::isValidString tells; nothing is read outside them,
        and a zero byte among them ends nothing but this reader's attempt. */
    static std::optional<std::unique_ptr<juce::XmlElement>> read (const char* utf8, size_t length);

    /** The most attributes one element may have here: the framework adds an attribute only after walking the ones
        its element already has. Ours have a few dozen at most. */
    static constexpr int maxAttributes = 64;

private:
    GxFastXmlReader() = delete;
};
