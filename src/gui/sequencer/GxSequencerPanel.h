#pragma once

#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"
#include "gui/panels/GxVolumeMeterView.h"
#include "gui/sequencer/GxDragButton.h"
#include "gui/sequencer/GxLineDots.h"
#include "gui/sequencer/GxTrackView.h"
#include "gui/shell/GxAudioFileDropFilter.h"
#include "gui/shell/GxFrameClock.h"
#include "gui/shell/looks/GxSoloMuteButtonLAF.h"
#include "gui/shell/looks/GxTrackSelectorLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The step grid: eight track rows with, per track, solo, mute, erase and lock buttons, a drag handle, a selector
    and a level meter, plus the dotted lines between the beat groups.

    It is also the drop target of two drags: a track's handle dropped on another row copies the track there, and
    audio files from the desktop load onto consecutive tracks from the row the pointer was last over, one file per
    track at most. Each drop is one undo action. While the transport runs, a frame clock moves the playing marks at
    the window's frames, repainting only the cells that change. Message thread only. */
class GxSequencerPanel final : public juce::Component,
                               public juce::DragAndDropContainer,
                               public juce::DragAndDropTarget,
                               public juce::FileDragAndDropTarget,
                               private GxManager::Listener,
                               private GxTrack::Listener,
                               private GxSample::Listener,
                               private juce::Button::Listener,
                               private GxPlayhead::Listener
{
public:
    explicit GxSequencerPanel (GxManager& manager);
    ~GxSequencerPanel() override;

    void resized() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Whether the rows' playing marks follow the play head, at every frame; only while the transport runs. */
    bool isFollowingPlayhead() const noexcept { return follow.isRunning(); }

    /** The panel's backdrop: the panel gradient and, while the selectors show, their shadows. */
    class Background final : public juce::Component
    {
    public:
        explicit Background (GxSequencerPanel& panel);
        void paint (juce::Graphics& g) override;

    private:
        GxSequencerPanel& panel;
        juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 21, {} };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Background)
    };

    /** Every part of the panel but the meters, buffered to one picture that a panel sliding over the grid draws
        again at each of its steps; the meters lie above it. Over the children, a soft orange glow marks every
        locked track. */
    class Grid final : public juce::Component
    {
    public:
        explicit Grid (GxSequencerPanel& panel);
        void paintOverChildren (juce::Graphics& g) override;

    private:
        GxSequencerPanel& panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Grid)
    };

    std::array<std::unique_ptr<GxTrackView>, 8> rows;
    std::array<std::unique_ptr<juce::TextButton>, 8> solo;
    std::array<std::unique_ptr<juce::TextButton>, 8> mute;
    std::array<std::unique_ptr<juce::DrawableButton>, 8> erase;
    std::array<std::unique_ptr<juce::DrawableButton>, 8> lock;
    std::array<std::unique_ptr<GxDragButton>, 8> drag;
    std::array<std::unique_ptr<juce::TextButton>, 8> selector;
    std::array<std::unique_ptr<GxLineDots>, 3> dots;
    std::array<std::unique_ptr<GxVolumeMeterView>, 8> meters;

    /** The height of one row, set by the layout. */
    float getRowHeight() const noexcept { return rowHeight; }

    /** Drag handles of tracks without a sample fade back. */
    void setAlphaSampleLoaded();

private:
    /** One track's row: its steps, solo, mute, erase, drag handle, lock, selector and meter. */
    void buildRow (int trackIndex);
    void buildSoloAndMute (int trackIndex, const GxTrack& track);
    void buildEraseAndDrag (int trackIndex);
    void buildLockAndSelector (int trackIndex, const GxTrack& track);

    void sequencerModeChanged (GxSequencerMode mode) override;
    void selectedTrackChanged (juce::uint8 track) override;
    void sequenceLengthChanged (juce::uint8 length) override;
    void currentEditorPanelChanged (GxEditorPanel panel) override;
    void soloChanged (juce::uint8 track, bool on) override;
    void muteChanged (juce::uint8 track, bool on) override;
    void lockTrackChanged (juce::uint8 track, bool on) override;
    void fileUpdated (GxSample*) override;
    void followPlayhead();
    void buttonClicked (juce::Button* button) override;
    void transportChanged (bool playing) override;

    void highlightDropRows();
    void clearHighlights();

    GxManager& manager;
    GxAudioFileDropFilter dropFilter { manager.getFormatManager() };
    GxSoloMuteButtonLAF soloLook { true, false };
    GxSoloMuteButtonLAF muteLook { false, false };
    GxTrackSelectorLAF selectorLook;
    Grid grid { *this };
    std::unique_ptr<Background> background;

    float rowHeight = 0.0f;
    juce::uint8 dragSourceTrack = 255;
    juce::uint8 dragTargetTrack = 255;
    juce::uint8 fileDropCount = 0;
    juce::uint8 fileDropStartRow = 255;

    // Last: it stops before anything it moves goes.
    GxFrameClock follow { [this] { followPlayhead(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxSequencerPanel)
};
