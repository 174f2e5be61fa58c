#include "library/store/GxIndexReread.h"

#include "core/GxLatePost.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
std::mutex holdLock;
std::function<void()> holdRead;

// Background reads between their start on the reader and the end of their interpretation, in the whole process.
std::atomic<int> readsUnderWay { 0 };

/** Counts a read as under way for as long as it lives. */
struct ReadUnderWay
{
    ReadUnderWay() { ++readsUnderWay; }
    ~ReadUnderWay() { --readsUnderWay; }
    ReadUnderWay (const ReadUnderWay&) = delete;
    ReadUnderWay& operator= (const ReadUnderWay&) = delete;
};

void holdReadIfAsked()
{
    std::function<void()> hold;
    {
        const std::scoped_lock guard (holdLock);
        hold = holdRead;
    }
    if (hold)
        hold();
}
} // namespace

bool GxIndexReread::isAnyReadUnderWay() noexcept
{
    return readsUnderWay.load() > 0;
}

void GxIndexReread::holdReadsForTesting (std::function<void()> hold)
{
    const std::scoped_lock guard (holdLock);
    holdRead = std::move (hold);
}

GxIndexReread::GxIndexReread (GxLibraryStore& storeToUse, bool holdSavesWhileReading)
    : store (storeToUse), holdSaves (holdSavesWhileReading)
{}

GxIndexReread::~GxIndexReread()
{
    // Reads still waiting for the reader are not made: no answer would be taken.
    reads->isLibraryGone = true;

    // A build of the store's thread running now ends first; none hands anything to the store after this.
    const std::lock_guard<std::mutex> building (saves->buildLock);
    saves->closed = true;
}

void GxIndexReread::start (Interpret interpret, std::function<void()> whenDone, bool heardAlone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto answer = ++request;

    // The file is older than the lists until a write succeeds. A read under way that holds the saves lets none fail
    // since it began: it goes on.
    if (! isSaving() && ! store.lastWriteSucceeded() && ! (isReading() && holdSaves))
    {
        post ([this, answer, whenDone = std::move (whenDone)] { handOver (answer, overtaken, {}, whenDone); });
        return;
    }

    reads->awaited = answer;
    GxLatePost::open();
    lastInterpret = interpret;
    lastHeardAlone = heardAlone;

    // The store runs the task after this copy's waiting writes and outlives its tasks: the read it hands on begins
    // after them.
    store.afterWrites (
        [shared = reads, read = readFor (answer, std::move (interpret), std::move (whenDone), heardAlone)]
        {
            Reads::hand (shared, read);
            return true;
        });
}

std::function<void()> GxIndexReread::readFor (juce::uint32 answer, Interpret interpret, std::function<void()> whenDone,
                                              bool heardAlone)
{
    // Runs on the reader thread. The interpretation may wait on a drive for good, so it runs on a thread of its own
    // where nothing waits for it, and the reader goes on to the next read.
    return [source = store.reader(), shared = reads, answer, overtakenAtStart = overtaken,
            interpret = std::move (interpret), whenDone = std::move (whenDone), weak = std::weak_ptr<bool> (alive),
            heardAlone, this]
    {
        if (shared->isLibraryGone.load())
            return;
        // Until the interpretation has handed its answer on, whatever thread it is on.
        auto underWay = std::make_shared<ReadUnderWay>();

        // The documents read are built from names JUCE's shutdown destroys: a read racing it drops out.
        auto read = std::make_shared<GxLibraryStore::ReadResult>();
        auto isRead = false;
        if (const auto pass = GxLatePost::enter(); pass && source.lastWriteSucceeded())
        {
            isRead = true;
            *read = heardAlone ? source.readHeard (GxLibraryStore::poolLockWaitMs)
                               : source.read (GxLibraryStore::poolLockWaitMs);
        }

        std::thread (
            [read, isRead, interpret, whenDone, weak, shared, answer, overtakenAtStart, underWay, this]
            {
                holdReadIfAsked();
                auto take = isRead ? interpret (std::move (*read)) : Take();
                const auto isPosted = GxLatePost::post (
                    [weak, answer, overtakenAtStart, take = std::move (take), whenDone, this]() mutable
                    {
                        // Destroyed on the message thread, where this runs, so the check cannot go stale.
                        if (! weak.expired())
                            handOver (answer, overtakenAtStart, take, whenDone);
                        // An answer that no longer counts still holds the whole library it read.
                        letGo (std::move (take));
                    });
                // JUCE is shutting down and no answer will come: the read ends here, or it would count as under way
                // for good.
                if (! isPosted)
                    shared->endUnanswered (answer);
            })
            .detach();
    };
}

void GxIndexReread::Reads::hand (const std::shared_ptr<Reads>& reads, std::function<void()> read)
{
    {
        const std::scoped_lock guard (reads->lock);
        reads->waiting.push_back (std::move (read));
        if (reads->isReaderRunning)
            return;
        reads->isReaderRunning = true;
    }

    std::thread ([reads] { reads->readWhileAnyWaits(); }).detach();
}

void GxIndexReread::Reads::readWhileAnyWaits()
{
    for (;;)
    {
        std::function<void()> read;
        {
            const std::scoped_lock guard (lock);
            if (waiting.empty())
            {
                // Under the lock: a read handed in after this starts a reader of its own.
                isReaderRunning = false;
                return;
            }
            read = std::move (waiting.front());
            waiting.pop_front();
        }
        read();
    }
}

void GxIndexReread::Reads::endUnanswered (juce::uint32 answer)
{
    // Only while this is still the read awaited: a newer one started meanwhile goes on.
    auto expected = answer;
    awaited.compare_exchange_strong (expected, 0);
}

void GxIndexReread::save (std::function<void()> step, Build build, GxLibraryStore::Completion whenWritten)
{
    // Only a build stands for a change not written yet; a step alone replaces the store's copy with one as new.
    const auto builds = build != nullptr;
    const auto number = builds ? ++saves->latest : saves->latest.load();
    if (builds)
    {
        ++saves->unbuiltSaves;
        ++saves->unbuilt;
    }

    if (whenWritten)
    {
        const std::lock_guard<std::mutex> guard (saves->completionsLock);
        saves->completions.push_back (std::move (whenWritten));
    }

    const auto stepNumber = saves->handIn (std::move (step));

    // The store outlives its tasks; this object may not.
    store.afterWrites (
        [&target = store, shared = saves, number, builds, stepNumber, build = std::move (build)]
        {
            {
                const std::lock_guard<std::mutex> building (shared->buildLock);
                if (! shared->closed)
                {
                    if (stepNumber > 0)
                        shared->runStepsUpTo (stepNumber);
                    // A later build carries this one's changes as well.
                    if (build && number == shared->latest)
                        target.write (build(), shared->takeCompletions());
                }
                // Counted off under the lock: a quit that takes it next must not find this one still unbuilt and
                // write the lists whole.
                if (builds)
                {
                    --shared->unbuiltSaves;
                    --shared->unbuilt;
                }
            }
            return true;
        });
}

void GxIndexReread::record (std::function<void()> step, std::unique_ptr<juce::XmlElement> takenOut,
                            std::unique_ptr<juce::XmlElement> putIn)
{
    // Counted as a build not made yet, so that a read waits for it; and held in its order, so that a quit before its
    // turn hands it in itself.
    ++saves->unbuilt;
    const auto stepNumber = saves->handIn (std::move (step));
    auto change = std::make_shared<Change> (std::move (takenOut), std::move (putIn));
    saves->holdChange (change);

    store.afterWrites (
        [recorder = store.reader(), shared = saves, stepNumber, change]
        {
            auto isHandedIn = false;
            {
                const std::lock_guard<std::mutex> building (shared->buildLock);
                if (! shared->closed && stepNumber > 0)
                    shared->runStepsUpTo (stepNumber);
                // Taken from the queue and handed to the store under the build lock, which a quit takes to hand in
                // what is still queued: each change reaches the store once, in its order.
                isHandedIn = ! shared->closed && shared->takeChange (change);
                if (isHandedIn)
                    recorder.handInChange (std::move (change->first), std::move (change->second));
            }

            // The record and its sync run outside the build lock, which a library going away takes: a drive slow to
            // sync must not hold up a plug-in's removal or a quit. The record holds only the store's shared state,
            // and lands after the store has gone.
            if (isHandedIn)
                recorder.recordHandedIn();
            // Counted off only once the record is on disk: handed in, it is not yet being recorded as the store
            // counts it, and a read made at once in between would find the file without it and take that as the
            // library, undoing the click on the lists and, through the next whole save, in the index.
            --shared->unbuilt;
            return true;
        });
}

void GxIndexReread::writeUnbuiltNow (const Build& whole)
{
    const std::lock_guard<std::mutex> building (saves->buildLock);
    if (! saves->closed)
        saves->runStepsUpTo (0);
    saves->closed = true;
    const auto changes = saves->takeChanges();

    // A save not built yet writes the lists whole, and they hold the changes queued as well.
    if (saves->unbuiltSaves.load() > 0)
    {
        store.write (whole(), saves->takeCompletions());
        return;
    }

    // Each change goes as it is, never as the lists whole: those are told from the base, which may already hold
    // what a click made (another copy's record heard, whose journal was folded and removed since), and the click
    // would then leave no record at all. The store's end records them in order.
    const auto recorder = store.reader();
    for (const auto& change : changes)
        recorder.handInChange (std::move (change->first), std::move (change->second));
}

juce::uint64 GxIndexReread::Saves::handIn (std::function<void()> step)
{
    if (! step)
        return 0;

    // Never the build lock here: a click must not wait for the build of the click before it.
    const std::lock_guard<std::mutex> handing (stepsLock);
    steps.emplace_back (++stepsHandedIn, std::move (step));
    return stepsHandedIn;
}

void GxIndexReread::Saves::holdChange (std::shared_ptr<Change> change)
{
    const std::lock_guard<std::mutex> handing (stepsLock);
    changes.push_back (std::move (change));
}

bool GxIndexReread::Saves::takeChange (const std::shared_ptr<Change>& change)
{
    const std::lock_guard<std::mutex> handing (stepsLock);
    const auto found = std::find (changes.begin(), changes.end(), change);
    if (found == changes.end())
        return false;
    changes.erase (found);
    return true;
}

std::deque<std::shared_ptr<GxIndexReread::Change>> GxIndexReread::Saves::takeChanges()
{
    const std::lock_guard<std::mutex> handing (stepsLock);
    return std::exchange (changes, {});
}

void GxIndexReread::Saves::runStepsUpTo (juce::uint64 number)
{
    for (;;)
    {
        std::function<void()> step;
        {
            const std::lock_guard<std::mutex> handing (stepsLock);
            if (steps.empty() || (number != 0 && steps.front().first > number))
                return;
            step = std::move (steps.front().second);
            steps.pop_front();
        }
        step();
    }
}

GxLibraryStore::Completion GxIndexReread::Saves::takeCompletions()
{
    std::vector<GxLibraryStore::Completion> taken;
    {
        const std::lock_guard<std::mutex> guard (completionsLock);
        taken.swap (completions);
    }

    if (taken.empty())
        return {};

    return [taken = std::move (taken)] (bool written)
    {
        for (const auto& completion : taken)
            completion (written);
    };
}

bool GxIndexReread::isSaving() const noexcept
{
    return saves->unbuilt.load() > 0 || store.isWriting();
}

void GxIndexReread::readNow (const Interpret& interpret, int lockWaitMs)
{
    if (auto take = interpret (store.read (lockWaitMs)))
        take (true);

    // A read still under way may have read the file before this one: its answer could undo what was taken here.
    ++overtaken;
    makeHeldChangesAgain();
}

bool GxIndexReread::changed (std::function<void()> makeAgain)
{
    if (! isReading())
        return true;

    if (makeAgain)
    {
        heldChanges.push_back (std::move (makeAgain));
        return ! holdSaves;
    }

    // Nothing can make it again on what the read finds: it is written as it is, and the file read after it.
    jassert (! holdSaves);
    ++overtaken;
    return true;
}

void GxIndexReread::handOver (juce::uint32 answer, juce::uint32 overtakenAtStart, const Take& take,
                              std::function<void()> whenDone)
{
    if (answer != request)
    {
        if (take)
            take (false);
        return;
    }

    reads->awaited = 0;

    // What was found may be older than what the lists hold now: the file is read again after what changed.
    if (take && overtakenAtStart != overtaken)
    {
        take (false);
        start (lastInterpret, std::move (whenDone), lastHeardAlone);
        return;
    }

    if (take)
        take (true);

    if (! heldChanges.empty())
    {
        makeHeldChangesAgain();
        heldChanges.clear();
        if (afterHeldChanges)
            afterHeldChanges();
    }

    if (whenDone)
        whenDone();
}

void GxIndexReread::makeHeldChangesAgain()
{
    for (const auto& change : heldChanges)
        change();
}

void GxIndexReread::post (std::function<void()> call)
{
    juce::MessageManager::callAsync (
        [weak = std::weak_ptr<bool> (alive), call = std::move (call)]
        {
            if (! weak.expired())
                call();
        });
}
