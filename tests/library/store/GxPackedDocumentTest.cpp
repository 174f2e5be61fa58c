/*
 * Checks that a JUCE XML tree packed by GxPackedDocument and unpacked again has the same content.
 * The first test sends awkward strings through roundTrip and lets expectSame walk both trees side
 * by side. The second packs a list of 100000 entries, checks their order and values, and holds the
 * packed size below a quarter of the single-line XML text.
 */
#include "library/store/GxPackedDocument.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> roundTrip (const juce::XmlElement& document)
{
    const auto packed = GxPackedDocument::pack (document);
    return packed->unpack();
}

// Compares what isEquivalentTo passes over or may take as equal: the order of attributes and texts made only of
// white space.
void expectSame (const juce::XmlElement& expected, const juce::XmlElement& actual)
{
    ASSERT_EQ (expected.isTextElement(), actual.isTextElement());
    if (expected.isTextElement())
    {
        EXPECT_EQ (expected.getText(), actual.getText());
        return;
    }
    EXPECT_EQ (expected.getTagName(), actual.getTagName());
    ASSERT_EQ (expected.getNumAttributes(), actual.getNumAttributes());
    for (int i = 0; i < expected.getNumAttributes(); ++i)
    {
        EXPECT_EQ (expected.getAttributeName (i), actual.getAttributeName (i));
        EXPECT_EQ (expected.getAttributeValue (i), actual.getAttributeValue (i));
    }
    // The loop below dereferences actual's child at each index of expected's, so unequal counts
    // must end this call first. A fatal assertion inside a recursive call ends only that call: the
    // siblings are still compared.
    ASSERT_EQ (expected.getNumChildElements(), actual.getNumChildElements());
    for (int i = 0; i < expected.getNumChildElements(); ++i)
        expectSame (*expected.getChildElement (i), *actual.getChildElement (i));
}
} // namespace

TEST (GxPackedDocumentTest, GivesBackWhatAWrittenAndReadIndexWouldNotPromise)
{
    struct Case
    {
        const char* name;
        juce::String value;
    };
    const std::vector<Case> cases {
        { "empty", "" },
        { "spaces only", "   " },
        { "line breaks and tabs", "a\nb\r\n\tc" },
        { "markup", "<Favorite a=\"1\">&amp;'</Favorite>" },
        { "beyond ASCII", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xa5 \xf0\x9f\xa5\x81")) },
        { "control characters", juce::String::charToString (1) + juce::String::charToString (0x1f) },
        { "long", juce::String::repeatedString ("kit/", 20000) },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        juce::XmlElement root ("Library");
        // Set before "a", so a packing that sorted attributes by name would swap the two and fail
        // in expectSame.
        root.setAttribute ("z-last-set-first", testCase.value);
        root.setAttribute ("a", 1);
        auto* list = root.createNewChildElement ("Favorite");
        // The same value travels as an attribute, as text and as a nested element's attribute,
        // since each may be stored differently.
        list->addTextElement (testCase.value);
        list->createNewChildElement ("Entry")->setAttribute ("path", testCase.value);
        root.createNewChildElement ("Empty");

        const auto unpacked = roundTrip (root);
        ASSERT_NE (unpacked, nullptr);
        expectSame (root, *unpacked);
    }
}

TEST (GxPackedDocumentTest, ALargeListComesBackInItsOrderInAFractionOfItsTextsSize)
{
    juce::XmlElement root ("SampleLibrary");
    auto* list = root.createNewChildElement ("UserSamples");
    constexpr int entries = 100000;
    // Entry 12345, for example, gets "Kit 123/kick 12345.wav": neighbours share long prefixes, yet
    // no path repeats.
    const auto pathOf = [] (int i)
    { return "/home/user/Music/Kits/Kit " + juce::String (i / 100) + "/kick " + juce::String (i) + ".wav"; };
    // Each put in first, from the last: adding each at the end would walk the whole list every time.
    for (int i = entries; --i >= 0;)
    {
        auto* entry = new juce::XmlElement ("Sample");
        entry->setAttribute ("path", pathOf (i));
        entry->setAttribute ("fs", i % 3);
        list->prependChildElement (entry);
    }

    const auto packed = GxPackedDocument::pack (root);
    const auto unpacked = packed->unpack();
    ASSERT_NE (unpacked, nullptr);
    const auto* unpackedList = unpacked->getChildByName ("UserSamples");
    ASSERT_NE (unpackedList, nullptr);
    ASSERT_EQ (unpackedList->getNumChildElements(), entries);
    auto i = 0;
    // Iterated rather than fetched by index, because getChildElement walks the linked list from
    // its head at each call.
    for (const auto* entry : unpackedList->getChildIterator())
    {
        ASSERT_EQ (entry->getStringAttribute ("path"), pathOf (i)) << i;
        // The fallback of -1 is never a value of i % 3, so a lost attribute cannot pass as 0.
        ASSERT_EQ (entry->getIntAttribute ("fs", -1), i % 3) << i;
        ++i;
    }

    // On a single line, so that line breaks and indentation don't inflate the size compared
    // against.
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine());
    EXPECT_LT (packed->getPackedSize() * 4, (size_t) text.getNumBytesAsUTF8());
}
