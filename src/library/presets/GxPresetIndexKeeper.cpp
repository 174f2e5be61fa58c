#include "library/presets/GxPresetIndexKeeper.h"

#include "core/GxFreedMemory.h"
#include "core/GxLibraryThread.h"
#include "library/presets/GxPackPictures.h"
#include "library/presets/GxQuickSlots.h"

#include <juce_events/juce_events.h>

#include <tuple>

GxPresetIndexKeeper::GxPresetIndexKeeper (GxLibraryStore& storeToUse, GxIndexReread& rereadToUse,
                                          GxPackPictures& picturesToUse, Lists listsToUse,
                                          GxPresetIndexLists::PackFiles packFilesToUse, Library libraryToUse)
    : store (storeToUse),
      rereads (rereadToUse),
      pictures (picturesToUse),
      lists (listsToUse),
      packFiles (std::move (packFilesToUse)),
      library (std::move (libraryToUse))
{
    rereads.afterHeldChanges = [this] { clicksMadeAgain(); };
}

GxPresetIndexKeeper::~GxPresetIndexKeeper()
{
    // At the standalone program's end the store's copy goes with the process rather than one entry at a time.
    GxFreedMemory::keepUntilExit (storeLists);
}

void GxPresetIndexKeeper::saveAll (GxLibraryStore::Completion whenWritten)
{
    saveChange (everything(), std::move (whenWritten));
}

void GxPresetIndexKeeper::saveChange (std::function<void (StoreLists&)> change, GxLibraryStore::Completion whenWritten)
{
    GxLibraryThread::assertCurrent();

    // Saves are not held while the index is read, so the read may miss this write: its answer is dropped and the
    // file read again after it.
    rereads.changed ({});

    // Only the change goes to the store, which makes it on its own copy of the library and builds the document from
    // that.
    rereads.save ([target = storeLists, change = std::move (change)] { change (*target); },
                  [target = storeLists] { return GxPresetIndexLists::documentOf (*target); }, std::move (whenWritten));
}

void GxPresetIndexKeeper::recordSlots (const Slots& before)
{
    const auto changed = GxQuickSlots::changesBetween (before, lists.fastPresets);
    if (changed.empty())
        return;

    recordClick ([changed] (Slots& slots, PresetSet&, PresetSet&) { GxQuickSlots::apply (slots, changed); },
                 GxPresetIndexLists::slotsChange (changed));
}

void GxPresetIndexKeeper::recordClick (Mark mark, GxPresetIndexLists::Change change)
{
    GxLibraryThread::assertCurrent();

    const auto onStoreCopy = [mark, target = storeLists]
    { mark (target->fastPresets, target->favorites, target->smart); };

    // The record goes now, read or no read. A read under way may have read the index before it: its answer gets the
    // click again, on the lists and on the store's copy, without a second record.
    rereads.changed (
        [this, mark, onStoreCopy]
        {
            mark (lists.fastPresets, lists.favorites, lists.smart);
            rereads.save (onStoreCopy, {});
        });
    rereads.record (onStoreCopy, std::move (change.takenOut), std::move (change.putIn));
}

void GxPresetIndexKeeper::noteMarksMoved (const juce::String& from, const juce::String& to)
{
    marksRenamed.emplace_back (from, to);
}

void GxPresetIndexKeeper::clicksMadeAgain()
{
    // The slot this copy stored into is judged only now that its click is made again on what was read.
    if (auto before = std::exchange (slotsBeforeTake, std::nullopt))
        library.followStoredSlot (*before);

    // The bar and the lists follow rereads: they show the clicks again.
    library.tellReread (false);
}

std::function<void (GxPresetIndexKeeper::StoreLists&)> GxPresetIndexKeeper::everything()
{
    // A library's marks copied whole would hold the message thread as long as their number: the store's copy has
    // each click's already, and only a rename or a deletion goes as what it was.
    auto copy = std::make_shared<StoreLists> (GxPresetIndexLists::listsOf (lists.fastPresets, {}, {}, lists.packs));
    return [copy, renamed = std::exchange (marksRenamed, {})] (StoreLists& target)
    {
        for (const auto& [from, to] : renamed)
            for (auto* marks : { &target.favorites, &target.smart })
                if (marks->erase (from) > 0 && to.isNotEmpty())
                    marks->insert (to);
        target.fastPresets = copy->fastPresets;
        target.packs = std::move (copy->packs);
    };
}

std::unique_ptr<juce::XmlElement> GxPresetIndexKeeper::wholeIndex() const
{
    return GxPresetIndexLists::documentOf (
        GxPresetIndexLists::listsOf (lists.fastPresets, lists.favorites, lists.smart, lists.packs));
}

void GxPresetIndexKeeper::readUnlessWriting()
{
    // A change still waiting for the store would otherwise be read back as it was before, and lost at its next
    // write; while the last write failed the file is older than the library and nothing is read.
    if (rereads.isSaving())
        reread();
    else if (store.lastWriteSucceeded())
        rereads.readNow (interpretation (false),
                         GxLibraryThread::isCurrent() ? 0 : GxLibraryStore::hostThreadLockWaitMs);
}

void GxPresetIndexKeeper::reread()
{
    if (GxLibraryThread::isCurrent())
        library.startRead (interpretation (true));
    else
        rereads.readNow (interpretation (false), GxLibraryStore::hostThreadLockWaitMs);
}

GxIndexReread::Interpret GxPresetIndexKeeper::interpretation (bool tell)
{
    // Runs on the read's own thread with copies of the folders: the pictures and the packs' preset files are looked
    // up there. What it found is taken through the answer, on the message thread while the library lives.
    return [this, tell, files = packFiles] (GxLibraryStore::ReadResult&& read)
    {
        if (read.heard != nullptr)
            return GxIndexReread::Take (
                [this, heard = std::move (read.heard)] (bool isCurrent)
                {
                    if (isCurrent)
                        takeHeard (heard);
                });

        auto found = GxPresetIndexLists::find (read, files);
        return GxIndexReread::Take (
            [this, tell, found] (bool isCurrent)
            {
                // A file that cannot be read is moved aside before anything could write over it; the library keeps
                // what it holds.
                if (found->unreadableKeptAs != juce::File())
                    library.indexUnreadable (found->unreadableKeptAs);
                if (isCurrent)
                    take (*found, tell);
            });
    };
}

void GxPresetIndexKeeper::take (GxPresetIndexLists::Found& found, bool tell)
{
    // Whether the file is damaged could not be told at once without waiting for another copy: a read in the
    // background tells.
    if (found.isDeferred && ! tell && GxLibraryThread::isCurrent())
        reread();

    if (found.index == nullptr)
        return;

    const auto slotsBefore = std::exchange (lists.fastPresets, std::move (found.fastPresets));
    // Clicks made while this was read are made again on it next: the stored slot is judged after them.
    if (rereads.holdsChanges())
        slotsBeforeTake = slotsBefore;
    else
        library.followStoredSlot (slotsBefore);
    std::swap (lists.favorites, found.favorites);
    std::swap (lists.smart, found.smart);

    // Packs as they were are kept as they are: a job making an image for one of them still finds it. A job for one
    // replaced must not find its successor at the same address.
    if (! GxPresetIndexLists::samePacks (lists.packs, found.packs))
    {
        for (const auto& pack : lists.packs)
            pictures.forgetTarget (&pack->image);
        std::swap (lists.packs, found.packs);
    }

    // The browser indexes packs with this; an index that now names no pack would reach past them.
    if (lists.browserPackIndex >= (int) lists.packs.size())
        lists.browserPackIndex = -1;

    // The store's base and its copy of the library become what was read, in the order of its work, where the ones
    // they replace are freed too.
    rereads.save (
        [&store = store, base = std::move (found.index), covers = std::move (found.covers), stamp = found.indexStamp,
         clock = found.clock, target = storeLists, copy = found.copy]
        {
            store.setBase (base, covers, stamp, clock);
            *target = std::move (*copy);
        },
        {});
    GxIndexReread::letGo (
        std::make_tuple (std::move (found.favorites), std::move (found.smart), std::move (found.packs)));

    library.tellReread (tell);
}

void GxPresetIndexKeeper::takeHeard (const std::shared_ptr<const GxLibraryStore::Heard>& heard)
{
    // A journal begun, or a file that changed without a record, tells nothing new.
    if (heard->records.empty())
        return;

    // Another copy's marks are made on these sets and, in the order of its work, on the store's copy, which then
    // tells later whole documents from a base that holds them.
    const auto mark = [heard] (PresetSet& favorites, PresetSet& smart)
    {
        for (const auto& record : heard->records)
        {
            GxPresetIndexLists::markAll (record.takenOut.get(), false, favorites, smart);
            GxPresetIndexLists::markAll (record.putIn.get(), true, favorites, smart);
        }
    };
    mark (lists.favorites, lists.smart);
    rereads.save (
        [&store = store, heard, mark, target = storeLists]
        {
            mark (target->favorites, target->smart);
            store.hear (heard);
        },
        {});

    library.tellMarks();
}
