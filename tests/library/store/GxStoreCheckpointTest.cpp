#include "library/store/GxStoreCheckpoint.h"

#include "library/store/GxJournal.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// How far an index says its journals are folded is read from its first bytes alone, which a damaged or hostile file
// fills with anything: they are read only as far as they make UTF-8 text, never past it.
TEST (GxStoreCheckpointTest, TheFoldedMarksAreReadFromTheIndexsHeadOnlyWhereItIsText)
{
    struct Case
    {
        const char* what;
        std::string head;
        GxJournal::Folded expected;
    };
    const std::string root = R"(<Index journalsFolded="a1:120 b2:64" clock="9">)";
    const std::vector<Case> cases {
        { "whole", root + "<Favorite/></Index>", { { "a1", 120 }, { "b2", 64 } } },
        { "cut inside its list", root + "<Favorite><F>Kick", { { "a1", 120 }, { "b2", 64 } } },
        { "bytes that are no UTF-8 inside the root", "<Index journalsFolded=\"a1:1\xff\xff\xff\xff\xff\xff\">", {} },
        { "a lead byte cut off before the last tag", "<Index journalsFolded=\"a1:1\"><F>\xf0\x9f\x8e>", {} },
        { "no tag closed", "<Index journalsFolded=\"a1:1\"", {} },
        { "empty", "", {} },
    };

    GxTempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto index = folder.getFile().getChildFile ("library.gxx");
        ASSERT_TRUE (index.replaceWithData (c.head.data(), c.head.size()));
        EXPECT_EQ (GxStoreCheckpoint::foldedMarksOf (index), c.expected);
    }
}
