#include "gui/browser/GxSampleRows.h"

#include "library/samples/GxSampleManager.h"

#include <algorithm>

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

void GxSampleRows::insert (size_t runIndex, size_t at, Row row)
{
    jassert (runIndex < runs.size() && at >= runs[runIndex].begin && at <= runs[runIndex].end);
    rows.insert (rows.begin() + (std::ptrdiff_t) at, std::move (row));
    runs[runIndex].end++;
    for (auto later = runIndex + 1; later < runs.size(); ++later)
    {
        runs[later].begin++;
        runs[later].end++;
    }
}

void GxSampleRows::erase (size_t at)
{
    jassert (at < rows.size());
    rows.erase (rows.begin() + (std::ptrdiff_t) at);
    for (auto& run : runs)
    {
        if (run.begin > at)
            run.begin--;
        if (run.end > at)
            run.end--;
    }
}
