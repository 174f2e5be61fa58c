#include "library/store/GxLibraryStore.h"

#include "core/GxFolderLock.h"
#include "core/GxFreedMemory.h"
#include "core/GxOwnedFile.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/store/GxIndexKinds.h"
#include "library/store/GxJournal.h"
#include "library/store/GxKeptChanges.h"
#include "library/store/GxPackedDocument.h"
#include "library/store/GxStoreCheckpoint.h"
#include "library/store/GxStoreView.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <ctime>

namespace
{
using SteadyClock = std::chrono::steady_clock;
using SharedDocument = std::shared_ptr<const juce::XmlElement>;
using PackedDocument = std::shared_ptr<const GxPackedDocument>;

// Pauses between tries of a lock another copy holds: short at first, as most checkpoints take moments, then long
// enough that a copy waiting on one that holds on costs next to nothing.
constexpr int firstLockPauseMs = 10;
constexpr int longestLockPauseMs = 800;
// A checkpoint that could not write the index (a full disk) is tried again after this.
constexpr int recordRetryMs = 2000;
// A change that could not be recorded (a full disk, a drive's passing fault) is tried again in the background after
// a pause that doubles from the first to the longest: soon after space comes back, and at next to no cost meanwhile.
constexpr int firstUnrecordedRetryMs = 100;
constexpr int longestUnrecordedRetryMs = 4000;
// Past these, the journals are folded without waiting for the library to go quiet: every read applies them.
constexpr size_t foldAtRecords = 32;
constexpr juce::int64 foldAtBytes = 256 * 1024;
// The checkpoints of the process take at most a twelfth of a core, however often the libraries change (the journals
// carry the changes meanwhile): each checkpoint is followed by a rest in proportion to the processor time it took.
// A twelfth, not the tenth they may take, leaves room for the first checkpoint after a quiet start and for the rest
// of the background.
constexpr int checkpointShareDivisor = 12;

// GX_CHECKPOINT_QUIET_MS lets a test and the copies it starts fold soon, so that the file holds a change at once.
int quietMsAtStart()
{
    const auto* text = std::getenv ("GX_CHECKPOINT_QUIET_MS");
    return text != nullptr && juce::String (text).containsOnly ("0123456789") && *text != 0
               ? juce::String (text).getIntValue()
               : 2000;
}

// Read at the first store's start, so that a test program's own setting comes first.
std::atomic<int> quietMsForAll { -1 };

int quietMsNow()
{
    auto ms = quietMsForAll.load();
    if (ms < 0)
    {
        ms = quietMsAtStart();
        quietMsForAll = ms;
    }
    return ms;
}

// Processor time, not the clock: a checkpoint slowed by a busy machine or a slow drive costs no more for it.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return {};
    return std::chrono::seconds (now.tv_sec) + std::chrono::nanoseconds (now.tv_nsec);
}

// The stores of the process share the checkpoints lane and its twelfth of a core: with n stores, each rests (12 n - 1)
// times the time its checkpoint took, so that each takes a twelfth of a core over n. A store's rest is its own, so that
// one starting never waits for another's.
std::atomic<int> storesAlive { 0 };

int restFactor()
{
    return checkpointShareDivisor * juce::jmax (1, storesAlive.load()) - 1;
}

int msUntil (SteadyClock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (when - SteadyClock::now()).count();
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) 3600000, (juce::int64) left);
}

// The table the sample index numbers its file systems in changes nothing by itself: its entries' numbers do.
bool isEmptyChange (const juce::XmlElement& base, const juce::XmlElement& mine)
{
    const auto isEmpty = [] (const juce::XmlElement& document)
    {
        if (document.getNumAttributes() > 0)
            return false;
        for (const auto* list : document.getChildIterator())
            if (! list->hasTagName ("FileSystems") && list->getNumChildElements() > 0)
                return false;
        return true;
    };
    return isEmpty (base) && isEmpty (mine);
}

} // namespace

//==============================================================================
/** The store's queue and the steps its lanes run: records and tasks on the worker's records lane, checkpoints on
    its checkpoints lane. What the queue holds, and this copy's view, are guarded by mutex, held only to hand
    documents over (the header tells the locks and their order). */
struct GxLibraryStore::State final : GxStoreWorker::Client,
                                     std::enable_shared_from_this<State>,
                                     private GxStoreCheckpoint::Host
{
    State (Settings s, Report r)
        : settings (std::move (s)),
          report (std::move (r)),
          kept (settings.file, settings.rootTag, settings.maxBytes),
          journal (settings.file, settings.rootTag)
    {}

    const Settings settings;
    // Set before the first step is handed in; holds the worker weakly, as the worker holds this.
    GxStoreWorker::Handle worker;
    const ApplyRun applyRun = GxIndexKinds::applyRunFor (settings.rootTag);
    const Report report;
    const GxKeptChanges kept;
    GxJournal journal;
    GxStoreCheckpoint checkpoint { settings, journal, kept, applyRun, *this };

    mutable std::mutex mutex;
    std::condition_variable stepEnded;
    SharedDocument waiting, unrecorded;
    GxStoreView view { settings.rootTag, settings.merge, applyRun };
    std::vector<Completion> waitingCompletions;
    std::deque<std::function<bool()>> tasks;
    // Tasks running now: more than one once a task reading a whole index has left the records lane.
    int tasksRunning = 0;
    // A checkpoint runs (a step of the checkpoints lane, or checkpointNow on a caller's thread): one at a time.
    bool isStepRunning = false;
    // A record of this copy's is being made, on whichever thread: one at a time, in the order handed in.
    bool isRecording = false;
    bool isClosing = false;
    // The owner went while a record of its was being made: the record still lands, and the journal is given up
    // when it ends.
    bool closesAfterRecord = false;
    bool isStartChecked = false;
    // Records wait to be folded; counted so that one made during a checkpoint is folded by the next. Their bytes
    // too: past either bound, a checkpoint comes without waiting for quiet or rest.
    juce::uint64 recordsMade = 0, recordsFoldedUpTo = 0;
    juce::int64 bytesMade = 0, bytesFoldedUpTo = 0;
    bool othersToFold = false;
    // The index as this copy's last checkpoint left it (inode, size, time), so that its own rename is not taken
    // for another copy's change.
    juce::String ownIndexStamp;
    // While this copy's checkpoint holds the lock, no other copy can replace the index: a change of it is ours.
    bool isFolding = false;
    // How many of those have begun: a look at the index that a checkpoint of ours began during may have seen it
    // half made (a name taken before the file is whole), which is ours as well.
    juce::uint64 foldsBegun = 0;
    // The last checkpoint could not write the index: it is tried again later, but nothing counts as under way.
    bool lastFoldFailed = false;
    // This copy's journal was given up and waits for a later checkpoint to find it whole in the index, so many
    // checks more at most: a removal the drive refuses keeps the file rather than wake the thread for ever.
    int retiredChecksLeft = 0;
    // The last change, and the pause after a checkpoint that failed or found the lock held: records landing
    // meanwhile wake the checkpoints lane, and must not cut the pause short.
    SteadyClock::time_point quietSince = SteadyClock::now(), foldPausedUntil = SteadyClock::now();
    // The rest after this store's last checkpoint, by the processor time it took.
    SteadyClock::time_point restUntil = SteadyClock::now();

    // The records lane only.
    int lockPauseMs = 0;
    // The checkpoints lane only (or a caller's checkpoint, which holds that lane's step).
    int foldLockPauseMs = 0;
    // What could not be recorded is tried again from then on, the pause growing with each failure.
    SteadyClock::time_point unrecordedRetryAt = SteadyClock::now();
    int unrecordedRetryMs = 0;
    // A try in the background is not told again: the user heard of the failure once.
    bool isRetryingUnrecorded = false;
    std::atomic<juce::uint64> stepsRun { 0 };

    std::atomic<bool> lastSucceeded { true };

    // Reports run under it; the destructor closes it, so none runs for an owner that is gone.
    mutable std::mutex reportLock;
    bool isReportOpen = true;

    juce::File folder() const { return settings.file.getParentDirectory(); }
    int quietMs() const { return settings.checkpointQuietMs >= 0 ? settings.checkpointQuietMs : quietMsNow(); }
    bool wantsFold() const { return othersToFold || recordsMade != recordsFoldedUpTo || retiredChecksLeft > 0; }
    /** True when this copy's records not folded yet are past the bound that has a checkpoint come at once. */
    bool isPastFoldBound() const
    {
        return ! lastFoldFailed
               && (recordsMade - recordsFoldedUpTo >= foldAtRecords || bytesMade - bytesFoldedUpTo >= foldAtBytes);
    }
    /** When the next checkpoint is due. Mutex held. */
    SteadyClock::time_point foldDueAt() const;

    /** A step of the records lane. */
    int runStep() override;
    int runStepOn (GxStoreWorker::Lane lane) override;
    int step (std::unique_lock<std::mutex>& lock);
    int checkpointStep();
    int recordStep (std::unique_lock<std::mutex>& lock);
    int taskStep (std::unique_lock<std::mutex>& lock);
    int foldStep (std::unique_lock<std::mutex>& lock);
    int retryStep (std::unique_lock<std::mutex>& lock);
    /** Has the checkpoints lane look at the journals when a checkpoint is due. Mutex held. */
    void wakeCheckpoints();
    /** Notes a record that landed: it waits to be folded. Mutex held. */
    void noteRecorded (juce::uint64 records, juce::int64 bytes);
    bool isAnyUnrecorded() const { return unrecorded != nullptr || view.hasUntold(); }
    /** Moves the next background try of what is unrecorded after a failure; back to the first pause on success.
        Mutex held. */
    void noteRecordResult (bool isRecorded);
    static int nextLockPause (int& pauseMs);
    void lookAtStart();

    bool claim (SteadyClock::time_point deadline, bool recordsOnly);
    void release();
    using Known = GxStoreCheckpoint::Known;
    Known knownIndex() const override;
    /** A copy of the library as this copy knows it, with how far the journals' records are in it; null (and covered
        left alone) when there is none. */
    std::unique_ptr<juce::XmlElement> copyOfKnown (std::optional<GxJournal::Folded>& covered) const;
    bool record (const juce::XmlElement* baseOfMine, const juce::XmlElement& mine);
    /** The tag of this copy's journal, where its own records are. */
    juce::String ownTag() const { return GxJournal::tagOf (settings.file, journal.getFile()); }
    /** Records the whole document waiting, after any record under way. Mutex held; given up around the file work. */
    void recordWaiting (std::unique_lock<std::mutex>& lock);
    /** What a record of the waiting document leaves: the base it becomes, or the change kept to try again. Called
        with mutex held. */
    void noteWaitingRecorded (bool isRecorded, juce::int64 bytes, PackedDocument packedMine,
                              const std::vector<GxStoreView::Told>& toldNow, const SharedDocument& mine);
    /** Records the untold changes in order; false, errno telling why, at the first that fails. Mutex held; given up
        around the file work. */
    bool recordUntold (std::unique_lock<std::mutex>& lock);
    /** The owner went while a record was being made on this thread: what waits follows it, then the journal goes.
        Mutex held. */
    void closeIfOwnerWent (std::unique_lock<std::mutex>& lock);
    void tell (const Outcome& outcome) const override;
    void indexWriteBegins (bool isLocked) override;
    void indexWritten (const juce::String& stamp, bool listsHoldIt) override;
    void indexWriteFailed() override;
    void retireOwnJournal (const juce::String& tag, juce::int64 end) override;
    void retiredJournalChecked (bool isGone) override;
    static void complete (const std::vector<Completion>& completions, bool written, int cause);
    ReadResult readView (int lockWaitMs, const std::function<void()>& afterUnlockedReadFailed);
    /** Other copies' records since what this copy's lists hold, when the library can make every one by itself and
        the index file is the one they were read from; null otherwise. */
    std::shared_ptr<const Heard> heardSince();
    /** True when the lists still stand for the index once this copy's checkpoint has replaced it: they were read from
        the file it folds into, and no journal it may remove holds a record they lack. */
    bool isKnownAcrossFold (const juce::String& stampBefore, const GxJournal::Found& journals) override;
    /** The index file as a read takes it: parsed without the lock, and only a file that does not parse read again
        under it (and set aside when still unreadable). Nothing when the read ends there, result telling why. */
    std::optional<std::unique_ptr<juce::XmlElement>>
        parseIndex (int lockWaitMs, const std::function<void()>& afterUnlockedReadFailed, ReadResult& result) const;
    /** Of those, the journals a read found gone: a journal is removed only once an index holds it whole, and the
        read takes the index after the journals, so the read holds every record they had. */
    void noteGone (ReadResult& result, const std::set<juce::String>& toldBefore,
                   const GxJournal::Found& journals) const;
    static void noteCovers (ReadResult& result, const GxJournal::Found& journals,
                            const std::optional<GxJournal::Folded>& covered);
};

int GxLibraryStore::State::runStep()
{
    ++stepsRun;
    std::unique_lock<std::mutex> lock (mutex);
    if (isClosing)
        return -1;
    const auto delayMs = step (lock);
    // Only what the records lane left to checkpoints wakes them: a quiet library takes no step.
    if (! isClosing && wantsFold() && isStartChecked)
        wakeCheckpoints();
    lock.unlock();
    stepEnded.notify_all();
    return delayMs;
}

int GxLibraryStore::State::runStepOn (GxStoreWorker::Lane lane)
{
    return lane == GxStoreWorker::Lane::checkpoints ? checkpointStep() : runStep();
}

int GxLibraryStore::State::step (std::unique_lock<std::mutex>& lock)
{
    if (! isStartChecked)
    {
        lock.unlock();
        lookAtStart();
        lock.lock();
    }

    if (isClosing)
        return -1;
    if (waiting != nullptr)
        return recordStep (lock);
    if (! tasks.empty())
        return taskStep (lock);

    // Nothing new may come to carry it: without a try of its own, a kill after space came back would lose it.
    if (isAnyUnrecorded())
    {
        if (SteadyClock::now() >= unrecordedRetryAt)
            return retryStep (lock);
        return juce::jmax (1, msUntil (unrecordedRetryAt));
    }
    return -1;
}

void GxLibraryStore::State::wakeCheckpoints()
{
    worker.run (shared_from_this(), msUntil (foldDueAt()), GxStoreWorker::Lane::checkpoints);
}

SteadyClock::time_point GxLibraryStore::State::foldDueAt() const
{
    if (isPastFoldBound())
        return SteadyClock::now();
    return juce::jmax (quietSince + std::chrono::milliseconds (quietMs()), foldPausedUntil, restUntil);
}

int GxLibraryStore::State::checkpointStep()
{
    ++stepsRun;
    std::unique_lock<std::mutex> lock (mutex);
    // A caller's thread folding at once holds the step; it has the lane run again when it is done. Before the start's
    // look at the journals, the records lane has nothing told yet: it wakes this lane after it.
    if (isClosing || isStepRunning || ! isStartChecked || ! wantsFold())
        return -1;
    if (const auto dueAt = foldDueAt(); SteadyClock::now() < dueAt)
        return juce::jmax (1, msUntil (dueAt));

    isStepRunning = true;
    const auto delayMs = foldStep (lock);
    isStepRunning = false;
    lock.unlock();
    stepEnded.notify_all();
    return delayMs;
}

int GxLibraryStore::State::retryStep (std::unique_lock<std::mutex>& lock)
{
    // As the next change or the quit would try it: the whole document first, then the changes told after it.
    if (waiting == nullptr)
        waiting = std::exchange (unrecorded, nullptr);
    const auto isWhole = waiting != nullptr;
    isRetryingUnrecorded = true;
    recordWaiting (lock);
    isRetryingUnrecorded = false;
    if ((! isWhole || lastSucceeded) && view.hasUntold())
        (void) recordUntold (lock);
    closeIfOwnerWent (lock);
    return 0;
}

void GxLibraryStore::State::noteRecordResult (bool isRecorded)
{
    unrecordedRetryMs =
        isRecorded ? 0 : juce::jlimit (firstUnrecordedRetryMs, longestUnrecordedRetryMs, unrecordedRetryMs * 2);
    unrecordedRetryAt = SteadyClock::now() + std::chrono::milliseconds (unrecordedRetryMs);
}

void GxLibraryStore::State::noteRecorded (juce::uint64 records, juce::int64 bytes)
{
    if (records == 0)
        return;
    recordsMade += records;
    bytesMade += juce::jmax ((juce::int64) 0, bytes);
    lastFoldFailed = false;
    quietSince = SteadyClock::now();
}

void GxLibraryStore::State::lookAtStart()
{
    // Journals whose owners are gone, records not folded yet, or changes an earlier version kept: a checkpoint
    // takes them in, without waiting for the library to go quiet.
    const auto found =
        GxJournal::read (settings.file, settings.rootTag, GxStoreCheckpoint::foldedMarksOf (settings.file));
    journal.see (found.clock);
    auto any = ! found.records.empty() || kept.anyToMerge();
    for (const auto& file : found.files)
        any = any || ! GxOwnedFile::isOwnedNow (file);

    const std::lock_guard<std::mutex> guard (mutex);
    isStartChecked = true;
    othersToFold = othersToFold || any;
    if (any)
        quietSince = SteadyClock::now() - std::chrono::milliseconds (quietMs());
}

int GxLibraryStore::State::nextLockPause (int& pauseMs)
{
    pauseMs = juce::jlimit (firstLockPauseMs, longestLockPauseMs, pauseMs * 2);
    return pauseMs;
}

int GxLibraryStore::State::taskStep (std::unique_lock<std::mutex>& lock)
{
    auto task = std::move (tasks.front());
    tasks.pop_front();
    ++tasksRunning;
    lock.unlock();
    const auto isDone = task();
    // What a done task holds (a whole library's lists, say) goes before the lock is taken again: a click's record,
    // handed in on the message thread, takes that lock too.
    if (isDone)
        task = nullptr;
    lock.lock();
    --tasksRunning;
    if (isDone)
    {
        lockPauseMs = 0;
        return 0;
    }

    tasks.push_front (std::move (task));
    return nextLockPause (lockPauseMs);
}
std::unique_ptr<juce::XmlElement> GxLibraryStore::State::copyOfKnown (std::optional<GxJournal::Folded>& covered) const
{
    return GxStoreCheckpoint::copyOf (knownIndex(), covered);
}

GxLibraryStore::State::Known GxLibraryStore::State::knownIndex() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return view.known();
}

bool GxLibraryStore::State::record (const juce::XmlElement* baseOfMine, const juce::XmlElement& mine)
{
    if (settings.beforeRecord)
        settings.beforeRecord();
    const juce::XmlElement empty (settings.rootTag);
    auto change = GxKeptChanges::reduced (baseOfMine != nullptr ? *baseOfMine : empty, mine);
    if (isEmptyChange (*change.base, *change.mine))
        return true;
    return journal.append (change.base.get(), *change.mine);
}

int GxLibraryStore::State::recordStep (std::unique_lock<std::mutex>& lock)
{
    recordWaiting (lock);
    if (! closesAfterRecord)
        return 0;
    closeIfOwnerWent (lock);
    return -1;
}

void GxLibraryStore::State::closeIfOwnerWent (std::unique_lock<std::mutex>& lock)
{
    // Its owner went meanwhile: what it handed in while this record was made follows it at once (the thread may
    // end with the owner's store), and only then is the journal given up.
    if (! closesAfterRecord || isRecording)
        return;
    // As the quit itself would have recorded them: a whole document that failed gets one more try, then the clicks
    // handed in by themselves follow, unless that document failed again (told from a base without it, they would
    // read as undoing it).
    if (waiting == nullptr)
        waiting = std::exchange (unrecorded, nullptr);
    const auto isWhole = waiting != nullptr;
    while (waiting != nullptr)
        recordWaiting (lock);
    if ((! isWhole || lastSucceeded) && view.hasUntold())
        (void) recordUntold (lock);
    journal.close();
}

bool GxLibraryStore::State::recordUntold (std::unique_lock<std::mutex>& lock)
{
    // One record at a time: a quit's may be under way on the destroying thread, or another lane's.
    stepEnded.wait (lock, [this] { return ! isRecording; });
    auto changes = view.takeUntold();
    isRecording = true;
    lock.unlock();

    size_t recorded = 0;
    auto cause = 0;
    const auto endBefore = journal.getEnd();
    for (; recorded < changes.size(); ++recorded)
    {
        if (! journal.append (changes[recorded].takenOut.get(), *changes[recorded].putIn))
        {
            cause = errno;
            break;
        }
        changes[recorded].end = journal.getEnd();
    }
    const auto bytes = journal.getEnd() - endBefore;

    lock.lock();
    isRecording = false;
    const auto isRecorded = recorded == changes.size();
    lastSucceeded = isRecorded;
    noteRecordResult (isRecorded);
    noteRecorded (recorded, bytes);
    view.noteUntoldRecorded (std::move (changes), recorded);
    stepEnded.notify_all();
    errno = cause;
    return isRecorded;
}

void GxLibraryStore::State::recordWaiting (std::unique_lock<std::mutex>& lock)
{
    // Told from the base as the record before it left it: that one lands first.
    stepEnded.wait (lock, [this] { return ! isRecording; });
    auto mine = std::exchange (waiting, nullptr);
    if (mine == nullptr)
        return;

    std::vector<Completion> completions;
    completions.swap (waitingCompletions);
    auto telling = view.beginTelling (ownTag());
    // Once the owner has gone no later document is told from the base, so a closing store spares the quit its pack.
    const auto isBaseNeeded = ! isClosing;
    isRecording = true;

    lock.unlock();
    const auto endBefore = journal.getEnd();
    const auto isRecorded = record (view.whole (telling).get(), *mine);
    const auto cause = errno;
    const auto bytes = journal.getEnd() - endBefore;
    auto packedMine = isRecorded && isBaseNeeded ? GxPackedDocument::pack (*mine) : nullptr;
    lock.lock();

    noteWaitingRecorded (isRecorded, bytes, std::move (packedMine), telling.told, mine);

    const auto isTold = ! isRecorded && ! isRetryingUnrecorded;
    lock.unlock();
    if (isTold)
    {
        // Told as a failed save: the user hears of it, and the change is tried again in the background.
        Outcome outcome;
        outcome.written = false;
        outcome.errorNumber = cause;
        outcome.isChangeUnrecorded = true;
        tell (outcome);
    }
    complete (completions, isRecorded, cause);
    // A whole library's document and the base it was told from are freed here, not under the lock the message
    // thread takes to hand in a click.
    mine.reset();
    telling = {};
    completions.clear();
    lock.lock();
}

void GxLibraryStore::State::noteWaitingRecorded (bool isRecorded, juce::int64 bytes, PackedDocument packedMine,
                                                 const std::vector<GxStoreView::Told>& toldNow,
                                                 const SharedDocument& mine)
{
    isRecording = false;
    stepEnded.notify_all();
    lastSucceeded = isRecorded;
    noteRecordResult (isRecorded);
    if (! isRecorded)
    {
        // Told from the same base again, the next change carries this one with it; the end tries it once more.
        unrecorded = mine;
        return;
    }

    noteRecorded (1, bytes);
    unrecorded.reset();
    view.noteWholeRecorded (std::move (packedMine), toldNow, ownTag(), journal.getEnd());
}

void GxLibraryStore::State::complete (const std::vector<Completion>& completions, bool written, int cause)
{
    for (const auto& completion : completions)
    {
        errno = cause;
        completion (written);
    }
}

int GxLibraryStore::State::foldStep (std::unique_lock<std::mutex>& lock)
{
    const auto foldingUpTo = recordsMade;
    const auto bytesUpTo = bytesMade;
    lock.unlock();

    const auto cpuBefore = threadCpuTime();
    Outcome outcome;
    auto isTried = false;
    {
        // Where the file system refuses locks no copy ever holds it: waiting for it would keep every change out of
        // the index for good, so the checkpoint guards itself instead.
        const GxFolderLock folderLock (folder(), 0);
        if (folderLock.isHeld())
        {
            outcome = checkpoint.fold (folderLock.isRefused());
            isTried = ! checkpoint.isOvertaken();
        }
    }
    // A checkpoint's peak is a whole index and more, freed by now: it goes back to the system, which is part of what
    // the checkpoint costs.
    GxFreedMemory::giveBack();
    const auto took = threadCpuTime() - cpuBefore;
    lock.lock();

    const auto pauseFor = [this] (int ms)
    {
        foldPausedUntil = juce::jmax (foldPausedUntil, SteadyClock::now() + std::chrono::milliseconds (ms));
        return ms;
    };
    if (! isTried)
        return pauseFor (nextLockPause (foldLockPauseMs));

    foldLockPauseMs = 0;
    restUntil = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration> (took * restFactor());
    lastFoldFailed = ! outcome.written;
    if (! outcome.written)
        return pauseFor (recordRetryMs);

    recordsFoldedUpTo = foldingUpTo;
    bytesFoldedUpTo = bytesUpTo;
    othersToFold = false;
    // Only what came in meanwhile has the lane come back: a quiet library takes no step after its fold.
    return wantsFold() ? juce::jmax (1, msUntil (foldDueAt())) : -1;
}

void GxLibraryStore::State::indexWriteBegins (bool isLocked)
{
    const std::lock_guard<std::mutex> lock (mutex);
    isFolding = isLocked;
    foldsBegun += isFolding ? 1 : 0;
}

void GxLibraryStore::State::indexWritten (const juce::String& stamp, bool listsHoldIt)
{
    const std::lock_guard<std::mutex> lock (mutex);
    ownIndexStamp = stamp;
    isFolding = false;
    if (listsHoldIt)
        view.noteIndexWritten (stamp);
}

void GxLibraryStore::State::indexWriteFailed()
{
    const std::lock_guard<std::mutex> lock (mutex);
    isFolding = false;
}

void GxLibraryStore::State::retireOwnJournal (const juce::String& tag, juce::int64 end)
{
    // No record of this copy's is under way: the told changes below are all in the journal given up.
    const std::lock_guard<std::mutex> lock (mutex);
    if (isRecording || ! journal.retire (end))
        return;
    view.noteOwnJournalGivenUp (tag);
    retiredChecksLeft = 3;
    quietSince = SteadyClock::now();
}

void GxLibraryStore::State::retiredJournalChecked (bool isGone)
{
    const std::lock_guard<std::mutex> lock (mutex);
    retiredChecksLeft = isGone ? 0 : juce::jmax (0, retiredChecksLeft - 1);
}

void GxLibraryStore::State::tell (const Outcome& outcome) const
{
    const std::lock_guard<std::mutex> guard (reportLock);
    if (isReportOpen && report)
        report (outcome);
}

GxLibraryStore::ReadResult GxLibraryStore::State::readView (int lockWaitMs,
                                                            const std::function<void()>& afterUnlockedReadFailed)
{
    // A whole index read takes seconds at a million entries: records handed in after it go on without it.
    GxStoreWorker::leaveRecordLane();
    ReadResult result;
    const auto& file = settings.file;
    // Taken first: a checkpoint landing during the read leaves a stamp that no longer matches, and the next read
    // of another copy's change reads the whole file.
    const auto stamp = GxStoreCheckpoint::stampOf (file);
    const auto toldBefore = [this]
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return view.toldTags();
    }();
    const auto journals = GxJournal::read (file, settings.rootTag, GxStoreCheckpoint::foldedMarksOf (file));
    const auto keptFound = kept.find();
    if (settings.duringRead)
        settings.duringRead();

    auto parsed = parseIndex (lockWaitMs, afterUnlockedReadFailed, result);
    if (! parsed)
        return result;
    auto index = std::move (*parsed);

    const auto clock = juce::jmax (journals.clock, index != nullptr ? GxJournal::clockOf (*index) : (juce::uint64) 0);
    journal.see (clock);
    // Without an index to read (none, or one just set aside), the changes are made on the library as this copy
    // knows it: records alone hold only what changed, and would read as a library that lost the rest.
    std::optional<GxJournal::Folded> covered;
    if (index == nullptr)
    {
        index = copyOfKnown (covered);
        if (index == nullptr && journals.records.empty() && keptFound.changes.empty())
            return result;
    }
    result.index = GxStoreCheckpoint::applied (
        settings.merge, settings.rootTag, std::move (index), journals, keptFound.changes, nullptr, settings.mergeOthers,
        GxJournal::tagOf (file, journal.getFile()), covered ? &*covered : nullptr, applyRun);
    noteCovers (result, journals, covered);
    noteGone (result, toldBefore, journals);
    if (result.index != nullptr)
    {
        result.indexStamp = stamp;
        result.clock = clock;
    }
    return result;
}

std::optional<std::unique_ptr<juce::XmlElement>>
    GxLibraryStore::State::parseIndex (int lockWaitMs, const std::function<void()>& afterUnlockedReadFailed,
                                       ReadResult& result) const
{
    // Checkpoints replace the file in one rename, so a read needs no lock.
    const auto& file = settings.file;
    auto index = GxXmlValues::parseIndexFile (file);
    if (index != nullptr && ! index->getTagName().equalsIgnoreCase (settings.rootTag))
        index.reset();
    if (index != nullptr || ! GxSafeFile::isRegularFile (file))
        return index;

    if (afterUnlockedReadFailed)
        afterUnlockedReadFailed();

    // A copy that set a damaged file aside may have put its fresh index in place since the parse: only under the
    // lock is the file surely the damaged one.
    const GxFolderLock lock (folder(), lockWaitMs);
    if (! lock.isHeld())
    {
        result.isDeferred = true;
        return std::nullopt;
    }
    index = GxSafeFile::readIndexOrSetAside (file, settings.rootTag, result.unreadableKeptAs);
    if (index == nullptr && result.unreadableKeptAs == file)
        return std::nullopt;
    return index;
}

std::shared_ptr<const GxLibraryStore::Heard> GxLibraryStore::State::heardSince()
{
    if (! settings.isHeardAlone)
        return nullptr;

    // Whatever waits to be recorded is not in the journal yet: the whole read lays it over the file.
    juce::String stamp;
    GxJournal::Folded from;
    auto floor = journal.lastAppendedClock();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto listsEnd = view.listsEnd();
        if (! listsEnd || waiting != nullptr || unrecorded != nullptr)
            return nullptr;
        stamp = listsEnd->stamp;
        from = listsEnd->ends;
        floor = juce::jmax (floor, listsEnd->clock);
    }
    if (const auto own = GxJournal::tagOf (settings.file, journal.getFile()); own.isNotEmpty())
        from[own] = journal.getEnd();

    // Another copy's checkpoint may have folded records this copy never heard and removed their journals.
    if (GxStoreCheckpoint::stampOf (settings.file) != stamp)
        return nullptr;
    auto found = GxJournal::read (settings.file, settings.rootTag, from);
    if (GxStoreCheckpoint::stampOf (settings.file) != stamp)
        return nullptr;

    // A record that comes before one the lists hold would land in another place than every other copy puts it.
    auto heard = std::make_shared<Heard>();
    for (auto& record : found.records)
    {
        if (record.clock <= floor || ! settings.isHeardAlone (record.base.get(), *record.mine))
            return nullptr;
        heard->records.push_back ({ record.tag, std::move (record.base), std::move (record.mine) });
    }
    journal.see (found.clock);
    heard->ends = std::move (found.ends);
    heard->clock = found.clock;
    return heard;
}

bool GxLibraryStore::State::isKnownAcrossFold (const juce::String& stampBefore, const GxJournal::Found& journals)
{
    std::vector<juce::String> goneOwners;
    for (const auto& journalFile : journals.files)
        if (! GxOwnedFile::isOwnedNow (journalFile))
            goneOwners.push_back (GxJournal::tagOf (settings.file, journalFile));

    const std::lock_guard<std::mutex> lock (mutex);
    return view.holdsAll (stampBefore, goneOwners, journals.ends);
}

void GxLibraryStore::State::noteGone (ReadResult& result, const std::set<juce::String>& toldBefore,
                                      const GxJournal::Found& journals) const
{
    // Should the read become the base, a change told from such a journal is in it already; kept among the told
    // changes, it would be made again on the base, and a later whole document would record undoing it.
    if (result.index == nullptr || toldBefore.empty())
        return;
    std::set<juce::String> present;
    for (const auto& journalFile : journals.files)
        present.insert (GxJournal::tagOf (settings.file, journalFile));
    for (const auto& tag : toldBefore)
        if (present.count (tag) == 0)
            result.covers[tag] = std::numeric_limits<juce::int64>::max();
}

void GxLibraryStore::State::noteCovers (ReadResult& result, const GxJournal::Found& journals,
                                        const std::optional<GxJournal::Folded>& covered)
{
    // A view holds every record up to where each journal ended when it was read; should it become the base, a later
    // read laying it under the journals takes only what came after.
    if (result.index == nullptr)
        return;
    result.covers = journals.ends;
    if (covered)
        for (const auto& [tag, end] : *covered)
            result.covers[tag] = juce::jmax (result.covers[tag], end);
}

//==============================================================================
bool GxLibraryStore::State::claim (SteadyClock::time_point deadline, bool recordsOnly)
{
    std::unique_lock<std::mutex> lock (mutex);
    // At a quit only this copy's own record step is waited for: a checkpoint may take long and needs nothing of
    // the quit.
    if (! stepEnded.wait_until (lock, deadline,
                                [this, recordsOnly] { return recordsOnly ? ! isRecording : ! isStepRunning; }))
        return false;
    if (! recordsOnly)
        isStepRunning = true;
    return true;
}

void GxLibraryStore::State::release()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        isStepRunning = false;
    }
    stepEnded.notify_all();
}

//==============================================================================
GxLibraryStore::GxLibraryStore (Settings settings, Report report)
    : file (settings.file), state (std::make_shared<State> (std::move (settings), std::move (report)))
{
    if (state->settings.merge)
        GxIndexKinds::noteStoreMerge (state->settings.rootTag, state->settings.merge);
    ++storesAlive;
    state->worker = worker->handle();
    worker->run (state, 0, GxStoreWorker::Lane::records);
}

GxLibraryStore::~GxLibraryStore()
{
    --storesAlive;
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->isClosing = true;
        state->tasks.clear();
    }
    worker->forget (*state);
    stopReports();
    writeWaitingNow();

    // The user's change must not be lost for a slow drive or a large library: a record still being made after the
    // wait ends on the store's thread, which holds only the shared state, and gives the journal up then.
    std::unique_lock<std::mutex> lock (state->mutex);
    state->closesAfterRecord = true;
    // That record ended just after the wait gave up: what waited behind it is recorded here.
    state->closeIfOwnerWent (lock);
    // At the standalone program's end the library as last read goes with the process, not one entry at a time.
    state->view.keepUntilExit();
}

void GxLibraryStore::writeWaitingNow()
{
    // A record of this copy's being made on the store's thread comes first: a later one must not be told from the
    // base before it.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds (juce::jmax (0, state->settings.quitWaitMs));
    if (! state->claim (deadline, true))
        return;

    std::unique_lock<std::mutex> lock (state->mutex);
    if (state->isRecording)
        return;
    if (state->waiting == nullptr)
        state->waiting = std::exchange (state->unrecorded, nullptr);
    const auto isWhole = state->waiting != nullptr;
    state->recordWaiting (lock);
    if ((! isWhole || state->lastSucceeded) && state->view.hasUntold())
        (void) state->recordUntold (lock);
}

void GxLibraryStore::stopReports()
{
    // A report running now ends first; none starts after this.
    const std::lock_guard<std::mutex> guard (state->reportLock);
    state->isReportOpen = false;
}

GxLibraryStore::Reader GxLibraryStore::reader() const
{
    Reader reader;
    reader.state = state;
    reader.afterUnlockedReadFailed = afterUnlockedReadFailed;
    return reader;
}

GxLibraryStore::ReadResult GxLibraryStore::Reader::read (int lockWaitMs) const
{
    return state->readView (lockWaitMs, afterUnlockedReadFailed);
}

GxLibraryStore::ReadResult GxLibraryStore::Reader::readHeard (int lockWaitMs) const
{
    ReadResult result;
    result.heard = state->heardSince();
    if (result.heard != nullptr)
        return result;
    return read (lockWaitMs);
}

bool GxLibraryStore::Reader::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}

bool GxLibraryStore::Reader::isAnotherCopysChange (const juce::String& fileName) const
{
    const auto& index = state->settings.file;
    if (fileName == index.getFileName())
    {
        // The file is looked at without the lock (a drive may take its time): a checkpoint of ours that began
        // meanwhile may have been seen half way, and the stamp it leaves is only known once it is done.
        juce::uint64 foldsBefore = 0;
        {
            const std::lock_guard<std::mutex> lock (state->mutex);
            if (state->isFolding)
                return false;
            foldsBefore = state->foldsBegun;
        }
        const auto now = GxStoreCheckpoint::stampOf (index);
        const std::lock_guard<std::mutex> lock (state->mutex);
        // A checkpoint begun since counts in foldsBegun, whether it is still under way or done.
        return state->foldsBegun == foldsBefore && (now.isEmpty() || now != state->ownIndexStamp);
    }
    // Journals this copy gave up (a failed write, a retry on a full disk) are its own as much as the one it writes.
    return GxJournal::isJournalOf (index, fileName) && ! state->journal.isOwnFileName (fileName);
}

juce::uint64 GxLibraryStore::stepsRunForTesting() const noexcept
{
    return state->stepsRun.load();
}

juce::File GxLibraryStore::journalFile() const
{
    return state->journal.getFile();
}

int GxLibraryStore::defaultCheckpointQuietMs() noexcept
{
    return quietMsNow();
}

void GxLibraryStore::setDefaultCheckpointQuietMs (int ms) noexcept
{
    quietMsForAll = juce::jmax (0, ms);
}

GxLibraryStore::ReadResult GxLibraryStore::read (int lockWaitMs)
{
    return state->readView (lockWaitMs, afterUnlockedReadFailed);
}

GxLibraryStore::ReadResult GxLibraryStore::readHeard (int lockWaitMs)
{
    return reader().readHeard (lockWaitMs);
}

void GxLibraryStore::hear (const std::shared_ptr<const Heard>& heard)
{
    if (heard == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (state->mutex);
    state->view.hear (*heard);
}

void GxLibraryStore::setBase (std::unique_ptr<juce::XmlElement> index, std::map<juce::String, juce::int64> covers,
                              std::optional<juce::String> indexStamp, juce::uint64 clock)
{
    if (index != nullptr)
        setBase (GxPackedDocument::pack (*index), std::move (covers), std::move (indexStamp), clock);
}

void GxLibraryStore::setBase (std::shared_ptr<const GxPackedDocument> index, std::map<juce::String, juce::int64> covers,
                              std::optional<juce::String> indexStamp, juce::uint64 clock)
{
    if (index == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (state->mutex);
    state->view.setBase (std::move (index), std::move (covers), std::move (indexStamp), clock);
}

void GxLibraryStore::write (std::unique_ptr<juce::XmlElement> mine, Completion whenWritten)
{
    if (mine == nullptr)
        return;

    // A document this one replaces before its turn is freed after the lock, which a click's record takes too.
    SharedDocument replaced;
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (state->isClosing)
            return;

        replaced = std::exchange (state->waiting, std::move (mine));
        // The document was built after the told changes whose record failed: it carries them.
        state->view.dropUntold();
        if (whenWritten)
            state->waitingCompletions.push_back (std::move (whenWritten));
    }
    worker->run (state, 0, GxStoreWorker::Lane::records);
}

void GxLibraryStore::recordChange (std::unique_ptr<juce::XmlElement> takenOut, std::unique_ptr<juce::XmlElement> putIn)
{
    recordChangeIn (state, std::move (takenOut), std::move (putIn));
}

void GxLibraryStore::Reader::recordChange (std::unique_ptr<juce::XmlElement> takenOut,
                                           std::unique_ptr<juce::XmlElement> putIn) const
{
    recordChangeIn (state, std::move (takenOut), std::move (putIn));
}

void GxLibraryStore::Reader::handInChange (std::unique_ptr<juce::XmlElement> takenOut,
                                           std::unique_ptr<juce::XmlElement> putIn) const
{
    (void) handInChangeIn (*state, std::move (takenOut), std::move (putIn));
}

void GxLibraryStore::Reader::recordHandedIn() const
{
    recordHandedInIn (state);
}

// On the state alone: a task recording on the store's thread may outlast the store.
void GxLibraryStore::recordChangeIn (const std::shared_ptr<State>& state, std::unique_ptr<juce::XmlElement> takenOut,
                                     std::unique_ptr<juce::XmlElement> putIn)
{
    if (handInChangeIn (*state, std::move (takenOut), std::move (putIn)))
        recordHandedInIn (state);
}

bool GxLibraryStore::handInChangeIn (State& state, std::unique_ptr<juce::XmlElement> takenOut,
                                     std::unique_ptr<juce::XmlElement> putIn)
{
    if (putIn == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock (state.mutex);
    if (state.isClosing)
        return false;
    state.view.handIn (std::move (takenOut), std::move (putIn));
    return true;
}

void GxLibraryStore::recordHandedInIn (const std::shared_ptr<State>& state)
{
    if (state->settings.beforeRecord)
        state->settings.beforeRecord();
    std::unique_lock<std::mutex> lock (state->mutex);
    // The store's end records what was handed in, on the destroying thread or after a record under way.
    if (state->isClosing || ! state->view.hasUntold())
        return;

    // A whole document whose record failed comes first: it was told from the base without this change.
    auto isWholeRecorded = true;
    if (state->unrecorded != nullptr && state->waiting == nullptr)
    {
        state->waiting = std::exchange (state->unrecorded, nullptr);
        state->recordWaiting (lock);
        isWholeRecorded = state->lastSucceeded;
    }
    const auto isRecorded = isWholeRecorded && state->recordUntold (lock);
    const auto cause = errno;
    state->closeIfOwnerWent (lock);
    lock.unlock();

    // A whole document that failed again was told so already.
    if (! isRecorded && isWholeRecorded)
    {
        // Told as a failed save: the user hears of it, and the change is tried again in the background.
        Outcome outcome;
        outcome.written = false;
        outcome.errorNumber = cause;
        outcome.isChangeUnrecorded = true;
        state->tell (outcome);
    }
    // Called from a task, the records lane looks at what is unrecorded when the task ends; from elsewhere it must
    // be woken.
    if (! isRecorded)
        state->worker.run (state, firstUnrecordedRetryMs, GxStoreWorker::Lane::records);
}

void GxLibraryStore::afterWrites (std::function<bool()> task)
{
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (state->isClosing)
            return;
        state->tasks.push_back (std::move (task));
    }
    worker->run (state, 0, GxStoreWorker::Lane::records);
}

bool GxLibraryStore::isBusy() const noexcept
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->waiting != nullptr || state->isRecording || ! state->tasks.empty() || state->tasksRunning > 0
           || ! state->isStartChecked || (state->wantsFold() && ! state->lastFoldFailed);
}

bool GxLibraryStore::isWriting() const noexcept
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->waiting != nullptr || state->isRecording;
}

bool GxLibraryStore::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}

GxLibraryStore::Outcome GxLibraryStore::writeNow (const juce::XmlElement& mine, int lockWaitMs)
{
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->waiting = std::make_shared<const juce::XmlElement> (mine);
    }
    return checkpointNow (lockWaitMs);
}

GxLibraryStore::Outcome GxLibraryStore::checkpointNow (int lockWaitMs)
{
    Outcome outcome;
    outcome.written = false;
    if (! state->claim (SteadyClock::now() + std::chrono::seconds (60), false))
        return outcome;

    {
        std::unique_lock<std::mutex> lock (state->mutex);
        state->recordWaiting (lock);
        const auto foldingUpTo = state->recordsMade;
        const auto bytesUpTo = state->bytesMade;
        const auto isRecorded = state->lastSucceeded.load();
        lock.unlock();

        const GxFolderLock folderLock (file.getParentDirectory(), lockWaitMs);
        if (isRecorded && folderLock.isHeld())
        {
            outcome = state->checkpoint.fold (folderLock.isRefused());
            lock.lock();
            state->lastFoldFailed = ! outcome.written;
            if (outcome.written)
            {
                state->recordsFoldedUpTo = foldingUpTo;
                state->bytesFoldedUpTo = bytesUpTo;
            }
        }
    }

    state->release();
    worker->run (state, 0, GxStoreWorker::Lane::records);
    worker->run (state, 0, GxStoreWorker::Lane::checkpoints);
    return outcome;
}

bool GxLibraryStore::underLock (int lockWaitMs, const std::function<void (const juce::XmlElement*)>& work)
{
    // A task on the store's thread tries once: the thread itself tries again after a pause, and runs other work
    // meanwhile. The look reads the whole index: records handed in meanwhile go on without it.
    GxStoreWorker::leaveRecordLane();
    const GxFolderLock lock (file.getParentDirectory(), worker->isWorkerThread() ? 0 : lockWaitMs);
    if (! lock.isHeld())
        return false;

    work (peek (file, state->settings.rootTag).get());
    return true;
}

bool GxLibraryStore::learnIndex (const juce::String& rootTag, Merge merge, ApplyRun applyRun)
{
    GxIndexKinds::learn (rootTag, std::move (merge), std::move (applyRun));
    return true;
}

std::unique_ptr<juce::XmlElement> GxLibraryStore::peek (const juce::File& file, const juce::String& rootTag)
{
    GxStoreWorker::leaveRecordLane();
    const auto journals = GxJournal::read (file, rootTag, GxStoreCheckpoint::foldedMarksOf (file));
    auto index = GxXmlValues::parseIndexFile (file);
    if (index != nullptr && ! index->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;

    // Something there that is not an index may name anything: a look cannot tell.
    if (index == nullptr && GxSafeFile::isRegularFile (file))
        return nullptr;

    const auto merge = GxIndexKinds::mergeFor (rootTag);
    if (journals.records.empty() || ! merge)
    {
        if (index != nullptr)
            GxJournal::stripFolded (*index);
        return index;
    }
    return GxStoreCheckpoint::applied (merge, rootTag, std::move (index), journals, {}, nullptr, {}, {}, nullptr,
                                       GxIndexKinds::applyRunFor (rootTag));
}

std::vector<std::unique_ptr<juce::XmlElement>> GxLibraryStore::keptChanges (const juce::File& file,
                                                                            const juce::String& rootTag)
{
    return GxKeptChanges::minesBeside (file, rootTag);
}
