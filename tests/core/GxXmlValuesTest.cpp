#include "core/GxXmlValues.h"

#include "core/GxGlobal.h"
#include "core/GxSafeFile.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
/** A document of count pieces inside a root element; piece (i) is the text of piece i. */
juce::String documentOf (int count, const std::function<juce::String (int)>& piece, bool insideRootTag)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc";
    if (! insideRootTag)
        text << ">";
    for (int i = 0; i < count; ++i)
        text << piece (i);
    text << (insideRootTag ? "/>" : "</Doc>");
    return text.toString();
}

juce::String attribute (const juce::String& name)
{
    return " " + name + "=\"1\"";
}
} // namespace

// Every tag and attribute name the framework's parser meets goes into a process-wide pool whose insert is linear,
// so a few hundred thousand distinct names would keep a loading thread busy for minutes; elements and attributes by
// the million cost seconds as well. Such documents are refused before the parser sees them, in whole and in
// outer-only reads; documents at the limits still parse.
TEST (GxXmlValues, DocumentsThatWouldKeepTheParserBusyAreRefusedBeforeParsing)
{
    using GxXmlValues::maxDistinctNames;
    using GxXmlValues::maxNodes;

    struct Case
    {
        const char* name;
        juce::String text;
        bool refused;
    };

    const Case cases[] = {
        { "distinct attribute names on the root",
          documentOf (
              200000, [] (int i) { return attribute ("a" + juce::String (i)); }, true),
          true },
        { "distinct attribute names across elements",
          documentOf (
              200000, [] (int i) { return "<e" + attribute ("a" + juce::String (i)) + "/>"; }, false),
          true },
        { "distinct tag names",
          documentOf (
              200000, [] (int i) { return "<t" + juce::String (i) + "/>"; }, false),
          true },
        { "one more distinct name than allowed",
          documentOf (
              maxDistinctNames, [] (int i) { return attribute ("a" + juce::String (i)); }, true),
          true },
        { "elements beyond the limit",
          documentOf (
              maxNodes, [] (int) { return juce::String ("<e/>"); }, false),
          true },
        { "attributes of one name beyond the limit",
          documentOf (
              maxNodes / 2, [] (int) { return "<e" + attribute ("a") + "/>"; }, false),
          true },
        { "texts beyond the limit",
          documentOf (
              maxNodes / 2, [] (int) { return juce::String ("<e>x</e>"); }, false),
          true },
        { "CDATA sections beyond the limit",
          documentOf (
              maxNodes / 2, [] (int) { return juce::String ("<![CDATA[x]]>"); }, false),
          true },
        { "as many distinct names as allowed",
          documentOf (
              maxDistinctNames - 1, [] (int i) { return attribute ("a" + juce::String (i)); }, true),
          false },
        { "as many elements and attributes as allowed",
          documentOf ((maxNodes - 1) / 2, [] (int) { return "<e" + attribute ("a") + "/>"; }, false), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto whole = GxXmlValues::parse (c.text);
        const auto outer = GxXmlValues::parse (c.text, true);
        EXPECT_EQ (whole == nullptr, c.refused);
        EXPECT_EQ (GxXmlValues::isTooMuchWork (c.text), c.refused);

        // Outer-only reads count the root's own tag only.
        const auto rootHoldsAll = c.text.contains ("\"1\"/>") && ! c.text.contains ("<e");
        EXPECT_EQ (outer == nullptr, c.refused && rootHoldsAll);

        if (! c.refused)
        {
            ASSERT_NE (whole, nullptr);
            EXPECT_EQ (whole->getTagName(), "Doc");
        }
    }
}

namespace
{
/** A sample library index of the program's own shape, entries spread over its three lists, built in linear time. */
std::unique_ptr<juce::XmlElement> indexOf (int entries)
{
    auto root = std::make_unique<juce::XmlElement> (GxGlobal::sampleLibraryXmlTag);

    const std::pair<const char*, const char*> lists[] = { { "User", "U" },
                                                          { "Favorite", "F" },
                                                          { "Directories", "D" } };
    for (int list = 0; list < 3; ++list)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> items;
        for (int i = list; i < entries; i += 3)
        {
            items.push_back (std::make_unique<juce::XmlElement> (lists[list].second));
            items.back()->addTextElement ("/home/user/Samples/Kit " + juce::String (i) + "/Kick " + juce::String (i)
                                          + ".wav");
        }

        GxXmlValues::appendChildren (*root->createNewChildElement (lists[list].first), std::move (items));
    }

    return root;
}

bool writeBytes (const juce::File& file, std::string_view bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

int entriesOf (const juce::XmlElement& index)
{
    int count = 0;
    for (const auto* list : index.getChildIterator())
        count += list->getNumChildElements();
    return count;
}
} // namespace

// The indexes grow with the user's library; whatever their writer produces must read back whole, while broken or
// absurd files are still refused before the parser runs.
TEST (GxXmlValues, IndexFilesOfAnySizeTheWriterTakesReadBackWhole)
{
    GxTempFolder folder;

    for (const auto entries : { 85000, 100000 })
    {
        SCOPED_TRACE (entries);
        const auto file = folder / ("index" + juce::String (entries) + ".gxx");
        const auto written = indexOf (entries);
        ASSERT_TRUE (GxSafeFile::writeIndexXml (*written, file));

        const auto read = GxXmlValues::parseIndexFile (file);
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (entriesOf (*read), entries);
        EXPECT_TRUE (read->isEquivalentTo (written.get(), false));

        // Presets and state files read from outside keep the node bound.
        EXPECT_EQ (GxXmlValues::parseFile (file), nullptr);
    }
}

// A crash or a full disk can leave an index cut at any byte. The framework's parser takes a document cut inside a
// closing tag as ending there, and the front part read back would be saved as the whole library: every cut either
// reads as the whole index or not at all.
TEST (GxXmlValues, AnIndexCutAnywhereNeverReadsAsASmallerOne)
{
    GxTempFolder folder;
    const auto whole = indexOf (9);
    const auto file = folder / "slibrary.gxx";
    ASSERT_TRUE (GxSafeFile::writeIndexXml (*whole, file));

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    const std::string_view bytes (static_cast<const char*> (written.getData()), written.getSize());
    ASSERT_TRUE (bytes.substr (bytes.size() - 2) == "\r\n");

    // All but the trailing line end is needed.
    const auto wholeLength = bytes.size() - 2;
    for (size_t length = 1; length < bytes.size(); ++length)
    {
        SCOPED_TRACE (std::string (bytes.substr (length > 40 ? length - 40 : 0, juce::jmin (length, (size_t) 40))));
        ASSERT_TRUE (writeBytes (file, bytes.substr (0, length)));

        const auto read = GxXmlValues::parseIndexFile (file);
        EXPECT_EQ (read != nullptr, length >= wholeLength);
        if (read != nullptr)
        {
            EXPECT_TRUE (read->isEquivalentTo (whole.get(), false));
        }
    }

    ASSERT_TRUE (writeBytes (file, std::string (bytes) + "\n\n"));
    const auto read = GxXmlValues::parseIndexFile (file);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (whole.get(), false));
}

TEST (GxXmlValues, IndexReadingStillRefusesBrokenAndHostileFiles)
{
    GxTempFolder folder;
    const auto deep = juce::String::repeatedString ("<a>", GxXmlValues::maxNestingDepth + 1)
                      + juce::String::repeatedString ("</a>", GxXmlValues::maxNestingDepth + 1);

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool read;
    };

    const Case cases[] = {
        { "a small index", [] (const juce::File& f) { return f.replaceWithText ("<Doc><U>/a.wav</U></Doc>"); }, true },
        { "a byte-order mark", [] (const juce::File& f) { return writeBytes (f, "\xef\xbb\xbf<Doc/>"); }, true },
        { "broken UTF-8", [] (const juce::File& f) { return writeBytes (f, "<Doc a=\"\xc3\"/>"); }, false },
        { "nested too deeply", [&deep] (const juce::File& f) { return f.replaceWithText (deep); }, false },
        { "too many distinct names",
          [] (const juce::File& f)
          {
              return f.replaceWithText (documentOf (
                  GxXmlValues::maxDistinctNames, [] (int i) { return attribute ("a" + juce::String (i)); }, true));
          },
          false },
        { "a damaged end", [] (const juce::File& f) { return f.replaceWithText ("<Doc><U path=\"/a.wav"); }, false },
        { "trailing white space", [] (const juce::File& f) { return writeBytes (f, "<Doc><U>a</U></Doc >\r\n\n \t"); },
          true },
        { "an empty root closed apart", [] (const juce::File& f) { return writeBytes (f, "<Doc a=\"1\"></Doc>"); },
          true },
        { "cut in the root's closing tag", [] (const juce::File& f) { return writeBytes (f, "<Doc><U>a</U></Do"); },
          false },
        { "ended by another element's closing tag",
          [] (const juce::File& f) { return writeBytes (f, "<Doc><U>a</U></U>"); }, false },
        { "a root named longer at the end", [] (const juce::File& f) { return writeBytes (f, "<Doc><U/></XDoc>"); },
          false },
        { "a child closing itself last", [] (const juce::File& f) { return writeBytes (f, "<Doc><U a=\"1\"/>"); },
          false },
        { "text after the root", [] (const juce::File& f) { return writeBytes (f, "<Doc/>x"); }, false },
        { "empty", [] (const juce::File& f) { return f.create().wasOk(); }, false },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, false },
        { "larger than any index written",
          [] (const juce::File& f)
          {
              // Sparse: the size alone refuses it, before anything is read.
              return f.replaceWithText ("<Doc/>")
                     && ::truncate (f.getFullPathName().toRawUTF8(), (off_t) GxXmlValues::maxIndexBytes + 1) == 0;
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / (juce::String (c.name).replaceCharacter (' ', '-') + ".gxx");
        ASSERT_TRUE (c.make (file));
        EXPECT_EQ (GxXmlValues::parseIndexFile (file) != nullptr, c.read);
    }
}

TEST (GxXmlValues, AppendedChildrenFollowThoseThereInTheirOrder)
{
    struct Case
    {
        juce::StringArray present;
        juce::StringArray added;
    };

    const Case cases[] = {
        { {}, {} },
        { {}, { "a", "b", "c" } },
        { { "x" }, {} },
        { { "x", "y" }, { "a", "b" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.present.joinIntoString (",") + " + " + c.added.joinIntoString (","));
        juce::XmlElement parent ("P");
        for (const auto& tag : c.present)
            parent.createNewChildElement (tag);

        std::vector<std::unique_ptr<juce::XmlElement>> children;
        for (const auto& tag : c.added)
        {
            children.push_back (std::make_unique<juce::XmlElement> (tag));
            children.push_back (nullptr);
        }

        GxXmlValues::appendChildren (parent, std::move (children));

        juce::StringArray tags;
        for (const auto* child : parent.getChildIterator())
            tags.add (child->getTagName());

        auto expected = c.present;
        expected.addArray (c.added);
        EXPECT_EQ (tags, expected);
        EXPECT_TRUE (children.empty());
    }
}
