/*
 * Checks that one call to change, given erased row indices and insertions together, leaves the
 * expected rows and run bounds. Each case starts from the same fresh five rows in two runs and
 * works out its insertions against them before anything is changed. The result is then compared by
 * path, by run bounds and by looking up each row's file.
 */
#include "gui/browser/GxSampleRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Order = GxSampleRows::Order;

/** Two runs: a run of the library's order (the favourites, as a set holds them), then a folder listing. */
GxSampleRows twoRuns()
{
    GxSampleRows rows;
    // The first three paths must already stand in the library's order, which compares numbers by
    // value: kick 2 comes before kick 10.
    for (const auto* path : { "/m/a/kick 2.wav", "/m/a/kick 10.wav", "/m/b/snare.wav", "/f/one.wav", "/f/two.wav" })
        rows.rows.push_back ({ juce::File (path), juce::File (path).getFileNameWithoutExtension(), true });
    // Runs are half-open and adjoin: rows 0 to 2, then rows 3 and 4.
    rows.runs = { { 0, 3, Order::library }, { 3, 5, Order::listing } };
    return rows;
}

juce::StringArray pathsOf (const GxSampleRows& rows)
{
    juce::StringArray paths;
    for (const auto& row : rows.rows)
        paths.add (row.file.getFullPathName());
    return paths;
}

// Places the file by the first run's order, so it suits only rows meant for that run.
GxSampleRows::Insertion insertionOf (const GxSampleRows& rows, const char* path)
{
    const juce::File file (path);
    return { 0, rows.insertionPoint (rows.runs.front(), file), { file, file.getFileNameWithoutExtension(), true } };
}
} // namespace

TEST (GxSampleRowsTest, ABatchOfChangesLeavesWhatTheChangesOneByOneWould)
{
    struct Case
    {
        const char* name;
        // Indices into the rows before the change, in any order and possibly repeated: { 4, 1, 1 }
        // takes out two rows, leaving three.
        std::vector<size_t> erased;
        std::vector<const char*> inserted;
        juce::StringArray expected;
        // With one row erased and four distinct files inserted, 3 - 1 + 4 gives 6.
        size_t firstRunEnd;
    };

    const Case cases[] = {
        { "nothing",
          {},
          {},
          { "/m/a/kick 2.wav", "/m/a/kick 10.wav", "/m/b/snare.wav", "/f/one.wav", "/f/two.wav" },
          3 },
        { "rows of both runs out, twice named",
          { 4, 1, 1 },
          {},
          { "/m/a/kick 2.wav", "/m/b/snare.wav", "/f/one.wav" },
          2 },
        { "in at the front, between and at the run's end, in the run's order",
          { 0 },
          { "/m/z/tom.wav", "/m/a/kick 3.wav", "/m/a/clap.wav", "/m/a/kick 1.wav", "/m/a/kick 3.wav" },
          { "/m/a/clap.wav", "/m/a/kick 1.wav", "/m/a/kick 3.wav", "/m/a/kick 10.wav", "/m/b/snare.wav", "/m/z/tom.wav",
            "/f/one.wav", "/f/two.wav" },
          6 },
        { "one row out of the second run",
          { 4 },
          {},
          { "/m/a/kick 2.wav", "/m/a/kick 10.wav", "/m/b/snare.wav", "/f/one.wav" },
          3 },
        { "one row in at the first run's end",
          {},
          { "/m/z/tom.wav" },
          { "/m/a/kick 2.wav", "/m/a/kick 10.wav", "/m/b/snare.wav", "/m/z/tom.wav", "/f/one.wav", "/f/two.wav" },
          4 },
        { "a row out where another goes in",
          { 1 },
          { "/m/a/kick 5.wav" },
          { "/m/a/kick 2.wav", "/m/a/kick 5.wav", "/m/b/snare.wav", "/f/one.wav", "/f/two.wav" },
          3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rows = twoRuns();
        std::vector<GxSampleRows::Insertion> inserted;
        for (const auto* path : c.inserted)
            inserted.push_back (insertionOf (rows, path));

        // Row 1 may go while kick 5 comes in at that same index, because both refer to the
        // unchanged rows.
        rows.change (c.erased, std::move (inserted));

        EXPECT_EQ (pathsOf (rows), c.expected);
        ASSERT_EQ (rows.runs.size(), 2u);
        EXPECT_EQ (rows.runs[0].begin, 0u);
        EXPECT_EQ (rows.runs[0].end, c.firstRunEnd);
        // The second run must shift with the first one's end, leaving no gap or overlap.
        EXPECT_EQ (rows.runs[1].begin, c.firstRunEnd);
        EXPECT_EQ (rows.runs[1].end, rows.rows.size());
        // Every row is found where it stands: the runs still keep their orders.
        for (size_t row = 0; row < rows.rows.size(); ++row)
            EXPECT_EQ (rows.find (rows.rows[row].file), std::vector<size_t> { row }) << row;
    }
}
