#pragma once

#include "core/GxPopupController.h"
#include "core/GxTrack.h"
#include "engine/GxManager.h"
#include "library/GxPackTestSupport.h"

/** Answers the oldest queued popup as a user would, calling its callback. */
inline void gxAnswerPopup (GxManager& manager, int answer)
{
    auto& popups = manager.getPopupController();
    ASSERT_GT (popups.getNumPopups(), 0);
    popups.answer (*popups.getPopup (0), answer);
}

/** Whether track 0's first step is on: the mark the undo tests give their presets. */
inline bool gxFirstStepOn (GxManager& manager)
{
    auto& track = manager.getTrack (0);
    const juce::ScopedLock sl (track.criticalSection);
    return track.steps[0].active != 0;
}

/** Saves a user preset whose mark (track 0's first step) is on, and leaves the engine with it off. */
inline void gxSaveMarkedPreset (GxManager& manager, const juce::String& identifier)
{
    manager.getTrack (0).setStepActive (0, true);
    ASSERT_TRUE (manager.getPresetManager().savePreset (identifier, {}));
    manager.getTrack (0).setStepActive (0, false);
}
