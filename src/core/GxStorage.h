#pragma once

#include <juce_core/juce_core.h>

/** Where the system keeps its files: the application-data root and the music root, with their fixed
    sub-folders. Computed once on first use; creates and reads nothing. Safe to read from any thread. */
class GxStorage final
{
public:
    /** The one process-wide instance, built on the first call by whichever thread makes it. */
    static GxStorage& getInstance();

    const juce::File appDataFolder;
    const juce::File musicFolder;
    const juce::File factorySamplesFolder;
    const juce::File importedSamplesFolder;
    const juce::File exportedLoopsFolder;
    const juce::File presetsFolder;

    /** The file a stored sample path names: relative paths (with either slash) resolve below the music root. */
    juce::File resolveSamplePath (const juce::String& storedPath) const;

private:
    GxStorage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxStorage)
};
