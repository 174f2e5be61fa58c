#include "library/store/GxStoreWorker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using StoreClock = std::chrono::steady_clock;
using Lane = GxStoreWorker::Lane;

// How long the last holder waits for running steps to end before it leaves the threads to finish them alone.
constexpr auto storeWorkerEndWait = std::chrono::milliseconds (500);

// Steps running now on the threads of every worker of the process, ended ones' included.
std::atomic<int> stepsRunning { 0 };

// Processor time of the steps of each lane, in nanoseconds.
std::atomic<juce::int64> recordsCpuNs { 0 }, checkpointsCpuNs { 0 };

juce::int64 threadCpuNs()
{
    timespec now {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return (juce::int64) now.tv_sec * 1000000000 + (juce::int64) now.tv_nsec;
}

// The threads that serve a lane: whole steps are taken by the records lane's thread.
constexpr int recordsThread = 0, checkpointsThread = 1;

bool isServedBy (Lane lane, int thread)
{
    return (lane == Lane::checkpoints) == (thread == checkpointsThread);
}
} // namespace

struct GxStoreWorker::Shared : std::enable_shared_from_this<Shared>
{
    struct Entry
    {
        std::shared_ptr<Client> client;
        Lane lane;
        StoreClock::time_point due;
    };

    // Guards everything below; the condition tells every thread of the worker that something changed.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    bool isExiting = false;
    // The thread serving each lane now, and every thread still running a loop (ones that left the records lane
    // included), so that the end can wait for them.
    std::thread::id servers[2];
    std::vector<std::thread::id> threads;
    int stepsRunningHere = 0;
    bool isWholeRunning = false;
    // The thread running a step as the records lane's server; none once it left the lane, or between steps.
    std::thread::id recordsStepThread;

    // Which worker and lane the calling thread serves, for leaveRecordLane().
    static thread_local Shared* current;
    static thread_local int currentThread;

    // The entry of the lane served by thread due first, entries.end() when there is none. Mutex held.
    std::vector<Entry>::iterator next (int thread)
    {
        auto first = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (isServedBy (it->lane, thread) && (first == entries.end() || it->due < first->due))
                first = it;
        return first;
    }

    // Records come first: a checkpoint starts only while the records lane has nothing to do, so that one begun just
    // before a click cannot take what the click's record needs (the last space on a disk), nor a whole step starve.
    // A checkpoint already running never holds a record back. Mutex held.
    bool isRecordsLaneBusy() const
    {
        const auto now = StoreClock::now();
        return recordsStepThread != std::thread::id()
               || std::any_of (entries.begin(), entries.end(),
                               [now] (const Entry& entry)
                               { return entry.lane != Lane::checkpoints && entry.due <= now; });
    }

    // Mutex held.
    void schedule (std::shared_ptr<Client> client, Lane lane, StoreClock::time_point due)
    {
        for (auto& entry : entries)
            if (entry.client == client && entry.lane == lane)
            {
                entry.due = std::min (entry.due, due);
                return;
            }
        entries.push_back ({ std::move (client), lane, due });
    }

    // Mutex held.
    void startThread (int thread)
    {
        std::thread started ([s = shared_from_this(), thread] { s->loop (thread); });
        servers[thread] = started.get_id();
        threads.push_back (started.get_id());
        started.detach();
    }

    // Mutex held: whether the step due first may start now on the thread's lane.
    bool mayStart (const Entry& first, int thread) const
    {
        if (isWholeRunning)
            return false;
        if (first.lane == Lane::whole)
            return stepsRunningHere == 0;
        return thread == recordsThread || ! isRecordsLaneBusy();
    }

    int runOne (Client& client, Lane lane)
    {
        ++stepsRunning;
        const auto cpuBefore = threadCpuNs();
        const auto delayMs = client.runStepOn (lane);
        (lane == Lane::checkpoints ? checkpointsCpuNs : recordsCpuNs) += threadCpuNs() - cpuBefore;
        --stepsRunning;
        return delayMs;
    }

    void loop (int thread)
    {
        current = this;
        currentThread = thread;
        const auto me = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock (mutex);
        while (! isExiting && servers[thread] == me)
        {
            const auto first = next (thread);
            if (first == entries.end())
            {
                changed.wait (lock);
                continue;
            }

            // A copy: the wait lets go of the lock, and new work may move the entries meanwhile.
            if (const auto due = first->due; due > StoreClock::now())
            {
                changed.wait_until (lock, due);
                continue;
            }
            if (! mayStart (*first, thread))
            {
                changed.wait (lock);
                continue;
            }

            auto client = std::move (first->client);
            const auto lane = first->lane;
            entries.erase (first);
            ++stepsRunningHere;
            isWholeRunning = lane == Lane::whole;
            if (thread == recordsThread)
                recordsStepThread = me;
            lock.unlock();
            const auto delayMs = runOne (*client, lane);
            lock.lock();
            --stepsRunningHere;
            isWholeRunning = false;
            if (recordsStepThread == me)
                recordsStepThread = {};
            if (delayMs >= 0 && ! isExiting)
                schedule (std::move (client), lane, StoreClock::now() + std::chrono::milliseconds (delayMs));
            changed.notify_all();
        }

        if (isExiting)
            entries.clear();
        threads.erase (std::remove (threads.begin(), threads.end(), me), threads.end());
        current = nullptr;
        changed.notify_all();
    }
};

thread_local GxStoreWorker::Shared* GxStoreWorker::Shared::current = nullptr;
thread_local int GxStoreWorker::Shared::currentThread = 0;

GxStoreWorker::GxStoreWorker() : shared (std::make_shared<Shared>())
{
    // The threads hold what they work on, so that they may finish a step after the last holder has gone.
    const std::lock_guard<std::mutex> lock (shared->mutex);
    shared->startThread (recordsThread);
    shared->startThread (checkpointsThread);
}

GxStoreWorker::~GxStoreWorker()
{
    std::unique_lock<std::mutex> lock (shared->mutex);
    shared->isExiting = true;
    shared->changed.notify_all();
    shared->changed.wait_for (lock, storeWorkerEndWait, [this] { return shared->threads.empty(); });
}

void GxStoreWorker::run (std::shared_ptr<Client> client, int delayMs, Lane lane)
{
    Handle target;
    target.shared = shared;
    target.run (std::move (client), delayMs, lane);
}

void GxStoreWorker::Handle::run (std::shared_ptr<Client> client, int delayMs, Lane lane) const
{
    const auto worker = shared.lock();
    if (client == nullptr || worker == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (worker->mutex);
    if (worker->isExiting)
        return;
    worker->schedule (std::move (client), lane,
                      StoreClock::now() + std::chrono::milliseconds (juce::jmax (0, delayMs)));
    worker->changed.notify_all();
}

GxStoreWorker::Handle GxStoreWorker::handle() const
{
    Handle made;
    made.shared = shared;
    return made;
}

void GxStoreWorker::forget (const Client& client)
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    std::erase_if (shared->entries, [&client] (const Shared::Entry& entry) { return entry.client.get() == &client; });
}

void GxStoreWorker::leaveRecordLane()
{
    auto* const worker = Shared::current;
    if (worker == nullptr || Shared::currentThread != recordsThread)
        return;

    const std::lock_guard<std::mutex> lock (worker->mutex);
    if (worker->isExiting || worker->servers[recordsThread] != std::this_thread::get_id())
        return;
    worker->recordsStepThread = {};
    worker->startThread (recordsThread);
    worker->changed.notify_all();
}

bool GxStoreWorker::isWorkerThread() const noexcept
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    const auto& threads = shared->threads;
    return std::find (threads.begin(), threads.end(), std::this_thread::get_id()) != threads.end();
}

bool GxStoreWorker::isAnyStepRunning() noexcept
{
    return stepsRunning.load() > 0;
}

double GxStoreWorker::cpuMsSpent (Lane lane) noexcept
{
    return (double) (lane == Lane::checkpoints ? checkpointsCpuNs : recordsCpuNs).load() / 1.0e6;
}
