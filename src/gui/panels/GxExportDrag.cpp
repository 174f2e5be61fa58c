/*
 * Passes one file's path to JUCE as a drag that does not let the receiving program move the file.
 */
#include "gui/panels/GxExportDrag.h"

bool GxExportDrag::dragOutOfWindow (const juce::File& file, juce::Component* source, std::function<void()> onEnd)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, source,
                                                                       std::move (onEnd));
}
