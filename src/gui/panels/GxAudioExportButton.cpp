/*
 * A press starts a render through the manager, a timer repaints the progress, and the manager's
 * callback ends in rendered(), which reports a failure, starts the drag out of the window or just
 * resets the look. The release may come before or after that callback, so mouseUp() leaves its
 * mark in pressLasts and cancelled, and rendered() reads both to choose between these outcomes.
 */
#include "gui/panels/GxAudioExportButton.h"

#include "core/GxGlobal.h"
#include "core/GxPopupController.h"
#include "core/GxStorage.h"
#include "engine/GxManager.h"
#include "engine/GxOfflineProcessor.h"
#include "gui/panels/GxExportButtonLook.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxInert.h"

namespace
{
// One repaint every 20 ms gives at most 50 progress steps a second.
constexpr int progressFrameMs = 20;
} // namespace

GxAudioExportButton::GxAudioExportButton (GxManager& managerToUse, juce::uint8 trackToUse)
    : juce::Button ({}),
      track (trackToUse),
      folder (GxStorage::getInstance().exportedLoopsFolder),
      manager (managerToUse),
      renderer (managerToUse.getOfflineProcessor())
{
    setWantsKeyboardFocus (false);

    // The MIDI edition renders no audio of its own; its buttons stay as dimmed places in the grid.
    if constexpr (GxGlobal::isMidiEdition)
        GxInert::dim (*this);
    else
        setOpaque (true);
}

juce::String GxAudioExportButton::fileNameAt (juce::Time time)
{
    return time.formatted ("loop_%Y-%m-%d_%H-%M-%S.wav");
}

void GxAudioExportButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);

    // A disabled component still gets the mouse. One render at a time: a press while any render runs changes
    // nothing.
    if (! isEnabled() || renderPending || renderer.isRendering())
        return;

    const auto file = folder.getChildFile (fileNameAt (drag.clock()));
    // The flags are set before the export is requested, so the report finds them complete however
    // soon it comes.
    pressLasts = true;
    renderPending = true;
    cancelled = false;
    isHeld = true;
    startTimer (progressFrameMs);

    // The button may be deleted while its render runs; the safe pointer is then null and the
    // report is dropped.
    manager.exportToAudioFile (track, file,
                               [safe = juce::Component::SafePointer<GxAudioExportButton> (this), file] (bool ok)
                               {
                                   if (auto* button = safe.getComponent())
                                       button->rendered (ok, file);
                               });
}

void GxAudioExportButton::rendered (bool succeeded, const juce::File& file)
{
    // Cleared on every outcome, because mouseDown() refuses new presses while it is set.
    renderPending = false;
    isHeld = false;

    if (! succeeded)
    {
        if (! cancelled)
            manager.getPopupController().add (GxPopupType::LoopExportFailed, file.getFullPathName());
        repaint();
        return;
    }

    // A render that finished just as the mouse was let go leaves its file in the folder; no drag follows a release.
    if (! pressLasts)
    {
        repaint();
        return;
    }

    // The result tells whether a drag started, so a refused one does not leave the button drawn as
    // active.
    isDragging = drag.dragOut (file, this,
                               [safe = juce::Component::SafePointer<GxAudioExportButton> (this)]
                               {
                                   if (auto* button = safe.getComponent())
                                   {
                                       button->isDragging = false;
                                       button->repaint();
                                   }
                               });
    repaint();
}

// Each tick copies the renderer's state into isHeld, so the progress fill goes away when rendering
// ends even if the mouse is still down. The tick after that stops the timer.
void GxAudioExportButton::timerCallback()
{
    if (! isHeld)
    {
        stopTimer();
        return;
    }

    isHeld = renderer.isRendering();
    repaint();
}

void GxAudioExportButton::mouseUp (const juce::MouseEvent& e)
{
    pressLasts = false;

    // A release also arrives for a press that mouseDown() refused. Testing renderPending keeps
    // such a release from stopping a render that another button started.
    if (renderPending && renderer.isRendering())
    {
        // Set before the stop, so that the failure report it causes raises no popup.
        cancelled = true;
        renderer.stopRendering();
    }

    isHeld = false;
    stopTimer();
    juce::Button::mouseUp (e);
}

void GxAudioExportButton::paintButton (juce::Graphics& g, bool, bool down)
{
    auto& images = GxImages::images();
    // The drag can go on after the button has left its down state, so isDragging keeps the active
    // look until the drag ends.
    const auto active = down || isDragging;

    GxExportButtonLook look;
    look.bounds = getLocalBounds().toFloat();
    look.isActive = active;
    look.fillsBackground = ! GxGlobal::isMidiEdition;
    if (isHeld && ! GxGlobal::isMidiEdition)
        look.progress = renderer.getProgress();
    look.mainIcon = active ? images.dragAudioActive.get() : images.dragAudioInactive.get();
    look.cornerIcon = active ? images.redoOn.get() : GxImages::get ("arrowExportOff_svg");
    look.track = track;
    look.paint (g);
}
