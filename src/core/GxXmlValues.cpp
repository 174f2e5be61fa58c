#include "core/GxXmlValues.h"

#include "core/GxFastXmlReader.h"
#include "core/GxSafeFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace GxXmlValues
{
std::optional<double> number (const juce::XmlElement& element, const juce::String& name)
{
    if (! element.hasAttribute (name))
        return std::nullopt;

    // Parsed as a double: JUCE's integer parsing overflows (undefined behaviour) on absurdly long numbers.
    const auto value = element.getDoubleAttribute (name);
    return std::isnan (value) ? std::nullopt : std::optional<double> (value);
}

int clampedInt (const juce::XmlElement& element, const juce::String& name, int defaultValue, int lowest, int highest)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto value = number (element, name);
    if (! value.has_value())
        return defaultValue;

    return (int) juce::jlimit ((double) lowest, (double) highest, std::trunc (*value));
}

std::optional<int> intInRange (const juce::XmlElement& element, const juce::String& name, int defaultValue, int lowest,
                               int highest)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto value = number (element, name);
    if (! value.has_value())
        return std::nullopt;

    const auto truncated = std::trunc (*value);
    if (truncated < (double) lowest || truncated > (double) highest)
        return std::nullopt;

    return (int) truncated;
}

std::optional<double> clampedDouble (const juce::XmlElement& element, const juce::String& name, double defaultValue,
                                     double lowest, double highest)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto value = number (element, name);
    if (! value.has_value())
        return std::nullopt;

    return juce::jlimit (lowest, highest, *value);
}

const juce::XmlElement* firstChild (const juce::XmlElement& element, const juce::String& tag)
{
    for (const auto* child : element.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

juce::XmlElement* firstChild (juce::XmlElement& element, const juce::String& tag)
{
    return const_cast<juce::XmlElement*> (firstChild (std::as_const (element), tag));
}

//==============================================================================
namespace
{
using Pointer = juce::String::CharPointerType;

// The characters the framework's parser takes into tag and attribute names.
bool isIdentifierChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (Pointer p, const char* text)
{
    return p.compareUpTo (juce::CharPointer_ASCII (text), (int) std::strlen (text)) == 0;
}

// Moves p past the next occurrence of terminator; false (p unchanged) when there is none.
bool skipPast (Pointer& p, const char* terminator)
{
    const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (found < 0)
        return false;

    p += found + (int) std::strlen (terminator);
    return true;
}

// An entity the parser resolves in place without looking further ahead than its semicolon: the five predefined
// names, or a character number of at most eight digits. Moves p past it.
bool skipSimpleEntity (Pointer& p)
{
    ++p;

    for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
        {
            p += (int) std::strlen (name);
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    const auto hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    int digits = 0;
    for (; *p != ';'; ++p, ++digits)
    {
        const auto isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9');
        if (! isDigit || digits >= 8)
            return false;
    }

    ++p;
    return digits > 0;
}

// Outside quoted values the parser steps over white space, comments and processing instructions alike.
enum class Skip
{
    done,
    endOfText,
    refused
};

Skip skipSpaceAndComments (Pointer& p)
{
    for (;;)
    {
        p = p.findEndOfWhitespace();

        if (*p == 0)
            return Skip::endOfText;

        if (startsWith (p, "<!--"))
        {
            p += 4;
            if (! skipPast (p, "-->"))
                return Skip::endOfText;
        }
        else if (startsWith (p, "<?"))
        {
            p += 2;
            if (! skipPast (p, "?>"))
                return Skip::endOfText;
        }
        else
        {
            return Skip::done;
        }
    }
}

enum class Tag
{
    opens,
    closesItself,
    refused
};

// What the framework's parser will have to do for a document: every element and attribute is an allocation and a
// list entry, and every distinct tag or attribute name goes into the process-wide string pool, whose insert is
// linear in the names it holds already. Null where only the nesting matters. The program's own indexes leave the
// node count to the byte bound, which already keeps the parser's work linear in what their writers can produce.
struct Work
{
    explicit Work (juce::int64 nodeLimit) : maxWorkNodes (nodeLimit) {}

    const juce::int64 maxWorkNodes;
    juce::int64 nodes = 0;
    std::unordered_set<std::string_view> names;

    // Takes the name between start and end; false once the document asks for more than the limits allow.
    bool add (Pointer start, Pointer end)
    {
        if (++nodes > maxWorkNodes)
            return false;

        names.emplace (start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));
        return (int) names.size() <= maxDistinctNames;
    }

    // A run of text (or a CDATA section) becomes an element of its own holding the text as an attribute.
    bool addText()
    {
        nodes += 2;
        return nodes <= maxWorkNodes;
    }
};

// p is at an identifier: reads it past its end and counts it as work.
bool readXmlName (Pointer& p, Work* work)
{
    const auto start = p;
    while (isIdentifierChar (*p))
        ++p;

    return work == nullptr || work->add (start, p);
}

// p is just after the opening quote of an attribute value: reads past the closing quote. False where the text ends
// first or an entity is not a simple one.
bool readXmlQuotedValue (Pointer& p, juce::juce_wchar quote)
{
    while (*p != quote)
    {
        if (*p == 0)
            return false;

        if (*p != '&')
            ++p;
        else if (! skipSimpleEntity (p))
            return false;
    }

    ++p;
    return true;
}

// p is at an attribute's name: reads name="value" as the parser does.
bool readXmlAttribute (Pointer& p, Work* work)
{
    if (! isIdentifierChar (*p) || ! readXmlName (p, work))
        return false;

    if (skipSpaceAndComments (p) != Skip::done || *p != '=')
        return false;

    ++p;

    if (skipSpaceAndComments (p) != Skip::done || (*p != '"' && *p != '\''))
        return false;

    const auto quote = *p;
    ++p;
    return readXmlQuotedValue (p, quote);
}

// p is just after the '<' of an opening tag. Walks the tag as the parser does and tells whether the parser would
// read children into it.
Tag readOpeningTag (Pointer& p, Work* work)
{
    if (skipSpaceAndComments (p) != Skip::done || ! isIdentifierChar (*p) || ! readXmlName (p, work))
        return Tag::refused;

    for (;;)
    {
        if (skipSpaceAndComments (p) != Skip::done)
            return Tag::refused;

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            return Tag::closesItself;
        }

        if (*p == '>')
        {
            ++p;
            return Tag::opens;
        }

        if (! readXmlAttribute (p, work))
            return Tag::refused;
    }
}

/** How the walk goes on after one piece of markup. */
enum class XmlScan
{
    goOn,
    accepted,
    refused
};

// p is at a '<' that opens no element: a comment, a processing instruction, a CDATA section, a declaration or a
// closing tag. Walks past it as the parser does.
XmlScan scanOtherMarkup (Pointer& p, int& depth, Work* work)
{
    // Inside an element, the framework's parser skips a processing instruction while looking for the next
    // node but not while reading text, so one followed by text makes it go round the same place forever. Ours
    // have one only before the root.
    if (startsWith (p, "<?") && depth > 0)
        return XmlScan::refused;

    if (startsWith (p, "<!--") || startsWith (p, "<?"))
        return skipSpaceAndComments (p) == Skip::endOfText ? XmlScan::accepted : XmlScan::goOn;

    if (startsWith (p, "<![CDATA["))
    {
        if (work != nullptr && ! work->addText())
            return XmlScan::refused;

        p += 9;
        return skipPast (p, "]]>") ? XmlScan::goOn : XmlScan::accepted;
    }

    // Document type declarations bring entities, and with them nesting this scan cannot see.
    if (p[1] == '!')
        return XmlScan::refused;

    // The parser ends the innermost element at any closing tag, whatever its name.
    depth = juce::jmax (0, depth - 1);
    return skipPast (p, ">") ? XmlScan::goOn : XmlScan::accepted;
}

// p is at a '<'. Walks past the markup it opens, one level deeper for an element that opens.
XmlScan scanMarkup (Pointer& p, int& depth, int maxDepth, Work* work, bool outerOnly)
{
    if (p[1] == '?' || p[1] == '!' || p[1] == '/')
        return scanOtherMarkup (p, depth, work);

    ++p;

    const auto tag = readOpeningTag (p, work);

    if (outerOnly && tag != Tag::refused)
        return XmlScan::accepted;

    switch (tag)
    {
        case Tag::opens:
            return ++depth > maxDepth ? XmlScan::refused : XmlScan::goOn;

        case Tag::closesItself:
            return XmlScan::goOn;

        case Tag::refused:
            break;
    }

    return XmlScan::refused;
}

// Walks the text as the framework's parser would and tells whether it must be refused: too deep, not to be told
// without the parser, or (with work) too much work. With outerOnly the walk ends at the end of the first tag.
bool isRefused (const juce::String& text, int maxDepth, Work* work, bool outerOnly)
{
    auto p = text.getCharPointer();
    int depth = 0;
    bool inText = false;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return false;

        if (c != '<' && work != nullptr && depth > 0 && ! inText && ! juce::CharacterFunctions::isWhitespace (c))
        {
            inText = true;
            if (! work->addText())
                return true;
        }

        if (c == '&')
        {
            // Any other reference makes the parser look up a declared entity, whose text may hold elements.
            if (! skipSimpleEntity (p))
                return true;

            continue;
        }

        if (c != '<')
        {
            ++p;
            continue;
        }

        inText = false;

        const auto scan = scanMarkup (p, depth, maxDepth, work, outerOnly);
        if (scan != XmlScan::goOn)
            return scan == XmlScan::refused;
    }
}

// The parse behind parse and parseIndexFile: nodeLimit bounds the elements and attributes counted together.
std::unique_ptr<juce::XmlElement> parseWithin (const juce::String& text, bool outerOnly, juce::int64 nodeLimit)
{
    // The string's own buffer is UTF-8 and ends at its first zero byte.
    const auto* raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) length))
        return nullptr;

    // Also refuses whatever isNestedTooDeeply refuses; the outer element alone is never too deep.
    Work work (nodeLimit);
    if (isRefused (text, maxNestingDepth, &work, outerOnly))
        return nullptr;

    if (outerOnly)
        return juce::XmlDocument (text).getDocumentElement (true);

    // The documents we write read the quick way; anything else reads, or is refused, as it always was.
    if (auto quick = GxFastXmlReader::read (raw, length))
        return std::move (*quick);

    return juce::parseXML (text);
}

bool isXmlSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when the text, after its trailing white space, ends where root ends: with root's closing tag, or with the
// root's own start tag closing itself. The framework's parser ends every open element at a closing tag it finds
// cut off ("</" or "</Fav" at the end of the text), so a cut document parses to its front part without an error.
// Only the end of the text is read.
bool endsWithRoot (const char* text, size_t length, const juce::XmlElement& root)
{
    while (length > 0 && isXmlSpace (text[length - 1]))
        --length;

    if (length < 2 || text[length - 1] != '>')
        return false;

    const std::string_view name (root.getTagName().toRawUTF8());

    if (text[length - 2] == '/')
    {
        // Any element but the root would have left a child in it; the last tag must then be the root's own.
        const std::string_view front (text, length);
        const auto lastTag = front.rfind ('<');
        return root.getFirstChildElement() == nullptr && lastTag != std::string_view::npos
               && front.substr (lastTag + 1, name.size()) == name
               && ! isIdentifierChar ((juce::juce_wchar) (unsigned char) front[lastTag + 1 + name.size()]);
    }

    auto end = length - 1;
    while (end > 0 && isXmlSpace (text[end - 1]))
        --end;

    return end >= name.size() + 2 && std::string_view (text + end - name.size(), name.size()) == name
           && std::string_view (text + end - name.size() - 2, 2) == "</";
}

// The text of the bytes, up to a zero byte (which ends the text as far as the parser is concerned); nothing when
// they are too many or not UTF-8.
std::optional<juce::String> utf8TextWithin (const void* data, size_t numBytes, size_t maxBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxBytes)
        return std::nullopt;

    const auto* text = static_cast<const char*> (data);
    const auto length = (size_t) (std::find (text, text + numBytes, '\0') - text);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) length);
}

// Whole: the text must also end with its root element, as a document written in full does.
std::unique_ptr<juce::XmlElement> parseTextWithin (const std::optional<juce::String>& text, bool outerOnly,
                                                   juce::int64 nodeLimit, bool mustBeWhole)
{
    if (! text.has_value())
        return nullptr;

    auto document = parseWithin (*text, outerOnly, nodeLimit);
    if (document != nullptr && mustBeWhole && ! endsWithRoot (text->toRawUTF8(), text->getNumBytesAsUTF8(), *document))
        return nullptr;

    return document;
}

std::unique_ptr<juce::XmlElement> parseUtf8Within (const void* data, size_t numBytes, bool outerOnly, size_t maxBytes,
                                                   juce::int64 nodeLimit, bool mustBeWhole = false)
{
    return parseTextWithin (utf8TextWithin (data, numBytes, maxBytes), outerOnly, nodeLimit, mustBeWhole);
}

// The file's bytes as text, the bytes gone before the caller parses it: a large index is held once, not twice.
std::optional<juce::String> fileTextWithin (const juce::File& file, size_t maxBytes)
{
    // A pipe or device would block the read, or never end it.
    if (! GxSafeFile::isRegularFile (file) || file.getSize() > (juce::int64) maxBytes)
        return std::nullopt;

    juce::MemoryBlock content;
    if (! file.loadFileAsData (content))
        return std::nullopt;

    // A byte-order mark is allowed before the declaration; the parser itself does not skip it.
    const auto* bytes = static_cast<const juce::uint8*> (content.getData());
    size_t offset = 0;
    if (content.getSize() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        offset = 3;

    return utf8TextWithin (bytes + offset, content.getSize() - offset, maxBytes);
}

std::unique_ptr<juce::XmlElement> parseFileWithin (const juce::File& file, bool outerOnly, size_t maxBytes,
                                                   juce::int64 nodeLimit, bool mustBeWhole = false)
{
    return parseTextWithin (fileTextWithin (file, maxBytes), outerOnly, nodeLimit, mustBeWhole);
}

// No bound of its own for indexes: every element or attribute takes at least two bytes of text, so the byte bound
// already keeps their number below half of it.
constexpr auto unboundedNodes = std::numeric_limits<juce::int64>::max();
} // namespace

bool isNestedTooDeeply (const juce::String& text, int maxDepth)
{
    return isRefused (text, maxDepth, nullptr, false);
}

bool isTooMuchWork (const juce::String& text, bool outerOnly)
{
    Work work (maxNodes);
    return isRefused (text, maxNestingDepth, &work, outerOnly);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, bool outerOnly)
{
    return parseWithin (text, outerOnly, maxNodes);
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const void* data, size_t numBytes, bool outerOnly)
{
    return parseUtf8Within (data, numBytes, outerOnly, maxDocumentBytes, maxNodes);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, bool outerOnly)
{
    return parseFileWithin (file, outerOnly, maxDocumentBytes, maxNodes);
}

std::unique_ptr<juce::XmlElement> parseIndexFile (const juce::File& file)
{
    // An index cut short by a crash or a full disk would otherwise read as a smaller library, and the next save would
    // write that.
    return parseFileWithin (file, false, maxIndexBytes, unboundedNodes, true);
}

std::unique_ptr<juce::XmlElement> parseIndexUtf8 (const void* data, size_t numBytes)
{
    return parseUtf8Within (data, numBytes, false, maxIndexBytes, unboundedNodes, true);
}

juce::String itemText (const juce::XmlElement& item)
{
    if (const auto* only = item.getFirstChildElement();
        only != nullptr && only->isTextElement() && only->getNextElement() == nullptr)
        return only->getText();

    return item.getAllSubText();
}

void appendChildren (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>>&& children)
{
    // The framework appends by walking to the end of the child list, but prepends at once: the children there are
    // taken off the front, then all are prepended from the last one back.
    std::vector<std::unique_ptr<juce::XmlElement>> existing;
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        existing.emplace_back (first);
    }

    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (*child != nullptr)
            parent.prependChildElement (child->release());

    for (auto child = existing.rbegin(); child != existing.rend(); ++child)
        parent.prependChildElement (child->release());

    children.clear();
}
} // namespace GxXmlValues
