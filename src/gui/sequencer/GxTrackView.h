#pragma once

#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "gui/sequencer/GxTrackStepView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxManager;
class GxPlayhead;

/** One row of the step grid: the 32 cells of a track in four beat groups, and the mouse editing of its steps.
    Steps mode switches steps and paints the new state over the steps the pointer enters; lock-steps mode does the
    same with the step locks; the value modes nudge the pressed step by one and then follow a vertical drag over
    the whole range. Each press is one undo action, closed on release. Message thread only. */
class GxTrackView final : public juce::Component, private GxTrack::Listener, private GxSample::Listener
{
public:
    GxTrackView (GxManager& manager, GxPlayhead& playhead, GxTrack& track);
    ~GxTrackView() override;

    /** Every cell shows the mode from now on. */
    void setMode (GxSequencerMode newMode);

    /** The cell under a point in row coordinates; null when none (cells beyond the sequence length are empty). */
    GxTrackStepView* getStepViewAt (juce::Point<int> position) const;

    /** Clears every playing mark, repainting only the cells that had one. */
    void cleanStepPositions();

    /** Moves the playing mark to the step the track plays; called by the panel's timer. */
    void updatePosition();

    /** The drop-target highlight; repaints when it changes. */
    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    /** The height of the whole grid, which scales a value drag. */
    void setPanelHeight (float height) noexcept { panelHeight = height; }

    /** Marks the cells inside the range, repainting those whose mark changed. */
    void showRange (const GxTrackRange& range);

    /** Applies the manager's sequence length to the cells and lays them out again. */
    void updateSequenceLength();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    GxTrack& getTrack() const noexcept { return track; }
    GxTrackStepView& getCell (int step) const { return *cells[(size_t) step]; }

private:
    void stepChanged (juce::uint8 track, juce::uint8 step) override;
    void patternChanged() override;
    void rangeChanged (juce::uint8 track, const GxTrackRange& range) override;
    void lockStepsModeActiveChanged (juce::uint8 track, bool on) override;
    void fileUpdated (GxSample*) override;

    void repaintCells();
    void setValue (juce::uint8 step, int value);

    GxManager& manager;
    GxPlayhead& playhead;
    GxTrack& track;
    std::array<std::unique_ptr<GxTrackStepView>, GxTrackBase::numSteps> cells;
    GxSequencerMode mode = GxSequencerMode::Steps;
    juce::uint8 playingStep = 255;
    bool highlighted = false;
    bool painting = false;
    bool paintValue = false;
    juce::Array<juce::uint8> paintedSteps;
    juce::Array<juce::uint8> paintedLocks;
    bool lockStepsMode = false;
    bool valueDragActive = false;
    juce::uint8 valueDragStep = 0;
    int valueDragStart = 0;
    float panelHeight = 100.0f;
    juce::uint8 anchorStep = 255;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxTrackView)
};
