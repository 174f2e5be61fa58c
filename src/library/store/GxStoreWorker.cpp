#include "library/store/GxStoreWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using StoreClock = std::chrono::steady_clock;

// How long the last holder waits for a running step to end before it leaves the thread to finish it alone.
constexpr auto storeWorkerEndWait = std::chrono::milliseconds (500);

// Steps running now on the threads of every worker of the process, ended ones' included.
std::atomic<int> stepsRunning { 0 };
} // namespace

struct GxStoreWorker::Shared
{
    struct Entry
    {
        std::shared_ptr<Client> client;
        StoreClock::time_point due;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    bool isExiting = false;
    bool hasEnded = false;
    std::thread::id threadId;

    // The entry due first, entries.end() when there is none. Called with the mutex held.
    std::vector<Entry>::iterator next()
    {
        auto first = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (first == entries.end() || it->due < first->due)
                first = it;
        return first;
    }

    // Called with the mutex held.
    void schedule (std::shared_ptr<Client> client, StoreClock::time_point due)
    {
        for (auto& entry : entries)
            if (entry.client == client)
            {
                entry.due = std::min (entry.due, due);
                return;
            }
        entries.push_back ({ std::move (client), due });
    }

    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! isExiting)
        {
            const auto first = next();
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

            auto client = std::move (first->client);
            entries.erase (first);
            lock.unlock();
            ++stepsRunning;
            const auto delayMs = client->runStep();
            --stepsRunning;
            lock.lock();
            if (delayMs >= 0 && ! isExiting)
                schedule (std::move (client), StoreClock::now() + std::chrono::milliseconds (delayMs));
        }

        entries.clear();
        hasEnded = true;
        changed.notify_all();
    }
};

GxStoreWorker::GxStoreWorker() : shared (std::make_shared<Shared>())
{
    // The thread holds what it works on, so that it may finish a step after the last holder has gone.
    std::thread thread ([s = shared] { s->loop(); });
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        shared->threadId = thread.get_id();
    }
    thread.detach();
}

GxStoreWorker::~GxStoreWorker()
{
    std::unique_lock<std::mutex> lock (shared->mutex);
    shared->isExiting = true;
    shared->changed.notify_all();
    shared->changed.wait_for (lock, storeWorkerEndWait, [this] { return shared->hasEnded; });
}

void GxStoreWorker::run (std::shared_ptr<Client> client, int delayMs)
{
    if (client == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (shared->mutex);
    if (shared->isExiting)
        return;
    shared->schedule (std::move (client), StoreClock::now() + std::chrono::milliseconds (juce::jmax (0, delayMs)));
    shared->changed.notify_all();
}

void GxStoreWorker::forget (const Client& client)
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    std::erase_if (shared->entries, [&client] (const Shared::Entry& entry) { return entry.client.get() == &client; });
}

bool GxStoreWorker::isWorkerThread() const noexcept
{
    const std::lock_guard<std::mutex> lock (shared->mutex);
    return std::this_thread::get_id() == shared->threadId;
}

bool GxStoreWorker::isAnyStepRunning() noexcept
{
    return stepsRunning.load() > 0;
}
