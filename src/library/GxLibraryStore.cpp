#include "library/GxLibraryStore.h"

#include "core/GxFolderLock.h"
#include "core/GxSafeFile.h"
#include "core/GxThreadPool.h"
#include "core/GxXmlValues.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const juce::String keptTag { "GxKeptChanges" };
const juce::String keptMarker { ".kept-" };

/** What tells one file from another put in its place since: a kept file is removed only while it is the very file
    that was merged. */
struct StatIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified
    {};

    bool operator== (const StatIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<StatIdentity> identityOf (const juce::File& file)
{
    struct stat info
    {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return StatIdentity { info.st_dev, info.st_ino, info.st_size, info.st_mtim };
}

juce::String keptPatternOf (const juce::File& index)
{
    return "." + index.getFileNameWithoutExtension() + keptMarker + "*" + index.getFileExtension();
}

int processOfKeptFile (const juce::File& kept)
{
    return kept.getFileName()
        .fromFirstOccurrenceOf (keptMarker, false, false)
        .upToFirstOccurrenceOf ("-", false, false)
        .getIntValue();
}

// A copy still quitting writes its kept file and goes; its changes wait for the next start after it.
bool isLeftByAnotherRunningCopy (const juce::File& kept)
{
    const auto processId = processOfKeptFile (kept);
    if (processId <= 0 || processId == (int) ::getpid())
        return false;
    return ::kill (processId, 0) == 0 || errno == EPERM;
}

/** Passes the written form on while it fits, and counts all of it: a document too large is known by how much. */
class GxBoundedStream final : public juce::OutputStream
{
public:
    GxBoundedStream (juce::OutputStream& target, size_t maxBytes) : out (target), limit (maxBytes) {}

    void flush() override { out.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) counted; }

    bool write (const void* data, size_t numBytes) override
    {
        counted += numBytes;
        return counted <= limit && out.write (data, numBytes);
    }

    bool fits() const noexcept { return counted <= limit; }
    size_t size() const noexcept { return counted; }

private:
    juce::OutputStream& out;
    const size_t limit;
    size_t counted = 0;
};

std::unique_ptr<juce::XmlElement> copyOf (const juce::XmlElement* document)
{
    return document != nullptr ? std::make_unique<juce::XmlElement> (*document) : nullptr;
}

const juce::XmlElement* onlyChildOf (const juce::XmlElement& document, const char* tag)
{
    const auto* holder = document.getChildByName (tag);
    return holder != nullptr ? holder->getFirstChildElement() : nullptr;
}
} // namespace

//==============================================================================
struct GxLibraryStore::State
{
    State (GxThreadPool& p, Settings s, Report r) : pool (p), settings (std::move (s)), report (std::move (r)) {}

    GxThreadPool& pool;
    const Settings settings;
    const Report report;
    juce::File keptFile;

    // Guards what waits to be done; held only for pointer swaps.
    mutable std::mutex queueLock;
    std::unique_ptr<juce::XmlElement> waiting;
    // Those of the waiting document and of the documents it replaced: each wants the result of the write that
    // carries its changes.
    std::vector<Completion> waitingCompletions;
    std::vector<std::function<bool()>> tasks;
    bool keptChangesToMerge = true;
    bool isJobQueued = false;
    bool isWriteRunning = false;
    bool isTaskRunning = false;
    bool isClosing = false;

    // Held across one try of a job, so two writes of the index never overlap and a quit waits for no more than one.
    std::mutex runLock;

    std::mutex baseLock;
    std::unique_ptr<juce::XmlElement> base;

    std::atomic<bool> lastSucceeded { true };

    juce::File folder() const { return settings.file.getParentDirectory(); }

    static void queueJob (const std::shared_ptr<State>&);
    static void run (const std::shared_ptr<State>&);
    bool runSteps();
    bool writeWaiting();
    Outcome writeLocked (const juce::XmlElement& mine);
    bool writeToFit (juce::XmlElement& merged, Outcome& outcome) const;
    void mergeKeptChanges();
    bool mergeKeptFile (const juce::File& kept);
    bool keepBeside (std::unique_ptr<juce::XmlElement> mine);
    void writeOrKeep (int lockWaitMs);
    void tell (const Outcome& outcome, const std::vector<Completion>& completions, bool written) const;
};

void GxLibraryStore::State::queueJob (const std::shared_ptr<State>& s)
{
    // Named after the state, so that an engine's cancellation, which takes the jobs naming no owner, leaves it.
    class StoreJob final : public GxThreadPool::Job
    {
    public:
        explicit StoreJob (std::shared_ptr<State> s) : Job ("library-store", s.get()), state (std::move (s)) {}

        JobStatus runJob() override
        {
            run (state);
            return jobHasFinished;
        }

    private:
        const std::shared_ptr<State> state;
    };

    s->pool.addJob (new StoreJob (s), true);
}

void GxLibraryStore::State::run (const std::shared_ptr<State>& s)
{
    auto isDone = true;
    {
        const std::lock_guard<std::mutex> running (s->runLock);
        isDone = s->runSteps();
    }

    // Another copy holds the lock: the thread goes back to the pool, and this job joins the end of its queue.
    if (! isDone)
        queueJob (s);
}

bool GxLibraryStore::State::runSteps()
{
    for (;;)
    {
        std::function<bool()> task;
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            if (isClosing)
            {
                isJobQueued = false;
                return true;
            }

            if (! keptChangesToMerge && waiting == nullptr)
            {
                if (tasks.empty())
                {
                    isJobQueued = false;
                    return true;
                }

                task = std::move (tasks.front());
                tasks.erase (tasks.begin());
                isTaskRunning = true;
            }
        }

        if (task)
        {
            const auto isDone = task();
            const std::lock_guard<std::mutex> guard (queueLock);
            isTaskRunning = false;
            if (! isDone)
            {
                tasks.insert (tasks.begin(), std::move (task));
                return false;
            }
        }
        else if (! writeWaiting())
            return false;
    }
}

bool GxLibraryStore::State::writeWaiting()
{
    const GxFolderLock lock (folder(), settings.lockTryMs);
    if (! lock.isHeld())
        return false;

    std::unique_ptr<juce::XmlElement> mine;
    std::vector<Completion> completions;
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        if (std::exchange (keptChangesToMerge, false))
        {
            mergeKeptChanges();
            return true;
        }

        mine = std::move (waiting);
        completions.swap (waitingCompletions);
        isWriteRunning = mine != nullptr;
    }

    if (mine != nullptr)
    {
        const auto outcome = writeLocked (*mine);
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            isWriteRunning = false;
        }
        tell (outcome, completions, outcome.written);
    }

    return true;
}

void GxLibraryStore::State::tell (const Outcome& outcome, const std::vector<Completion>& completions,
                                  bool written) const
{
    if (report)
        report (outcome);
    for (const auto& completion : completions)
        completion (written);
}

void GxLibraryStore::State::writeOrKeep (int lockWaitMs)
{
    std::unique_ptr<juce::XmlElement> mine;
    std::vector<Completion> completions;
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        mine = std::move (waiting);
        completions.swap (waitingCompletions);
    }

    if (mine == nullptr)
        return;

    const GxFolderLock lock (folder(), lockWaitMs);
    if (lock.isHeld())
    {
        const auto outcome = writeLocked (*mine);
        if (outcome.written || outcome.unreadableKeptAs == settings.file)
        {
            tell (outcome, completions, outcome.written);
            return;
        }
    }

    // Neither lost nor written over another copy's work: the next start merges it in under the lock. A change kept
    // so counts as written, since the index will hold it.
    const auto isKept = keepBeside (std::move (mine));
    tell ({}, completions, isKept);
}

GxLibraryStore::Outcome GxLibraryStore::State::writeLocked (const juce::XmlElement& mine)
{
    Outcome outcome;
    const auto& file = settings.file;
    const auto theirs = GxSafeFile::readIndexOrSetAside (file, settings.rootTag, outcome.unreadableKeptAs);

    // Still in its place: whatever it holds is not written over.
    if (outcome.unreadableKeptAs == file)
        outcome.written = false;
    else
    {
        const std::lock_guard<std::mutex> guard (baseLock);
        const auto merged = settings.merge (base.get(), mine, theirs.get());
        outcome.written = merged != nullptr && writeToFit (*merged, outcome);
        if (outcome.written)
            base = std::make_unique<juce::XmlElement> (mine);
    }

    lastSucceeded = outcome.written;
    return outcome;
}

bool GxLibraryStore::State::writeToFit (juce::XmlElement& merged, Outcome& outcome) const
{
    const auto maxBytes = settings.maxBytes > 0 ? settings.maxBytes : GxXmlValues::maxIndexBytes;

    // Whatever must give to fit, the change just made is written: a save refused for its size would be refused
    // again at every later change and at the quit.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        size_t size = 0;
        const auto written = GxSafeFile::write (settings.file,
                                                [&merged, &size, maxBytes] (juce::OutputStream& out)
                                                {
                                                    GxBoundedStream bounded (out, maxBytes);
                                                    merged.writeTo (bounded, juce::XmlElement::TextFormat());
                                                    size = bounded.size();
                                                    return bounded.fits();
                                                });
        if (written)
            return true;

        // A little more than the excess goes, so that the next try fits however the framework escapes the text.
        if (size <= maxBytes || ! settings.makeRoom || ! settings.makeRoom (merged, size - maxBytes + maxBytes / 64))
            return false;
        outcome.entriesDropped = true;
    }

    return false;
}

void GxLibraryStore::State::mergeKeptChanges()
{
    auto anyMerged = false;
    for (const auto& kept : folder().findChildFiles (juce::File::findFiles, false, keptPatternOf (settings.file)))
        if (kept != keptFile && ! isLeftByAnotherRunningCopy (kept))
            anyMerged = mergeKeptFile (kept) || anyMerged;

    if (anyMerged && report)
    {
        Outcome outcome;
        outcome.keptChangesMerged = true;
        report (outcome);
    }
}

bool GxLibraryStore::State::mergeKeptFile (const juce::File& kept)
{
    // Whatever is not a kept change of this index stays where it is: the user may have put it there.
    const auto before = identityOf (kept);
    const auto document = GxXmlValues::parseIndexFile (kept);
    const auto* mine =
        document != nullptr && document->hasTagName (keptTag) ? onlyChildOf (*document, "Mine") : nullptr;
    if (! before.has_value() || mine == nullptr || ! mine->getTagName().equalsIgnoreCase (settings.rootTag))
        return false;

    juce::File unreadable;
    const auto theirs = GxSafeFile::readIndexOrSetAside (settings.file, settings.rootTag, unreadable);
    if (unreadable == settings.file)
        return false;

    const auto merged = settings.merge (onlyChildOf (*document, "Base"), *mine, theirs.get());
    Outcome outcome;
    if (merged == nullptr || ! writeToFit (*merged, outcome))
        return false;

    if (identityOf (kept) == before)
        kept.deleteFile();
    return true;
}

bool GxLibraryStore::State::keepBeside (std::unique_ptr<juce::XmlElement> mine)
{
    juce::XmlElement document (keptTag);
    {
        const std::lock_guard<std::mutex> guard (baseLock);
        if (base != nullptr)
            document.createNewChildElement ("Base")->addChildElement (copyOf (base.get()).release());
    }
    document.createNewChildElement ("Mine")->addChildElement (mine.release());

    lastSucceeded = GxSafeFile::writeXml (document, keptFile);
    return lastSucceeded;
}

//==============================================================================
GxLibraryStore::GxLibraryStore (GxThreadPool& pool, Settings settings, Report report)
    : file (settings.file), state (std::make_shared<State> (pool, std::move (settings), std::move (report)))
{
    static std::atomic<int> storeCount { 0 };
    state->keptFile =
        file.getSiblingFile ("." + file.getFileNameWithoutExtension() + keptMarker + juce::String ((int) ::getpid())
                             + "-" + juce::String (++storeCount) + file.getFileExtension());

    state->isJobQueued = true;
    State::queueJob (state);
}

GxLibraryStore::~GxLibraryStore()
{
    finish();
}

juce::File GxLibraryStore::keptChangesFile() const
{
    return state->keptFile;
}

GxLibraryStore::ReadResult GxLibraryStore::read (int lockWaitMs)
{
    ReadResult result;
    const auto& settings = state->settings;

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
    const std::lock_guard<std::mutex> guard (state->baseLock);
    state->base = std::move (index);
}

void GxLibraryStore::write (std::unique_ptr<juce::XmlElement> mine, Completion whenWritten)
{
    if (mine == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (state->queueLock);
    if (state->isClosing)
        return;

    state->waiting = std::move (mine);
    if (whenWritten)
        state->waitingCompletions.push_back (std::move (whenWritten));
    if (! std::exchange (state->isJobQueued, true))
        State::queueJob (state);
}

void GxLibraryStore::afterWrites (std::function<bool()> task)
{
    const std::lock_guard<std::mutex> guard (state->queueLock);
    if (state->isClosing)
        return;

    state->tasks.push_back (std::move (task));
    if (! std::exchange (state->isJobQueued, true))
        State::queueJob (state);
}

bool GxLibraryStore::isBusy() const noexcept
{
    const std::lock_guard<std::mutex> guard (state->queueLock);
    return state->waiting != nullptr || state->isWriteRunning || ! state->tasks.empty() || state->isTaskRunning;
}

bool GxLibraryStore::isWriting() const noexcept
{
    const std::lock_guard<std::mutex> guard (state->queueLock);
    return state->waiting != nullptr || state->isWriteRunning;
}

bool GxLibraryStore::lastWriteSucceeded() const noexcept
{
    return state->lastSucceeded.load();
}

GxLibraryStore::Outcome GxLibraryStore::writeNow (const juce::XmlElement& mine, int lockWaitMs)
{
    const std::lock_guard<std::mutex> running (state->runLock);
    const GxFolderLock lock (file.getParentDirectory(), lockWaitMs);
    if (! lock.isHeld())
    {
        Outcome outcome;
        outcome.written = false;
        return outcome;
    }

    return state->writeLocked (mine);
}

bool GxLibraryStore::underLock (int lockWaitMs, const std::function<void (const juce::XmlElement*)>& work)
{
    const GxFolderLock lock (file.getParentDirectory(), lockWaitMs);
    if (! lock.isHeld())
        return false;

    work (peek (file, state->settings.rootTag).get());
    return true;
}

void GxLibraryStore::writeWaitingNow()
{
    const std::lock_guard<std::mutex> running (state->runLock);
    state->writeOrKeep (state->settings.quitWaitMs);
}

void GxLibraryStore::finish()
{
    {
        const std::lock_guard<std::mutex> guard (state->queueLock);
        if (std::exchange (state->isClosing, true))
            return;
        state->tasks.clear();
    }

    writeWaitingNow();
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
    std::vector<std::unique_ptr<juce::XmlElement>> changes;
    for (const auto& kept :
         file.getParentDirectory().findChildFiles (juce::File::findFiles, false, keptPatternOf (file)))
        if (const auto document = GxXmlValues::parseIndexFile (kept);
            document != nullptr && document->hasTagName (keptTag))
            if (const auto* mine = onlyChildOf (*document, "Mine");
                mine != nullptr && mine->getTagName().equalsIgnoreCase (rootTag))
                changes.push_back (std::make_unique<juce::XmlElement> (*mine));
    return changes;
}
