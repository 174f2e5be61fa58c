#include "core/GxFastXmlReader.h"

#include "core/GxXmlValues.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
using Byte = unsigned char;

// What a byte means to the scans that step over many bytes at once.
enum ByteKind : Byte
{
    stopsText = 1,  // markup, an entity, a carriage return (which the framework turns into a line feed) or a zero byte
    stopsValue = 2, // an entity or a zero byte
    suspect = 4,    // a lead byte that may start an overlong sequence, which the framework's UTF-8 check lets through
    nameChar = 8    // an ASCII character the framework takes into names
};

constexpr std::array<Byte, 256> makeByteKinds()
{
    std::array<Byte, 256> kinds {};
    for (int c = 0; c < 256; ++c)
    {
        const auto isNameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                                || c == '-' || c == ':' || c == '.';
        kinds[(size_t) c] =
            (Byte) ((c == '<' || c == '&' || c == '\r' || c == 0 ? stopsText : 0)
                    | (c == '&' || c == 0 ? stopsValue : 0)
                    | (c == 0xc0 || c == 0xc1 || c == 0xe0 || c == 0xf0 ? suspect : 0) | (isNameChar ? nameChar : 0));
    }
    return kinds;
}

constexpr auto byteKinds = makeByteKinds();

bool hasKind (Byte b, int kinds)
{
    return (byteKinds[b] & kinds) != 0;
}

struct Character
{
    juce::juce_wchar code;
    int length;
};

// The character at p, or nothing where its bytes are cut off, broken or overlong. The framework decodes an overlong
// sequence to the character it stands for ("<" among them), which a reader of bytes would take for something else.
std::optional<Character> multiByteCharacterAt (const Byte* p, const Byte* end)
{
    const auto lead = *p;

    const auto length = lead >= 0xf8 ? 0 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || end - p < length)
        return std::nullopt;

    auto code = (juce::uint32) (lead & (0x7f >> length));
    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (juce::uint32) (p[i] & 0x3f);
    }

    constexpr juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < smallest[length] || code > 0x10ffff)
        return std::nullopt;

    return Character { (juce::juce_wchar) code, length };
}

inline std::optional<Character> characterAt (const Byte* p, const Byte* end)
{
    if (*p < 0x80)
        return Character { *p, 1 };

    return multiByteCharacterAt (p, end);
}

juce::String stringOf (std::string_view bytes)
{
    if (bytes.empty())
        return {};

    return { juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()) };
}

/** A tag or attribute name met in this document, pooled once. */
struct Name
{
    explicit Name (juce::Identifier id) : identifier (std::move (id)) {}

    juce::Identifier identifier;
    // Attributes repeat their values (an index's file system numbers): a value equal to the last one shares it.
    juce::String lastValue;
    std::string_view lastValueBytes;
    // The element that last took this name as an attribute's, to catch it twice on one element.
    juce::uint64 lastElement = 0;

    juce::String valueOf (std::string_view bytes)
    {
        if (bytes != lastValueBytes)
        {
            lastValue = stringOf (bytes);
            lastValueBytes = { lastValue.toRawUTF8(), bytes.size() };
        }
        return lastValue;
    }
};

/** One document's reading: the bytes left, the elements still open and the children each has so far. */
class Reading
{
public:
    Reading (const char* utf8, size_t length)
        : p (reinterpret_cast<const Byte*> (utf8)),
          end (p + length),
          textPrototype (juce::XmlElement::createTextElement ({}))
    {
        // The framework asks the C library, whose answer may depend on the locale.
        for (int c = 0; c < 128; ++c)
            asciiSpace[(size_t) c] = juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c);
    }

    std::optional<std::unique_ptr<juce::XmlElement>> document()
    {
        if (! skipProlog() || ! readStartTag())
            return std::nullopt;

        while (! opened.empty())
            if (! readText() || ! readMarkup())
                return std::nullopt;

        return std::move (root);
    }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::string_view name;
        size_t firstChild;
    };

    const Byte* p;
    const Byte* const end;
    std::array<bool, 128> asciiSpace {};
    std::unordered_map<std::string_view, Name> names;
    // Copies of one text element share its attribute's pooled name, which making each anew would look up again.
    const std::unique_ptr<juce::XmlElement> textPrototype;
    const juce::Identifier textName { "text" };
    std::string scratch;
    std::vector<Open> opened;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    std::unique_ptr<juce::XmlElement> root;
    juce::uint64 elementCount = 0;

    bool startsWith (std::string_view text) const
    {
        return (size_t) (end - p) >= text.size() && std::memcmp (p, text.data(), text.size()) == 0;
    }

    // The framework compares the predefined entities' names ignoring case.
    bool startsWithIgnoringCase (std::string_view lowerText) const
    {
        if ((size_t) (end - p) < lowerText.size())
            return false;

        for (size_t i = 0; i < lowerText.size(); ++i)
            if ((p[i] >= 'A' && p[i] <= 'Z' ? p[i] + ('a' - 'A') : p[i]) != (Byte) lowerText[i])
                return false;

        return true;
    }

    bool isSpace (juce::juce_wchar c) const
    {
        return c < 128 ? asciiSpace[(size_t) c] : juce::CharacterFunctions::isWhitespace (c);
    }

    // Steps over white space; false at a broken character.
    bool skipSpace()
    {
        while (p < end)
        {
            const auto c = characterAt (p, end);
            if (! c.has_value())
                return false;
            if (! isSpace (c->code))
                return true;
            p += c->length;
        }
        return true;
    }

    // Moves past the next terminator; false where the text ends first or holds a zero byte or a broken character.
    bool skipPast (std::string_view terminator)
    {
        for (; p < end && *p != 0; ++p)
        {
            if (*p == (Byte) terminator[0] && startsWith (terminator))
            {
                p += terminator.size();
                return true;
            }
            if (hasKind (*p, suspect) && ! characterAt (p, end).has_value())
                return false;
        }
        return false;
    }

    // White space, an optional XML declaration first, and comments, up to the root's '<'.
    bool skipProlog()
    {
        if (! skipSpace())
            return false;

        if (startsWith ("<?xml") && end - p > 5 && p[5] < 128 && asciiSpace[p[5]])
        {
            p += 5;
            if (! skipPast ("?>"))
                return false;
        }

        for (;;)
        {
            if (! skipSpace())
                return false;
            if (! startsWith ("<!--"))
                return p < end && *p == '<';
            p += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    std::string_view readName()
    {
        const auto* start = p;
        for (;;)
        {
            while (p < end && hasKind (*p, nameChar))
                ++p;
            if (p == end || *p < 0x80)
                break;

            // Beyond the first 160 characters the framework asks the C library.
            const auto c = characterAt (p, end);
            if (! c.has_value() || c->code < 160 || ! juce::CharacterFunctions::isLetterOrDigit (c->code))
                break;
            p += c->length;
        }
        return { reinterpret_cast<const char*> (start), (size_t) (p - start) };
    }

    Name& nameFor (std::string_view bytes)
    {
        if (const auto found = names.find (bytes); found != names.end())
            return found->second;

        return names.emplace (bytes, Name (juce::Identifier (stringOf (bytes)))).first->second;
    }

    // Adds a finished element to the open element's children, or makes it the root.
    void place (std::unique_ptr<juce::XmlElement> element)
    {
        if (opened.empty())
            root = std::move (element);
        else
            children.push_back (std::move (element));
    }

    // p is at '<' before a name.
    bool readStartTag()
    {
        ++p;
        const auto name = readName();
        if (name.empty())
            return false;

        auto element = std::make_unique<juce::XmlElement> (nameFor (name).identifier);
        ++elementCount;

        for (int attributes = 0;; ++attributes)
        {
            if (! skipSpace() || p == end)
                return false;

            if (*p == '>')
            {
                ++p;
                return open (std::move (element), name);
            }

            if (*p == '/')
            {
                if (end - p < 2 || p[1] != '>')
                    return false;
                p += 2;
                place (std::move (element));
                return true;
            }

            if (attributes == GxFastXmlReader::maxAttributes || ! readAttribute (*element))
                return false;
        }
    }

    bool open (std::unique_ptr<juce::XmlElement> element, std::string_view name)
    {
        if (opened.size() >= (size_t) GxXmlValues::maxNestingDepth)
            return false;

        opened.push_back ({ std::move (element), name, children.size() });
        return true;
    }

    bool readAttribute (juce::XmlElement& element)
    {
        const auto nameBytes = readName();
        if (nameBytes.empty() || ! skipSpace() || p == end || *p != '=')
            return false;

        ++p;
        if (! skipSpace() || p == end || (*p != '"' && *p != '\''))
            return false;

        // The framework keeps an attribute given twice twice, which setAttribute cannot.
        auto& name = nameFor (nameBytes);
        if (name.lastElement == elementCount)
            return false;
        name.lastElement = elementCount;

        const auto value = readValue();
        if (! value.has_value())
            return false;

        element.setAttribute (name.identifier, name.valueOf (*value));
        return true;
    }

    // p is at the opening quote. The value's bytes, in the input or in scratch, taken as they stand but for entities.
    std::optional<std::string_view> readValue()
    {
        const auto quote = *p++;
        const auto* runStart = p;
        auto isCopied = false;
        scratch.clear();

        for (;;)
        {
            while (p < end && *p != quote && ! hasKind (*p, stopsValue | suspect))
                ++p;

            if (p == end || *p == 0)
                return std::nullopt;

            if (*p == quote)
                break;

            if (*p == '&')
            {
                scratch.append (reinterpret_cast<const char*> (runStart), (size_t) (p - runStart));
                isCopied = true;
                if (! readEntity().has_value())
                    return std::nullopt;
                runStart = p;
                continue;
            }

            const auto c = characterAt (p, end);
            if (! c.has_value())
                return std::nullopt;
            p += c->length;
        }

        const auto* runEnd = p++;
        if (! isCopied)
            return std::string_view (reinterpret_cast<const char*> (runStart), (size_t) (runEnd - runStart));

        scratch.append (reinterpret_cast<const char*> (runStart), (size_t) (runEnd - runStart));
        return std::string_view (scratch);
    }

    // p is at '&': appends the character to scratch and gives it.
    std::optional<juce::juce_wchar> readEntity()
    {
        ++p;

        constexpr std::pair<std::string_view, char> predefined[] = { { "amp;", '&' },
                                                                     { "quot;", '"' },
                                                                     { "apos;", '\'' },
                                                                     { "lt;", '<' },
                                                                     { "gt;", '>' } };
        for (const auto& [name, character] : predefined)
        {
            if (startsWithIgnoringCase (name))
            {
                p += name.size();
                scratch += character;
                return (juce::juce_wchar) character;
            }
        }

        if (p == end || *p != '#')
            return std::nullopt;

        ++p;
        const auto code = readCharacterNumber();
        if (! code.has_value())
            return std::nullopt;

        char encoded[8] {};
        juce::CharPointer_UTF8 writer (encoded);
        writer.write (*code);
        scratch.append (encoded, (size_t) (writer.getAddress() - encoded));
        return code;
    }

    // p is after "&#". Takes the digits the framework takes (at most 8 in hex, 12 in decimal) up to the ';', and
    // only numbers of characters that UTF-8 can hold: the framework's handling of anything else varies.
    std::optional<juce::juce_wchar> readCharacterNumber()
    {
        const auto isHex = p < end && (*p == 'x' || *p == 'X');
        if (isHex)
            ++p;

        const auto maxDigits = isHex ? 8 : 12;
        juce::uint64 value = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const auto digit = isHex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p)
                                     : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || digits == maxDigits)
                return std::nullopt;
            value = value * (isHex ? 16u : 10u) + (juce::uint64) digit;
        }

        if (p == end || digits == 0 || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return std::nullopt;

        ++p;
        return (juce::juce_wchar) value;
    }

    // Reads the content up to the next markup that is not a comment, as the framework reads a run of text: comments
    // dropped, entities resolved, "\r\n" and a lone '\r' made '\n'; a run of nothing but white space is no element.
    bool readText()
    {
        const auto* runStart = p;
        auto isCopied = false;
        auto hasContent = false;
        scratch.clear();

        const auto copyRun = [&]
        {
            scratch.append (reinterpret_cast<const char*> (runStart), (size_t) (p - runStart));
            isCopied = true;
        };

        for (;;)
        {
            // Once the run holds more than white space, only the bytes that stop it matter.
            if (hasContent)
                while (p < end && ! hasKind (*p, stopsText | suspect))
                    ++p;

            if (p == end || *p == 0)
                return false;

            if (*p == '<' && ! startsWith ("<!--"))
                break;

            if (*p != '<' && *p != '&' && *p != '\r')
            {
                const auto c = characterAt (p, end);
                if (! c.has_value())
                    return false;
                hasContent = hasContent || ! isSpace (c->code);
                p += c->length;
                continue;
            }

            copyRun();
            if (! readEscape (hasContent))
                return false;
            runStart = p;
        }

        if (hasContent)
            addText (isCopied ? (copyRun(), std::string_view (scratch))
                              : std::string_view (reinterpret_cast<const char*> (runStart), (size_t) (p - runStart)));
        return true;
    }

    // p is at a comment, an entity or a carriage return inside text: steps over it, adding to scratch what it stands
    // for.
    bool readEscape (bool& hasContent)
    {
        if (*p == '<')
        {
            p += 4;
            return skipPast ("-->");
        }
        if (*p == '&')
        {
            const auto c = readEntity();
            hasContent = hasContent || (c.has_value() && ! isSpace (*c));
            return c.has_value();
        }
        if (++p == end || *p != '\n')
            scratch += '\n';
        return true;
    }

    void addText (std::string_view bytes)
    {
        auto text = std::make_unique<juce::XmlElement> (*textPrototype);
        text->setAttribute (textName, stringOf (bytes));
        place (std::move (text));
    }

    // p is at a '<' that is no comment: a child element, or the open element's closing tag.
    bool readMarkup()
    {
        if (end - p >= 2 && p[1] == '/')
            return readEndTag();

        return readStartTag();
    }

    bool readEndTag()
    {
        p += 2;
        const auto name = opened.back().name;
        if (! startsWith (name))
            return false;

        p += name.size();
        if (! skipSpace() || p == end || *p != '>')
            return false;

        ++p;
        close();
        return true;
    }

    // Hands the innermost open element its children, which the framework would walk its list to append one by one.
    void close()
    {
        auto top = std::move (opened.back());
        opened.pop_back();

        for (auto i = children.size(); i > top.firstChild; --i)
            top.element->prependChildElement (children[i - 1].release());

        children.resize (top.firstChild);
        place (std::move (top.element));
    }
};
} // namespace

std::optional<std::unique_ptr<juce::XmlElement>> GxFastXmlReader::read (const char* utf8, size_t length)
{
    if (utf8 == nullptr)
        return std::nullopt;

    return Reading (utf8, length).document();
}
