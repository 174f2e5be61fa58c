#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class GxManager;

/** Gives tracks a random other audio file from the folder of their current sample: the random-sample command of the
    controls manager (which a learned MIDI control runs) and the dice buttons of the control panel and of the
    library's sample lanes all draw through it. The folders are listed on the shared pool, so a folder of thousands
    of files never holds up the window; the loads follow on the message thread in one undo step, and only for the
    tracks that still hold the file they held at the start and are still not locked. Tracks without a sample, locked
    tracks and folders without another audio file are skipped; a draw that gives no track a new file takes no undo
    step. Message thread only, except the static functions. */
class GxRandomSampleDraw final
{
public:
    explicit GxRandomSampleDraw (GxManager& manager);
    ~GxRandomSampleDraw();

    /** Starts a draw for a track number: 1 to 8 for one track, 0 for all eight. whenDone, when given, runs on the
        message thread once the draw's loads have been started (after a draw that changed nothing too), but not when
        this object goes before the listing is back. */
    void start (juce::uint8 trackNumber, std::function<void()> whenDone = {});

    /** True from a start until every draw started has been handed on. */
    bool isListing() const noexcept { return drawsUnderWay > 0; }

    /** One track's part of a draw: the file it held at the start, and its folder's audio files once listed. */
    struct Target
    {
        juce::uint8 track;
        juce::String currentPath;
        juce::Array<juce::File> files;
    };

    /** The files matching the wildcard directly in the folder of currentPath (the path up to its last separator),
        in the order of GxFolderListing::scan; empty when the path has no folder or the folder does not exist. Stops
        early once shouldStop says so. Reads the disk: any thread but the audio thread. */
    static juce::Array<juce::File> listFolderOf (const juce::String& currentPath, const juce::String& wildcard,
                                                 const std::function<bool()>& shouldStop = {});

    /** One of the files other than currentPath (compared exactly), its position drawn with random.nextInt over
        their number; a default juce::File when there is none, without a draw. */
    static juce::File pickOther (const juce::Array<juce::File>& files, const juce::String& currentPath,
                                 juce::Random& random);

private:
    class ListingJob;

    void finish (const std::vector<Target>& targets, const std::function<void()>& whenDone);

    GxManager& manager;
    int drawsUnderWay = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GxRandomSampleDraw)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRandomSampleDraw)
};
