#include "gui/browser/GxSampleRows.h"

#include "library/samples/GxSampleManager.h"

#include <algorithm>
#include <tuple>

namespace
{
int comparePaths (const juce::File& a, const juce::String& pathB)
{
    return a.getFullPathName().compareNatural (pathB);
}
} // namespace

std::vector<size_t> GxSampleRows::find (const juce::File& file) const
{
    std::vector<size_t> found;
    const auto path = file.getFullPathName();
    for (const auto& run : runs)
    {
        const auto first = rows.begin() + (std::ptrdiff_t) run.begin;
        const auto last = rows.begin() + (std::ptrdiff_t) run.end;
        if (run.order == Order::library)
        {
            const auto at = first + (std::ptrdiff_t) (insertionPoint (run, file) - run.begin);
            if (at != last && at->file == file)
                found.push_back ((size_t) (at - rows.begin()));
            continue;
        }

        // Paths that differ in letter case alone compare equal here, in any order: each of them is looked at.
        auto at = std::lower_bound (
            first, last, path, [] (const Row& row, const juce::String& p) { return comparePaths (row.file, p) < 0; });
        for (; at != last && comparePaths (at->file, path) == 0; ++at)
            if (at->file == file)
                found.push_back ((size_t) (at - rows.begin()));
    }
    return found;
}

size_t GxSampleRows::insertionPoint (const Run& run, const juce::File& file) const
{
    // The file's name is taken out once, not at every step of the halving.
    const auto name = file.getFileName();
    const auto path = file.getFullPathName();
    const auto at =
        std::lower_bound (rows.begin() + (std::ptrdiff_t) run.begin, rows.begin() + (std::ptrdiff_t) run.end, file,
                          [&name, &path] (const Row& row, const juce::File&)
                          {
                              return GxSampleManager::CompareFilesNatural::inOrder (
                                  row.file.getFileName(), row.file.getFullPathName(), name, path);
                          });
    return (size_t) (at - rows.begin());
}

void GxSampleRows::change (std::vector<size_t> erased, std::vector<Insertion> inserted)
{
    std::sort (erased.begin(), erased.end());
    erased.erase (std::unique (erased.begin(), erased.end()), erased.end());
    // The runs lie one after the other, so run, then place, is the order of the rows.
    std::sort (inserted.begin(), inserted.end(),
               [] (const Insertion& a, const Insertion& b)
               {
                   if (a.runIndex != b.runIndex || a.at != b.at)
                       return std::tie (a.runIndex, a.at) < std::tie (b.runIndex, b.at);
                   return GxSampleManager::CompareFilesNatural() (a.row.file, b.row.file);
               });
    inserted.erase (std::unique (inserted.begin(), inserted.end(),
                                 [] (const Insertion& a, const Insertion& b)
                                 { return a.runIndex == b.runIndex && a.row.file == b.row.file; }),
                    inserted.end());

    const auto erasedBefore = [&erased] (size_t at)
    { return (size_t) (std::lower_bound (erased.begin(), erased.end(), at) - erased.begin()); };
    const auto insertedBefore = [&inserted] (size_t runIndex)
    {
        return (size_t) (std::lower_bound (inserted.begin(), inserted.end(), runIndex,
                                           [] (const Insertion& i, size_t r) { return i.runIndex < r; })
                         - inserted.begin());
    };
    for (size_t runIndex = 0; runIndex < runs.size(); ++runIndex)
    {
        auto& run = runs[runIndex];
        run.begin = run.begin - erasedBefore (run.begin) + insertedBefore (runIndex);
        run.end = run.end - erasedBefore (run.end) + insertedBefore (runIndex + 1);
    }
    for (auto& insertion : inserted)
        insertion.at -= erasedBefore (insertion.at);

    eraseRows (erased);
    insertRows (inserted);
}

void GxSampleRows::eraseRows (const std::vector<size_t>& erased)
{
    // Every row after the first one out moves once, towards the front.
    if (erased.empty())
        return;
    auto next = erased.begin();
    auto write = *next;
    for (auto read = *next; read < rows.size(); ++read)
    {
        if (next != erased.end() && *next == read)
            ++next;
        else
            rows[write++] = std::move (rows[read]);
    }
    rows.erase (rows.begin() + (std::ptrdiff_t) write, rows.end());
}

void GxSampleRows::insertRows (std::vector<Insertion>& inserted)
{
    // Every row after the first one in moves once, towards the end, into room the rows were built with: the rows
    // of a large view are never laid out anew for a few marks.
    if (inserted.empty())
        return;
    auto read = rows.size();
    rows.resize (rows.size() + inserted.size());
    auto write = rows.size();
    for (auto insertion = inserted.rbegin(); insertion != inserted.rend(); ++insertion)
    {
        while (read > insertion->at)
            rows[--write] = std::move (rows[--read]);
        rows[--write] = std::move (insertion->row);
    }
}
