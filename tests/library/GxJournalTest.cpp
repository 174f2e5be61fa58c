#include "library/GxJournal.h"

#include "core/GxGlobal.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const juce::String journalTestTag { "Doc" };

std::unique_ptr<juce::XmlElement> valueOf (const juce::String& value)
{
    auto document = std::make_unique<juce::XmlElement> (journalTestTag);
    document->setAttribute ("value", value);
    return document;
}

juce::StringArray valuesIn (const GxJournal::Found& found)
{
    juce::StringArray values;
    for (const auto& record : found.records)
        values.add (record.mine->getStringAttribute ("value"));
    return values;
}
} // namespace

// A copy that has read another copy's change records after it, whatever the files' names; records of one copy keep
// their order.
TEST (GxJournalTest, ACopyThatSawAChangeComesAfterIt)
{
    GxTempFolder folder;
    const auto index = folder / "index.gxx";
    GxJournal first (index, journalTestTag), second (index, journalTestTag);

    ASSERT_TRUE (first.append (nullptr, *valueOf ("first 1")));
    ASSERT_TRUE (first.append (nullptr, *valueOf ("first 2")));
    second.see (GxJournal::read (index, journalTestTag, {}).clock);
    ASSERT_TRUE (second.append (nullptr, *valueOf ("second")));
    first.see (GxJournal::read (index, journalTestTag, {}).clock);
    ASSERT_TRUE (first.append (nullptr, *valueOf ("first 3")));

    const auto found = GxJournal::read (index, journalTestTag, {});
    EXPECT_EQ (valuesIn (found), juce::StringArray ({ "first 1", "first 2", "second", "first 3" }));
    EXPECT_EQ (found.files.size(), 2u);

    // What an index folded is passed over.
    GxJournal::Folded folded;
    folded[GxJournal::tagOf (index, first.getFile())] = found.ends.at (GxJournal::tagOf (index, first.getFile()));
    EXPECT_EQ (valuesIn (GxJournal::read (index, journalTestTag, folded)), juce::StringArray { "second" });
}

// A record is small: what changed, not the document it came from.
TEST (GxJournalTest, ARecordIsAsSmallAsItsChange)
{
    GxTempFolder folder;
    const auto index = folder / "index.gxx";
    GxJournal journal (index, journalTestTag);
    juce::XmlElement base (journalTestTag), mine (journalTestTag);
    mine.createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement ("/drive/kit/kick.wav");

    ASSERT_TRUE (journal.append (&base, mine));
    EXPECT_LT (journal.getFile().getSize(), 400);
}

// Whatever follows the last whole record (a crash in the middle of an append, a byte flipped on the disk, a record
// of another index, a hostile payload) ends the reading of that journal there, and never a read.
TEST (GxJournalTest, AJournalIsReadUpToItsFirstDamage)
{
    struct Case
    {
        const char* what;
        std::function<juce::String (const juce::String& whole)> damage;
    };

    const Case cases[] = {
        { "cut in the header", [] (const juce::String& whole) { return whole + "GXJ1 9 12"; } },
        { "cut in the payload",
          [] (const juce::String& whole)
          {
              const auto frame = whole.fromLastOccurrenceOf ("GXJ1", true, false);
              return whole + frame.substring (0, frame.length() / 2);
          } },
        { "a byte changed",
          [] (const juce::String& whole) { return whole + whole.replace ("value=\"one\"", "value=\"onf\""); } },
        { "another index's record", [] (const juce::String& whole)
          { return whole + whole.replace ("<Doc ", "<Other ").replace ("</Doc>", "</Other>"); } },
        { "a payload that is not what its header says",
          [] (const juce::String& whole)
          {
              const auto payload = juce::String::repeatedString ("<a>", 5000);
              return whole + "GXJ1 9 " + juce::String (payload.getNumBytesAsUTF8()) + " 0\n" + payload + "\n";
          } },
        { "a length beyond the file",
          [] (const juce::String& whole) { return whole + "GXJ1 9 99999999999 0\n<Doc/>\n"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxTempFolder folder;
        const auto index = folder / "index.gxx";
        juce::File file;
        {
            GxJournal journal (index, journalTestTag);
            ASSERT_TRUE (journal.append (nullptr, *valueOf ("one")));
            file = journal.getFile();
        }
        const auto whole = file.loadFileAsString();
        ASSERT_TRUE (file.replaceWithText (c.damage (whole), false, false, "\n"));

        // The good record is read, and nothing after the damage: order would be lost past it.
        juce::FileOutputStream more (file);
        ASSERT_TRUE (more.openedOk());
        more.writeText (whole.replace ("value=\"one\"", "value=\"two\""), false, false, nullptr);
        more.flush();

        const auto found = GxJournal::read (index, journalTestTag, {});
        EXPECT_EQ (valuesIn (found), juce::StringArray { "one" });
    }
}
