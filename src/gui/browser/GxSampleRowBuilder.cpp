#include "gui/browser/GxSampleRowBuilder.h"

#include "core/GxStringHash.h"

#include <unordered_set>

namespace
{
// How many entries pass between looks at the clock or at a stop request: a look costs more than an entry.
constexpr size_t entriesPerLook = 1024;
} // namespace

GxSampleRowBuilder::GxSampleRowBuilder (const juce::String& searchText) : search (searchText.toLowerCase())
{}

void GxSampleRowBuilder::addListing (GxFolderListing::Listing listing)
{
    sources.push_back ({ std::move (listing), nullptr, {}, false });
}

void GxSampleRowBuilder::addSet (const GxSampleManager::FileSet& set, bool fromFavorites)
{
    sources.push_back ({ nullptr, &set, {}, fromFavorites });
    sources.back().files.reserve (set.size());
}

void GxSampleRowBuilder::setFavorites (const GxSampleManager::FileSet& set)
{
    favorites = { nullptr, &set, {}, false };
    favorites.files.reserve (set.size());
}

size_t GxSampleRowBuilder::getNumEntries() const
{
    size_t count = 0;
    for (const auto& source : sources)
        count += source.listing != nullptr ? source.listing->size()
                                           : (source.set != nullptr ? source.set->size() : source.files.size());
    return count;
}

bool GxSampleRowBuilder::copySome (double deadlineMs)
{
    if (! copySome (favorites, deadlineMs))
        return false;
    for (auto& source : sources)
        if (! copySome (source, deadlineMs))
            return false;
    return true;
}

bool GxSampleRowBuilder::copySome (Source& source, double deadlineMs)
{
    if (source.set == nullptr)
        return true;

    // Going on after the last file copied, rather than from a kept iterator, stays right when the set changed
    // between slices: the change is told to the list, which asks for another build anyway.
    const auto& set = *source.set;
    // Grown as it fills, the copy of a large set would be moved whole in one slice, on fresh pages.
    if (source.files.empty())
        source.files.reserve (set.size());
    auto next = source.files.empty() ? set.begin() : set.upper_bound (source.files.back());
    for (size_t i = 0; next != set.end(); ++next, ++i)
    {
        if (i > 0 && i % entriesPerLook == 0 && juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
            return false;
        source.files.push_back (*next);
    }
    source.set = nullptr;
    return true;
}

std::optional<GxSampleRows> GxSampleRowBuilder::build (const std::function<bool()>& shouldStop) const
{
    // Full paths hashed once: a heart is then found without comparing names in natural order.
    GxStringSet favoritePaths;
    favoritePaths.reserve (favorites.files.size());
    for (const auto& file : favorites.files)
        favoritePaths.insert (file.getFullPathName());
    const auto isFavorite = [&favoritePaths] (const juce::File& file)
    { return ! favoritePaths.empty() && favoritePaths.count (file.getFullPathName()) > 0; };

    GxSampleRows rows;
    rows.search = search;
    // Room for the rows marks add while the list shows these: growing a whole library's rows would move every one
    // on the message thread.
    rows.rows.reserve (getNumEntries() + getNumEntries() / 16 + 64);
    for (const auto& source : sources)
        if (! addRows (rows, source, isFavorite, shouldStop))
            return std::nullopt;
    return rows;
}

bool GxSampleRowBuilder::addRows (GxSampleRows& rows, const Source& source,
                                  const std::function<bool (const juce::File&)>& isFavorite,
                                  const std::function<bool()>& shouldStop) const
{
    using Order = GxSampleRows::Order;
    GxSampleRows::Run run { rows.rows.size(), 0, source.listing != nullptr ? Order::listing : Order::library };
    size_t looked = 0;
    const auto stopNow = [&] { return ++looked % entriesPerLook == 0 && shouldStop && shouldStop(); };

    if (source.listing != nullptr)
    {
        for (const auto& entry : *source.listing)
        {
            if (stopNow())
                return false;
            if (search.isEmpty() || entry.searchName.contains (search))
                rows.rows.push_back ({ entry.file, entry.name, isFavorite (entry.file) });
        }
    }
    else
    {
        for (const auto& file : source.files)
        {
            if (stopNow())
                return false;
            auto name = file.getFileNameWithoutExtension();
            if (rows.passesSearch (name))
                rows.rows.push_back ({ file, std::move (name), source.fromFavorites || isFavorite (file) });
        }
    }

    run.end = rows.rows.size();
    rows.runs.push_back (run);
    return true;
}
