/*
 * Adds desktop file drops to the sample button. The drop filter decides which files count,
 * hovering only switches the highlight, and a drop loads one file through the sample manager. The
 * edition and all-tracks checks come before any change of state, so in those cases the button
 * neither lights up nor loads.
 */
#include "gui/control/GxSampleButtonMainPanel.h"

#include "core/GxGlobal.h"
#include "engine/GxManager.h"
#include "library/samples/GxSampleManager.h"

GxSampleButtonMainPanel::GxSampleButtonMainPanel (GxManager& managerToUse, juce::uint8 index,
                                                  const juce::File::NaturalFileComparator& fileComparator,
                                                  bool forAllTracks)
    : GxSampleButton (managerToUse, index, fileComparator, true, forAllTracks),
      dropFilter (managerToUse.getFormatManager())
{}

GxSampleButtonMainPanel::~GxSampleButtonMainPanel() = default;

bool GxSampleButtonMainPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return dropFilter.isInterestedIn (files);
}

void GxSampleButtonMainPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    if (GxGlobal::isMidiEdition || allTracks)
        return;
    fileDragHighlight = true;
    repaint();
}

void GxSampleButtonMainPanel::fileDragExit (const juce::StringArray&)
{
    if (GxGlobal::isMidiEdition || allTracks)
        return;
    fileDragHighlight = false;
    repaint();
}

void GxSampleButtonMainPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // The MIDI edition loads no samples; the drop is still taken here, so no other target gets it.
    if (GxGlobal::isMidiEdition || allTracks)
        return;

    const auto accepted = dropFilter.acceptedFiles (files, 1);
    if (! accepted.isEmpty())
    {
        // The load runs between begin and end, so what it records forms one undo step.
        manager.actionManager.beginAction();
        sampleManager->loadSample (juce::URL (juce::File (accepted[0])), trackIndex, true);
        manager.actionManager.endAction();
    }

    // A drop also ends the hover, so the highlight is cleared even if no file was accepted.
    fileDragHighlight = false;
    repaint();
    // getBounds() is in the parent's coordinates, so this redraws just the area behind the button.
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
}
