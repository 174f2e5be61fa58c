#pragma once

#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "gui/browser/GxLibraryPanel.h"
#include "gui/browser/GxSampleButton.h"
#include "gui/shell/GxAudioFileDropFilter.h"

#include <functional>

/** One track's lane beside the lists: its number (held to audition), solo, mute, random sample, lock, clear, and
    the sample's name with previous/next arrows; samples, presets and desktop audio files are dropped onto it. Every
    part carries a component ID beginning with "sL", so that a preset drag released here is known as a lane drop.
    Message thread only. */
class GxLibraryPanel::SampleLane final : public juce::Component,
                                         public juce::DragAndDropTarget,
                                         public juce::FileDragAndDropTarget,
                                         private GxTrack::Listener,
                                         private GxSample::Listener
{
public:
    SampleLane (juce::uint8 trackIndex, GxLibraryPanel* owner);
    ~SampleLane() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int, int) override;
    void fileDragMove (const juce::StringArray& files, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

    /** Opens the file chooser that loads a file into the track. */
    void chooseFile();

    const juce::uint8 trackIndex;
    juce::TextButton trackButton;
    GxDrawableButton diceButton { {}, juce::DrawableButton::ImageFitted };
    bool highlighted = false;
    bool auditioning = false;
    GxLibraryPanel* owner;
    GxManager* manager;
    GxSample* sample;
    juce::TextButton soloButton { "S" }, muteButton { "M" };
    GxDrawableButton lockButton { {}, juce::DrawableButton::ImageFitted };
    GxDrawableButton clearButton { {}, juce::DrawableButton::ImageFitted };
    std::unique_ptr<GxSampleButton> sampleButton;
    GxAudioFileDropFilter dropFilter;

private:
    void buildTrackButton();
    void buildSoloAndMute (const GxTrack&);
    void buildSampleTools (const GxTrack&);
    void buildSampleButton();

    void fileUpdated (GxSample*) override;
    void soloChanged (juce::uint8, bool on) override;
    void muteChanged (juce::uint8, bool on) override;
    void trackSampleLockedChanged (juce::uint8, bool locked) override;

    void setHighlight (bool on);
    void highlightFrom (int count);
    void clearAllHighlights();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLane)
};
