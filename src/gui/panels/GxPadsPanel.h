#pragma once

#include "core/GxSample.h"
#include "core/GxTrack.h"
#include "engine/GxArrayOfRemixesManager.h"
#include "gui/panels/GxPadButton.h"
#include "gui/shell/looks/GxEditorPanelCloseButtonLAF.h"
#include "gui/shell/GxMultiCallAfterDelay.h"
#include "gui/shell/looks/GxRandomSampleButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class GxManager;

/** The pads that cover the grid, in one of two modes kept as the remix bank's active flag: sixteen remix pads
    (pressing a lit one loads that slot into the tracks as one undo step; AUTO-FILL REMIX and CLEAR fill and empty
    the bank), or eight track pads that audition their track's sample while held.

    Follows the bank, the samples and the auditions through listeners; a track pad shown pressed because an audition
    started elsewhere (a MIDI note, say) starts nothing itself. Message thread only. */
class GxPadsPanel final : public juce::Component,
                          private GxArrayOfRemixesManager::Listener,
                          private GxSample::Listener,
                          private GxTrack::Listener
{
public:
    explicit GxPadsPanel (GxManager&);
    ~GxPadsPanel() override;

    void resized() override;

    /** Shows the pads of the bank's mode and lights the track pads whose tracks hold a sample. */
    void updatePadsToShow();

    /** What a change of the bank's contents shows: off screen the remix pads take the new state at once; on screen
        they go out, then light up (or stay out) one per animation step, slot 0 first. The bank's listener callback
        passes whether the panel is showing. */
    void showBankContents (bool onScreen);

    /** The series that lights the remix pads in turn; stepping it shows the animation frame by frame. */
    GxMultiCallAfterDelay& getPadAnimation() noexcept { return padAnimation; }

    std::array<std::unique_ptr<GxPadButton>, 16> remixPads;
    std::array<std::unique_ptr<GxPadButton>, 8> trackPads;
    std::unique_ptr<juce::TextButton> sampleTriggerButton, remixPadsButton, autoFillButton, clearButton, closeButton;

private:
    void arrayUpdated() override;
    void loadSlotChanged (juce::uint8) override;
    void arrayActiveChanged (bool) override;
    void fileUpdated (GxSample*) override;
    void previewChanged (juce::uint8 track, bool on) override;

    void buildSwitches();
    void buildPads();
    void remixPadClicked (int index);
    void trackPadStateChanged (int index);
    void lightRemixPadsInTurn();

    GxManager& manager;
    GxArrayOfRemixesManager& remixManager;

    GxRandomSampleButtonLAF leftLook, rightLook;
    GxEditorPanelCloseButtonLAF closeLook;
    GxMultiCallAfterDelay padAnimation;
    int animationCounter = 0;

    // Set while a pad takes a state the model reported, so its handler does not send that state back.
    bool followingModel = false;
    // Whether each track pad's handler last asked for an audition: only a change is sent.
    std::array<bool, 8> padAuditioning {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GxPadsPanel)
};
