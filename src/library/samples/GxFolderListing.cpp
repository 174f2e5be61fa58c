/*
 * Reads sample folders on a listing thread and answers the message thread at once from what is
 * kept. A get() that finds no listing, or a stale one, marks the key pending and calls list(),
 * whose job runs scan() and posts the entries back to take(). That stores them if they differ and
 * may call onChanged, after which a new get() returns them. The maps and sets belong to the
 * message thread and have no lock, so the job works on copies.
 */
#include "library/samples/GxFolderListing.h"

#include "core/GxLatePost.h"
#include "library/packs/GxImportStaging.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <filesystem>

namespace
{
// Falls back to the plain path when the folder cannot be resolved, so it still has a key in the
// entered set.
juce::String canonicalPath (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName() : juce::String (path.string());
}

void scanInto (const juce::File& folder, bool recursive, const juce::WildcardFileFilter& filter,
               std::set<juce::String>& entered, std::vector<GxFolderListing::Entry>& entries,
               const std::function<bool()>& shouldStop)
{
    // With a link /a/b pointing at /a, the link resolves to /a, which is already in the set, and
    // the recursion ends there.
    if (! entered.insert (canonicalPath (folder)).second)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (shouldStop && shouldStop())
            return;

        const auto& file = entry.getFile();
        if (entry.isDirectory())
        {
            // A pack import still unpacking: its samples show once they are in place.
            if (recursive && ! GxImportStaging::isStagingName (file.getFileName()))
                scanInto (file, true, filter, entered, entries, shouldStop);
        }
        else if (filter.isFileSuitable (file))
        {
            const auto name = file.getFileNameWithoutExtension();
            entries.push_back ({ file, name, name.toLowerCase() });
        }
    }
}
} // namespace

GxFolderListing::GxFolderListing (const juce::String& audioWildcard) : wildcard (audioWildcard)
{}

GxFolderListing::~GxFolderListing()
{
    // The listings hold this object only behind the liveness token: they need not end first, and one on a hung
    // drive never would.
    alive.reset();
    executor->cancel (this);
}

std::vector<GxFolderListing::Entry> GxFolderListing::scan (const juce::File& folder, bool recursive,
                                                           const juce::String& wildcard,
                                                           const std::function<bool()>& shouldStop)
{
    std::vector<Entry> entries;
    if (folder == juce::File() || ! folder.isDirectory())
        return entries;

    const juce::WildcardFileFilter filter (wildcard, {}, {});
    std::set<juce::String> entered;
    scanInto (folder, recursive, filter, entered, entries, shouldStop);

    // The order matters to take() too, which compares element by element: unsorted, the same files
    // in another directory order would count as a change.
    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b)
               { return a.file.getFullPathName().compareNatural (b.file.getFullPathName()) < 0; });
    return entries;
}

GxFolderListing::Listing GxFolderListing::get (const juce::File& folder, bool recursive)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Key key { folder.getFullPathName(), recursive };

    const auto found = listings.find (key);
    const auto isStale = stale.erase (key) > 0;

    // The insert must come last: evaluated earlier, it could leave a key pending with no job
    // queued for it.
    if ((found == listings.end() || isStale) && folder != juce::File() && pending.insert (key).second)
        list (key);

    static const Listing none = std::make_shared<const std::vector<Entry>>();
    return found != listings.end() ? found->second : none;
}

void GxFolderListing::list (const Key& key)
{
    executor->add (key.first, this,
                   [key, wildcard = wildcard, weak = std::weak_ptr<bool> (alive),
                    owner = this] (const GxListingExecutor::ShouldStop& shouldStop)
                   {
                       // Listing thread.
                       auto entries = scan (juce::File (key.first), key.second, wildcard, shouldStop);
                       // A stopped scan may hold part of the folder, which must not replace a full
                       // listing.
                       if (shouldStop())
                           return;

                       GxLatePost::post (
                           [weak, owner, key, entries = std::move (entries)]() mutable
                           {
                               // The listing is destroyed on the message thread, where this runs.
                               if (weak.lock() != nullptr)
                                   owner->take (key, std::move (entries));
                           });
                   });
}

void GxFolderListing::refresh()
{
    for (const auto& [key, listing] : listings)
        stale.insert (key);
}

void GxFolderListing::take (const Key& key, std::vector<Entry>&& entries)
{
    pending.erase (key);
    // A key without a listing gets a null pointer here, which is how a first arrival is told from
    // a later one.
    auto& kept = listings[key];
    const auto wasKnown = kept != nullptr;
    if (wasKnown && *kept == entries)
        return;

    // Read before the move below empties the vector. A first listing with no files stays silent,
    // as get() already handed out an empty one; going from 3 files to 0 is reported.
    const auto isEmpty = entries.empty();
    kept = std::make_shared<const std::vector<Entry>> (std::move (entries));
    if ((wasKnown || ! isEmpty) && onChanged)
        onChanged();
}
