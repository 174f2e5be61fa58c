#include "library/GxLibraryStore.h"

#include "core/GxFolderLock.h"
#include "core/GxSafeFile.h"
#include "core/GxXmlValues.h"
#include "library/GxBoundedIndexWrite.h"
#include "library/GxKeptChanges.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace
{
using StoreDeadline = std::chrono::steady_clock::time_point;

// Pauses between tries of a lock another copy holds: short at first, as most writes take moments, then long enough
// that a copy waiting on one that holds on costs next to nothing.
constexpr int firstLockPauseMs = 10;
constexpr int longestLockPauseMs = 800;

// How long writeNow waits for a step of the store's thread to end: for tests and benchmarks, a guard only.
constexpr int writeNowStepWaitMs = 60000;

StoreDeadline deadlineIn (int ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, ms));
}

int msUntil (StoreDeadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    return juce::jmax (0, (int) left.count());
}

using SharedDocument = std::shared_ptr<const juce::XmlElement>;
} // namespace

//==============================================================================
/** The store's queue and the steps its thread runs. What the queue holds is guarded by mutex, held only to hand
    documents over; the base is shared, so the keeping at a quit reads it while a step merges from it. */
struct GxLibraryStore::State final : GxStoreWorker::Client
{
    State (Settings s, Report r)
        : settings (std::move (s)), kept (settings.file, settings.rootTag, settings.maxBytes), report (std::move (r))
    {}

    const Settings settings;
    const GxKeptChanges kept;

    // The owner's report, emptied when the owner goes; held across each call, so that stopReports waits for a
    // report running then and no later one reaches an owner that is gone.
    mutable std::mutex reportMutex;
    Report report;

    mutable std::mutex mutex;
    std::condition_variable stepEnded;
    SharedDocument waiting, inFlight, unwritten, base, pendingBase;
    std::vector<Completion> waitingCompletions;
    std::deque<std::function<bool()>> tasks;
    bool isTaskRunning = false;
    bool isStepRunning = false;
    bool isClosing = false;
    // Written on the store's thread under the mutex; read elsewhere under it.
    bool isStartChecked = false;
    bool keptToMerge = false;
    bool isMergingKept = false;
    juce::File lastKept;
    std::optional<StoreDeadline> quitDeadline;

    // The store's thread only.
    int lockPauseMs = 0;

    std::atomic<bool> lastSucceeded { true };

    juce::File folder() const { return settings.file.getParentDirectory(); }

    int runStep() override;
    int step();
    int writeStep();
    int taskStep (std::function<bool()> task);
    int nextLockPause();

    bool claim (StoreDeadline deadline);
    void release();
    SharedDocument currentBase() const;
    /** A base handed in since the last write becomes the base of the next one. Called with the mutex held. */
    SharedDocument takePendingBase();
    void wrote (const SharedDocument& mine, bool written);

    Outcome writeLocked (const juce::XmlElement* mine, const juce::XmlElement* baseOfMine);
    std::unique_ptr<juce::XmlElement> mergeKept (GxKeptChanges::Found& found, std::unique_ptr<juce::XmlElement> into,
                                                 const juce::XmlElement* baseOfMine,
                                                 std::vector<const GxKeptChanges::Change*>& merged) const;
    void setAsideKept (const juce::File& file) const;

    void writeOrKeep (StoreDeadline deadline);
    void keepLatest();
    void keep (const SharedDocument& mine, const SharedDocument& baseOfMine,
               const std::vector<Completion>& completions);
    void tell (const Outcome& outcome, const std::vector<Completion>& completions, bool written) const;
    void reportOutcome (const Outcome& outcome) const;
    void stopReports();

    ReadResult read (int lockWaitMs, const std::function<void()>& afterUnlockedReadFailed) const;
    bool underLock (int lockWaitMs, const std::function<void (const juce::XmlElement*)>& work) const;
};

int GxLibraryStore::State::runStep()
{
    {
        // A caller's thread writing at once holds the step; it has the thread run again when it is done.
        const std::lock_guard<std::mutex> lock (mutex);
        if (isClosing || isStepRunning)
            return -1;
        isStepRunning = true;
    }

    const auto delayMs = step();
    release();
    return delayMs;
}

int GxLibraryStore::State::step()
{
    if (! isStartChecked)
    {
        const auto any = kept.anyToMerge();
        const std::lock_guard<std::mutex> lock (mutex);
        keptToMerge = keptToMerge || any;
        isStartChecked = true;
    }

    std::function<bool()> task;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (isClosing)
            return -1;
        if (waiting != nullptr)
            return writeStep();

        // Tasks wait for this copy's writes only: a read is never held up by changes other copies kept.
        if (tasks.empty())
            return keptToMerge ? writeStep() : -1;

        task = std::move (tasks.front());
        tasks.pop_front();
        isTaskRunning = true;
    }

    return taskStep (std::move (task));
}

int GxLibraryStore::State::nextLockPause()
{
    lockPauseMs = juce::jlimit (firstLockPauseMs, longestLockPauseMs, lockPauseMs * 2);
    return lockPauseMs;
}

int GxLibraryStore::State::taskStep (std::function<bool()> task)
{
    const auto isDone = task();

    const std::lock_guard<std::mutex> lock (mutex);
    isTaskRunning = false;
    if (isDone)
    {
        lockPauseMs = 0;
        return 0;
    }

    tasks.push_front (std::move (task));
    return nextLockPause();
}

// Called with the mutex held; takes and gives it back around the file work.
int GxLibraryStore::State::writeStep()
{
    mutex.unlock();
    const GxFolderLock lock (folder(), 0);
    mutex.lock();
    if (! lock.isHeld())
        return nextLockPause();

    lockPauseMs = 0;
    auto mine = std::exchange (waiting, nullptr);
    std::vector<Completion> completions;
    completions.swap (waitingCompletions);
    inFlight = mine;
    keptToMerge = false;
    isMergingKept = true;
    const auto baseOfMine = takePendingBase();

    mutex.unlock();
    const auto outcome = writeLocked (mine.get(), baseOfMine.get());
    if (mine != nullptr)
        wrote (mine, outcome.written);
    tell (outcome, completions, outcome.written);
    mutex.lock();
    isMergingKept = false;
    return 0;
}

void GxLibraryStore::State::wrote (const SharedDocument& mine, bool written)
{
    const std::lock_guard<std::mutex> lock (mutex);
    inFlight.reset();
    lastSucceeded = written;
    if (! written)
    {
        unwritten = mine;
        return;
    }

    unwritten.reset();
    // A base handed in while this was written is newer than what was written.
    if (pendingBase == nullptr)
        base = mine;
}

bool GxLibraryStore::State::claim (StoreDeadline deadline)
{
    std::unique_lock<std::mutex> lock (mutex);
    if (! stepEnded.wait_until (lock, deadline, [this] { return ! isStepRunning; }))
        return false;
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

SharedDocument GxLibraryStore::State::takePendingBase()
{
    if (pendingBase != nullptr)
        base = std::exchange (pendingBase, nullptr);
    return base;
}

SharedDocument GxLibraryStore::State::currentBase() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return pendingBase != nullptr ? pendingBase : base;
}

//==============================================================================
GxLibraryStore::Outcome GxLibraryStore::State::writeLocked (const juce::XmlElement* mine,
                                                            const juce::XmlElement* baseOfMine)
{
    Outcome outcome;
    const auto& file = settings.file;
    auto theirs = GxSafeFile::readIndexOrSetAside (file, settings.rootTag, outcome.unreadableKeptAs);

    // Still in its place: whatever it holds is not written over.
    if (outcome.unreadableKeptAs == file)
    {
        outcome.written = false;
        return outcome;
    }

    auto found = kept.find();
    for (const auto& unreadable : found.unreadable)
        setAsideKept (unreadable);

    std::vector<const GxKeptChanges::Change*> merged;
    auto result = mergeKept (found, std::move (theirs), baseOfMine, merged);
    if (mine != nullptr)
        result = settings.merge (baseOfMine, *mine, result.get());
    else if (merged.empty())
        return outcome;

    const auto write = result != nullptr
                           ? GxBoundedIndexWrite::write (file, *result, settings.maxBytes, settings.makeRoom)
                           : GxBoundedIndexWrite::Result {};
    outcome.written = write.written;
    outcome.errorNumber = write.written ? 0 : errno;
    outcome.entriesDropped = write.entriesDropped;
    outcome.keptChangesMerged = write.written && ! merged.empty();

    // A kept change that can never reach the index (something not a file holds its place) would wait there for
    // ever: it is set aside and told once. A write that failed for a full disk is tried again with it.
    const auto target = GxSafeFile::resolvedTarget (file);
    const auto cannotEverWrite = target == juce::File() || target.isDirectory();
    for (const auto* change : merged)
        if (write.written)
            GxKeptChanges::remove (*change);
        else if (cannotEverWrite)
            setAsideKept (change->file);

    return outcome;
}

std::unique_ptr<juce::XmlElement>
    GxLibraryStore::State::mergeKept (GxKeptChanges::Found& found, std::unique_ptr<juce::XmlElement> into,
                                      const juce::XmlElement* baseOfMine,
                                      std::vector<const GxKeptChanges::Change*>& merged) const
{
    if (found.changes.empty())
        return into;

    // With no index there, the kept changes are made on the index as this copy last knew it.
    if (into == nullptr)
        into = baseOfMine != nullptr ? std::make_unique<juce::XmlElement> (*baseOfMine)
                                     : std::make_unique<juce::XmlElement> (settings.rootTag);

    for (const auto& change : found.changes)
    {
        auto next = settings.merge (change.base.get(), *change.mine, into.get());
        if (next == nullptr)
        {
            setAsideKept (change.file);
            continue;
        }
        into = std::move (next);
        merged.push_back (&change);
    }
    return into;
}

void GxLibraryStore::State::setAsideKept (const juce::File& file) const
{
    Outcome outcome;
    outcome.unreadableKeptAs = kept.setAside (file);
    reportOutcome (outcome);
}

void GxLibraryStore::State::reportOutcome (const Outcome& outcome) const
{
    const std::lock_guard<std::mutex> lock (reportMutex);
    if (report)
        report (outcome);
}

void GxLibraryStore::State::stopReports()
{
    const std::lock_guard<std::mutex> lock (reportMutex);
    report = nullptr;
}

void GxLibraryStore::State::tell (const Outcome& outcome, const std::vector<Completion>& completions,
                                  bool written) const
{
    reportOutcome (outcome);

    // Whatever ran since the write (the report, removals of kept files) may have set errno anew: a completion that
    // tells the user why reads the write's own cause.
    for (const auto& completion : completions)
    {
        errno = outcome.errorNumber;
        completion (written);
    }
}

//==============================================================================
void GxLibraryStore::State::writeOrKeep (StoreDeadline deadline)
{
    SharedDocument mine;
    std::vector<Completion> completions;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        mine = waiting != nullptr ? std::exchange (waiting, nullptr) : unwritten;
        completions.swap (waitingCompletions);
        (void) takePendingBase();
    }

    if (mine == nullptr)
        return;

    const auto baseOfMine = currentBase();
    const GxFolderLock lock (folder(), msUntil (deadline));
    if (lock.isHeld())
    {
        const auto outcome = writeLocked (mine.get(), baseOfMine.get());
        wrote (mine, outcome.written);
        if (outcome.written)
        {
            tell (outcome, completions, true);
            return;
        }
        tell (outcome, {}, false);
    }

    // Neither lost nor written over another copy's work: the next locked write of any copy merges it in.
    keep (mine, baseOfMine, completions);
}

void GxLibraryStore::State::keepLatest()
{
    // The store's thread is still in a step: what it writes may not reach the file before the process ends, so the
    // newest document is kept as well. Merged again after it was written, it changes nothing.
    SharedDocument mine;
    std::vector<Completion> completions;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        mine = waiting != nullptr ? std::exchange (waiting, nullptr) : inFlight != nullptr ? inFlight : unwritten;
        completions.swap (waitingCompletions);
    }

    if (mine != nullptr)
        keep (mine, currentBase(), completions);
}

void GxLibraryStore::State::keep (const SharedDocument& mine, const SharedDocument& baseOfMine,
                                  const std::vector<Completion>& completions)
{
    const auto keptAs = kept.keep (baseOfMine.get(), *mine);
    const auto isKept = keptAs != juce::File();
    const auto cause = errno;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (isKept)
        {
            // The index will hold it: a later change is kept, or written, from there.
            lastKept = keptAs;
            unwritten.reset();
            base = mine;
        }
    }

    // A change kept so counts as written, since the index will hold it.
    lastSucceeded = isKept;
    // Each completion may read errno, as after a failed write: it finds why the change could not be kept.
    for (const auto& completion : completions)
    {
        errno = cause;
        completion (isKept);
    }
}

//==============================================================================
GxLibraryStore::GxLibraryStore (Settings settings, Report report)
    : file (settings.file), state (std::make_shared<State> (std::move (settings), std::move (report)))
{
    worker->run (state);
}

GxLibraryStore::~GxLibraryStore()
{
    settle (true);
    // A step that outlasted the wait ends on its own, after its owner may be gone.
    state->stopReports();
}

void GxLibraryStore::stopReports()
{
    state->stopReports();
}

GxLibraryStore::Reader GxLibraryStore::reader() const
{
    return Reader (state);
}

GxLibraryStore::ReadResult GxLibraryStore::Reader::read (int lockWaitMs) const
{
    return state->read (lockWaitMs, {});
}

bool GxLibraryStore::Reader::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}

bool GxLibraryStore::Reader::underLock (int lockWaitMs, const std::function<void (const juce::XmlElement*)>& work) const
{
    return state->underLock (lockWaitMs, work);
}

const juce::File& GxLibraryStore::Reader::file() const noexcept
{
    return state->settings.file;
}

void GxLibraryStore::settle (bool isClosing)
{
    // Every wait of a quit counts against one bound, however often the library asks to settle before the end.
    StoreDeadline deadline;
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (! state->quitDeadline.has_value())
            state->quitDeadline = deadlineIn (state->settings.quitWaitMs);
        deadline = *state->quitDeadline;

        if (isClosing && std::exchange (state->isClosing, true))
            return;
        if (isClosing)
            state->tasks.clear();
    }
    if (isClosing)
        worker->forget (*state);

    if (! state->claim (deadline))
    {
        state->keepLatest();
        return;
    }

    state->writeOrKeep (deadline);
    state->release();
    if (! isClosing)
        worker->run (state);
}

void GxLibraryStore::writeWaitingNow()
{
    settle (false);
}

juce::File GxLibraryStore::keptChangesFile() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->lastKept;
}

GxLibraryStore::ReadResult GxLibraryStore::read (int lockWaitMs)
{
    return state->read (lockWaitMs, afterUnlockedReadFailed);
}

GxLibraryStore::ReadResult GxLibraryStore::State::read (int lockWaitMs,
                                                        const std::function<void()>& afterUnlockedReadFailed) const
{
    ReadResult result;
    const auto& file = settings.file;

    // Another copy's writes replace the file in one rename, so a read needs no lock.
    result.index = GxXmlValues::parseIndexFile (file);
    if (result.index != nullptr && result.index->getTagName().equalsIgnoreCase (settings.rootTag))
        return result;

    result.index.reset();
    if (! GxSafeFile::isRegularFile (file))
        return result;

    if (afterUnlockedReadFailed)
        afterUnlockedReadFailed();

    // A copy that set a damaged file aside may have put its fresh index in place since the parse: only under the
    // lock is the file surely the damaged one.
    const GxFolderLock lock (file.getParentDirectory(), lockWaitMs);
    if (! lock.isHeld())
    {
        result.isDeferred = true;
        return result;
    }

    result.index = GxSafeFile::readIndexOrSetAside (file, settings.rootTag, result.unreadableKeptAs);
    return result;
}

void GxLibraryStore::setBase (std::unique_ptr<juce::XmlElement> index)
{
    if (index == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (state->mutex);
    state->pendingBase = std::move (index);
}

void GxLibraryStore::write (std::unique_ptr<juce::XmlElement> mine, Completion whenWritten)
{
    if (mine == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (state->isClosing)
            return;

        state->waiting = std::move (mine);
        if (whenWritten)
            state->waitingCompletions.push_back (std::move (whenWritten));
    }
    worker->run (state);
}

void GxLibraryStore::afterWrites (std::function<bool()> task)
{
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        if (state->isClosing)
            return;
        state->tasks.push_back (std::move (task));
    }
    worker->run (state);
}

bool GxLibraryStore::isBusy() const noexcept
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    // Other copies' kept changes count from the start on: their merge is a write of this store's file as well.
    return state->waiting != nullptr || state->inFlight != nullptr || ! state->tasks.empty() || state->isTaskRunning
           || ! state->isStartChecked || state->keptToMerge || state->isMergingKept;
}

bool GxLibraryStore::isWriting() const noexcept
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->waiting != nullptr || state->inFlight != nullptr;
}

bool GxLibraryStore::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}

GxLibraryStore::Outcome GxLibraryStore::writeNow (const juce::XmlElement& mine, int lockWaitMs)
{
    Outcome outcome;
    outcome.written = false;
    if (! state->claim (deadlineIn (writeNowStepWaitMs)))
        return outcome;

    {
        const GxFolderLock lock (file.getParentDirectory(), lockWaitMs);
        if (lock.isHeld())
        {
            const auto document = std::make_shared<const juce::XmlElement> (mine);
            SharedDocument baseOfMine;
            {
                // As on the store's thread: a base handed in while this is written is newer than what is written.
                const std::lock_guard<std::mutex> guard (state->mutex);
                baseOfMine = state->takePendingBase();
            }
            outcome = state->writeLocked (document.get(), baseOfMine.get());
            state->wrote (document, outcome.written);
        }
    }

    state->release();
    worker->run (state);
    return outcome;
}

bool GxLibraryStore::underLock (int lockWaitMs, const std::function<void (const juce::XmlElement*)>& work)
{
    // A task on the store's thread tries once: the thread itself tries again after a pause, and runs other work
    // meanwhile.
    return state->underLock (worker->isWorkerThread() ? 0 : lockWaitMs, work);
}

bool GxLibraryStore::State::underLock (int lockWaitMs, const std::function<void (const juce::XmlElement*)>& work) const
{
    const GxFolderLock lock (folder(), lockWaitMs);
    if (! lock.isHeld())
        return false;

    work (peek (settings.file, settings.rootTag).get());
    return true;
}

std::unique_ptr<juce::XmlElement> GxLibraryStore::peek (const juce::File& file, const juce::String& rootTag)
{
    auto index = GxXmlValues::parseIndexFile (file);
    if (index == nullptr || ! index->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;
    return index;
}

std::vector<std::unique_ptr<juce::XmlElement>> GxLibraryStore::keptChanges (const juce::File& file,
                                                                            const juce::String& rootTag)
{
    return GxKeptChanges::minesBeside (file, rootTag);
}
