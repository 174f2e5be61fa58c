#include "core/GxLargeDecodeGate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace
{
// A sleeping job is woken by the gate's release, by a job added to the pool and by its own stop signal; this only
// bounds a wake-up lost to a job that was counted in the short moment between runs.
constexpr int ticketRecheckMs = 100;
constexpr auto blockingRecheck = std::chrono::milliseconds (50);

/** Tickets of one pool waiting for the gate, and those of them that are on a thread, inside Ticket::enter. */
struct PoolLine
{
    int inLine = 0;
    int onThread = 0;
};

struct GateState
{
    std::mutex mutex;
    std::condition_variable freed;
    bool busy = false;
    std::map<const juce::ThreadPool*, PoolLine> lines;
    std::vector<juce::Thread*> sleepers;
};

GateState& gateState()
{
    static GateState state;
    return state;
}
} // namespace

bool GxLargeDecodeGate::isLarge (juce::Point<int> size) noexcept
{
    return (juce::int64) size.x * size.y > largePixels;
}

//==============================================================================
GxLargeDecodeGate::Pass::~Pass()
{
    release();
}

GxLargeDecodeGate::Pass::Pass (Pass&& other) noexcept : held (std::exchange (other.held, false))
{}

GxLargeDecodeGate::Pass& GxLargeDecodeGate::Pass::operator= (Pass&& other) noexcept
{
    if (this != &other)
    {
        release();
        held = std::exchange (other.held, false);
    }
    return *this;
}

void GxLargeDecodeGate::Pass::release() noexcept
{
    if (! std::exchange (held, false))
        return;

    auto& gate = gateState();
    const std::scoped_lock lock (gate.mutex);
    gate.busy = false;
    for (auto* thread : gate.sleepers)
        thread->notify();
    gate.freed.notify_all();
}

GxLargeDecodeGate::Pass GxLargeDecodeGate::enter (const std::function<bool()>& shouldStop)
{
    auto& gate = gateState();
    std::unique_lock lock (gate.mutex);
    while (gate.busy)
    {
        if (shouldStop && shouldStop())
            return {};
        gate.freed.wait_for (lock, blockingRecheck);
    }

    gate.busy = true;
    return Pass (true);
}

//==============================================================================
GxLargeDecodeGate::Ticket::Ticket (juce::ThreadPool& poolToUse, juce::ThreadPoolJob& jobToServe)
    : pool (poolToUse), job (jobToServe)
{}

GxLargeDecodeGate::Ticket::~Ticket()
{
    if (! inLine)
        return;

    auto& gate = gateState();
    const std::scoped_lock lock (gate.mutex);
    if (--gate.lines[&pool].inLine == 0)
        gate.lines.erase (&pool);
}

GxLargeDecodeGate::Pass GxLargeDecodeGate::Ticket::enter()
{
    auto* const thread = juce::Thread::getCurrentThread();
    if (thread == nullptr)
    {
        // Not on a pool thread after all: nothing else would run here meanwhile.
        jassertfalse;
        return GxLargeDecodeGate::enter ([this] { return job.shouldExit(); });
    }

    auto& gate = gateState();
    auto registered = false;
    job.addListener (this);
    const auto leave = [&] (bool took)
    {
        job.removeListener (this);
        const std::scoped_lock lock (gate.mutex);
        auto& line = gate.lines[&pool];
        if (registered)
        {
            gate.sleepers.erase (std::remove (gate.sleepers.begin(), gate.sleepers.end(), thread), gate.sleepers.end());
            --line.onThread;
        }
        if (took && inLine)
        {
            --line.inLine;
            inLine = false;
        }
        if (line.inLine == 0)
            gate.lines.erase (&pool);
        return Pass (took);
    };

    for (;;)
    {
        {
            const std::scoped_lock lock (gate.mutex);
            if (! gate.busy)
            {
                gate.busy = true;
                break;
            }

            auto& line = gate.lines[&pool];
            if (! inLine)
            {
                inLine = true;
                ++line.inLine;
            }
            if (! registered)
            {
                // Registered under the same lock as the look at busy: a release after it wakes this thread.
                registered = true;
                gate.sleepers.push_back (thread);
                ++line.onThread;
            }
        }

        if (job.shouldExit() || poolHasOtherJobs())
            return leave (false);

        sleeper = thread;
        if (! job.shouldExit())
            thread->wait (ticketRecheckMs);
        sleeper = nullptr;
    }

    return leave (true);
}

bool GxLargeDecodeGate::Ticket::poolHasOtherJobs() const
{
    int idleInLine = 0;
    {
        auto& gate = gateState();
        const std::scoped_lock lock (gate.mutex);
        if (const auto line = gate.lines.find (&pool); line != gate.lines.end())
            idleInLine = line->second.inLine - line->second.onThread;
    }

    // The jobs that no thread runs now, less those waiting for the gate themselves.
    const auto idle = pool.getNamesOfAllJobs (false).size() - pool.getNamesOfAllJobs (true).size();
    return idle > idleInLine;
}

void GxLargeDecodeGate::Ticket::exitSignalSent()
{
    // Called under the pool's lock: only wakes the thread.
    if (auto* thread = sleeper.load())
        thread->notify();
}
