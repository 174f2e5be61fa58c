/*
 * The first drag event outside the button writes the MIDI file and then offers it as an external
 * drag; mouseDown() arms this again for the next press. A plain click writes nothing.
 */
#include "gui/panels/GxMidiExportButton.h"

#include "core/GxPopupController.h"
#include "engine/GxManager.h"
#include "gui/panels/GxExportButtonLook.h"
#include "gui/shell/GxImages.h"

// Shared by all the buttons, because they write to the same temporary folder and drags of two
// tracks within one second need different names.
std::atomic<int> GxMidiExportButton::dragCount { 0 };

GxMidiExportButton::GxMidiExportButton (GxManager& managerToUse, juce::uint8 trackToUse)
    : juce::Button ({}),
      track (trackToUse),
      folder (juce::File::getSpecialLocation (juce::File::tempDirectory)),
      manager (managerToUse)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
}

juce::String GxMidiExportButton::fileNameAt (juce::Time time, int count)
{
    return time.formatted ("seq_%Y-%m-%d_%H-%M-%S_") + juce::String (count) + ".mid";
}

void GxMidiExportButton::mouseDown (const juce::MouseEvent& e)
{
    exportedThisPress = false;
    juce::Button::mouseDown (e);
}

void GxMidiExportButton::mouseDrag (const juce::MouseEvent& e)
{
    if (exportedThisPress || getLocalBounds().contains (e.getPosition()))
        return;

    // Set before the export, so a failed write is not repeated, with another popup, on every
    // further drag event of this press.
    exportedThisPress = true;
    const auto file = folder.getChildFile (fileNameAt (drag.clock(), ++dragCount));

    // The file must be whole before anything is offered to another program.
    if (! manager.exportToMidiFile (file, track))
    {
        manager.getPopupController().add (GxPopupType::LoopExportFailed, file.getFullPathName());
        return;
    }

    // No end callback is needed, as this button keeps no state for a running drag.
    drag.dragOut (file, nullptr, {});
}

void GxMidiExportButton::paintButton (juce::Graphics& g, bool, bool down)
{
    auto& images = GxImages::images();

    GxExportButtonLook look;
    look.bounds = getLocalBounds().toFloat();
    look.isActive = down;
    look.mainIcon = down ? images.dragMidiActive.get() : images.dragMidiInactive.get();
    look.cornerIcon = down ? images.redoOn.get() : GxImages::get ("arrowExportOff_svg");
    look.track = track;
    look.fitNumber = true;
    look.paint (g);
}
