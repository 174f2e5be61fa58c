#include "library/store/GxPackedDocument.h"

#include <algorithm>
#include <vector>

namespace
{
// Each element as a kind, then a text, or a tag, its attributes and its children; counts and lengths as
// compressed integers, strings as their UTF-8 bytes. Tags and attribute names are few: each is written once and
// then named by its number, and unpacked elements share them. A text element stays one, so that an empty text or
// one of spaces alone comes back, which a round trip through XML would not promise.
enum Kind : char
{
    element = 0,
    text = 1
};

class Writer
{
public:
    explicit Writer (juce::OutputStream& destination) : to (destination) {}
    ~Writer() { flush(); }

    void writeElement (const juce::XmlElement& xml)
    {
        // Handed on in large pieces: the compression costs far more per call than per byte.
        if (out.getDataSize() >= (1 << 16))
            flush();

        if (xml.isTextElement())
        {
            out.writeByte (text);
            writeString (xml.getText());
            return;
        }

        out.writeByte (element);
        writeName (xml.getTagName());
        out.writeCompressedInt (xml.getNumAttributes());
        for (int i = 0; i < xml.getNumAttributes(); ++i)
        {
            writeName (xml.getAttributeName (i));
            writeString (xml.getAttributeValue (i));
        }
        out.writeCompressedInt (xml.getNumChildElements());
        for (const auto* child : xml.getChildIterator())
            writeElement (*child);
    }

private:
    void flush()
    {
        to.write (out.getData(), out.getDataSize());
        out.reset();
    }

    void writeString (const juce::String& string)
    {
        const auto bytes = string.getNumBytesAsUTF8();
        out.writeCompressedInt ((int) bytes);
        out.write (string.toRawUTF8(), bytes);
    }

    void writeName (const juce::String& name)
    {
        const auto known = std::find (names.begin(), names.end(), name);
        out.writeCompressedInt ((int) std::distance (names.begin(), known));
        if (known == names.end())
        {
            writeString (name);
            names.push_back (name);
        }
    }

    juce::OutputStream& to;
    juce::MemoryOutputStream out;
    std::vector<juce::String> names;
};

/** Reads what Writer wrote, from bytes made here: only a fault of this class could make them unreadable. */
class Reader
{
public:
    explicit Reader (juce::InputStream& source) : in (source) {}

    std::unique_ptr<juce::XmlElement> readElement()
    {
        if (in.readByte() == text)
            return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (readString()));

        auto xml = std::make_unique<juce::XmlElement> (readName());
        const auto attributes = in.readCompressedInt();
        for (int i = 0; i < attributes; ++i)
        {
            const auto& name = readName();
            xml->setAttribute (name, readString());
        }

        // Added one by one, each child would walk the whole list before it: put in from the last, each goes first.
        std::vector<std::unique_ptr<juce::XmlElement>> children ((size_t) juce::jmax (0, in.readCompressedInt()));
        for (auto& child : children)
            child = readElement();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            xml->prependChildElement (child->release());
        return xml;
    }

private:
    juce::String readString()
    {
        const auto bytes = juce::jmax (0, in.readCompressedInt());
        if ((size_t) bytes > scratch.size())
            scratch.resize ((size_t) bytes);
        const auto got = in.read (scratch.data(), bytes);
        return juce::String::fromUTF8 (scratch.data(), juce::jmax (0, got));
    }

    const juce::Identifier& readName()
    {
        const auto number = (size_t) juce::jmax (0, in.readCompressedInt());
        if (number >= names.size())
            names.emplace_back (readString());
        return names[juce::jmin (number, names.size() - 1)];
    }

    juce::InputStream& in;
    std::vector<juce::Identifier> names;
    std::vector<char> scratch;
};
} // namespace

GxPackedDocument::GxPackedDocument (juce::MemoryBlock packedBytes) : packed (std::move (packedBytes))
{}

std::shared_ptr<const GxPackedDocument> GxPackedDocument::pack (const juce::XmlElement& document)
{
    // Written straight into the compression: the elements are never held twice. Paths and names repeat their
    // folders, so the fastest level takes most of it.
    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream out (compressed, false);
        juce::GZIPCompressorOutputStream zip (out, 1);
        Writer (zip).writeElement (document);
    }
    return std::shared_ptr<const GxPackedDocument> (new GxPackedDocument (std::move (compressed)));
}

std::unique_ptr<juce::XmlElement> GxPackedDocument::unpack() const
{
    juce::MemoryInputStream in (packed, false);
    juce::GZIPDecompressorInputStream zip (in);
    juce::BufferedInputStream buffered (zip, 1 << 16);
    return Reader (buffered).readElement();
}
