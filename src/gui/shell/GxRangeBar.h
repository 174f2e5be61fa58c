#pragma once

#include "core/GxColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;

/** A thin bar selecting a run of cells, from a start cell to an end cell, both included.

    It has either 100 cells (the sample editor's zoom) or as many as the sequence is long (the looped steps of the
    selected track; the count is read afresh at every use). The user drags either handle or the whole range, clicks
    beside the range to stretch it to the clicked cell and double-clicks to select every cell. Each change tells the
    listeners; the first change of a gesture opens an undo action, the release closes it. Message thread only. */
class GxRangeBar final : public juce::Component
{
public:
    /** Told about changes the bar makes; the owner translates cells into model values. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rangeMinAdjusted (juce::uint8 /*start*/) {}
        virtual void rangeMaxAdjusted (juce::uint8 /*end*/) {}
        virtual void rangeAdjusted (juce::uint8 /*start*/, juce::uint8 /*end*/) {}
    };

    /** What a drag moves. */
    enum class DragMode : juce::uint8
    {
        start = 0,
        end = 1,
        whole = 2,
        nothing = 4
    };

    GxRangeBar (GxManager& manager, bool hundredCells);
    ~GxRangeBar() override;

    /** A listener is added once; listeners are told from the most recently added to the first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Sets the start cell, limited to the last cell. A change repaints, opens an undo action and tells the
        listeners whatever the notification argument says (the owners rely on nothing else). */
    void setMin (juce::uint8 value, juce::NotificationType = juce::sendNotification);

    /** Sets the end cell, as setMin does the start. */
    void setMax (juce::uint8 value, juce::NotificationType = juce::sendNotification);

    juce::uint8 getStartCell() const noexcept { return startCell; }
    juce::uint8 getEndCell() const noexcept { return endCell; }
    DragMode getDragMode() const noexcept { return dragMode; }

    /** 100, or the manager's sequence length. */
    int getNumCells() const noexcept;

    /** The colour of the pill behind the range; an owner on a darker ground sets its own. Repaints. */
    void setBackgroundColour (juce::Colour);
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool isInside (float x) const noexcept;
    float currentCellWidth() const noexcept;
    int cellAt (float x) const noexcept;
    float handleMargin() const noexcept;
    bool isOnStartHandle (int cell, float x) const noexcept;
    bool isOnEndHandle (int cell, float x) const noexcept;
    juce::uint8 limitToLastCell (int cell) const noexcept;
    void applyStart (int cell);
    void applyEnd (int cell);
    void applyBoth (int start, int end);
    void changed();

    juce::Colour backgroundColour { GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80) };
    GxManager& manager;
    DragMode dragMode = DragMode::nothing;
    const bool hundredCells;
    juce::uint8 startCell = 0;
    juce::uint8 endCell;
    juce::uint8 lastCell = 0;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxRangeBar)
};
