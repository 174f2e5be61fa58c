/*
 * Checks that a pan becomes a side letter and a magnitude, or C at zero, even for -128, whose
 * magnitude exceeds a signed char.
 */
#include "core/GxLook.h"

#include <gtest/gtest.h>

TEST (GxLookTest, PanTextsNameTheSideAndMagnitude)
{
    struct Case
    {
        int pan;
        const char* text;
    };
    const Case cases[] = { { -50, "L50" }, { 50, "R50" }, { 0, "C" }, { -1, "L1" }, { 7, "R7" }, { -128, "L128" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        EXPECT_EQ (GxLook::getStringForPan ((signed char) c.pan), juce::String (c.text));
    }
}
