/*
 * Draws the handle and starts a JUCE drag when it is pressed. The picture is rendered afresh for
 * each drag from the row's cells and the track's steps, so it shows the pattern as it is at that
 * moment. The drag description is the component identifier, which nothing here sets, so the owner
 * of the handle must do it.
 */
#include "gui/sequencer/GxDragButton.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/sequencer/GxTrackView.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxDragButton::GxDragButton (GxManager& managerToUse, GxTrackView& rowToDrag) : manager (managerToUse), row (rowToDrag)
{}

void GxDragButton::paint (juce::Graphics& g)
{
    // The margin is 30 percent of the width on all sides: a handle of 40 by 40 leaves 16 by 16 for
    // the picture. A handle lower than 60 percent of its width leaves no area and draws nothing.
    const auto margin = (float) getWidth() * 30.0f * 0.01f;
    const auto area = juce::Rectangle<float> (margin, margin, std::max (0.0f, (float) getWidth() - 2.0f * margin),
                                              std::max (0.0f, (float) getHeight() - 2.0f * margin));
    if (auto* picture = GxImages::images().drag.get(); picture != nullptr && ! area.isEmpty())
        picture->drawWithin (g, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                             1.0f);
}

juce::Image GxDragButton::createDragImage() const
{
    // At least one pixel each way, so a row that has no size yet still gives a valid image.
    const auto width = std::max (1, (int) (1.5 * row.getWidth()));
    const auto height = std::max (1, row.getHeight());
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    auto& track = row.getTrack();
    const auto length = (int) manager.sequenceLength.load();
    for (int s = 0; s < length; ++s)
    {
        // Dots take their place from the row's cells. The diameter is the cell's width, centred in
        // its height: a cell 20 wide and 50 high has its dot 15 below its top.
        const auto& cell = row.getCell (s);
        g.setColour (track.steps[(size_t) s].active
                         ? GxColours::orangeControl
                         : GxColours::controlButtonBackground.withAlpha ((juce::uint8) 0x80));
        g.fillEllipse ((float) cell.getX(), (float) (cell.getY() + (cell.getHeight() - cell.getWidth()) / 2),
                       (float) cell.getWidth(), (float) cell.getWidth());
    }

    g.setFont (GxFonts::nexaBold ((float) row.getHeight() * 55.0f * 0.01f, 0.1f));
    g.setColour (GxColours::whiteText);
    g.drawFittedText (juce::String (track.index + 1), 0, 0, row.getWidth(), row.getHeight(),
                      juce::Justification::centred, 1);

    // Done last, so the dots and the number fade alike.
    image.multiplyAllAlphas (0.5f);
    return image;
}

void GxDragButton::mouseDown (const juce::MouseEvent& e)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;

    // The picture's corner sits on the row's corner, wherever on the handle the press was.
    auto* top = getTopLevelComponent();
    // Both points are taken into the top-level component's space so that they can be subtracted. A
    // row corner at (100, 200) and a pointer at (110, 215) give (-10, -15), which puts the picture
    // up and to the left of the pointer.
    const auto rowCorner = top->getLocalPoint (&row, juce::Point<int>());
    const auto pointer = top->getLocalPoint (this, e.getPosition());
    const auto offset = rowCorner - pointer;

    // The false keeps the drag within this window.
    container->startDragging (getComponentID(), this, juce::ScaledImage (createDragImage(), 1.0), false, &offset);
}
