#pragma once

#include <juce_core/juce_core.h>

/** Orders files by their file names, then by their folders: juce::String::compareNatural, which ignores letter case
    and compares runs of digits by value, so "kick 2.wav" comes before "kick 10.wav" and ".../Kit 2/kick.wav" before
    ".../Kit 10/kick.wav". Two files are one member of a set only when their whole paths are one: names or folders
    that differ only in letter case stay apart, in a fixed order. The sample library's lists and its index keep this
    order. Any thread. */
struct GxSampleFileOrder
{
    bool operator() (const juce::File& a, const juce::File& b) const
    {
        return inOrder (a.getFileName(), a.getFullPathName(), b.getFileName(), b.getFullPathName());
    }

    /** The same order for full paths whose file names were taken out already. */
    static bool inOrder (const juce::String& nameA, const juce::String& pathA, const juce::String& nameB,
                         const juce::String& pathB);
};
