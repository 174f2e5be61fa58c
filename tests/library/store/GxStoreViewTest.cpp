#include "library/store/GxStoreView.h"

#include "library/store/GxPackedDocument.h"

#include <gtest/gtest.h>

// An index of named items, each with a value: a change takes out the items named in takenOut and puts in those of
// putIn, one at a time, as a library's merge makes another copy's change on its own lists.
class GxStoreViewTest : public testing::Test
{
protected:
    const juce::String rootTag { "Library" };
    const GxLibraryStore::Merge merge =
        [] (const juce::XmlElement* takenOut, const juce::XmlElement& putIn, const juce::XmlElement* theirs)
    {
        auto index = theirs != nullptr ? std::make_unique<juce::XmlElement> (*theirs)
                                       : std::make_unique<juce::XmlElement> ("Library");
        const auto remove = [&index] (const juce::XmlElement& item)
        {
            if (auto* old = index->getChildByAttribute ("name", item.getStringAttribute ("name")))
                index->removeChildElement (old, true);
        };
        if (takenOut != nullptr)
            for (const auto* item : takenOut->getChildIterator())
                remove (*item);
        for (const auto* item : putIn.getChildIterator())
        {
            remove (*item);
            index->addChildElement (new juce::XmlElement (*item));
        }
        return index;
    };
    const GxLibraryStore::ApplyRun applyRun {};
    GxStoreView view { rootTag, merge, applyRun };

    /** A document holding the items given as name=value pairs, "" for none. */
    static std::shared_ptr<const juce::XmlElement> items (const juce::String& pairs)
    {
        auto document = std::make_shared<juce::XmlElement> ("Library");
        for (const auto& pair : juce::StringArray::fromTokens (pairs, " ", ""))
        {
            auto* item = document->createNewChildElement ("Item");
            item->setAttribute ("name", pair.upToFirstOccurrenceOf ("=", false, false));
            item->setAttribute ("value", pair.fromFirstOccurrenceOf ("=", false, false));
        }
        return document;
    }

    static GxStoreView::PackedDocument packed (const juce::String& pairs)
    {
        return GxPackedDocument::pack (*items (pairs));
    }

    /** The items of a document as name=value pairs, sorted by name. */
    static juce::String pairsOf (const juce::XmlElement* document)
    {
        juce::StringArray pairs;
        if (document != nullptr)
            for (const auto* item : document->getChildIterator())
                pairs.add (item->getStringAttribute ("name") + "=" + item->getStringAttribute ("value"));
        pairs.sort (false);
        return pairs.joinIntoString (" ");
    }

    /** Another copy's record in journal tag, ending there at end, heard alone. */
    void hearFrom (const juce::String& tag, juce::int64 end, const juce::String& takenOut, const juce::String& putIn)
    {
        GxLibraryStore::Heard heard;
        heard.records.push_back ({ tag, takenOut.isEmpty() ? nullptr : items (takenOut), items (putIn) });
        heard.ends[tag] = end;
        view.hear (heard);
    }

    /** A change of this copy's handed in and recorded in its own journal, ending there at end. */
    void recordOwn (juce::int64 end, const juce::String& putIn)
    {
        view.handIn (nullptr, items (putIn));
        auto changes = view.takeUntold();
        changes.back().end = end;
        view.noteUntoldRecorded (std::move (changes), 1);
    }

    juce::String toldWhole() { return pairsOf (view.whole (view.beginTelling ("own")).get()); }
};

TEST_F (GxStoreViewTest, AWholeDocumentIsToldFromTheBaseWithEveryChangeSinceMadeInOrder)
{
    view.setBase (packed ("a=1 b=1"), {}, juce::String ("stamp"), 0);
    hearFrom ("other", 40, "a=1", "a=2");
    recordOwn (10, "c=1");
    hearFrom ("other", 80, "a=2", "a=3");

    EXPECT_EQ (toldWhole(), "a=3 b=1 c=1");
}

// A base read after a change holds it already: made again on it, a change taken out and put in anew under its name
// would come out other than once, and a later whole document would record the difference.
TEST_F (GxStoreViewTest, ABaseHandedInDropsTheToldChangesItsCoversHold)
{
    struct Case
    {
        const char* what;
        GxJournal::Folded covers;
        juce::String expected;
    };
    const std::vector<Case> cases {
        { "covers nothing", {}, "a=2 b=1" },
        { "holds the heard record", { { "other", 40 } }, "b=1" },
        { "holds this copy's own record", { { "own", 10 } }, "a=2" },
        { "stops short of both", { { "other", 39 }, { "own", 9 } }, "a=2 b=1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GxStoreView fresh { rootTag, merge, applyRun };
        GxLibraryStore::Heard heard;
        heard.records.push_back ({ "other", nullptr, items ("a=2") });
        heard.ends["other"] = 40;
        fresh.hear (heard);
        fresh.handIn (nullptr, items ("b=1"));
        auto own = fresh.takeUntold();
        own.back().end = 10;
        fresh.noteUntoldRecorded (std::move (own), 1);

        // An empty base stands for one read without the changes its covers do not name.
        fresh.setBase (packed (""), c.covers, std::nullopt, 0);
        EXPECT_EQ (pairsOf (fresh.whole (fresh.beginTelling ("own")).get()), c.expected);
    }
}

TEST_F (GxStoreViewTest, AWholeDocumentRecordedBecomesTheBaseWithTheChangesItCarried)
{
    view.setBase (packed ("a=1"), {}, juce::String ("stamp"), 0);
    hearFrom ("other", 40, "", "b=1");
    const auto telling = view.beginTelling ("own");
    // Heard while the document was recorded: the document lacks it.
    hearFrom ("other", 60, "", "c=1");
    view.noteWholeRecorded (packed ("a=1 b=1 d=1"), telling.told, "own", 100);

    EXPECT_EQ (toldWhole(), "a=1 b=1 c=1 d=1");
    const auto known = view.known();
    EXPECT_EQ (pairsOf (known.index->unpack().get()), "a=1 b=1 d=1");
    EXPECT_EQ (known.covers, (GxJournal::Folded { { "other", 40 }, { "own", 100 } }));
}

TEST_F (GxStoreViewTest, ABaseHandedInDuringARecordIsNewerThanTheDocumentRecorded)
{
    view.setBase (packed ("a=1"), {}, juce::String ("stamp"), 0);
    const auto telling = view.beginTelling ("own");
    view.setBase (packed ("a=1 e=1"), { { "other", 50 } }, juce::String ("later"), 0);
    view.noteWholeRecorded (packed ("a=1 d=1"), telling.told, "own", 100);

    EXPECT_EQ (toldWhole(), "a=1 e=1");
    EXPECT_EQ (view.known().covers, (GxJournal::Folded { { "other", 50 } }));
}

TEST_F (GxStoreViewTest, ChangesWhoseRecordFailedWaitAheadOfThoseHandedInSince)
{
    view.handIn (nullptr, items ("a=1"));
    view.handIn (nullptr, items ("b=1"));
    auto changes = view.takeUntold();
    changes.front().end = 10;
    view.handIn (nullptr, items ("c=1"));
    view.noteUntoldRecorded (std::move (changes), 1);

    EXPECT_EQ (toldWhole(), "a=1");
    const auto waiting = view.takeUntold();
    ASSERT_EQ (waiting.size(), 2u);
    EXPECT_EQ (pairsOf (waiting[0].putIn.get()), "b=1");
    EXPECT_EQ (pairsOf (waiting[1].putIn.get()), "c=1");
}

TEST_F (GxStoreViewTest, TheListsEndWhereTheBaseAndWhatWasHeardSinceEnd)
{
    EXPECT_FALSE (view.listsEnd()) << "nothing read";
    view.setBase (packed ("a=1"), {}, std::nullopt, 5);
    EXPECT_FALSE (view.listsEnd()) << "read without naming the file";

    view.setBase (packed ("a=1"), { { "other", 40 }, { "third", 30 } }, juce::String ("stamp"), 7);
    hearFrom ("other", 60, "", "b=1");
    const auto end = view.listsEnd();
    ASSERT_TRUE (end);
    EXPECT_EQ (end->stamp, "stamp");
    EXPECT_EQ (end->ends, (GxJournal::Folded { { "other", 60 }, { "third", 30 } }));
    EXPECT_EQ (end->clock, 7u);

    view.handIn (nullptr, items ("c=1"));
    EXPECT_FALSE (view.listsEnd()) << "a change handed in is in no journal yet";
}

TEST_F (GxStoreViewTest, TheListsStandForAFoldedFileOnlyWithEveryRecordOfItsGoneOwners)
{
    view.setBase (packed ("a=1"), { { "gone", 40 } }, juce::String ("stamp"), 0);
    struct Case
    {
        const char* what;
        juce::String stamp;
        GxJournal::Folded ends;
        bool holds;
    };
    const std::vector<Case> cases {
        { "every record", "stamp", { { "gone", 40 }, { "alive", 90 } }, true },
        { "a record past the lists", "stamp", { { "gone", 41 } }, false },
        { "another file", "other", { { "gone", 40 } }, false },
        { "no file", "", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (view.holdsAll (c.stamp, { "gone" }, c.ends), c.holds);
    }
}
