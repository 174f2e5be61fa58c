#pragma once

#include "library/store/GxJournal.h"
#include "library/store/GxLibraryStore.h"
#include "library/store/GxStoreCheckpoint.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class GxPackedDocument;

/** This copy's view of a shared index: the base (the index as this copy last read it, or its own last whole document
    recorded), the changes told since it, how far each journal's records are in it, and what the lists hold beyond it
    (the index file they were read from, the largest clock and how far into each journal other copies' records were
    heard). A whole document is told from the base with the told changes made; a read laying the base under the
    journals takes only the records past its covers.

    It touches no file and has no lock of its own: the store's State::mutex guards it, and every call but whole()
    is made with that mutex held. whole() reads only what the view was made with, so it runs off the mutex, on what
    beginTelling() handed out under it. */
class GxStoreView final
{
public:
    using PackedDocument = std::shared_ptr<const GxPackedDocument>;
    using SharedDocument = std::shared_ptr<const juce::XmlElement>;

    /** A change told by itself, with where its record ends in its journal. */
    struct Told
    {
        SharedDocument takenOut, putIn;
        juce::int64 end = 0;
        /** The journal of another copy's record heard alone; empty for this copy's own. */
        juce::String tag {};
    };

    /** What a whole document is told from: the base and the changes told since it, in order. */
    struct Telling
    {
        PackedDocument base;
        std::vector<Told> told;
    };

    /** Where the lists end, for hearing what other copies recorded after it. */
    struct ListsEnd
    {
        /** The index file the lists were read from. */
        juce::String stamp;
        /** How far into each journal the lists hold its records. */
        GxJournal::Folded ends;
        /** The largest clock the lists hold. */
        juce::uint64 clock = 0;
    };

    /** Everything given is the owning store's and outlives the view. */
    GxStoreView (const juce::String& rootTag, const GxLibraryStore::Merge& merge,
                 const GxLibraryStore::ApplyRun& applyRun);

    /** A base read from the index, with how far each journal's records are in it, the file it was read from and the
        largest clock it holds. It waits to replace the base until the next whole document is told. */
    void setBase (PackedDocument index, GxJournal::Folded covers, std::optional<juce::String> indexStamp,
                  juce::uint64 clock);

    /** Other copies' records the lists made by themselves: a later whole document is told with them made. */
    void hear (const GxLibraryStore::Heard& heard);

    /** The library as this copy knows it; empty unless a base was read from an index. */
    [[nodiscard]] GxStoreCheckpoint::Known known() const;

    /** Where the lists end; nothing unless they were read from a named index file and no change handed in waits to
        be recorded (the journal lacks it, and only a whole read lays it over the file). */
    [[nodiscard]] std::optional<ListsEnd> listsEnd() const;

    /** True when the lists were read from the index file stampBefore and hold every record of the journals given
        (ends, by tag) whose owners are gone: a checkpoint folding that file may keep them as its own. */
    [[nodiscard]] bool holdsAll (const juce::String& stampBefore, const std::vector<juce::String>& goneOwners,
                                 const GxJournal::Folded& ends) const;

    /** The journals of the told changes that came from another journal (heard, or this copy's own given up). */
    [[nodiscard]] std::set<juce::String> toldTags() const;

    /** Queues a change told by itself, not recorded yet. */
    void handIn (SharedDocument takenOut, SharedDocument putIn);
    /** True while a change handed in waits to be recorded (or to be tried again). */
    [[nodiscard]] bool hasUntold() const noexcept { return ! untold.empty(); }
    /** A whole document built after the changes handed in carries them: they are no longer recorded by themselves. */
    void dropUntold() noexcept { untold.clear(); }
    /** The changes handed in, in order, for a record of them; they leave the view until noteUntoldRecorded(). */
    [[nodiscard]] std::vector<Told> takeUntold();
    /** The first recorded of the changes taken (their ends set) are told; the rest wait for the next try, before
        anything handed in meanwhile. */
    void noteUntoldRecorded (std::vector<Told> changes, size_t recorded);

    /** What a whole document is told from: a base handed in takes the base's place first, and the told changes it
        covers go (ownTag names this copy's journal, where its own changes' records are). */
    [[nodiscard]] Telling beginTelling (const juce::String& ownTag);
    /** The base with the told changes made, in order; null when there is neither. Off the mutex. */
    [[nodiscard]] std::unique_ptr<juce::XmlElement> whole (const Telling& telling) const;
    /** A whole document (packed, null when none is kept) was recorded, told with carried: it becomes the base,
        covering this copy's journal up to ownEnd, unless a base was handed in meanwhile, which is newer. */
    void noteWholeRecorded (PackedDocument mine, const std::vector<Told>& carried, const juce::String& ownTag,
                            juce::int64 ownEnd);

    /** This copy's journal was given up as tag: its own told changes are records of that journal now. */
    void noteOwnJournalGivenUp (const juce::String& tag);
    /** A checkpoint of this copy's wrote the lists whole as the index file stamp. */
    void noteIndexWritten (const juce::String& stamp) { knownStamp = stamp; }

    /** At the standalone program's end the bases go with the process, not one entry at a time. */
    void keepUntilExit();

private:
    /** Where the lists end in each journal. */
    [[nodiscard]] GxJournal::Folded heardUpTo() const;
    /** A whole document carries these told changes: they leave the list, and heard ones move the covers past them. */
    void dropCarried (const std::vector<Told>& carried);

    const juce::String& rootTag;
    const GxLibraryStore::Merge& merge;
    const GxLibraryStore::ApplyRun& applyRun;

    // Held packed: the library as this copy knows it is only unpacked while a whole document is told from it.
    PackedDocument base, pendingBase;
    // Recorded since the base was last replaced: the base lacks them, and a whole document is told from the base
    // with them made. Their records follow baseCovers, so a read laying the base under the journals takes them.
    std::vector<Told> told;
    // Told changes whose record failed: tried again before the next one, and by the quit; a whole document recorded
    // meanwhile carries them.
    std::vector<Told> untold;
    // A base was handed in from a read: the library as this copy knows it came from an index.
    bool isBaseRead = false;
    // How far each journal's records are in the base and in a base handed in: the library as this copy knows it
    // already holds those, and laid under the journals it takes only the records after them (a change made twice
    // can differ from one made once: a pack removed and made again under its name).
    GxJournal::Folded baseCovers, pendingCovers;
    // What this copy's lists hold beyond the base: the index file they were read from (its stamp; none until a read
    // names it), the largest clock they hold, and how far into each journal other copies' records were heard.
    std::optional<juce::String> knownStamp;
    juce::uint64 knownClock = 0;
    GxJournal::Folded heardEnds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStoreView)
};
