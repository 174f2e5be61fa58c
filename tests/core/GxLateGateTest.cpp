#include "core/GxLateGate.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr auto generous = 30s;

/** True once the gate refuses a pass: a close has begun. */
bool refusesSoon (GxLateGate& gate)
{
    const auto until = std::chrono::steady_clock::now() + generous;
    while (std::chrono::steady_clock::now() < until)
    {
        if (! gate.enter())
            return true;
        std::this_thread::yield();
    }
    return false;
}
} // namespace

// The ending must not destroy what a late thread still uses: it waits for every pass given before it began, and
// gives none after.
TEST (GxLateGateTest, AClosingWaitsForThePassesItFoundAndGivesNoneAfter)
{
    GxLateGate gate;
    std::optional<GxLateGate::Pass> held;
    held.emplace (gate.enter());
    ASSERT_TRUE (*held);

    // A pass moved on is still one hold, given back once.
    GxLateGate::Pass moved (std::move (*held));
    held.reset();

    std::atomic<bool> hasClosed { false };
    auto closing = std::async (std::launch::async,
                               [&]
                               {
                                   const auto allBack = gate.close (generous);
                                   hasClosed = true;
                                   return allBack;
                               });

    ASSERT_TRUE (refusesSoon (gate));
    EXPECT_FALSE (hasClosed.load());

    {
        const auto givenBack = std::move (moved);
    }
    EXPECT_TRUE (closing.get());
    EXPECT_FALSE (gate.enter());

    // A host that starts JUCE again opens the gate again.
    gate.open();
    EXPECT_TRUE (gate.enter());
}

// A thread left in a drive that never answers holds the ending up only for the time it was given.
TEST (GxLateGateTest, AClosingGivesUpOnAPassNotGivenBackInTime)
{
    GxLateGate gate;
    const auto stuck = gate.enter();
    ASSERT_TRUE (stuck);

    EXPECT_FALSE (gate.close (50ms));
    EXPECT_FALSE (gate.enter());
}
