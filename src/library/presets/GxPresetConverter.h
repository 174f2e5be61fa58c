#pragma once

#include <juce_core/juce_core.h>

class GxLibraryHost;

/** Rewrites preset files of the first format (root attribute "v" of 1) in the current format, in place: patterns
    and randomiser settings become blobs, the remix bank becomes "Slot" elements, everything else stays as it was.
    Tells no listener and shows no popup. */
class GxPresetConverter final
{
public:
    /** True when the file's outer element is a preset root (tag compared without regard to case) with an attribute
        "v" of 1 or less. Reads only the outer element. Any thread. */
    [[nodiscard]] static bool isFirstFormat (const juce::File& presetFile);

    /** Converts the file in place when its root has "v" of exactly 1; any other file is left untouched. The new file
        replaces the old one only once it has been written completely. False on any failure (unreadable, not of the
        first format, not written). Any thread; the pool runs it. */
    [[nodiscard]] static bool convertFile (const juce::File& presetFile);

    /** Queues convertFile for the file on the manager's pool and returns at once. The job belongs to the manager,
        so the manager's teardown cancels it. Any thread. */
    static void queueConversion (GxLibraryHost& manager, const juce::File& presetFile);

    GxPresetConverter() = delete;
};
