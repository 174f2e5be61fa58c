#include "core/GxFastXmlReader.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** What the framework's parser makes of the bytes, read as the program's readers hand it text: up to a zero byte. */
std::unique_ptr<juce::XmlElement> frameworkTreeOf (const std::string& bytes)
{
    return juce::parseXML (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
}

std::optional<std::unique_ptr<juce::XmlElement>> quickTreeOf (const std::string& bytes)
{
    return GxFastXmlReader::read (bytes.data(), bytes.size());
}

/** Both trees alike element by element (text elements included), and written alike. */
void expectSameTree (const juce::XmlElement& quick, const juce::XmlElement& framework)
{
    EXPECT_TRUE (quick.isEquivalentTo (&framework, false));
    EXPECT_EQ (quick.toString(), framework.toString());
}

/** The quick reader never makes a tree the framework's parser would not, nor a different one; where it reads at all
    it reads as the framework does. True when it read the bytes. */
bool quickReadsAsFramework (const std::string& bytes)
{
    const auto framework = frameworkTreeOf (bytes);
    const auto quick = quickTreeOf (bytes);
    if (! quick.has_value())
        return false;

    EXPECT_NE (*quick, nullptr);
    EXPECT_NE (framework, nullptr);
    if (*quick != nullptr && framework != nullptr)
        expectSameTree (**quick, *framework);
    return true;
}

/** The C library's character classes, which the framework's parser asks about names and white space beyond ASCII,
    set to one locale for the scope and restored after. */
class ScopedCharacterLocale final
{
public:
    explicit ScopedCharacterLocale (const char* name) : previous (std::setlocale (LC_CTYPE, nullptr))
    {
        isSet = std::setlocale (LC_CTYPE, name) != nullptr;
    }

    ~ScopedCharacterLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }

    bool isSet = false;

private:
    std::string previous;
};

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<n" + std::to_string (i) + " d=\"" + std::to_string (i) + "\">";
    for (int i = depth; --i >= 0;)
        text += "</n" + std::to_string (i) + ">";
    return text;
}

std::string withAttributes (int count)
{
    std::string text = "<a";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return text + "/>";
}
} // namespace

// The quick reader stands in for the framework's parser wherever it reads a document, so every document it takes
// must come out as the very tree the framework makes: the same text elements where the framework keeps text, the
// same entities resolved, the same attributes in the same order. Names and white space beyond ASCII are judged by
// the C library's locale in the framework's parser, so the table runs under the plain and the Unicode locale.
TEST (GxFastXmlReader, ReadsWhatItTakesExactlyAsTheFrameworkDoes)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool needsUnicodeLocale = false;
    };

    const Case cases[] = {
        { "bare root", "<a/>" },
        { "declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Doc a=\"1\" b='2'/>" },
        { "entities in text", "<a>x &amp; y &lt;z&gt; &quot;q&quot; &apos;s&apos; &AMP;&Lt;</a>" },
        { "entities in attributes", "<a v=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#X43;\" w='&#x20AC;'/>" },
        { "quotes inside the other quotes", "<a v='say \"hi\"' w=\"it's\" m=\"<b>\"/>" },
        { "attribute values as they stand", "<a v=\"l1\r\nl2\tend\rx\" e=\"\" s=\"  \"/>" },
        { "space around attributes", "<a v = \"1\"\n\tw\n=\n'2'x='3' />" },
        { "comments everywhere",
          "<?xml version=\"1.0\"?><!-- before --><a><!-- inside --><b/><!-- between -->text<!-- in text -->more"
          "<!-- end --></a><!-- after -->" },
        { "white space between elements", "<a>\r\n  <b/>\n\t<c>\n</c>   </a>" },
        { "white space alone", "<a>   </a>" },
        { "mixed text and elements", "<a>one<b>two</b>three<c/>four <d x=\"1\">five</d>\n</a>" },
        { "line ends in text", "<a>l1\r\nl2\rl3\r\r\nl4\r</a>" },
        { "white space from entities", "<a>&#32;&#x9;<b/>&#10; <!-- c --> </a>" },
        { "text around entities", "<a> &#65; </a>" },
        { "character numbers", "<a>&#233;&#x20AC;&#x1F600;&#0065;&#000000000066;&#x00000043;</a>" },
        { "texts beyond ASCII", "<a t=\"groß ✓\">Grüße 日本語 😀 \xc2\xa0</a>" },
        { "names beyond ASCII", "<Ärger größe=\"groß\"><日本>x</日本></Ärger>", true },
        { "space beyond ASCII", "<a>\xe3\x80\x80<b/>\xe3\x80\x80</a>" },
        { "name characters", "<ns:a-b.c_d x1.y-z:w=\"v\"><_1 a=\"\"/></ns:a-b.c_d>" },
        { "closing tag with space", "<a><b></b  ></a >" },
        { "markup characters in text", "<a>1 > 0 ]]> ; ' \"</a>" },
        { "nesting up to the limit", nested (GxXmlValues::maxNestingDepth) },
        { "attributes up to the limit", withAttributes (GxFastXmlReader::maxAttributes) },
        { "content after the root", "<a/><b/>trailing &bogus; <![CDATA[" },
        { "long document", "<r>" + nested (3) + std::string (100000, 'x') + "<x/>" + nested (2) + "</r>" },
    };

    for (const auto* locale : { "C", "C.UTF-8" })
    {
        const ScopedCharacterLocale scoped (locale);
        if (! scoped.isSet)
            continue;

        const auto isUnicode = std::string (locale) != "C";
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (locale) + ": " + c.name);
            const auto isRead = quickReadsAsFramework (c.text);
            if (isUnicode || ! c.needsUnicodeLocale)
            {
                EXPECT_TRUE (isRead);
            }
        }
    }
}

// What the quick reader does not take goes to the framework's parser, which reads or refuses it as before: anything
// it could get wrong, and anything hostile, is declined without reading past the end.
TEST (GxFastXmlReader, DeclinesWhatItDoesNotTake)
{
    struct Case
    {
        const char* name;
        std::string text;
    };

    const Case cases[] = {
        { "empty", "" },
        { "text alone", "hello" },
        { "CDATA", "<a><![CDATA[x]]></a>" },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>" },
        { "unknown entity in text", "<a>&nbsp;</a>" },
        { "unknown entity in attribute", "<a v=\"&e;\"/>" },
        { "entity without semicolon", "<a>&amp</a>" },
        { "bad character numbers", "<a>&#xZZ;</a>" },
        { "empty character number", "<a>&#;</a>" },
        { "character zero", "<a>&#0;</a>" },
        { "character beyond Unicode", "<a>&#x110000;</a>" },
        { "surrogate character", "<a>&#xD800;</a>" },
        { "too many hex digits", "<a>&#x000000041;</a>" },
        { "too many decimal digits", "<a>&#0000000000065;</a>" },
        { "processing instruction inside", "<a><?pi x?>text</a>" },
        { "second processing instruction", "<?xml version=\"1.0\"?><?style x?><a/>" },
        { "comment in a tag", "<a <!-- c --> x=\"1\"/>" },
        { "space after the bracket", "< a/>" },
        { "unquoted value", "<a x=1/>" },
        { "attribute without value", "<a x/>" },
        { "same attribute twice", "<a x=\"1\" x=\"2\"/>" },
        { "too many attributes", withAttributes (GxFastXmlReader::maxAttributes + 1) },
        { "too deep", nested (GxXmlValues::maxNestingDepth + 1) },
        { "cut in a tag", "<a><b x=\"1" },
        { "cut in a closing tag", "<a><b>text</b" },
        { "cut in a comment", "<a><!-- c" },
        { "unclosed root", "<a><b/>" },
        { "mismatched closing tag", "<a><b></c></a>" },
        { "closing tag of a longer name", "<a><b></bc></a>" },
        { "slash without bracket", "<a/ >" },
        { "overlong bracket in text", "<a>x\xc0\xbc"
                                      "b/>y</a>" },
        { "overlong bracket in a comment", "<a><!-- \xe0\x80\xbc --></a>" },
        { "overlong quote in a value", "<a v=\"x\xc0\xa2\"/>" },
        { "zero byte", std::string ("<a>x\0y</a>", 10) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (quickTreeOf (c.text).has_value());

        // Read from a copy of exactly its length, so that a read past the end shows in the sanitizer builds.
        std::vector<char> exact (c.text.begin(), c.text.end());
        EXPECT_FALSE (GxFastXmlReader::read (exact.data(), exact.size()).has_value());
    }
}

// The fuzzer's documents: whatever of them the framework's parser reads (within the checks that keep it from
// running away) and the quick reader takes must come out the same; the rest the quick reader must survive.
TEST (GxFastXmlReader, EveryFuzzDocumentItTakesReadsAsTheFrameworkDoes)
{
    auto files = juce::File (GX_FUZZ_CORPUS_DIR).findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty());
    files.sort();

    int read = 0, taken = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        // The first byte picks the fuzzer's reader; the document follows.
        const auto* data = static_cast<const char*> (block.getData());
        const std::string bytes (data + juce::jmin ((size_t) 1, block.getSize()), data + block.getSize());
        const std::string text (bytes.c_str());

        if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
            || GxXmlValues::isTooMuchWork (juce::String::fromUTF8 (text.data(), (int) text.size())))
        {
            const std::vector<char> exact (bytes.begin(), bytes.end());
            (void) GxFastXmlReader::read (exact.data(), exact.size());
            continue;
        }

        read += frameworkTreeOf (text) != nullptr ? 1 : 0;
        taken += quickReadsAsFramework (text) ? 1 : 0;
    }

    // The fuzzer mutates the program's own documents; the framework's parser reads many a mutant (a closing tag of
    // another name, a root cut inside its closing tag, an attribute twice) that the quick reader leaves to it. A
    // fair share must still be compared, or the comparison proves nothing.
    EXPECT_GT (taken, read / 4) << taken << " of " << read << " documents the framework reads were taken";
}

// The program's indexes are what the quick reader is for: the writer's output must be taken, and must read back as
// the very document written, through the reader the libraries use.
TEST (GxFastXmlReader, IndexesReadBackAsWritten)
{
    const auto path = [] (int i)
    {
        const juce::String odd[] = { "", " & <Tom's> \"fill\"", " Größe ✓", " 😀", "\tTab" };
        return "/home/producer/Music/Sample Library/Kit " + juce::String (i % 300) + "/Hit " + juce::String (i)
               + odd[i % 5] + ".wav";
    };

    const auto sampleIndex = [&] (int entries)
    {
        auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);
        for (const auto* list : { "User", "Favorite", "Directories" })
        {
            std::vector<std::unique_ptr<juce::XmlElement>> items;
            for (int i = 0; i < entries / 3; ++i)
            {
                items.push_back (std::make_unique<juce::XmlElement> (juce::String::charToString (list[0])));
                items.back()->setAttribute ("fs", i % 2);
                items.back()->addTextElement (path (i));
            }
            GxXmlValues::appendChildren (*root->createNewChildElement (list), std::move (items));
        }
        root->createNewChildElement ("FileSystems")
            ->createNewChildElement ("S")
            ->addTextElement ("/home ext4 /dev/sda2");
        return root;
    };

    const auto presetIndex = [&] (int entries)
    {
        auto root = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
        for (const auto* list : { "Favorite", "Smart" })
        {
            std::vector<std::unique_ptr<juce::XmlElement>> items;
            for (int i = 0; i < entries / 2; ++i)
            {
                items.push_back (std::make_unique<juce::XmlElement> (juce::String::charToString (list[0])));
                items.back()->addTextElement ("U" + juce::String (list) + " " + path (i));
            }
            GxXmlValues::appendChildren (*root->createNewChildElement (list), std::move (items));
        }
        root->createNewChildElement ("Packs");
        return root;
    };

    GxTempFolder folder;
    const std::pair<const char*, std::unique_ptr<juce::XmlElement>> indexes[] = { { "samples", sampleIndex (20000) },
                                                                                  { "presets", presetIndex (20000) } };

    for (const auto& [name, written] : indexes)
    {
        SCOPED_TRACE (name);
        const auto file = folder / (juce::String (name) + ".gxx");
        ASSERT_TRUE (GxSafeFile::writeIndexXml (*written, file));

        const auto read = GxXmlValues::parseIndexFile (file);
        ASSERT_NE (read, nullptr);
        expectSameTree (*read, *written);

        // Read by the quick reader, not by the framework's parser behind it.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto quick = GxFastXmlReader::read (static_cast<const char*> (bytes.getData()), bytes.getSize());
        ASSERT_TRUE (quick.has_value());
        expectSameTree (**quick, *written);
    }
}
