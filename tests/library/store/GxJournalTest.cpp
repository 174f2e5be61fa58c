#include "library/store/GxJournal.h"

#include "core/GxGlobal.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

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

// A frame as the first format writes it, which earlier versions leave on disk: its check covers the payload alone.
juce::String firstFormatFrame (const juce::String& clock, const juce::String& value)
{
    const auto payload = "<GxJournalRecord><Mine><Doc value=\"" + value + "\"/></Mine></GxJournalRecord>";
    auto hash = (juce::uint64) 0xcbf29ce484222325ull;
    for (const auto* byte = payload.toRawUTF8(); *byte != 0; ++byte)
        hash = (hash ^ (juce::uint8) *byte) * 0x100000001b3ull;
    return "GXJ1 " + clock + " " + juce::String (payload.getNumBytesAsUTF8()) + " "
           + juce::String::toHexString ((juce::int64) hash) + "\n" + payload + "\n";
}

// A whole frame as a journal of the root tag writes it, made in a folder of its own.
juce::String frameOf (const juce::String& rootTag, const juce::String& value)
{
    GxTempFolder elsewhere;
    GxJournal journal (elsewhere / "index.gxx", rootTag);
    juce::XmlElement mine (rootTag);
    mine.setAttribute ("value", value);
    return journal.append (nullptr, mine) ? journal.getFile().loadFileAsString() : juce::String();
}

juce::String yearsAheadClock (int years)
{
    return juce::String ((juce::uint64) juce::Time::currentTimeMillis()
                         + (juce::uint64) years * (juce::uint64) GxJournal::maxClockAheadMs);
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

// Whatever follows the last whole record (a crash in the middle of an append, a byte flipped on the disk, a clock
// changed or out of any real change's reach, a hostile payload) ends the reading of that journal there, and never a
// read. A whole frame with a good check is no damage: one of another index is passed over, and one of the first
// format is read.
TEST (GxJournalTest, AJournalIsReadUpToItsFirstDamage)
{
    struct Case
    {
        const char* what;
        std::function<juce::String (const juce::String& whole)> damage;
        juce::StringArray values { "one" };
    };

    const Case cases[] = {
        { "cut in the header", [] (const juce::String& whole) { return whole + "GXJ2 9 12"; } },
        { "cut in the payload",
          [] (const juce::String& whole)
          {
              const auto frame = whole.fromLastOccurrenceOf ("GXJ2", true, false);
              return whole + frame.substring (0, frame.length() / 2);
          } },
        { "a byte changed",
          [] (const juce::String& whole) { return whole + whole.replace ("value=\"one\"", "value=\"onf\""); } },
        { "its clock changed",
          [] (const juce::String& whole)
          {
              const auto clock =
                  whole.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
              const auto later = juce::String (clock.getLargeIntValue() + 1);
              return whole + whole.replaceFirstOccurrenceOf (" " + clock + " ", " " + later + " ");
          } },
        { "a clock at the top of the range, in the first format",
          [] (const juce::String& whole) { return whole + firstFormatFrame ("18446744073709551615", "top"); } },
        { "a clock past the top of the range",
          [] (const juce::String& whole) { return whole + firstFormatFrame ("18446744073709551616", "past"); } },
        { "a clock two years ahead",
          [] (const juce::String& whole) { return whole + firstFormatFrame (yearsAheadClock (2), "ahead"); } },
        { "a payload that is not what its header says",
          [] (const juce::String& whole)
          {
              const auto payload = juce::String::repeatedString ("<a>", 5000);
              return whole + "GXJ2 9 " + juce::String (payload.getNumBytesAsUTF8()) + " 0\n" + payload + "\n";
          } },
        { "a length beyond the file",
          [] (const juce::String& whole) { return whole + "GXJ2 9 99999999999 0\n<Doc/>\n"; } },
        { "another index's whole record",
          [] (const juce::String& whole) { return whole + frameOf ("Other", "other"); },
          { "one", "two" } },
        { "a record of the first format",
          [] (const juce::String& whole)
          {
              const auto clock =
                  whole.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
              // The clock of the record before it: one past it could come after the next record's, taken from
              // the wall clock within the same millisecond.
              return whole + firstFormatFrame (clock, "first");
          },
          { "one", "first", "two" } },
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
        more.writeText (frameOf (journalTestTag, "two"), false, false, nullptr);
        more.flush();

        const auto found = GxJournal::read (index, journalTestTag, {});
        EXPECT_EQ (valuesIn (found), c.values);
    }
}

// A clock no real change can carry, in an index an earlier version wrote or in what a copy read, is passed over: the
// index heals, and this copy's records keep clocks that tell changes apart.
TEST (GxJournalTest, AClockNoChangeCanCarryIsPassedOver)
{
    struct Case
    {
        juce::String clock;
        bool isTaken;
    };
    const Case cases[] = { { "1700000000000", true },
                           { "9223372036854775807", false },
                           { "18446744073709551615", false },
                           { "18446744073709551616", false },
                           { yearsAheadClock (2), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clock);
        juce::XmlElement indexRoot (journalTestTag);
        indexRoot.setAttribute (GxJournal::clockAttribute, c.clock);
        EXPECT_EQ (GxJournal::clockOf (indexRoot), c.isTaken ? (juce::uint64) c.clock.getLargeIntValue() : 0u);

        GxTempFolder folder;
        GxJournal journal (folder / "index.gxx", journalTestTag);
        journal.see (c.isTaken ? 0 : (juce::uint64) c.clock.getLargeIntValue());
        ASSERT_TRUE (journal.append (nullptr, *valueOf ("one")));
        EXPECT_TRUE (GxJournal::isPossibleClock (journal.lastAppendedClock()));
        const auto found = GxJournal::read (folder / "index.gxx", journalTestTag, {});
        ASSERT_EQ (found.records.size(), 1u);
        EXPECT_EQ (found.records[0].clock, journal.lastAppendedClock());
    }
}

// A copy on a full disk gives up a journal at every try, for as long as it runs: it still knows every journal of its
// own on the disk, and the latest gone (whose removal a watch may hear late), but not all it ever made.
TEST (GxJournalTest, ACopyKnowsItsJournalsOnDiskAndForgetsThoseLongGone)
{
    GxTempFolder folder;
    const auto index = folder / "index.gxx";
    GxJournal journal (index, journalTestTag);
    ASSERT_TRUE (journal.append (nullptr, *valueOf ("kept")));
    const auto first = journal.getFile().getFileName();

    // The journals tried, named by the descriptor each record is synced on; appends run on this thread.
    std::vector<juce::String> tried;
    GxJournal::useSyncForTesting (
        [&tried] (int descriptor)
        {
            tried.push_back (juce::File ("/proc/self/fd/" + juce::String (descriptor)).getLinkedTarget().getFileName());
            errno = ENOSPC;
            return -1;
        });
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE (journal.append (nullptr, *valueOf ("lost " + juce::String (i))));
    GxJournal::useSyncForTesting (nullptr);
    ASSERT_TRUE (journal.append (nullptr, *valueOf ("after")));

    // On the disk: the first, given up with its record, and the one written last.
    juce::StringArray onDisk;
    for (const auto& file : folder.getFile().findChildFiles (juce::File::findFiles, false, "*"))
        if (GxJournal::isJournalOf (index, file.getFileName()))
            onDisk.add (file.getFileName());
    EXPECT_EQ (onDisk.size(), 2);
    EXPECT_TRUE (onDisk.contains (first));
    for (const auto& name : onDisk)
        EXPECT_TRUE (journal.isOwnFileName (name)) << name;

    ASSERT_GT (tried.size(), 200u);
    EXPECT_EQ (tried.front(), first);
    EXPECT_FALSE (journal.isOwnFileName (tried[1]));
    EXPECT_TRUE (journal.isOwnFileName (tried.back()));
}
