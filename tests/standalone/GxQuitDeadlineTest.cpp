#include "standalone/GxQuitDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (GxQuitDeadlineTest, APassedDeadlineActsOnTheGuardsOwnThread)
{
    juce::WaitableEvent passed;
    std::atomic<bool> isOnAnotherThread { false };
    const auto testThread = std::this_thread::get_id();

    const GxQuitDeadline deadline (std::chrono::steady_clock::now(),
                                   [&]
                                   {
                                       isOnAnotherThread = std::this_thread::get_id() != testThread;
                                       passed.signal();
                                   });

    // The test thread stands for a teardown that never ends: it only waits.
    ASSERT_TRUE (passed.wait (60000));
    EXPECT_TRUE (isOnAnotherThread.load());
}

TEST (GxQuitDeadlineTest, AGuardThatGoesFirstNeverActs)
{
    std::atomic<bool> hasPassed { false };

    // Its going must not wait for the deadline: an hour would fail the test by its time limit.
    {
        const GxQuitDeadline deadline (std::chrono::steady_clock::now() + std::chrono::hours (1),
                                       [&] { hasPassed = true; });
    }

    EXPECT_FALSE (hasPassed.load());
}
