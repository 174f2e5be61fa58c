#include "standalone/GxQuitSignals.h"

#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

TEST (GxQuitSignalsTest, ASignalFromBeforeTheLoopListensIsCarriedOutOnceItDoes)
{
    ASSERT_TRUE (GxQuitSignals::install());

    // Without the handlers either signal would end this test program here.
    ASSERT_EQ (std::raise (SIGTERM), 0);
    ASSERT_EQ (std::raise (SIGINT), 0);

    int quits = 0;
    {
        GxQuitSignals signals ([&] { ++quits; });
        ASSERT_TRUE (gxPumpUntil ([&] { return quits > 0; }));
        // Both came before anybody listened: one quit carries them out.
        gxPumpPosted();
        EXPECT_EQ (quits, 1);

        ASSERT_EQ (std::raise (SIGTERM), 0);
        ASSERT_TRUE (gxPumpUntil ([&] { return quits == 2; }));
    }

    // Once nobody listens (a program already on its way out), a signal still ends nothing.
    ASSERT_EQ (std::raise (SIGTERM), 0);
    gxPumpPosted();
    EXPECT_EQ (quits, 2);

    // It is remembered for whoever listens next; taken here so that no later test sees it.
    int later = 0;
    GxQuitSignals signals ([&] { ++later; });
    EXPECT_TRUE (gxPumpUntil ([&] { return later == 1; }));
}
