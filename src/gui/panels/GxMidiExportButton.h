#pragma once

#include "gui/panels/GxExportDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class GxManager;

/** A drag button of the export panel for a track's (1..8, or 0 for all) MIDI file: once a drag leaves the button it
    writes the file into the temporary folder and drags it out of the window. A file that cannot be written is
    reported with a popup and starts no drag. Message thread only. */
class GxMidiExportButton final : public juce::Button
{
public:
    GxMidiExportButton (GxManager&, juce::uint8 track);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** "seq_", the time to the second and a count of the drags of this process, ".mid": a second drag within the
        same second never overwrites a file another program may still be reading. */
    static juce::String fileNameAt (juce::Time, int count);

    const juce::uint8 track;
    GxExportDrag drag;
    /** Where the files go: the system's temporary folder. */
    juce::File folder;

private:
    GxManager& manager;
    // One file per press: the drag events that follow the first one outside the button start nothing more.
    bool exportedThisPress = false;

    static std::atomic<int> dragCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxMidiExportButton)
};
