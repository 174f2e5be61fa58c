/*
 * Checks the two ways a typed file name is cleaned: the filter drops single characters that are
 * not allowed, while toPlainName() trims the ends and turns down a bad name as a whole.
 */
#include "gui/browser/GxFileNameFilter.h"

#include <gtest/gtest.h>

TEST (GxFileNameFilterTest, LetsLettersDigitsAndTheNameCharactersThrough)
{
    const GxFileNameFilter filter (GxFileNameFilter::nameCharacters);
    struct Case
    {
        const char* typed;
        const char* kept;
    };
    // Neither dots nor slashes pass, so "../.." leaves nothing.
    const Case cases[] = { { "Kick/Snare #2", "KickSnare 2" },
                           { "Kick (take 2)_x-y", "Kick (take 2)_x-y" },
                           { "a\tb\nc\\d", "abcd" },
                           { "../..", "" } };
    for (const auto& c : cases)
        EXPECT_EQ (filter.filter (c.typed), c.kept) << c.typed;
}

TEST (GxFileNameFilterTest, ATypedNameIsTrimmedAndNeverLeavesItsFolder)
{
    struct Case
    {
        const char* typed;
        const char* name;
    };
    // An empty result means refused: "a/b" gives "", where the filter above would make it "ab".
    const Case cases[] = { { "  Groove 1  ", "Groove 1" },
                           { "   ", "" },
                           { "..", "" },
                           { ".hidden", "" },
                           { "a/b", "" },
                           { "a\\b", "" },
                           { "tab\there", "" },
                           { "Beat", "Beat" } };
    for (const auto& c : cases)
        EXPECT_EQ (GxFileNameFilter::toPlainName (c.typed), c.name) << c.typed;
}
