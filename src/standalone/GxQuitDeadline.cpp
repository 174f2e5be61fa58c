/*
 * One thread sleeps until the destructor's flag or the deadline ends its wait, and runs the
 * callback only in the second case.
 */
#include "standalone/GxQuitDeadline.h"

#include <cstring>
#include <unistd.h>

GxQuitDeadline::GxQuitDeadline (std::chrono::steady_clock::time_point deadline, std::function<void()> onPassed)
{
    waiter = std::thread (
        [this, deadline, onPassed = std::move (onPassed)]
        {
            std::unique_lock hold (lock);
            // This returns the flag, not what ended the wait: a stop set right at the deadline
            // still wins.
            if (stopped.wait_until (hold, deadline, [this] { return isStopped; }))
                return;

            hold.unlock();
            onPassed();
        });
}

GxQuitDeadline::~GxQuitDeadline()
{
    {
        const std::scoped_lock hold (lock);
        isStopped = true;
    }
    stopped.notify_all();
    // If onPassed has already begun, this blocks until it returns.
    waiter.join();
}

void GxQuitDeadline::endProcess()
{
    // Only system calls: whatever holds the quit may hold a lock of the C library's streams too.
    const char message[] = "Trommix 3: the quit did not end in time and was cut short\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, std::strlen (message));
    ::_exit (0);
}
