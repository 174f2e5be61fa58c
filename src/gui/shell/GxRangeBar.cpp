/*
 * Turns pointer positions into cells and keeps the inclusive range startCell to endCell that the
 * bar paints. A press picks a dragMode from where it lands, drags then go through applyStart,
 * applyEnd or applyBoth, and the release resets the mode. Those three call changed() to begin an
 * undo action before they tell the listeners, while setMin and setMax, meant for showing a value,
 * leave undo alone. The cell count is asked for at each use, so geometry and limits follow the
 * current sequence length.
 */
#include "gui/shell/GxRangeBar.h"

#include "engine/GxManager.h"

#include <cmath>

// Members initialise in declaration order, and getNumCells() reads manager and hundredCells, so
// both must stay declared before endCell. With 100 cells the bar starts out selecting 0 to 99.
GxRangeBar::GxRangeBar (GxManager& managerToUse, bool useHundredCells)
    : manager (managerToUse), hundredCells (useHundredCells), endCell ((juce::uint8) (getNumCells() - 1))
{}

GxRangeBar::~GxRangeBar() = default;

// The array holds plain pointers and owns nothing, so a listener must be removed before it is
// destroyed.
void GxRangeBar::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void GxRangeBar::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// Other methods divide by this count and use it less one as the last cell, so it must be at least
// 1.
int GxRangeBar::getNumCells() const noexcept
{
    return hundredCells ? 100 : (int) manager.sequenceLength.load();
}

// The value is limited to the last cell but not compared with endCell, so the order of the two
// ends is up to the caller.
void GxRangeBar::setMin (juce::uint8 value, juce::NotificationType notification)
{
    const auto start = limitToLastCell (value);

    if (start == startCell)
        return;

    startCell = start;
    repaint();

    // Showing a model value is not an edit: it leaves the undo history alone, so only a gesture makes undo steps.
    if (notification != juce::dontSendNotification)
        for (int i = listeners.size(); --i >= 0;)
            if (auto* l = listeners[i])
                l->rangeMinAdjusted (startCell);
}

void GxRangeBar::setMax (juce::uint8 value, juce::NotificationType notification)
{
    const auto end = limitToLastCell (value);

    if (end == endCell)
        return;

    endCell = end;
    repaint();

    if (notification != juce::dontSendNotification)
        for (int i = listeners.size(); --i >= 0;)
            if (auto* l = listeners[i])
                l->rangeMaxAdjusted (endCell);
}

void GxRangeBar::resized()
{
    repaint();
}

bool GxRangeBar::isInside (float x) const noexcept
{
    return x >= 0.0f && x < (float) getWidth();
}

float GxRangeBar::currentCellWidth() const noexcept
{
    // The sequence length may have changed since the last layout.
    return (float) getWidth() / (float) getNumCells();
}

// With 16 cells in 320 pixels each cell is 20 wide, so x = 50 gives 2.5 and cell 2. A bar without
// width gives cell 0.
int GxRangeBar::cellAt (float x) const noexcept
{
    const auto width = currentCellWidth();
    return width > 0.0f ? juce::jlimit (0, getNumCells() - 1, (int) std::floor (x / width)) : 0;
}

// One thirty-second of the bar, whatever the cell count: 10 pixels at a width of 320. With 100
// cells that is wider than a cell (3.2), so the whole end cell acts as the handle.
float GxRangeBar::handleMargin() const noexcept
{
    return (float) getWidth() * 0.03125f;
}

bool GxRangeBar::isOnStartHandle (int cell, float x) const noexcept
{
    return cell == startCell && x < (float) cell * currentCellWidth() + handleMargin();
}

// For an end cell of 5 with cells 20 wide, the right edge is at 120 and the handle covers x above
// 110. Callers test the start handle first, so it wins where both overlap in a one-cell range.
bool GxRangeBar::isOnEndHandle (int cell, float x) const noexcept
{
    return cell == endCell && x > (float) (cell + 1) * currentCellWidth() - handleMargin();
}

juce::uint8 GxRangeBar::limitToLastCell (int cell) const noexcept
{
    return (juce::uint8) juce::jlimit (0, getNumCells() - 1, cell);
}

// Must run before the listeners are told, so that the edits they make fall inside the undo action.
void GxRangeBar::changed()
{
    repaint();
    manager.actionManager.beginAction();
}

void GxRangeBar::applyStart (int cell)
{
    const auto start = limitToLastCell (cell);

    if (start == startCell)
        return;

    startCell = start;
    changed();

    // Counting down with a null check lets a listener remove itself during the call, since
    // juce::Array gives a null pointer for an index out of range.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->rangeMinAdjusted (startCell);
}

void GxRangeBar::applyEnd (int cell)
{
    const auto end = limitToLastCell (cell);

    if (end == endCell)
        return;

    endCell = end;
    changed();

    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->rangeMaxAdjusted (endCell);
}

// Moves both ends with a single rangeAdjusted call, so listeners never see one end moved without
// the other.
void GxRangeBar::applyBoth (int start, int end)
{
    const auto newStart = limitToLastCell (start);
    const auto newEnd = limitToLastCell (end);

    if (newStart == startCell && newEnd == endCell)
        return;

    startCell = newStart;
    endCell = newEnd;
    changed();

    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->rangeAdjusted (startCell, endCell);
}

// Tests the handles in the same order as mouseDown, so the cursor shows what a press there would
// drag.
void GxRangeBar::mouseMove (const juce::MouseEvent& e)
{
    const auto x = e.position.x;

    if (! isInside (x))
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    const auto cell = cellAt (x);

    if (isOnStartHandle (cell, x))
        setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor);
    else if (isOnEndHandle (cell, x))
        setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor);
    else if (cell < startCell || cell > endCell)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void GxRangeBar::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void GxRangeBar::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.position.x;

    if (! isInside (x))
    {
        dragMode = DragMode::nothing;
        return;
    }

    const auto cell = cellAt (x);
    // The reference from which a drag of the whole range measures its first step.
    lastCell = (juce::uint8) cell;

    if (isOnStartHandle (cell, x))
    {
        dragMode = DragMode::start;
    }
    else if (isOnEndHandle (cell, x))
    {
        dragMode = DragMode::end;
    }
    else if (cell < startCell)
    {
        // A press beside the range stretches it to the pressed cell and keeps dragging that end.
        applyStart (cell);
        dragMode = DragMode::start;
    }
    else if (cell > endCell)
    {
        applyEnd (cell);
        dragMode = DragMode::end;
    }
    else
    {
        dragMode = DragMode::whole;
    }
}

void GxRangeBar::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = e.position.x;

    if (dragMode == DragMode::nothing || ! isInside (x))
        return;

    const auto cell = cellAt (x);

    switch (dragMode)
    {
        case DragMode::start:
            // The handles never cross: the start stops at the end and the end at the start.
            if (cell != startCell && cell <= endCell)
                applyStart (cell);
            break;

        case DragMode::end:
            if (cell != endCell && cell >= startCell)
                applyEnd (cell);
            break;

        case DragMode::whole:
        {
            if (cell == lastCell)
                break;

            // Range 2 to 5 of 16, dragged from cell 3 to 5, has delta 2 and becomes 4 to 7. A
            // further jump to cell 15 would put the end at 17, so it becomes 12 to 15.
            const int delta = cell - lastCell;
            const int last = getNumCells() - 1;
            const int length = endCell - startCell;

            // A range pushed against either end stops there and keeps its length.
            if (startCell + delta < 0)
                applyBoth (0, length);
            else if (endCell + delta > last)
                applyBoth (last - length, last);
            else
                applyBoth (startCell + delta, endCell + delta);

            // Advances even when the range is stopped at an end, so it moves as soon as the
            // pointer turns back.
            lastCell = (juce::uint8) cell;
            break;
        }

        case DragMode::nothing:
            break;
    }
}

void GxRangeBar::mouseUp (const juce::MouseEvent&)
{
    manager.actionManager.endAction();
    dragMode = DragMode::nothing;
}

void GxRangeBar::mouseDoubleClick (const juce::MouseEvent&)
{
    applyBoth (0, getNumCells() - 1);

    // The double-click arrives after its release, so it closes its own undo step.
    manager.actionManager.endAction();

    // Flash: from nearly opaque, fade in from nothing.
    setAlpha (0.9f);
    // fadeIn does nothing for a visible component at full alpha, so the flash depends on the alpha
    // set just before.
    juce::Desktop::getInstance().getAnimator().fadeIn (this, 100);
}

void GxRangeBar::setBackgroundColour (juce::Colour colour)
{
    if (colour == backgroundColour)
        return;

    backgroundColour = colour;
    repaint();
}

void GxRangeBar::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto numCells = (float) getNumCells();

    // The pill is the middle 14 percent of the height: at 20 pixels, y is 8.6 and the pill 2.8
    // high.
    const float y = height * 43.0f * 0.01f;
    const float pillHeight = juce::jmax (0.0f, height - 2.0f * y);
    const float corner = pillHeight * 50.0f * 0.01f;

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, y, juce::jmax (0.0f, width), pillHeight, corner);

    const float left = std::round ((float) startCell / numCells * width);
    // The end cell is included, hence the added 1: cells 2 to 5 of 16 in 320 pixels span 40 to
    // 120.
    const float right = std::round ((float) (endCell + 1) / numCells * width);
    const float x = juce::jmin (left, right);
    // A start beyond the end gives a width of 0 rather than a negative one.
    const float rangeWidth = juce::jmax (0.0f, right - left);

    g.setGradientFill (
        juce::ColourGradient (GxColours::gradientLeft, x, 0.0f, GxColours::gradientRight, x + rangeWidth, 0.0f, false));
    g.fillRoundedRectangle (x, y, rangeWidth, pillHeight, corner);
}
