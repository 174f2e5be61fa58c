/*
 * Keeps a packed copy of the library plus an ordered list of changes made since, and rebuilds the
 * full document by unpacking the one and merging in the other. A base from a read waits in
 * pendingBase until beginTelling() swaps it in and drops the changes it covers; whole() then
 * builds from that snapshot, and noteWholeRecorded() makes the result the new base. Changes handed
 * in sit in untold until they are recorded, then move to told. Per-journal end positions decide
 * throughout what is already held.
 */
#include "library/store/GxStoreView.h"

#include "core/GxFreedMemory.h"
#include "library/store/GxIndexKinds.h"
#include "library/store/GxPackedDocument.h"

#include <algorithm>

GxStoreView::GxStoreView (const juce::String& rootTagToUse, const GxLibraryStore::Merge& mergeToUse,
                          const GxLibraryStore::ApplyRun& applyRunToUse)
    : rootTag (rootTagToUse), merge (mergeToUse), applyRun (applyRunToUse)
{}

void GxStoreView::setBase (PackedDocument index, GxJournal::Folded covers, std::optional<juce::String> indexStamp,
                           juce::uint64 clock)
{
    pendingBase = std::move (index);
    pendingCovers = std::move (covers);
    isBaseRead = true;
    knownStamp = std::move (indexStamp);
    knownClock = juce::jmax (knownClock, clock);
}

void GxStoreView::hear (const GxLibraryStore::Heard& heard)
{
    // Each record gets the end reached for its whole journal in this batch, not its own end, so a
    // later base drops it only when it covers the batch. Every record's tag must be in heard.ends,
    // as at() throws otherwise.
    for (const auto& record : heard.records)
        told.push_back ({ record.takenOut, record.putIn, heard.ends.at (record.tag), record.tag });
    for (const auto& [tag, end] : heard.ends)
        heardEnds[tag] = juce::jmax (heardEnds[tag], end);
    knownClock = juce::jmax (knownClock, heard.clock);
}

GxStoreCheckpoint::Known GxStoreView::known() const
{
    // Only a library read from an index stands in for it: one made of this copy's changes alone holds them already,
    // and the order of other copies' changes among them would be lost.
    if (! isBaseRead)
        return {};
    if (pendingBase != nullptr)
        return { pendingBase, pendingCovers };
    return { base, baseCovers };
}

std::optional<GxStoreView::ListsEnd> GxStoreView::listsEnd() const
{
    if (! isBaseRead || ! knownStamp || ! untold.empty())
        return std::nullopt;
    return ListsEnd { *knownStamp, heardUpTo(), knownClock };
}

// Takes the furthest end known per journal: with 100 in baseCovers, 250 in pendingCovers and 180
// in heardEnds, the result is 250.
GxJournal::Folded GxStoreView::heardUpTo() const
{
    auto upTo = baseCovers;
    for (const auto* marks : { &pendingCovers, &heardEnds })
        for (const auto& [tag, end] : *marks)
            upTo[tag] = juce::jmax (upTo[tag], end);
    return upTo;
}

bool GxStoreView::holdsAll (const juce::String& stampBefore, const std::vector<juce::String>& goneOwners,
                            const GxJournal::Folded& ends) const
{
    // A view with no known stamp also fails here, since an empty optional never equals a string.
    if (stampBefore.isEmpty() || knownStamp != stampBefore)
        return false;
    const auto upTo = heardUpTo();
    for (const auto& tag : goneOwners)
    {
        const auto end = ends.find (tag);
        const auto heard = upTo.find (tag);
        // A journal never heard counts as 0, so any record in it fails the test; one missing from
        // ends is passed over.
        if (end != ends.end() && end->second > (heard != upTo.end() ? heard->second : 0))
            return false;
    }
    return true;
}

std::set<juce::String> GxStoreView::toldTags() const
{
    std::set<juce::String> tags;
    for (const auto& change : told)
        if (change.tag.isNotEmpty())
            tags.insert (change.tag);
    return tags;
}

void GxStoreView::handIn (SharedDocument takenOut, SharedDocument putIn)
{
    untold.push_back ({ std::move (takenOut), std::move (putIn) });
}

std::vector<GxStoreView::Told> GxStoreView::takeUntold()
{
    return std::exchange (untold, {});
}

// Needs recorded to be at most changes.size(). With three taken and two recorded, two are appended
// to told and the third returns to the front of untold, which keeps the order; with none recorded,
// all three return.
void GxStoreView::noteUntoldRecorded (std::vector<Told> changes, size_t recorded)
{
    const auto firstUnrecorded = changes.begin() + (std::ptrdiff_t) recorded;
    told.insert (told.end(), changes.begin(), firstUnrecorded);
    untold.insert (untold.begin(), firstUnrecorded, changes.end());
}

GxStoreView::Telling GxStoreView::beginTelling (const juce::String& ownTag)
{
    if (pendingBase != nullptr)
    {
        base = std::exchange (pendingBase, nullptr);
        baseCovers = std::move (pendingCovers);
        // A read made after a told or heard change holds it already.
        std::erase_if (told,
                       [this, &ownTag] (const Told& change)
                       {
                           // This copy's own changes carry no tag, so they are looked up under
                           // ownTag. A change ending at 400 goes when the covers reach 400 and
                           // stays at 399.
                           const auto covers = baseCovers.find (change.tag.isEmpty() ? ownTag : change.tag);
                           return covers != baseCovers.end() && change.end <= covers->second;
                       });
    }
    return { base, told };
}

std::unique_ptr<juce::XmlElement> GxStoreView::whole (const Telling& telling) const
{
    auto index = telling.base != nullptr ? telling.base->unpack() : nullptr;
    if (telling.told.empty())
        return index;
    if (index == nullptr)
        index = std::make_unique<juce::XmlElement> (rootTag);

    // Holds bare pointers: telling owns the documents and must outlive the merge.
    std::vector<GxLibraryStore::Change> runs;
    for (const auto& change : telling.told)
        runs.emplace_back (change.takenOut.get(), change.putIn.get());
    GxIndexKinds::applyInOrder (index, rootTag, runs, applyRun,
                                [&] (size_t i)
                                {
                                    // A merge that returns null leaves the index as it was, so
                                    // that change is skipped and the later ones still apply.
                                    if (auto next = merge (runs[i].first, *runs[i].second, index.get()))
                                        index = std::move (next);
                                });
    return index;
}

void GxStoreView::noteWholeRecorded (PackedDocument mine, const std::vector<Told>& carried, const juce::String& ownTag,
                                     juce::int64 ownEnd)
{
    // A base handed in while this was recorded is newer than what was recorded.
    if (pendingBase != nullptr)
        return;
    if (mine != nullptr)
        base = std::move (mine);
    dropCarried (carried);
    baseCovers[ownTag] = ownEnd;
}

void GxStoreView::dropCarried (const std::vector<Told>& carried)
{
    // The document carries what was heard before it: laid under the journals, the base takes only what follows.
    std::erase_if (told,
                   [this, &carried] (const Told& change)
                   {
                       // Carried changes are copies, so the shared putIn pointer identifies them.
                       // One heard while the document was being recorded matches nothing and stays
                       // told.
                       const auto isCarried =
                           std::any_of (carried.begin(), carried.end(),
                                        [&change] (const Told& made) { return made.putIn == change.putIn; });
                       if (isCarried && change.tag.isNotEmpty())
                           baseCovers[change.tag] = juce::jmax (baseCovers[change.tag], change.end);
                       return isCarried;
                   });
}

// Without the tag, beginTelling() would compare ends from the old journal with how far the new one
// is covered, two unrelated positions.
void GxStoreView::noteOwnJournalGivenUp (const juce::String& tag)
{
    for (auto& change : told)
        if (change.tag.isEmpty())
            change.tag = tag;
}

void GxStoreView::keepUntilExit()
{
    GxFreedMemory::keepUntilExit (base);
    GxFreedMemory::keepUntilExit (pendingBase);
}
