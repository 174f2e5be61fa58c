#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

/** Reading values out of documents that come from outside (host chunks, presets, state files). Every reader here
    survives any text: numbers are parsed without overflow, and a value is either brought into the range the caller
    names or reported as unusable, so the caller can keep what it has. Any thread. */
namespace GxXmlValues
{
/** The attribute as a number; nullopt when it is missing or not a number. A text such as "1e999" gives an
    infinity, which the caller clamps or refuses. */
std::optional<double> number (const juce::XmlElement& element, const juce::String& name);

/** An integer attribute clamped into lowest..highest: a missing or NaN attribute gives defaultValue, any other
    value is truncated toward zero and clamped. Unlike juce::XmlElement::getIntAttribute this never overflows. */
int clampedInt (const juce::XmlElement& element, const juce::String& name, int defaultValue, int lowest, int highest);

/** An integer attribute that must lie in lowest..highest: a missing attribute gives defaultValue, a value (after
    truncation toward zero) in the range gives that value, anything else nullopt. */
std::optional<int> intInRange (const juce::XmlElement& element, const juce::String& name, int defaultValue, int lowest,
                               int highest);

/** A double attribute clamped into lowest..highest: a missing attribute gives defaultValue, NaN gives nullopt. */
std::optional<double> clampedDouble (const juce::XmlElement& element, const juce::String& name, double defaultValue,
                                     double lowest, double highest);

/** The first child element whose tag equals tag ignoring case, or null. */
const juce::XmlElement* firstChild (const juce::XmlElement& element, const juce::String& tag);
juce::XmlElement* firstChild (juce::XmlElement& element, const juce::String& tag);

/** The deepest element nesting a parsed document may have. The framework's parser and the element destructor
    recurse once per level, so an absurdly deep document would run out of stack; ours are four levels deep. */
inline constexpr int maxNestingDepth = 64;

/** True when the framework's parser would nest more than maxDepth elements inside each other, or when the text
    holds something whose nesting cannot be told without running that parser: a document type declaration, an
    entity reference other than the five predefined ones and numeric characters, a tag that is not well formed, or a
    processing instruction inside an element (on which the framework's parser can loop forever).
    Comments, processing instructions and CDATA sections are skipped as the parser skips them. */
bool isNestedTooDeeply (const juce::String& text, int maxDepth = maxNestingDepth);

/** The most elements and attributes, counted together, a document read from outside may have; a run of text counts
    twice (the parser keeps it as an element holding an attribute). The parser allocates each of them; our largest
    documents (a big sample library's index) have some tens of thousands. */
inline constexpr int maxNodes = 250000;

/** The most distinct tag and attribute names a document read from outside may have. Each new name enters the
    framework's process-wide string pool, whose insert is linear, so a document of a few hundred thousand names
    would take minutes; ours use a few hundred at most (the MIDI mappings, 548). */
inline constexpr int maxDistinctNames = 4096;

/** True when isNestedTooDeeply refuses the text, or when it has more than maxNodes elements and attributes or
    more than maxDistinctNames distinct names. With outerOnly only the first element's tag counts. Linear in the
    text, so it bounds the parser's work before the parser runs. */
bool isTooMuchWork (const juce::String& text, bool outerOnly = false);

/** juce::parseXML for outside documents: null when the text is not valid UTF-8 (the framework's parser reads past
    the end of broken sequences), when isTooMuchWork refuses it or when it does not parse. With outerOnly, only
    the root element and its attributes are read. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, bool outerOnly = false);

/** The largest document file or chunk read at all; ours are a few hundred kilobytes at most. */
inline constexpr size_t maxDocumentBytes = 64 * 1024 * 1024;

/** parse for raw bytes, checked as UTF-8 before any string is made of them (making one would already read past a
    broken sequence at the end). Null for more than maxDocumentBytes. */
std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t numBytes, bool outerOnly = false);

/** parseUtf8 of a file's whole content; null when the file is missing, unreadable or larger than
    maxDocumentBytes. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, bool outerOnly = false);

/** The largest index the program writes and reads back (the preset and sample library indexes). Their writers
    (GxSafeFile::writeIndexXml) refuse to write more, so whatever they wrote their readers take: 128 MB hold about a
    million entries of long paths, while reading that many stays within about a gigabyte. */
inline constexpr size_t maxIndexBytes = 128 * 1024 * 1024;

/** parseFile for the program's own indexes, which grow with the user's library: bounded by maxIndexBytes instead of
    maxDocumentBytes and maxNodes (the byte bound keeps the parser's work linear), but still refusing broken UTF-8,
    documents isNestedTooDeeply refuses and more than maxDistinctNames distinct names. Null when the file is missing,
    unreadable, larger than maxIndexBytes or refused. Any thread. */
std::unique_ptr<juce::XmlElement> parseIndexFile (const juce::File& file);

/** parseIndexFile for bytes held in memory (a record of a library journal). */
std::unique_ptr<juce::XmlElement> parseIndexUtf8 (const void* data, size_t numBytes);

/** Adds children after parent's present children, in their order, in time linear in both counts; null entries are
    skipped and children is left empty. juce::XmlElement::addChildElement walks the whole child list for each
    child, which makes a long list quadratic: build indexes of many entries with this. */
void appendChildren (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>&& children);

/** Appends to parent, after its present children, one element of itemTag per text, holding that text, in the
    texts' order; as appendChildren, in time linear in the count. */
template <typename Texts>
void appendTextItems (juce::XmlElement& parent, const Texts& texts, const juce::String& itemTag)
{
    // Copies of one item share its tag and text attribute's name, which building each anew would look up again.
    juce::XmlElement prototype (itemTag);
    prototype.addTextElement ({});

    std::vector<std::unique_ptr<juce::XmlElement>> items;
    items.reserve (texts.size());
    for (const auto& text : texts)
    {
        items.push_back (std::make_unique<juce::XmlElement> (prototype));
        items.back()->getFirstChildElement()->setText (text);
    }
    appendChildren (parent, std::move (items));
}

/** The text an element holds, as getAllSubText gives it. An element holding one run of text (as an index's items
    do) shares that run instead of joining a copy, which halves the work of reading a long list. */
juce::String itemText (const juce::XmlElement& item);
} // namespace GxXmlValues
