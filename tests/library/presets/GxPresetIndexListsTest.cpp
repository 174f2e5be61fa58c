#include "library/presets/GxPresetIndexLists.h"

#include "core/GxGlobal.h"
#include "library/presets/GxLibraryIndexMerger.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using PresetSet = GxPresetIndexLists::PresetSet;

struct Marks
{
    std::vector<juce::String> favorites, smart;
};

/** One side of a record, or an index, holding only the favourite and smart lists (an empty list is left out). */
std::unique_ptr<juce::XmlElement> marksDocument (const Marks& marks)
{
    auto document = std::make_unique<juce::XmlElement> (GxGlobal::presetLibraryXmlTag);
    for (const auto& [listTag, itemTag, identifiers] :
         { std::tuple { "Favorite", "F", marks.favorites }, std::tuple { "Smart", "S", marks.smart } })
    {
        if (identifiers.empty())
            continue;
        auto* list = document->createNewChildElement (listTag);
        for (const auto& identifier : identifiers)
            list->createNewChildElement (itemTag)->addTextElement (identifier);
    }
    return document;
}

/** The sets the library shows for an index, as a read finds them. */
std::pair<PresetSet, PresetSet> setsOf (const juce::XmlElement& index)
{
    GxLibraryStore::ReadResult read;
    read.index = std::make_unique<juce::XmlElement> (index);
    const auto found = GxPresetIndexLists::find (read, { {}, 200.0f, [] (const juce::String&) { return true; } });
    return { found->favorites, found->smart };
}

std::vector<juce::String> toVector (const PresetSet& set)
{
    return { set.begin(), set.end() };
}
} // namespace

// Another copy's marks, heard alone, are made on the sets without reading the index; the index then holds that
// record merged in. Both must come out the same, or the browser shows marks the index does not hold until the next
// whole read.
TEST (GxPresetIndexListsTest, MarksHeardAloneLandAsTheIndexMergeOfTheirRecordPutsThem)
{
    struct Case
    {
        const char* name;
        Marks held, takenOut, putIn;
    };

    const std::vector<Case> cases {
        { "a favourite marked", { { "UA" }, {} }, {}, { { "UB" }, {} } },
        { "a smart preset unmarked", { {}, { "UA", "UB" } }, { {}, { "UA" } }, {} },
        { "marked already", { { "UA" }, {} }, {}, { { "UA" }, {} } },
        { "unmarked already", { { "UA" }, {} }, { { "UB" }, {} }, {} },
        { "moved from one name to another",
          { { "UA", "UC" }, { "UA" } },
          { { "UA" }, { "UA" } },
          { { "UB" }, { "UB" } } },
        { "both lists at once", { { "UA" }, { "UB" } }, { {}, { "UB" } }, { { "UB" }, { "UA" } } },
        { "in natural order", { { "UBeat 2" }, {} }, {}, { { "UBeat 10" }, {} } },
        { "an empty item", { { "UA" }, {} }, {}, { { "" }, { "" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto index = marksDocument (c.held);
        const auto takenOut = marksDocument (c.takenOut);
        const auto putIn = marksDocument (c.putIn);

        auto [favorites, smart] = setsOf (*index);
        GxPresetIndexLists::markAll (takenOut.get(), false, favorites, smart);
        GxPresetIndexLists::markAll (putIn.get(), true, favorites, smart);

        const auto merged = GxLibraryIndexMerger::mergeIndexes (takenOut.get(), *putIn, index.get());
        ASSERT_NE (merged, nullptr);
        const auto [mergedFavorites, mergedSmart] = setsOf (*merged);
        EXPECT_EQ (toVector (favorites), toVector (mergedFavorites));
        EXPECT_EQ (toVector (smart), toVector (mergedSmart));
    }
}

// Another copy hears a change alone, without reading the index, only when it holds nothing but marks: a slot, a pack
// or a stray attribute heard that way would never reach its lists.
TEST (GxPresetIndexListsTest, OnlyChangesOfMarksAloneAreHeardAlone)
{
    auto withAttribute = GxPresetIndexLists::listChange ("Favorite", "F", "UGroove", true);
    withAttribute.putIn->getChildElement (0)->setAttribute ("x", 1);
    auto packInside = GxPresetIndexLists::smartJoined ({ "FHouse" });
    packInside.putIn->createNewChildElement ("Packs");

    struct Case
    {
        const char* name;
        GxPresetIndexLists::Change change;
        bool isMarksOnly;
    };
    Case cases[] = {
        { "favourite joins", GxPresetIndexLists::listChange ("Favorite", "F", "UGroove", true), true },
        { "smart mark leaves", GxPresetIndexLists::listChange ("Smart", "S", "UGroove", false), true },
        { "factory grooves join", GxPresetIndexLists::smartJoined ({ "FHouse", "FTechno" }), true },
        { "a slot changes", GxPresetIndexLists::slotsChange ({ { 3, "", "UGroove" } }), false },
        { "a list holds an attribute", std::move (withAttribute), false },
        { "a pack comes along", std::move (packInside), false },
        { "an item of the other list", GxPresetIndexLists::listChange ("Smart", "F", "UGroove", true), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (GxPresetIndexLists::isMarksOnly (*c.change.putIn), c.isMarksOnly);
        EXPECT_TRUE (GxPresetIndexLists::isMarksOnly (*c.change.takenOut) || ! c.isMarksOnly);
    }
}
