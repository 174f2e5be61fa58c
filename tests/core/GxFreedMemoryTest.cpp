#include "core/GxFreedMemory.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
double residentMegabytes()
{
    const auto pages = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
    return pages[1].getDoubleValue() * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Holds 200 MB in small blocks, one in every 64 of them kept past the rest: freed, the rest leave holes the
    allocator keeps, as a library's lists do when a read replaces them. */
struct Fragmented
{
    std::vector<std::unique_ptr<char[]>> kept, freed;

    Fragmented()
    {
        for (int i = 0; i < 200 * 1024; ++i)
        {
            auto block = std::make_unique<char[]> (1000);
            std::fill_n (block.get(), 1000, (char) i);
            (i % 64 == 0 ? kept : freed).push_back (std::move (block));
        }
    }
};
} // namespace

TEST (GxFreedMemory, WhatWasFreedGoesBackOnlyOnceTheStandaloneProgramAskedForIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#else
    Fragmented memory;
    memory.freed.clear();
    const auto afterFree = residentMegabytes();

    // Not asked for, as in a host's process: what a host holds is its own.
    GxFreedMemory::giveBack();
    EXPECT_GT (residentMegabytes(), afterFree - 50.0);

    GxFreedMemory::giveBackNow();
    EXPECT_LT (residentMegabytes(), afterFree - 100.0);
#endif
}

// A library's lists are freed as ever until the standalone program's end asks otherwise; from then on what is handed
// over is kept, so that the process's end takes it back at once.
TEST (GxFreedMemory, WhatALibraryHandsOverIsKeptOnlyOnceTheProgramsEndAskedForIt)
{
    auto freedAsEver = std::make_shared<std::vector<int>> (1000, 1);
    const std::weak_ptr<std::vector<int>> freedWatch = freedAsEver;
    GxFreedMemory::keepUntilExit (freedAsEver);
    freedAsEver.reset();
    EXPECT_TRUE (freedWatch.expired()) << "kept while the program still runs";

    GxFreedMemory::keepUntilExitFromNowOn();
    std::set<juce::String> list { "a", "b" };
    auto kept = std::make_shared<std::vector<int>> (1000, 2);
    const std::weak_ptr<std::vector<int>> keptWatch = kept;
    GxFreedMemory::keepUntilExit (kept);
    GxFreedMemory::keepUntilExit (std::move (list));
    kept.reset();
    EXPECT_FALSE (keptWatch.expired());
    EXPECT_TRUE (list.empty()) << "a list handed over is taken whole, not copied";
}
