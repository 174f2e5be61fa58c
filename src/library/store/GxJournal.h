#pragma once

#include "core/GxOwnedFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

/** The changes of one running copy to a shared index ("library.gxx", "slibrary.gxx"), written at once as small
    records in a file of the copy's own beside the index, so that a change never waits for another copy's lock and
    costs what it changed, not what the library holds.

    The file is a hidden sibling of the index, ".<index>.journal-<tag><extension>", made as GxOwnedFile and locked for
    its owner's life on a descriptor that only reads: the lock tells the other copies that its owner is alive, and no
    descriptor open for writing stays on the drive between records. Records are appended whole and synced one by one; a frame
    cut short by a crash ends what is read of that file, and nothing after it counts. Each record is a change of the
    index as the index's merge takes it: the entries a change took out (base) and those it put in (mine), never the
    whole index, and a clock.

    One order for all copies: a record's clock is past every clock its copy has read (in the index and in every
    journal), so a change made after seeing another copy's change comes after it; and never behind the wall clock in
    milliseconds, so of two changes made without seeing each other the later comes after. Records apply by clock, then
    by journal name, then by place in the file. A checkpoint folds records into the index and notes in the index's
    root, per journal, how far it folded (foldedAttribute), so a reader applies only what comes after. Before it reads
    the journals it publishes a clock floor beside the index (publishFloor()) and folds only records at or below it;
    every record appended later takes a clock past the floor, so what a checkpoint folded comes before it in every
    reader's order, whenever the checkpoint ran.

    A journal only grows: bytes once written there are never written again. A record whose write or sync failed may
    still stand whole for a reader, so its file is given up and the record is made again in a new journal.

    A clock is covered by its frame's check, and one no real change can carry (more than maxClockAheadMs past the wall
    clock) is damage: it ends that journal's reading, and see() passes it over.

    Appending: any thread, one append at a time (the journal's own lock, held only for the append). Reading: any
    thread but the audio thread and the message thread (it reads every journal beside the index). */
class GxJournal final
{
public:
    /** The root attribute of a checkpointed index that names how far each journal was folded into it, as
        "<tag>:<bytes>" items separated by spaces; earlier versions pass it over. */
    static constexpr const char* foldedAttribute = "journalsFolded";
    /** The root attribute holding the largest clock folded into the index. */
    static constexpr const char* clockAttribute = "journalClock";

    /** How far past the wall clock a clock may stand and still be one a real change carries: a year. Clocks run ahead
        of the wall clock only by another machine's clock being ahead (minutes, hours for a badly set one) and by one
        millisecond per record made faster than that; a clock further ahead is damage or a hostile file, and taken
        in, it would move every later record of every copy towards the top of the range, where clocks stop telling
        changes apart. */
    static constexpr juce::int64 maxClockAheadMs = 366LL * 24 * 60 * 60 * 1000;

    GxJournal (juce::File indexFile, juce::String rootTag);
    ~GxJournal();

    /** Appends one change (base: the entries taken out, null for none; mine: those put in) with a clock one past
        every clock seen (see see()) and past the clock floor beside the index. False when it could not be written
        whole, with errno telling why. Makes the copy's file at the first append. A file whose write or sync failed is
        given up and the change made once more in a new one, so a change may stand in the journals twice, which its
        merge takes as once. */
    [[nodiscard]] bool append (const juce::XmlElement* base, const juce::XmlElement& mine);

    /** Moves this copy's clock past the one given: a record appended later comes after what was read. A clock no real
        change can carry (isPossibleClock()) is passed over. Any thread. */
    void see (juce::uint64 clock) noexcept;

    /** The clock of this copy's last record, 0 before its first. Any thread. */
    [[nodiscard]] juce::uint64 lastAppendedClock() const noexcept { return appended.load(); }

    /** True when the file name is that of a journal this copy made, the one it writes or one it gave up, while its
        file is there and for a while after it is gone (a watch may hear of a removal late): its changes are this
        copy's own. Any thread; never waits on a record or a drive. */
    [[nodiscard]] bool isOwnFileName (const juce::String& fileName) const;

    /** This copy's file, File() before its first append. */
    [[nodiscard]] juce::File getFile() const;

    /** Where this copy's last whole record ends in its file, 0 before its first append. */
    [[nodiscard]] juce::int64 getEnd() const;

    /** Gives up this copy's file (its lock goes; the records stay until a checkpoint folds them) for good: a later
        append fails. */
    void close();

    /** Where the file system refuses locks no copy can prove this one gone, so only this copy may remove its file:
        when the file ends at end (a checkpoint folded it whole), it is given up for a new one at the next append,
        and held open for removeRetired(). False when it ends elsewhere, or a file given up still waits. */
    [[nodiscard]] bool retire (juce::int64 end);

    /** The file given up and not removed yet, with its size; File() when none waits. */
    [[nodiscard]] std::pair<juce::File, juce::int64> retired() const;

    /** Removes the file given up while it is still the very file made here (GxOwnedFile::removeHeld). True when no
        file given up waits any more. */
    bool removeRetired();

    /** How far each journal is folded into an index, by its tag. */
    using Folded = std::map<juce::String, juce::int64>;

    /** Publishes a clock floor beside the index, past every clock this copy has seen and not behind the wall clock, so
        that every record appended from then on comes after it. Returns the floor in force: the one published, or
        the one there before when it could not be written (or was higher). For a checkpoint, under the folder's lock,
        before it reads the journals. Any thread but the audio thread and the message thread. */
    [[nodiscard]] juce::uint64 publishFloor();

    /** The clock floor published beside the index, 0 when there is none or it cannot be read. */
    [[nodiscard]] static juce::uint64 floorOf (const juce::File& indexFile);

    /** False for a clock no real change can carry: more than maxClockAheadMs past the wall clock. */
    [[nodiscard]] static bool isPossibleClock (juce::uint64 clock) noexcept;

    /** What foldedAttribute and clockAttribute of an index say; a clock that is not possible reads as 0. */
    [[nodiscard]] static Folded foldedIn (const juce::XmlElement& index);
    [[nodiscard]] static juce::uint64 clockOf (const juce::XmlElement& index);

    /** Notes in the index how far each journal is folded and the largest clock folded. */
    static void setFolded (juce::XmlElement& index, const Folded& folded, juce::uint64 clock);

    /** Takes the journal attributes off a document, so that a view made from it never carries them into a change. */
    static void stripFolded (juce::XmlElement& document);

    /** One record as read. */
    struct Record
    {
        juce::String tag;
        juce::int64 offset = 0;
        juce::uint64 clock = 0;
        std::unique_ptr<juce::XmlElement> base, mine;
    };

    /** The journals beside an index, read past what the index has folded. */
    struct Found
    {
        /** Every record not folded yet, in the order all copies apply them. */
        std::vector<Record> records;
        /** Per journal found, where its last whole record ends. */
        Folded ends;
        /** The journal files found. */
        std::vector<juce::File> files;
        /** The largest clock read. */
        juce::uint64 clock = 0;
        /** The bytes of records not folded yet. */
        juce::int64 unfoldedBytes = 0;
        /** The journals, by tag, whose reading ended at a frame cut short or damaged before the file's end: nothing
            past ends[tag] in them is ever read. */
        std::set<juce::String> cutShort;
    };

    /** Reads every journal of the index past what folded says is in it, up to its first record with a clock past
        upToClock (whose clock still counts in Found::clock). A frame that is not whole, fails its check or carries a
        clock that is not possible ends its file's reading; a whole frame with a good check that is not a change of
        this index is passed over. */
    [[nodiscard]] static Found read (const juce::File& indexFile, const juce::String& rootTag, const Folded& folded,
                                     juce::uint64 upToClock = std::numeric_limits<juce::uint64>::max());

    /** The tag of a journal file of this index, or an empty string for any other file. */
    [[nodiscard]] static juce::String tagOf (const juce::File& indexFile, const juce::File& file);

    /** True when the file name is that of a journal of this index. */
    [[nodiscard]] static bool isJournalOf (const juce::File& indexFile, const juce::String& fileName);

    /** True when a journal of this index stands beside it: a library was made there, even with no index yet. Lists
        the index's folder. */
    [[nodiscard]] static bool anyBeside (const juce::File& indexFile);

    /** Puts sync in place of fdatasync for every record's sync (a failing or slow drive); null goes back to
        fdatasync. It returns 0 or -1 with errno set, as fdatasync does. Tests only. */
    static void useSyncForTesting (std::function<int (int descriptor)> sync);

    /** Puts wallClock (milliseconds since 1970) in place of the system's clock for every journal, as another
        machine's clock would be; null goes back to it. Tests only. */
    static void useWallClockForTesting (std::function<juce::int64()> wallClock);

private:
    const juce::File index;
    const juce::String rootTag;

    /** Makes this copy's file and takes its lock on a descriptor that only reads. Under lock. */
    bool open();
    void closeLocked();
    /** Appends one frame of the payload with a fresh clock; on failure the file is given up. Under lock. */
    bool writeRecord (const juce::MemoryBlock& payload);
    /** Gives up a file whose write or sync failed, cutting off what did not land whole. Under lock. */
    void giveUp (int descriptor);
    /** Forgets the names of files this copy made that are gone, but for the latest goneNamesKept. Under lock. */
    void forgetLongGoneNames();
    juce::uint64 nextClock() noexcept;

    /** Copies file and ownSize where getFile() and getEnd() read them. Under lock. */
    void show();

    mutable std::mutex lock;
    // What getFile() and getEnd() tell, under a lock of its own: lock is held across a record's sync, and a watch or
    // a library going away that asks must not wait on a drive for it.
    mutable std::mutex shownLock;
    juce::File shownFile;
    juce::int64 shownEnd = 0;
    // The files this copy made, oldest first: those there and the latest of those gone.
    std::vector<juce::String> ownNames;
    static constexpr size_t goneNamesKept = 64;
    juce::File file;
    int lockDescriptor = -1;
    bool isClosed = false;
    bool wasGivenUp = false;
    juce::int64 ownSize = 0;
    juce::File retiredFile;
    int retiredDescriptor = -1;
    juce::int64 retiredSize = 0;
    std::atomic<juce::uint64> clock { 0 };
    std::atomic<juce::uint64> appended { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxJournal)
};
