#pragma once

#include "library/presets/GxPresetIndexLists.h"
#include "library/store/GxIndexReread.h"
#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class GxPackPictures;

/** Keeps the preset library's lists and the library store's copy of them in step, both ways. A save hands the store
    the slots and packs with the marks' renames and removals, a click goes as the change itself, and the store makes
    either on its copy, from which it writes the index; what a read of the index found, or another copy was heard to
    change, is taken into the lists and into the store's copy alike.

    The library (GxPresetManager) owns one and keeps the lists, the store and its rereads (GxIndexReread), all of
    which outlive this; it hears through Library what a read changed. Message thread, unless said otherwise. */
class GxPresetIndexKeeper final
{
public:
    using PresetSet = GxPresetIndexLists::PresetSet;
    using Slots = GxPresetIndexLists::Slots;
    using Pack = GxPresetIndexLists::Pack;
    using StoreLists = GxPresetIndexLists::StoreLists;

    /** The library's lists, which a read or another copy's change replaces or marks. */
    struct Lists
    {
        Slots& fastPresets;
        PresetSet& favorites;
        PresetSet& smart;
        std::vector<std::unique_ptr<Pack>>& packs;
        /** The browser's pack, an index into packs or -1. */
        juce::int16& browserPackIndex;
    };

    /** What taking a read or another copy's marks needs of the library, on the message thread. */
    struct Library
    {
        /** Judges the slot this copy stored the loaded preset into, against the slots as they were before. */
        std::function<void (const Slots& before)> followStoredSlot;
        /** Tells that a read was taken; with folderAndPacks, that the browser's folder and the packs changed first. */
        std::function<void (bool folderAndPacks)> tellReread;
        /** Tells that the favourite and smart sets changed. */
        std::function<void()> tellMarks;
        /** An index that could not be read was set aside as kept, or stays in its place (kept is the index). */
        std::function<void (const juce::File& kept)> indexUnreadable;
        /** Starts a read in the background, with whatever the library has waiting for its first read. */
        std::function<void (GxIndexReread::Interpret interpret)> startRead;
    };

    /** Takes over the reread's afterHeldChanges: clicks made again on a read's answer end here. packFiles is where
        reads find the packs' pictures and members. */
    GxPresetIndexKeeper (GxLibraryStore& store, GxIndexReread& reread, GxPackPictures& pictures, Lists lists,
                         GxPresetIndexLists::PackFiles packFiles, Library library);

    /** At the standalone program's end the store's copy goes with the process (GxFreedMemory::keepUntilExit). */
    ~GxPresetIndexKeeper();

    /** Hands the store the slots and packs, and the marks' renames and removals since the last save, which it makes
        on its copy and writes the index from; whenWritten as GxLibraryStore takes it. Costs what the packs hold, never
        the number of marks. */
    void saveAll (GxLibraryStore::Completion whenWritten = {});

    /** A click on the quick slots and the sets, made the same way on the library's lists and on the store's copy. */
    using Mark = std::function<void (Slots&, PresetSet& favorites, PresetSet& smart)>;

    /** Hands a click, made on the lists already, to the store as change itself: recorded at once even while a read
        is under way, whose answer gets mark made again. A click costs the same whatever the size of the library. */
    void recordClick (Mark mark, GxPresetIndexLists::Change change);

    /** Records the slots that differ from before, changed on the lists already, as that change alone. */
    void recordSlots (const Slots& before);

    /** Notes that a preset's favourite or smart mark moved to another name (to empty: removed); the next save makes
        it on the store's copy. */
    void noteMarksMoved (const juce::String& from, const juce::String& to);

    /** How a read of the index becomes the library's lists and the store's base; with tell, the library hears of the
        folder and packs as well. */
    GxIndexReread::Interpret interpretation (bool tell);

    /** Reads the index at once, unless a save waits: then in the background after it. Nothing while the store's last
        write failed. On a host's thread (building the engine) it waits for another copy a while. */
    void readUnlessWriting();

    /** Reads the index again: in the background on the message thread, telling the folder and packs, at once
        elsewhere (a host's thread building the engine). */
    void reread();

    /** The whole index as the library's lists hold it, built here: for a quit's last write. */
    std::unique_ptr<juce::XmlElement> wholeIndex() const;

private:
    /** Hands a change, made already on the library, to the store, which makes it on its copy and writes the index
        from that; a read under way is started again after this write. */
    void saveChange (std::function<void (StoreLists&)> change, GxLibraryStore::Completion whenWritten);
    /** The change that makes the store's copy the library as it is now; the marks themselves are not copied: the
        store's copy has every other change of them from its own record. */
    std::function<void (StoreLists&)> everything();
    /** A read's answer was taken and the clicks made meanwhile were made again on it. */
    void clicksMadeAgain();
    /** Takes what a read found; a read that found nothing leaves the library, and the store's base, as they were. */
    void take (GxPresetIndexLists::Found& found, bool tell);
    /** Makes another copy's favourite and smart marks, read alone (GxLibraryStore::readHeard), on the library. */
    void takeHeard (const std::shared_ptr<const GxLibraryStore::Heard>& heard);

    GxLibraryStore& store;
    GxIndexReread& rereads;
    GxPackPictures& pictures;
    const Lists lists;
    const GxPresetIndexLists::PackFiles packFiles;
    const Library library;

    // The store's copy of the library: touched only by the store's work, in order.
    const std::shared_ptr<StoreLists> storeLists = std::make_shared<StoreLists>();
    // Presets renamed (from, to) or deleted (to empty) whose marks changed here since the last whole save, which
    // makes them on the store's copy: message thread.
    std::vector<std::pair<juce::String, juce::String>> marksRenamed;
    // The slots as they were before a read's answer with clicks to make again was taken: message thread.
    std::optional<Slots> slotsBeforeTake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPresetIndexKeeper)
};
