#pragma once

#include "gui/browser/GxSampleButton.h"
#include "gui/shell/GxAudioFileDropFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The control strip's sample button: the control-panel style of GxSampleButton that also takes an audio file
    dragged in from the desktop. The track variant lights up while a usable file hovers and loads the first dropped
    file into its track in one undo step; the "Selected: ALL" variant takes nothing. Message thread only. */
class GxSampleButtonMainPanel final : public GxSampleButton, public juce::FileDragAndDropTarget
{
public:
    GxSampleButtonMainPanel (GxManager& manager, juce::uint8 trackIndex,
                             const juce::File::NaturalFileComparator& comparator, bool allTracks);
    ~GxSampleButtonMainPanel() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;

private:
    GxAudioFileDropFilter dropFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSampleButtonMainPanel)
};
