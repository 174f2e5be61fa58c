#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GxManager;
class GxTrackView;

/** The handle that drags a track onto another row. A press starts the drag at once, showing a faded picture of the
    row's pattern with the track number; the drag description is the handle's identifier ("td" and the track index).
    Message thread only. */
class GxDragButton final : public juce::Component
{
public:
    GxDragButton (GxManager& manager, GxTrackView& row);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The picture dragged along: the row's active steps as dots and the track number, at half opacity. */
    juce::Image createDragImage() const;

private:
    GxManager& manager;
    GxTrackView& row;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxDragButton)
};
