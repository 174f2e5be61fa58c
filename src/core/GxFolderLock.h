#pragma once

#include <juce_core/juce_core.h>

/** An exclusive lock on a folder, shared by every process that asks for the same folder: the copies of the program
    that write one index there take it around the reread, merge and write, so two writes never interleave. Held from
    construction until destruction. Without a folder to lock it holds nothing, and the caller goes ahead as it would
    have alone. Any thread but the audio thread; it may wait for another process. */
class GxFolderLock final
{
public:
    explicit GxFolderLock (const juce::File& folder);
    ~GxFolderLock();

private:
    const int descriptor;

    JUCE_DECLARE_NON_COPYABLE (GxFolderLock)
};
