#pragma once

#include "library/store/GxStoreWorker.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class GxPackedDocument;

/** The one owner of a shared library index ("library.gxx", "slibrary.gxx"): every read, change and write of it goes
    through here.

    A change is a record, not a rewrite. What this copy hands in is told from its base (the index as it last read it,
    with its own changes since) and only the difference is appended to this copy's journal beside the index
    (GxJournal): at once, without any lock, and costing what changed. A read is the index with every journal's
    records not folded into it yet, applied in the one order every copy agrees on. A checkpoint folds the journals
    into the index in the background, under the lock every copy takes on the index's folder, a while after the
    library goes quiet (Settings::checkpointQuietMs), at once when the journals grow past a bound, and never so
    often that checkpoints take more than a twelfth of a core. The index stays a whole file in its format;
    journals whose owners are gone are folded by any copy's next checkpoint and then removed. Where the file system
    refuses locks, a checkpoint runs without the lock and replaces the index only while it is still the one it read;
    no owner can be proven gone there, so each copy removes its own journal once a later checkpoint finds it whole in
    the index, and goes on in a new one. Changes an earlier
    version kept beside the index at its quit (GxKeptChanges) are folded by a checkpoint as well.

    Its steps run on the worker's two lanes (GxStoreWorker), shared by the stores of the process and apart from the
    pool: records of this copy's changes and the tasks of afterWrites on the records lane, checkpoints on the
    checkpoints lane, so that a record's time is its own append and sync, never a checkpoint's (this index's or the
    other's). A task that reads the whole index leaves the records lane as it starts, so records handed in after it
    do not wait for the read either. A checkpoint's processor time is measured (the memory it gives back included),
    and the next waits long enough that the process's checkpoints together take a twelfth of a core (eleven times as
    long with one store alive, twenty-three with two), unless this copy's records not folded pass a bound. Nothing here
    waits for another copy except a checkpoint, which only tries the lock and tries again later.

    Its parts, each with a face of a few calls: GxIndexKinds, the kinds of index by root tag (learn, mergeFor,
    applyRunFor, applyInOrder); GxStoreCheckpoint, the checkpointer (fold, and applied, stampOf and foldedMarksOf,
    which reads share with it), asking the store only through its Host; GxJournal, this copy's records and the reading
    of every copy's (append, read, retire), and GxKeptChanges, what earlier versions kept; GxStoreView, this copy's
    view (its base, the changes told since it and how far the lists reach: setBase, hear, beginTelling, whole,
    listsEnd), touching no file; and State here, the queue that hands records, tasks and checkpoints to the lanes and
    holds the view, with the reads (read, readHeard).

    Locks, in the order they may be taken (never the reverse), and the part that takes each:
    - the folder lock (GxFolderLock, across copies): taken by the queue around GxStoreCheckpoint::fold (a checkpoint
      step, checkpointNow), by underLock() and by a read that sets an unreadable index aside, for the whole fold;
      never taken with mutex held.
    - State::mutex (the queue): guards the queue (the whole document waiting, tasks), the view (changes handed in and
      told, the base and its covers) and the flags and counters of the lanes. Held only to hand things over: never
      across file work, a task, a merge, a completion or a report; GxStoreCheckpoint takes it only inside its Host's
      calls. Two claims are kept under it and waited for on its condition: isRecording (one record at a time,
      whichever thread makes it, so records land in the order handed in) and isStepRunning (one checkpoint at a
      time: the checkpoints lane's or checkpointNow's). A checkpoint and a record may run at once: the checkpoint
      folds only records under the clock floor it published before reading the journals, and counts as folded only
      the records made before it began, so a record made meanwhile lands in the journal and is folded by a later
      checkpoint.
    - GxJournal's own locks, held only inside its calls (an append, a retire under mutex).
    - reportLock (the queue's): held while a report runs, with no other lock of the store's held.
    - GxIndexKinds' lock: held only inside its calls, with nothing taken under it.
    The worker's own mutex is taken last, with nothing taken under it.
    At destruction, what this copy handed in and is not recorded yet is recorded on the destroying thread; a step
    of the store's thread still running then finishes on its own, and its report is dropped. A record of this
    copy's still being made then lands with what was handed in after it, and the journal is given up after them. */
class GxLibraryStore final
{
    struct State;

public:
    /** theirs with the changes from base to mine made; base null counts as an empty index, theirs null as no file
        (what mine holds is then taken whole). Null refuses the change. Runs on any thread reading or folding the
        index, one call at a time per store. */
    using Merge = std::function<std::unique_ptr<juce::XmlElement> (
        const juce::XmlElement* base, const juce::XmlElement& mine, const juce::XmlElement* theirs)>;

    /** One change as a record holds it: the entries it took out (null for none) and those it put in. */
    using Change = std::pair<const juce::XmlElement*, const juce::XmlElement*>;

    /** Makes the longest leading run of changes it can on index (never null) at once, as merging each in turn would;
        returns how many it made, 0 when the first needs the merge. Any thread reading or folding the index. */
    using ApplyRun =
        std::function<size_t (std::unique_ptr<juce::XmlElement>& index, const std::vector<Change>& changes)>;

    /** How long a plug-in host's thread building the engine may wait for another copy to tell a damaged index. */
    static constexpr int hostThreadLockWaitMs = 2000;
    /** How long a read or check on the store's thread waits for another copy before it tries again later. */
    static constexpr int poolLockWaitMs = 500;

    struct Settings
    {
        juce::File file;
        /** The index's root tag, compared without regard to case. */
        juce::String rootTag;
        Merge merge;
        /** The most destruction waits for a step of its own thread that is making a record of this copy's. */
        int quitWaitMs = 2000;
        /** The most a written index may take: GxXmlValues::maxIndexBytes, the most a read takes. */
        size_t maxBytes = 0;
        /** Drops entries of a merged index that would not fit, oldest first, freeing about the bytes given; false
            when nothing can go. Runs on the store's thread. Without it, an index that does not fit is not written. */
        std::function<bool (juce::XmlElement& merged, size_t bytesToFree)> makeRoom {};
        /** How long the library stays quiet before a checkpoint folds the journals; negative takes
            defaultCheckpointQuietMs(). */
        int checkpointQuietMs = -1;
        /** Makes other copies' records, where it differs from merge (which then makes this copy's own only). */
        Merge mergeOthers {};
        /** True when a library can make another copy's record on its lists by itself, without the whole index (a
            favourite mark, say): a read asked for after another copy's change then hands over only such records
            (Heard). Any thread reading the index. */
        std::function<bool (const juce::XmlElement* takenOut, const juce::XmlElement& putIn)> isHeardAlone {};
        /** Called on the recording thread before each record of this copy's is made: a whole document's, or the
            changes handed in by themselves (recordHandedIn). Tests only. */
        std::function<void()> beforeRecord {};
        /** Called by a checkpoint between its read of the journals and its write of the index. Tests only. */
        std::function<void()> afterFoldRead {};
        /** Called by a read of the index (read(), Reader::read()) after its read of the journals. Tests only. */
        std::function<void()> duringRead {};
    };

    /** What a checkpoint, or the setting aside of an unreadable index, did. */
    struct Outcome
    {
        /** False when the index could not be written; the file is then as it was, and the journals keep it all. */
        bool written = true;
        /** Where an index, or a change an earlier version kept, found unreadable is kept: the file it was set aside
            as, or the file itself when it could not be moved. File() when there was none. */
        juce::File unreadableKeptAs;
        /** Changes an earlier version kept beside the index at its quit are in the index now. */
        bool keptChangesMerged = false;
        /** The index was written without some of its oldest entries (Settings::makeRoom), to fit. */
        bool entriesDropped = false;
        /** Why the write failed (an errno), 0 when it did not. */
        int errorNumber = 0;
        /** True when a change of this copy's could not be recorded in its journal: only then is something the user
            did not kept yet. A checkpoint that could not write the index leaves it false, as its journals still
            hold every change and a later checkpoint folds them. */
        bool isChangeUnrecorded = false;
    };

    /** Called on the store's thread after each checkpoint that wrote or failed, and after an unreadable file was set
        aside; it must not call the store. Never called once the store's destructor has begun. */
    using Report = std::function<void (const Outcome&)>;

    /** Looks for journals and kept changes beside the index, on the store's thread, and folds them in later. */
    GxLibraryStore (Settings settings, Report report);

    /** Records what is not recorded yet, waiting for its own thread's record step for at most
        Settings::quitWaitMs, and gives up its journal (a record step still running gives it up when it ends).
        Never waits for another copy or for a checkpoint. */
    ~GxLibraryStore();

    /** Other copies' records that a library makes on its lists by themselves: what readHeard() found since this
        copy last read the index or heard, in the order every copy applies them. */
    struct Heard
    {
        struct Record
        {
            juce::String tag;
            std::shared_ptr<const juce::XmlElement> takenOut, putIn;
        };
        std::vector<Record> records;
        /** Where each journal read ends. */
        std::map<juce::String, juce::int64> ends;
        /** The largest clock read. */
        juce::uint64 clock = 0;
    };

    /** What a read found. */
    struct ReadResult
    {
        /** The index with every journal applied; null when there is none and no journal holds anything, when it
            cannot be read, or when the check under the lock waits. */
        std::unique_ptr<juce::XmlElement> index;
        /** As in Outcome. */
        juce::File unreadableKeptAs;
        /** The file could not be parsed and the lock did not come within the time given: nothing was set aside,
            and a later read tells. */
        bool isDeferred = false;
        /** How far each journal's records (by the journal's tag) are in index: handed to setBase with it. */
        std::map<juce::String, juce::int64> covers;
        /** The index file as it stood when it was read, and the largest clock read: handed to setBase too. */
        std::optional<juce::String> indexStamp;
        juce::uint64 clock = 0;
        /** Set, with index null, when readHeard() found only records the library makes by itself. */
        std::shared_ptr<const Heard> heard;
    };

    /** Reads the index (GxXmlValues::parseIndexFile) and applies every journal's records not folded into it. A
        regular file there that does not parse as the index is read again under the lock, waited for up to
        lockWaitMs; still unreadable, it is set aside (GxSafeFile::readIndexOrSetAside). Any thread but the audio
        thread and the message thread. */
    [[nodiscard]] ReadResult read (int lockWaitMs);

    /** Another copy's change, read at the cost of what changed: when the index file is the one this copy last read
        (or replaced itself with nothing it had not heard) and every record past what this copy holds is one the
        library makes by itself (Settings::isHeardAlone) and comes after everything it holds, only those records are
        handed over (ReadResult::heard); otherwise the whole index is read, as read() does. Same threads as read(). */
    [[nodiscard]] ReadResult readHeard (int lockWaitMs);

    /** The library made what readHeard() handed over on its lists: a later whole document is told from the base with
        those records made, and the next readHeard() starts after them. From a step in the order of the store's work,
        after the lists it told of were made. */
    void hear (const std::shared_ptr<const Heard>& heard);

    /** The index as this copy last read it, which its next change is told from. Null (nothing could be read) keeps
        the last one: the lists it was read into stay as well. covers is the read's ReadResult::covers: where the
        index file is missing, the base stands in for it with only the records after those laid over it (left empty,
        all of them). indexStamp and clock are the read's as well: with them, readHeard() can take the records that
        follow it alone. Any thread; never waits on the store's work, but packs the index where it is called (a
        fraction of a second at a million entries). */
    void setBase (std::unique_ptr<juce::XmlElement> index, std::map<juce::String, juce::int64> covers = {},
                  std::optional<juce::String> indexStamp = std::nullopt, juce::uint64 clock = 0);
    /** The same with the index packed already, where it was read: its elements need not live until the store's
        work takes it. */
    void setBase (std::shared_ptr<const GxPackedDocument> index, std::map<juce::String, juce::int64> covers,
                  std::optional<juce::String> indexStamp, juce::uint64 clock);

    /** Tells whether the document it was handed with was recorded in the journal: true once that document, or a
        later one that replaced it while it waited, was; false when that failed (errno tells why). It runs on the
        thread that recorded (the store's, or the destroying one). */
    using Completion = std::function<void (bool written)>;

    /** Queues this copy's whole index: what differs from the base is recorded, and the document becomes the base.
        Returns at once; whenWritten, when given, hears of the record that carries it. Any thread. */
    void write (std::unique_ptr<juce::XmlElement> mine, Completion whenWritten = {});

    /** Records a change told by itself, at once on the calling thread: takenOut holds the entries it takes out (null
        for none), putIn those it puts in, both in the index's form. No whole document is built or compared, so a
        click costs what it changed whatever the size of the library. Only from a task of afterWrites, so that it
        comes after every write queued before it; a later whole document is told from the base with these made.
        A record that fails is told as a failed save and tried again on the store's thread until it lands (after a
        pause growing to a few seconds), before the next change, and by the quit. */
    void recordChange (std::unique_ptr<juce::XmlElement> takenOut, std::unique_ptr<juce::XmlElement> putIn);

    /** Records the document and folds the journals into the index at once, on the calling thread, under the lock
        waited for up to lockWaitMs, after a step of the store's thread that is running; written false when the lock
        did not come or the write failed. For threads that may wait: tests and benchmarks. */
    [[nodiscard]] Outcome writeNow (const juce::XmlElement& mine, int lockWaitMs);

    /** Folds the journals into the index at once on the calling thread, as writeNow does without a change of its
        own. For tests and benchmarks. */
    [[nodiscard]] Outcome checkpointNow (int lockWaitMs);

    /** Records what this copy handed in and is not recorded yet, on the calling thread (at a quit). */
    void writeWaitingNow();

    /** Runs the task on the records lane once every change queued so far is recorded (or failed), never behind a
        checkpoint; a task that reads the whole index lets later records and tasks go on while it reads. A task that
        returns false (another copy holds the lock, say) is run again after a pause; tasks run in their order.
        Dropped at destruction. Any thread. */
    void afterWrites (std::function<bool()> task);

    /** Takes the lock, waited for up to lockWaitMs, and hands work the index as all copies see it then (the file
        with every journal applied; null when there is none or it cannot be read), the lock held until work returns.
        False, work not called, when the lock did not come. For decisions that another copy's checkpoint must not
        overtake. Not on the message thread. A task on the store's thread tries once: returning false, it is run
        again after a pause. */
    [[nodiscard]] bool underLock (int lockWaitMs, const std::function<void (const juce::XmlElement* index)>& work);

    /** True while a change is queued or being recorded, a task is queued or running, or the journals hold records
        that a checkpoint is to fold (the start's look at them included). */
    [[nodiscard]] bool isBusy() const noexcept;

    /** True while a change is queued or being recorded. */
    [[nodiscard]] bool isWriting() const noexcept;

    /** The result of the most recent record that was made. */
    [[nodiscard]] bool lastWriteSucceeded() const noexcept;

    /** The index as all copies see it (the file with every journal applied), read without the lock and setting
        nothing aside, for a check that only looks: null when there is none or it cannot be read. Any thread but the
        audio thread. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> peek (const juce::File& file, const juce::String& rootTag);

    /** The changes that earlier versions could not write when they quit, kept beside the index and not folded yet
        (each reduced to what it changed). */
    [[nodiscard]] static std::vector<std::unique_ptr<juce::XmlElement>> keptChanges (const juce::File& file,
                                                                                     const juce::String& rootTag);

    /** This copy's journal, File() before its first record. */
    [[nodiscard]] juce::File journalFile() const;

    /** Teaches the store how an index of the root tag is merged, and how runs of its records are made at once: the
        store knows no kind of index by itself. peek() and keptChanges() use it, and every store of that index for
        the runs. An index's merger calls it once, as the program starts; true, for it to keep. Any thread. */
    static bool learnIndex (const juce::String& rootTag, Merge merge, ApplyRun applyRun);

    /** The quiet time before a checkpoint for stores whose settings leave it open: 2 s, unless changed (tests make
        it short, so that the file holds a change soon). */
    [[nodiscard]] static int defaultCheckpointQuietMs() noexcept;
    static void setDefaultCheckpointQuietMs (int ms) noexcept;

    /** Reads as read() does, and outlives the store: work another thread runs for the store's owner holds this,
        never the store. */
    class Reader
    {
    public:
        [[nodiscard]] ReadResult read (int lockWaitMs) const;
        [[nodiscard]] ReadResult readHeard (int lockWaitMs) const;
        [[nodiscard]] bool lastWriteSucceeded() const noexcept;
        /** True when a file of that name beside the index changing means another copy changed the library: the
            index itself (a checkpoint, or an earlier version's write) or another copy's journal. Any thread. */
        [[nodiscard]] bool isAnotherCopysChange (const juce::String& fileName) const;
        /** As GxLibraryStore::recordChange, for a task on the store's thread whose record may outlast the store: a
            record under way when the store goes lands all the same, and the journal is given up after it. */
        void recordChange (std::unique_ptr<juce::XmlElement> takenOut, std::unique_ptr<juce::XmlElement> putIn) const;
        /** recordChange in two steps. handInChange only queues the change, at once: from then on the store's end
            records it if nothing else has (on the destroying thread, or after a record under way). recordHandedIn
            then records what was handed in, with its sync; it does nothing once the store has begun to go. */
        void handInChange (std::unique_ptr<juce::XmlElement> takenOut, std::unique_ptr<juce::XmlElement> putIn) const;
        void recordHandedIn() const;

    private:
        friend class GxLibraryStore;
        std::shared_ptr<State> state;
        std::function<void()> afterUnlockedReadFailed;
    };

    [[nodiscard]] Reader reader() const;

    /** No report runs once this returns (one running now ends first). The owner calls it as it starts going away,
        before what a report touches goes. Any thread. */
    void stopReports();

    /** Called after a read found the file unreadable without the lock, before it takes the lock. Tests only. */
    std::function<void()> afterUnlockedReadFailed;

    const juce::File file;

    /** Steps the worker's lanes have run for this store, records and checkpoints together. For tests and
        measurements. */
    [[nodiscard]] juce::uint64 stepsRunForTesting() const noexcept;

private:
    static void recordChangeIn (const std::shared_ptr<State>& state, std::unique_ptr<juce::XmlElement> takenOut,
                                std::unique_ptr<juce::XmlElement> putIn);
    /** Queues the change; false when the store has begun to go. */
    static bool handInChangeIn (State& state, std::unique_ptr<juce::XmlElement> takenOut,
                                std::unique_ptr<juce::XmlElement> putIn);
    static void recordHandedInIn (const std::shared_ptr<State>& state);

    std::shared_ptr<State> state;
    juce::SharedResourcePointer<GxStoreWorker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxLibraryStore)
};
