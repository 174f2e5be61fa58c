#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class GxManager;

/** Gives tracks a random other audio file from the folder of their current sample, as the dice buttons of the
    control panel and of the library's sample lanes do. The folders are listed on the shared pool, so a folder of
    thousands of files never holds up the window; the loads follow on the message thread in one undo step, and
    only for the tracks that still hold the file they held at the click and are still not locked. Tracks without a
    sample, locked tracks and folders without another audio file are skipped. Message thread only. */
class GxRandomSampleDraw final
{
public:
    explicit GxRandomSampleDraw (GxManager& manager);
    ~GxRandomSampleDraw();

    /** Starts a draw for a track number: 1 to 8 for one track, 0 for all eight. */
    void start (juce::uint8 trackNumber);

    /** True from a start until every draw started has been handed on. */
    bool isListing() const noexcept { return drawsUnderWay > 0; }

    /** One track's part of a draw: the file it held at the click, and its folder's audio files once listed. */
    struct Target
    {
        juce::uint8 track;
        juce::String currentPath;
        juce::Array<juce::File> files;
    };

private:
    class ListingJob;

    void finish (const std::vector<Target>& targets);

    GxManager& manager;
    int drawsUnderWay = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxRandomSampleDraw)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRandomSampleDraw)
};
