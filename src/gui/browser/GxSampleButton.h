#pragma once

#include "core/GxListingExecutor.h"
#include "core/GxSample.h"
#include "gui/shell/GxDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GxManager;
class GxSampleManager;
class GxTrack;

/** The button that shows the name of one track's sample, with arrows at its ends that load the previous or the next
    audio file of the sample's folder (natural name order, wrapping at both ends). A click on the button itself is
    its owner's business (onClick or a button listener).

    The all-tracks variant shows "Selected: ALL", has no arrows and follows no sample. The control-panel style draws
    no background of its own except the drop highlight; the lane style draws a filled pill.

    The folder is listed on the listing threads: a folder of thousands of files never holds up the window. The load and
    its undo step follow on the message thread when the listing is done. Message thread only. */
class GxSampleButton : public juce::TextButton, protected GxSample::Listener
{
public:
    /** The comparator orders the folder for the arrows; the button keeps a reference, so it must outlive it. */
    GxSampleButton (GxManager& manager, juce::uint8 trackIndex, const juce::File::NaturalFileComparator& comparator,
                    bool controlPanelStyle, bool allTracks);
    ~GxSampleButton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Loads the file direction places away (-1 previous, +1 next) in the sample's folder into the track, in one
        undo step, once the folder is listed. Nothing happens, and no undo step is taken, when the track has no
        sample or its folder holds fewer than two audio files, or when the track no longer holds the file it held
        at the click once the listing arrives. Clicks made while a listing runs add up, so two quick clicks step
        two files on. */
    void stepFile (int direction);

    /** What the button shows: the loaded sample's name; while the track awaits a file that is not there (its drive
        away), that file's name marked missing, so that the track does not pass for an empty one; empty for an empty
        track, which shows "+". The MIDI edition plays no file: nothing of its is missing. */
    juce::String getShownName() const;

    /** True while the button names a file that is not there. */
    bool showsMissingFile() const;

    /** What follows the name of a file that is not there. */
    static constexpr const char* missingMark = " (missing)";

    /** True while desktop files hover over the button (only the control-panel variant sets it). */
    bool isFileDragHighlighted() const noexcept { return fileDragHighlight; }

    /** True from a click of an arrow until its load has been handed on (or found impossible). */
    bool isListingFolder() const noexcept { return listingFolder; }

    /** The arrows; null in the all-tracks variant. */
    GxDrawableButton* getPreviousArrow() const noexcept { return previousArrow.get(); }
    GxDrawableButton* getNextArrow() const noexcept { return nextArrow.get(); }

    bool isAllTracks() const noexcept { return allTracks; }
    juce::uint8 getTrackIndex() const noexcept { return trackIndex; }

    /** The files directly inside folder that wildcard matches, sorted with the comparator. Any thread; stops early,
        with what it has, when shouldStop says so. */
    static juce::Array<juce::File> listAudioFiles (const juce::File& folder, const juce::String& wildcard,
                                                   juce::File::NaturalFileComparator comparator,
                                                   const std::function<bool()>& shouldStop = {});

    /** The index of the file offset places away from position in a list of count files, wrapping round; from no
        position (-1, a file missing from the list), one step forward is the first file and one back the last. */
    static int wrappedIndex (int position, int offset, int count) noexcept;

protected:
    void fileUpdated (GxSample*) override;

    const juce::uint8 trackIndex;
    bool fileDragHighlight = false;
    GxManager& manager;
    GxSampleManager* const sampleManager;
    GxTrack* const track;
    GxSample* const sample;
    const juce::File::NaturalFileComparator& comparator;
    std::unique_ptr<GxDrawableButton> previousArrow, nextArrow;
    const bool controlPanelStyle;
    const bool allTracks;

private:
    class ListingJob;
    void listingFinished (const juce::String& currentPath, const juce::Array<juce::File>& files);

    bool listingFolder = false;
    int pendingOffset = 0;
    juce::SharedResourcePointer<GxListingExecutor> listings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleButton)
};
