#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** The last guard of a quit: ends the process if it still runs at a deadline. A teardown can be held by what no
    timeout reaches, a job or a device waiting in a drive that stopped answering; the guard's own thread only waits,
    and touches nothing of the program. */
class GxQuitDeadline final
{
public:
    /** Starts waiting on a thread of its own. onPassed runs there once the deadline passes before this object goes;
        by default it names the cause on standard error and ends the process with status 0, the files written so far
        being whole and the others as they were. */
    explicit GxQuitDeadline (std::chrono::steady_clock::time_point deadline,
                             std::function<void()> onPassed = endProcess);

    /** Stops the guard: onPassed is not called once this has returned. */
    ~GxQuitDeadline();

    /** Ends the process at once, without tearing anything down. Any thread. */
    static void endProcess();

private:
    std::mutex lock;
    std::condition_variable stopped;
    bool isStopped = false;
    std::thread waiter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxQuitDeadline)
};
