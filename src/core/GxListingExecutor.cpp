#include "core/GxListingExecutor.h"

#include "core/GxLatePost.h"
#include "core/GxStringHash.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unordered_set>
#include <vector>

namespace
{
using GxListingClock = std::chrono::steady_clock;

struct GxListingEntry
{
    juce::String key;
    const void* owner;
    GxListingExecutor::Task task;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>> (false);
    // When it began to run.
    GxListingClock::time_point started {};
};

constexpr auto stalledAfter = std::chrono::milliseconds (GxListingExecutor::stalledAfterMs);
} // namespace

struct GxListingExecutor::State
{
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<GxListingEntry> queued;
    // Key, owner and stop flag of each running task.
    std::list<GxListingEntry> running;
    // Threads started, those waiting for work, and those started that have not looked for work yet.
    int threads = 0, idle = 0, starting = 0;
    bool closing = false, watching = false;

    bool isRunning (const juce::String& key) const
    {
        return std::any_of (running.begin(), running.end(), [&key] (const auto& entry) { return entry.key == key; });
    }

    // The keys queued and not running: each is a task a thread could take now.
    int readyKeys() const
    {
        GxStringSet keys;
        for (const auto& entry : queued)
            if (! isRunning (entry.key))
                keys.insert (entry.key);
        return (int) keys.size();
    }

    // Running tasks that have not run long enough to count as stuck hold a place among maxThreads; so do threads
    // idle or about to take a task.
    bool mayStartThread (GxListingClock::time_point now) const
    {
        const auto stuck = std::count_if (running.begin(), running.end(),
                                          [now] (const auto& entry) { return now - entry.started >= stalledAfter; });
        return threads - (int) stuck < maxThreads && threads < maxThreadsEver;
    }

    // The next moment a running task comes to count as stuck; none when every one does already.
    std::optional<GxListingClock::time_point> nextStall (GxListingClock::time_point now) const
    {
        std::optional<GxListingClock::time_point> next;
        for (const auto& entry : running)
            if (const auto at = entry.started + stalledAfter; at > now && (! next.has_value() || at < *next))
                next = at;
        return next;
    }

    bool needsThread() const { return readyKeys() > idle + starting && threads < maxThreadsEver; }

    void startThread (const std::shared_ptr<State>& self)
    {
        ++threads;
        ++starting;
        std::thread (&GxListingExecutor::work, self).detach();
    }

    std::deque<GxListingEntry>::iterator nextReady()
    {
        return std::find_if (queued.begin(), queued.end(),
                             [this] (const GxListingEntry& entry) { return ! isRunning (entry.key); });
    }
};

GxListingExecutor::GxListingExecutor() : state (std::make_shared<State>())
{
    // A task stuck in a hung drive may finish after JUCE has shut down: tasks post their answers through the gate.
    GxLatePost::open();
}

GxListingExecutor::~GxListingExecutor()
{
    std::deque<GxListingEntry> dropped;
    std::unique_lock<std::mutex> held (state->lock);
    state->closing = true;
    dropped.swap (state->queued);
    for (auto& entry : state->running)
        *entry.stop = true;
    state->changed.notify_all();

    // A listing that notices the stop ends at once; one stuck in a hung drive is left to end on its own.
    state->changed.wait_for (held, std::chrono::milliseconds (stopWaitMs),
                             [this] { return state->threads == 0 && ! state->watching; });
    held.unlock();
}

void GxListingExecutor::add (const juce::String& key, const void* owner, Task task)
{
    const std::lock_guard<std::mutex> held (state->lock);
    if (state->closing)
        return;

    // A task behind another of its key needs no thread of its own: it takes the thread of the one before.
    const auto isReady = ! state->isRunning (key)
                         && std::none_of (state->queued.begin(), state->queued.end(),
                                          [&key] (const GxListingEntry& entry) { return entry.key == key; });
    state->queued.push_back ({ key, owner, std::move (task) });

    // A thread waiting while every queued key runs elsewhere counts as idle: woken, it takes one task. Idle threads
    // are counted until they wake, so tasks added in a burst each need a thread of their own beyond them. With every
    // place taken, the watcher starts one as soon as a running task turns out to be stuck.
    if (isReady && state->needsThread())
    {
        if (state->mayStartThread (GxListingClock::now()))
        {
            state->startThread (state);
        }
        else if (! state->watching)
        {
            state->watching = true;
            std::thread (&GxListingExecutor::watch, state).detach();
        }
    }
    state->changed.notify_all();
}

void GxListingExecutor::cancel (const void* owner)
{
    std::vector<GxListingEntry> dropped;
    const std::lock_guard<std::mutex> held (state->lock);
    for (auto entry = state->queued.begin(); entry != state->queued.end();)
    {
        if (entry->owner == owner)
        {
            dropped.push_back (std::move (*entry));
            entry = state->queued.erase (entry);
        }
        else
        {
            ++entry;
        }
    }

    for (auto& entry : state->running)
        if (entry.owner == owner)
            *entry.stop = true;
}

bool GxListingExecutor::isBusyWith (const juce::String& key) const
{
    const std::lock_guard<std::mutex> held (state->lock);
    return state->isRunning (key)
           || std::any_of (state->queued.begin(), state->queued.end(),
                           [&key] (const GxListingEntry& entry) { return entry.key == key; });
}

int GxListingExecutor::getNumTasks() const
{
    const std::lock_guard<std::mutex> held (state->lock);
    return (int) (state->queued.size() + state->running.size());
}

int GxListingExecutor::getNumThreads() const
{
    const std::lock_guard<std::mutex> held (state->lock);
    return state->threads;
}

void GxListingExecutor::work (const std::shared_ptr<State>& state)
{
    // A thread of the executor. It holds the state, never the executor, which may be gone while a listing hangs.
    pthread_setname_np (pthread_self(), "gx-listing");
    std::unique_lock<std::mutex> held (state->lock);
    --state->starting;

    while (! state->closing)
    {
        const auto next = state->nextReady();
        if (next == state->queued.end())
        {
            ++state->idle;
            state->changed.wait (held);
            --state->idle;
            continue;
        }

        auto task = std::move (next->task);
        const auto stop = next->stop;
        const auto running =
            state->running.insert (state->running.end(), { next->key, next->owner, {}, stop, GxListingClock::now() });
        state->queued.erase (next);
        // The watcher times its next look from the tasks running.
        state->changed.notify_all();
        held.unlock();

        task ([stop] { return stop->load(); });
        // Whatever the task holds goes here, on this thread, before the next one runs.
        task = nullptr;

        held.lock();
        state->running.erase (running);
        // A task of the same key may be ready now, and the destructor may wait for the last thread.
        state->changed.notify_all();
    }

    --state->threads;
    state->changed.notify_all();
}

void GxListingExecutor::watch (const std::shared_ptr<State>& state)
{
    // A thread of the executor, alive while tasks wait for a place that tasks stuck in hung drives hold.
    pthread_setname_np (pthread_self(), "gx-listing-watch");
    std::unique_lock<std::mutex> held (state->lock);

    while (! state->closing && state->needsThread())
    {
        const auto now = GxListingClock::now();
        if (state->mayStartThread (now))
        {
            state->startThread (state);
            continue;
        }

        // Woken early when a task ends or begins, or work comes.
        if (const auto next = state->nextStall (now); next.has_value())
            state->changed.wait_until (held, *next);
        else
            state->changed.wait (held);
    }

    state->watching = false;
    state->changed.notify_all();
}
