#include "core/GxXmlValues.h"

#include <gtest/gtest.h>

#include <functional>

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
