/*
 * Counts handed-out passes under one mutex, so each enter() is either counted before a close or
 * refused by it.
 */
#include "core/GxLateGate.h"

#include <utility>

GxLateGate::Pass::Pass (Pass&& other) noexcept : gate (std::exchange (other.gate, nullptr))
{}

GxLateGate::Pass::~Pass()
{
    // Null after a move or a refusal, so each counted pass leaves once.
    if (gate != nullptr)
        gate->leave();
}

GxLateGate::Pass GxLateGate::enter()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (isClosed)
        return Pass (nullptr);
    ++holders;
    return Pass (this);
}

void GxLateGate::leave()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (--holders == 0)
        left.notify_all();
}

bool GxLateGate::close (std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> guard (lock);
    isClosed = true;
    // Waiting releases the lock, letting leave() count down; after a timeout the gate stays
    // closed.
    return left.wait_for (guard, wait, [this] { return holders == 0; });
}

void GxLateGate::open()
{
    const std::lock_guard<std::mutex> guard (lock);
    isClosed = false;
}
