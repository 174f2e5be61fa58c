#pragma once

#include "core/GxFreedMemory.h"
#include "library/store/GxLibraryStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** How a library reads its shared index again while the program runs, the same way for every library that keeps one.

    A read has three steps. The file is read after every write this copy handed the store before the read began, so
    a change still waiting is never read back as it was before. The library's own interpretation of what was read
    (checking entries against the drives, finding pictures and preset files) runs on a thread of the read's own: a
    folder on a mount that stops answering can hold that thread for good, so neither the store nor a quit ever waits
    for it. What it found is handed to the message thread, taken only while the library lives and while no newer read
    was started.

    A read never holds up a record: the store's thread only hands it on, after this copy's waiting writes, and the file
    is read on the library's reader thread, one read at a time, in the order asked: reads asked for in a burst never run
    side by side and crowd out the store's own work, whose checkpoints rest in proportion to how long they took. A read
    whose answer cannot be handed to the message thread (JUCE shutting down) ends all the same. Changes the user makes
    while a read is under way are made at once on the library's lists, which may not yet hold what the file holds, and
    recorded at once as changes. Each comes with a way to make it again on the lists: once the read is taken, those run
    on what it found, in order, so that neither the change nor the index's entries are lost, whether the read saw the
    change's record or not. A change that cannot be made again (one that renames or removes files, say) is written as it
    is, and the read's answer is dropped and the read started again after that write.

    Message thread, but for readNow(). */
class GxIndexReread final
{
public:
    /** Takes what a read found into the library on the message thread (lists replaced, the store's base set);
        isCurrent is false when the read no longer counts, and only what must be told (a file set aside) is. */
    using Take = std::function<void (bool isCurrent)>;

    /** Turns the index as the store read it into a Take. Runs on the read's own thread, where it may wait on any
        drive for as long as the drive takes: it must touch nothing of the library, only what it was handed. */
    using Interpret = std::function<Take (GxLibraryStore::ReadResult&& read)>;

    /** With holdSaves, the library's whole saves wait while a read is under way (its lists may lack the index's
        entries then, at start-up); the read's answer makes the held changes again and afterHeldChanges saves what it
        must. Changes told by themselves (record()) never wait. */
    GxIndexReread (GxLibraryStore& store, bool holdSaves);

    /** Answers still to come are dropped. */
    ~GxIndexReread();

    /** Reads the index again in the background; whenDone runs on the message thread once the answer is taken (or
        nothing was read). A read under way is superseded and its whenDone dropped. While the store's last write
        failed and none waits, the older file would undo what is not saved yet: nothing is read and whenDone is
        posted at once. With heardAlone, another copy's change is read at the cost of what changed where the store
        can (GxLibraryStore::readHeard), and the interpretation may be handed ReadResult::heard. */
    void start (Interpret interpret, std::function<void()> whenDone, bool heardAlone = false);

    /** Reads and takes the index at once on the calling thread, waiting for another copy for at most lockWaitMs,
        then makes the changes held for a read under way again and drops that read. For a host's thread building the
        engine, and for a library going away. */
    void readNow (const Interpret& interpret, int lockWaitMs);

    /** Notes a change made on the library's lists. While a read is under way, makeAgain (when given) is kept to be
        run once that read is taken; without one, the read's answer will be dropped and the read started again.
        True when the change may be saved whole now; false while whole saves are held for a read. */
    bool changed (std::function<void()> makeAgain);

    /** True while a read's answer has not been taken yet. Any thread. */
    [[nodiscard]] bool isReading() const noexcept { return reads->awaited.load() != 0; }

    /** True while changes wait for a read's answer to be made again. */
    [[nodiscard]] bool holdsChanges() const noexcept { return ! heldChanges.empty(); }

    /** Makes a document of the library's index. */
    using Build = std::function<std::unique_ptr<juce::XmlElement>()>;

    /** Hands a save to the store in the order of its work. On the store's thread, step (when given) brings the
        library's own copy of its lists up to date (it makes the change the user made, or takes a copy of the lists
        made on the message thread), then build (when given) makes the document from that copy: so no click builds
        a whole index, or copies a whole library, on the message thread. Every step runs; of several builds waiting
        only the latest runs. Reads started later run after it. */
    void save (std::function<void()> step, Build build, GxLibraryStore::Completion whenWritten = {});

    /** Hands a change told by itself to the store in the order of its work: on the store's thread, step (when given)
        brings the library's own copy of its lists up to date, then the store records the change as it is
        (GxLibraryStore::recordChange), with no whole index built or compared. For clicks on large libraries; a quit
        before its turn hands it to the store as it is (writeUnbuiltNow). */
    void record (std::function<void()> step, std::unique_ptr<juce::XmlElement> takenOut,
                 std::unique_ptr<juce::XmlElement> putIn);

    /** At a quit: what the store has not taken yet would be dropped with the store's work. A save not built yet has
        the whole index built by whole and handed to the store here, with the completions of those saves, and it
        carries the changes told by themselves as well; without one, each change told by itself is handed to the
        store as it is, in order, for its end to record. Later builds and records are skipped. */
    void writeUnbuiltNow (const Build& whole);

    /** True while a save waits to be built or written. Any thread. */
    [[nodiscard]] bool isSaving() const noexcept;

    /** Frees what a read's answer replaced on a thread of its own: a whole library's lists take a while to free. */
    template <typename Garbage>
    static void letGo (Garbage&& garbage)
    {
        std::thread (
            [held = std::forward<Garbage> (garbage)]() mutable
            {
                {
                    const auto gone = std::move (held);
                }
                GxFreedMemory::giveBack();
            })
            .detach();
    }

    /** True while a background read of any library of the process reads or interprets an index, one whose library
        has gone included: the end of a program must not tear down what it uses (the names documents share) beside
        it. Any thread. */
    [[nodiscard]] static bool isAnyReadUnderWay() noexcept;

    /** For tests only: runs on the thread of each background read once the store has read the index and before it
        is interpreted, so that a test can hold a read there while the library changes; empty for none. Any thread. */
    static void holdReadsForTesting (std::function<void()> hold);

    /** Runs on the message thread after a read's answer was taken and the changes held meanwhile were made again
        on it (only when there were any): the library saves them. */
    std::function<void()> afterHeldChanges;

private:
    /** The read of answer, for the reader thread: the file read, then interpreted on a thread of its own and the
        answer posted. */
    std::function<void()> readFor (juce::uint32 answer, Interpret interpret, std::function<void()> whenDone,
                                   bool heardAlone);
    void handOver (juce::uint32 answer, juce::uint32 overtakenAtStart, const Take& take,
                   std::function<void()> whenDone);
    void makeHeldChangesAgain();
    void post (std::function<void()> call);

    GxLibraryStore& store;
    const bool holdSaves;

    // Which read counts, how often the lists were changed or read in a way a read under way cannot make again, the
    // changes that can be, and how the last read interprets the file: message thread only.
    juce::uint32 request = 0;
    juce::uint32 overtaken = 0;
    std::vector<std::function<void()>> heldChanges;
    Interpret lastInterpret;
    bool lastHeardAlone = false;

    /** A change told by itself: the entries it takes out and those it puts in. */
    using Change = std::pair<std::unique_ptr<juce::XmlElement>, std::unique_ptr<juce::XmlElement>>;

    // Shared with the store's tasks, which may run after this is gone: the number of the latest save, how many saves
    // are not built yet and records not on disk yet, and how many of those are saves.
    struct Saves
    {
        std::atomic<juce::uint32> latest { 0 };
        std::atomic<int> unbuilt { 0 };
        std::atomic<int> unbuiltSaves { 0 };
        // Held by the store's thread across one build and its handing over, so that a quit's own record comes
        // after it; never across a record and its sync, which a going library must not wait for. The message thread
        // never takes it.
        std::mutex buildLock;
        bool closed = false;
        // Held only to hand a step or a change in or take one out.
        std::mutex stepsLock;
        // The steps handed in and not run yet, in their order, under stepsLock: a quit runs them before its own
        // record, so that a base handed over just before it is the one that record is told from.
        std::deque<std::pair<juce::uint64, std::function<void()>>> steps;
        juce::uint64 stepsHandedIn = 0;
        /** Queues a step in its order; its number, 0 for none. */
        juce::uint64 handIn (std::function<void()> step);
        /** Runs, in order, the steps handed in up to number (all when none); under buildLock, so one at a time. */
        void runStepsUpTo (juce::uint64 number);
        // The changes told by themselves that no task has handed to the store yet, in their order, under stepsLock: a
        // quit before their turn hands them in itself.
        std::deque<std::shared_ptr<Change>> changes;
        /** Queues the change in its order. */
        void holdChange (std::shared_ptr<Change> change);
        /** Takes the change out of the queue; false when a quit took it already. */
        bool takeChange (const std::shared_ptr<Change>& change);
        /** Takes every change queued, in order. */
        std::deque<std::shared_ptr<Change>> takeChanges();
        // Held only to add or take completions.
        std::mutex completionsLock;
        std::vector<GxLibraryStore::Completion> completions;

        /** Every completion waiting, as one; empty when none waits. */
        GxLibraryStore::Completion takeCompletions();
    };
    const std::shared_ptr<Saves> saves = std::make_shared<Saves>();

    // Shared with the reader thread and the reads' threads, which may outlive this.
    struct Reads
    {
        // The read whose answer is awaited (0 for none), and whether the library has gone.
        std::atomic<juce::uint32> awaited { 0 };
        std::atomic<bool> isLibraryGone { false };
        // Held only to hand a read in or take one out.
        std::mutex lock;
        std::deque<std::function<void()>> waiting;
        bool isReaderRunning = false;

        /** Queues the read for the reader thread, and starts the thread when none runs. From the store's thread. */
        static void hand (const std::shared_ptr<Reads>& reads, std::function<void()> read);
        /** The reader thread: makes the reads handed in, in turn, and ends when none waits. */
        void readWhileAnyWaits();
        /** The read of answer ends without an answer: unless a newer one is awaited, none is. Any thread. */
        void endUnanswered (juce::uint32 answer);
    };
    const std::shared_ptr<Reads> reads = std::make_shared<Reads>();

    // Answers posted from other threads hold it weakly and drop out once this is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxIndexReread)
};
