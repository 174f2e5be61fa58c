#pragma once

#include "library/samples/GxSampleFileOrder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

/** A set of files in GxSampleFileOrder, held as one sorted array: a pointer per member, where a tree's node per member
    costs six times that and a trip to the allocator. A change moves the members after it, which suits a copy changed
    a click at a time off the message thread and read whole; members are one where the order finds them equivalent,
    as in a std::set of that order. Not thread-safe. */
class GxSortedFiles final
{
public:
    using const_iterator = std::vector<juce::File>::const_iterator;

    GxSortedFiles() = default;

    /** Takes members already in the order and each once, as a set of that order holds them. */
    template <typename Sorted>
    explicit GxSortedFiles (const Sorted& sorted) : files (sorted.begin(), sorted.end())
    {}

    const_iterator begin() const noexcept { return files.begin(); }
    const_iterator end() const noexcept { return files.end(); }
    size_t size() const noexcept { return files.size(); }
    bool empty() const noexcept { return files.empty(); }

    const_iterator find (const juce::File& file) const
    {
        const auto at = lowerBound (file);
        return at != files.end() && ! GxSampleFileOrder() (file, *at) ? at : files.end();
    }

    size_t count (const juce::File& file) const { return find (file) != end() ? 1 : 0; }

    /** False when an equivalent member was there already. */
    bool insert (const juce::File& file)
    {
        const auto at = lowerBound (file);
        if (at != files.end() && ! GxSampleFileOrder() (file, *at))
            return false;
        files.insert (at, file);
        return true;
    }

    /** How many members went: 0 or 1. */
    size_t erase (const juce::File& file)
    {
        const auto at = find (file);
        if (at == files.end())
            return 0;
        files.erase (at);
        return 1;
    }

    const_iterator erase (const_iterator at) { return files.erase (at); }

    template <typename Predicate>
    void eraseIf (Predicate&& predicate)
    {
        std::erase_if (files, std::forward<Predicate> (predicate));
    }

private:
    std::vector<juce::File>::const_iterator lowerBound (const juce::File& file) const
    {
        return std::lower_bound (files.begin(), files.end(), file, GxSampleFileOrder());
    }

    std::vector<juce::File> files;
};
