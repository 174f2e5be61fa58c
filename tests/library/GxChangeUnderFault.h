#pragma once

#include "core/GxCheckedFileStream.h"
#include "library/store/GxJournal.h"
#include "support/GxTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

/** Something that keeps a library's change out of its index while it lasts, and perhaps out of its journal too. */
struct GxIndexFault
{
    const char* name;
    std::function<void()> fault, mend;
    /** True when the change's record still reaches the journal. */
    bool isRecorded;
};

/** A folder in the index's place, a disk with room for a record but not for the index (which must be large enough
    for the difference to tell), and a record that cannot be synced. */
inline std::vector<GxIndexFault> gxIndexFaults (const juce::File& index)
{
    return {
        { "a folder holds the index's place", [index] { ASSERT_TRUE (index.deleteFile() && index.createDirectory()); },
          [index] { ASSERT_TRUE (index.deleteRecursively()); }, true },
        // The record is far smaller than the index, which cannot be written in what is left.
        { "the disk takes the record but not the index",
          [index] { GxCheckedFileStream::limitFreeSpaceForTesting (index.getSize() / 2); },
          [] { GxCheckedFileStream::limitFreeSpaceForTesting (std::nullopt); }, true },
        { "the record cannot be synced",
          []
          {
              GxJournal::useSyncForTesting (
                  [] (int)
                  {
                      errno = EIO;
                      return -1;
                  });
          },
          [] { GxJournal::useSyncForTesting (nullptr); }, false },
    };
}

/** A library as a test watches it while a change is made under a fault. */
struct GxLibraryUnderFault
{
    juce::File index;
    juce::String rootTag;
    /** Text the changed entry holds, in its record and in the index. */
    juce::String entry;
    std::function<bool()> isWritingIndex, isSaveFailureTold;
};

/** What became of a change made under a fault, noted before the fault was mended. */
struct GxChangeUnderFault
{
    /** False when the write neither ended nor was told as failed within a generous bound. */
    bool isSettled = false;
    bool wasTold = false, wasJournalled = false, isInIndex = false;
};

/** Brings the fault about, makes the change, waits until the library's write is over or its failure told, notes what
    became of the change and mends the fault. Message thread. */
inline GxChangeUnderFault gxMakeChangeUnder (const GxIndexFault& fault, const GxLibraryUnderFault& library,
                                             const std::function<void()>& change)
{
    const auto isJournalled = [&library]
    {
        for (const auto& record : GxJournal::read (library.index, library.rootTag, {}).records)
            if (record.mine != nullptr && record.mine->toString().contains (library.entry))
                return true;
        return false;
    };

    // A checkpoint still to come of what was made before would write the index under the fault too, and on the
    // pretended full disk take the room the change's record is meant to find.
    EXPECT_TRUE (gxPumpUntil ([&library] { return ! library.isWritingIndex(); }, 60000));
    fault.fault();
    change();
    GxChangeUnderFault seen;
    seen.isSettled =
        gxPumpUntil ([&library] { return ! library.isWritingIndex() || library.isSaveFailureTold(); }, 60000);
    gxPumpPosted();
    seen.wasTold = library.isSaveFailureTold();
    seen.wasJournalled = isJournalled();
    seen.isInIndex = library.index.loadFileAsString().contains (library.entry);
    fault.mend();
    return seen;
}
