#include "core/GxOneShotTimer.h"

#include "support/GxTestSupport.h"
#include "support/GxTimerTicks.h"

#include <gtest/gtest.h>

#include <memory>

// A library asks again each time a read holds it back: a burst of asks makes one call, and a library that goes
// before the call leaves nothing waiting to call into it.
TEST (GxOneShotTimerTest, ABurstMakesOneCallAndAnOwnerGoneMakesNone)
{
    int calls = 0;
    GxOneShotTimer timer ([&calls] { ++calls; });
    for (int i = 0; i < 5; ++i)
        timer.callAfter (20);
    EXPECT_TRUE (gxPumpUntil ([&calls] { return calls > 0; }));
    ASSERT_TRUE (gxPumpTimerTicks (5, 20));
    EXPECT_EQ (calls, 1);

    int lateCalls = 0;
    auto gone = std::make_unique<GxOneShotTimer> ([&lateCalls] { ++lateCalls; });
    gone->callAfter (20);
    gone.reset();
    ASSERT_TRUE (gxPumpTimerTicks (5, 20));
    EXPECT_EQ (lateCalls, 0);
}
