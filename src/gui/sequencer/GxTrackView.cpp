/*
 * Turns mouse gestures on a row of step cells into edits of one track, and shows the track's
 * changes back in the cells. The cells take no clicks, so the row finds the pressed cell by
 * position, opens an undo action and calls the track's setters; the track's listener callbacks
 * then repaint the cells. State set by the press steers the drag until the release clears it. The
 * playing mark is separate: it is polled from the play head and moved from cell to cell. The
 * manager's sequence length decides how many cells get any space.
 */
#include "gui/sequencer/GxTrackView.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "engine/GxPlayhead.h"
#include "gui/shell/GxPaint.h"

namespace
{
// Lies beyond the last cell index, so it can stand for "none" in both playingStep and anchorStep.
constexpr juce::uint8 noStep = 255;

// Both ends are legal values here, although juce::Range usually excludes its end: setValue refuses
// only what lies above it, and clipValue can return it.
juce::Range<int> valueLimits (GxSequencerMode mode)
{
    switch (mode)
    {
        case GxSequencerMode::Density:
            return { 0, 5 };
        case GxSequencerMode::Flam:
            return { 0, 120 };
        case GxSequencerMode::Pan:
            return { -50, 50 };
        case GxSequencerMode::Steps:
        case GxSequencerMode::Pitch:
        case GxSequencerMode::Volume:
            break;
    }
    return { 0, 127 };
}

int stepValue (const GxTrackBase::Step& step, GxSequencerMode mode)
{
    switch (mode)
    {
        case GxSequencerMode::Density:
            return step.density;
        case GxSequencerMode::Pitch:
            return step.pitch;
        case GxSequencerMode::Flam:
            return step.flam;
        case GxSequencerMode::Volume:
            return step.volume;
        case GxSequencerMode::Pan:
            return step.pan;
        case GxSequencerMode::Steps:
            break;
    }
    return 0;
}
} // namespace

GxTrackView::GxTrackView (GxManager& managerToUse, GxPlayhead& playheadToUse, GxTrack& trackToShow)
    : manager (managerToUse), playhead (playheadToUse), track (trackToShow)
{
    setOpaque (true);
    // A local copy of the track's flag, kept current by lockStepsModeActiveChanged.
    lockStepsMode = track.lockStepsModeActive;

    for (size_t s = 0; s < cells.size(); ++s)
    {
        // The cell keeps a reference into track.steps, so later edits need only a repaint, and the
        // track must outlive the row.
        auto cell = std::make_unique<GxTrackStepView> (track.steps[s], (juce::uint8) s);
        cell->sampleLoaded = track.hasLoadedSample();
        cell->sequenceLength = manager.sequenceLength.load();
        // getStepViewAt recognises cells by this prefix.
        cell->setComponentID ("sw" + juce::String ((int) s));
        addAndMakeVisible (*cell);
        cells[s] = std::move (cell);
    }

    // Registered last, so that a callback finds every cell already built.
    track.addListener (this);
    track.sample.addListener (this);
}

GxTrackView::~GxTrackView()
{
    track.sample.removeListener (this);
    track.removeListener (this);
}

void GxTrackView::setMode (GxSequencerMode newMode)
{
    mode = newMode;
    for (auto& cell : cells)
        cell->mode = newMode;
    repaintCells();
}

// Searches from the topmost child down. Visibility is not checked; cells beyond the sequence
// length are missed because resized gives them empty bounds, which contain no point.
GxTrackStepView* GxTrackView::getStepViewAt (juce::Point<int> position) const
{
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* child = getChildComponent (i);
            child->getBounds().contains (position) && child->getComponentID().startsWith ("sw"))
            return dynamic_cast<GxTrackStepView*> (child);
    return nullptr;
}

void GxTrackView::cleanStepPositions()
{
    for (auto& cell : cells)
        if (cell->playing)
        {
            cell->playing = false;
            cell->repaint();
        }
}

void GxTrackView::updatePosition()
{
    if (! playhead.playing.load() || playhead.position.load() < 0)
        return;

    // Loaded once, so the range check and the indexing below use the same value even if the track
    // moves on meanwhile. An unchanged step returns early, so a frame repaints two cells at most.
    const auto index = track.playingStep.load();
    if (index >= cells.size() || index == playingStep)
        return;

    if (playingStep != noStep)
    {
        cells[playingStep]->playing = false;
        cells[playingStep]->repaint();
    }
    playingStep = index;
    cells[index]->playing = true;
    cells[index]->repaint();
}

void GxTrackView::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;
    highlighted = shouldBeHighlighted;
    repaint();
}

void GxTrackView::updateSequenceLength()
{
    const auto length = manager.sequenceLength.load();
    for (size_t s = 0; s < cells.size(); ++s)
    {
        // The first 16 cells are never hidden here; for a shorter sequence, resized empties their
        // bounds instead.
        if (s >= 16)
            cells[s]->setVisible (s < length);
        cells[s]->sequenceLength = length;
        cells[s]->repaint();
    }
    // Called directly because the row's own size has not changed, so JUCE would not call it.
    resized();
    repaint();
}

//==============================================================================
void GxTrackView::mouseDown (const juce::MouseEvent& e)
{
    auto* cell = getStepViewAt (e.getPosition());
    if (cell == nullptr)
        return;

    const auto s = cell->index;
    // Opened before the first setter runs, so the whole gesture falls into one action, which
    // mouseUp closes.
    manager.actionManager.beginAction();

    if (lockStepsMode)
    {
        if (anchorStep == noStep)
        {
            track.setStepLock (s, ! track.steps[s].lock);
            painting = true;
            // Read back after the setter, so the drag spreads the state the step really took.
            paintValue = track.steps[s].lock;
            paintedLocks.add (s);
            anchorStep = s;
        }
        else
        {
            // A second press before the release unlocks the whole span, both ends included and in
            // either direction: anchor 7 and press 3 unlock steps 3 to 7.
            for (auto i = std::min (anchorStep, s); i <= std::max (anchorStep, s); ++i)
                track.setStepLock (i, false);
            painting = false;
            paintedLocks.clear();
        }
        return;
    }

    // Outside lock-steps mode a locked step takes no edit, and the press leaves no anchor or drag
    // behind.
    if (track.steps[s].lock)
        return;

    if (mode == GxSequencerMode::Steps)
    {
        if (anchorStep == noStep)
        {
            track.setStepActive (s, ! track.steps[s].active);
            painting = true;
            paintValue = track.steps[s].active;
            paintedSteps.add (s);
            anchorStep = s;
        }
        else
        {
            // A second pointer pressed while the first is held clears the span between them.
            if (! track.lockTrack.load())
                for (auto i = std::min (anchorStep, s); i <= std::max (anchorStep, s); ++i)
                    track.resetStep (i);
            // Ends the first pointer's painting too, or its next move would switch steps in the
            // cleared span back on or off.
            painting = false;
            paintedSteps.clear();
        }
        return;
    }

    // The event is in row coordinates, so the cell's own top is added. In a cell 100 high at the
    // top of the row, y = 49 raises the value and y = 50 lowers it.
    const auto upperHalf = e.y < cell->getY() + cell->getHeight() / 2;
    setValue (s, stepValue (track.steps[s], mode) + (upperHalf ? 1 : -1));
    valueDragActive = true;
    valueDragStep = s;
    // Taken after the nudge, so the drag continues from the nudged value: 64 pressed in the upper
    // half starts at 65.
    valueDragStart = stepValue (track.steps[s], mode);
}

void GxTrackView::mouseDrag (const juce::MouseEvent& e)
{
    if ((mode == GxSequencerMode::Steps || lockStepsMode) && painting)
    {
        auto* cell = getStepViewAt (e.getPosition());
        if (cell == nullptr)
            return;

        const auto s = cell->index;
        if (lockStepsMode)
        {
            if (paintedLocks.contains (s))
                return;
            track.setStepLock (s, paintValue);
            paintedLocks.add (s);
        }
        else
        {
            // Each step is set once per gesture, so passing over it again changes nothing; locked
            // steps are passed by.
            if (track.steps[s].lock || paintedSteps.contains (s))
                return;
            track.setStepActive (s, paintValue);
            paintedSteps.add (s);
        }
        return;
    }

    if (valueDragActive)
    {
        // 127 units over the grid's height, whatever the mode's range, so short ranges stop at their ends.
        const auto dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        // Counted from the press, not from the last event, so rounding never adds up. Downward
        // movement is positive and lowers the value. With a panel height of 254, 3 pixels down
        // give ceil (1.5) = 2 units less, while 3 pixels up give ceil (-1.5) = -1, one unit more.
        // The height is a divisor and must not be zero.
        const auto k = (int) std::ceil (dy * 127.0f / panelHeight);
        // Clipped first because setValue drops values outside the limits; a fast drag past the end
        // would otherwise stop short of it.
        setValue (valueDragStep, valueLimits (mode).clipValue (valueDragStart - k));
    }
}

void GxTrackView::mouseUp (const juce::MouseEvent&)
{
    manager.actionManager.endAction();
    painting = false;
    paintedSteps.clear();
    paintedLocks.clear();
    valueDragActive = false;
    // Makes the next press a first press again instead of the far end of a span.
    anchorStep = noStep;
}

void GxTrackView::setValue (juce::uint8 step, int value)
{
    // The setters refuse values outside the field, so a nudge past a limit leaves the step as it is.
    if (const auto limits = valueLimits (mode); value < limits.getStart() || value > limits.getEnd())
        return;

    switch (mode)
    {
        case GxSequencerMode::Density:
            track.setStepDensity (step, (juce::uint8) value);
            break;
        case GxSequencerMode::Pitch:
            track.setStepPitch (step, (juce::uint8) value);
            break;
        case GxSequencerMode::Flam:
            track.setStepFlam (step, (juce::uint8) value);
            break;
        case GxSequencerMode::Volume:
            track.setStepVolume (step, (juce::uint8) value);
            break;
        case GxSequencerMode::Pan:
            track.setStepPan (step, (juce::int8) value);
            break;
        case GxSequencerMode::Steps:
            break;
    }
}

//==============================================================================
void GxTrackView::paint (juce::Graphics& g)
{
    GxPaint::backgroundGradient (g, this);

    if (highlighted)
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        const auto x = w * 0.9f * 0.01f;
        g.setColour (GxColours::highlightedTrack);
        g.fillRoundedRectangle ({ x, 0.0f, std::max (0.0f, w - 2.0f * x), h }, h * 0.5f);
    }
}

void GxTrackView::resized()
{
    const auto width = getWidth();
    const auto height = std::max (0, getHeight());
    const auto length = (int) manager.sequenceLength.load();

    if (length > 3)
    {
        // Example for 800 pixels and 16 steps: four groups of 200, each with margins of 8, leave
        // 184 for 4 cells of 46. The first group's cells start at 8, 54, 100 and 146, and the
        // second group's at 208.
        const auto perGroup = length / 4;
        const auto groupWidth = (int) ((float) width * 25.0f * 0.01f);
        const auto margin = (int) ((float) width * 1.0f * 0.01f);
        auto groupLeft = 0;
        size_t next = 0;

        for (int group = 0; group < 4; ++group)
        {
            const auto thisGroup = std::min (groupWidth, width - groupLeft);
            const auto inner = std::max (0, thisGroup - 2 * margin);
            const auto cellWidth = (int) ((float) ((inner * 100) / perGroup) * 0.01f);
            auto x = groupLeft + margin;
            auto left = inner;

            for (int c = 0; c < std::max (1, perGroup) && next < cells.size(); ++c, ++next)
            {
                // Never more than what is left, so a group's cells cannot run into its right
                // margin.
                const auto w = std::min (cellWidth, left);
                cells[next]->setBounds (x, 0, w, height);
                x += w;
                left -= w;
            }
            groupLeft += thisGroup;
        }
    }

    // Empty bounds take the unused cells out of both drawing and hit-testing.
    for (auto s = (size_t) std::max (0, length); s < cells.size(); ++s)
        cells[s]->setBounds ({});
}

//==============================================================================
void GxTrackView::stepChanged (juce::uint8, juce::uint8 step)
{
    if (step < cells.size())
        cells[step]->repaint();
}

void GxTrackView::patternChanged()
{
    repaintCells();
}

void GxTrackView::rangeChanged (juce::uint8, const GxTrackRange& range)
{
    showRange (range);
}

void GxTrackView::showRange (const GxTrackRange& range)
{
    for (auto& cell : cells)
    {
        // Both ends of the range belong to it: 4 to 7 marks four cells.
        const auto inside = range.start <= cell->index && cell->index <= range.end;
        if (cell->inRange != inside)
        {
            cell->inRange = inside;
            cell->repaint();
        }
    }
}

void GxTrackView::lockStepsModeActiveChanged (juce::uint8, bool on)
{
    lockStepsMode = on;
    repaintCells();
}

void GxTrackView::fileUpdated (GxSample*)
{
    // Asks the track again instead of the sample passed in, the same question the constructor
    // puts.
    const auto loaded = track.hasLoadedSample();
    for (auto& cell : cells)
        if (cell->sampleLoaded != loaded)
        {
            cell->sampleLoaded = loaded;
            cell->repaint();
        }
}

void GxTrackView::repaintCells()
{
    for (auto& cell : cells)
        cell->repaint();
}
