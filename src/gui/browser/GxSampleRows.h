#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The rows of one view of the sample list, in the order shown, as runs that each keep the order of where they came
    from: a folder listing (natural order of full paths) or a set of the library (GxSampleManager's file order). A
    file is found in them by halving each run, never by walking the rows. Built on any thread; the list that shows
    them owns them on the message thread. */
class GxSampleRows final
{
public:
    /** One listed file. */
    struct Row
    {
        juce::File file;
        juce::String name;
        bool isFavorite = false;
    };

    /** How a run of rows is ordered. */
    enum class Order : juce::uint8
    {
        /** Full paths by juce::String::compareNatural, as GxFolderListing sorts them. */
        listing,
        /** GxSampleManager::CompareFilesNatural, as the library's sets hold them. */
        library
    };

    /** Rows [begin, end) keep one order. */
    struct Run
    {
        size_t begin = 0, end = 0;
        Order order = Order::listing;
    };

    /** The rows of every run that show the file, in row order. O(log n) per run. */
    std::vector<size_t> find (const juce::File& file) const;

    /** Where the file belongs in a run of the library's order, for a row added to it. */
    size_t insertionPoint (const Run& run, const juce::File& file) const;

    /** A row to put in at a place insertionPoint gave, within run runIndex. */
    struct Insertion
    {
        size_t runIndex = 0, at = 0;
        Row row;
    };

    /** Takes the rows at erased out and puts the insertions in, each row moving at most twice, in place, so that a
        batch of changes costs the rows once rather than once each. Places are those of the rows as they were; insertions at one place
        go in in the order of the run (library order), and one of a file already put in is dropped. */
    void change (std::vector<size_t> erased, std::vector<Insertion> inserted);

    /** True when the name passes the search text of these rows. */
    bool passesSearch (const juce::String& name) const { return search.isEmpty() || name.containsIgnoreCase (search); }

    std::vector<Row> rows;
    std::vector<Run> runs;
    /** The search text the rows were filtered by, in lower case. */
    juce::String search;

private:
    /** Takes the rows at erased (in order, each once) out. */
    void eraseRows (const std::vector<size_t>& erased);
    /** Puts the rows in at their places (in the rows' order) among the rows as they are now. */
    void insertRows (std::vector<Insertion>& inserted);
};
