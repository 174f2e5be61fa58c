/*
 * Turns pad and button clicks into calls on the remix bank, the controls manager and the tracks,
 * and redraws from what their listeners report. The bank's active flag decides both which pads are
 * visible and where the columns start, so a change of mode needs updatePadsToShow and then
 * resized. Remix pads are lit together from the bank's empty flag, while each track pad is lit
 * from its own sample. Model reports are shown without notification or under followingModel, so
 * they are not sent back as user input.
 */
#include "gui/panels/GxPadsPanel.h"

#include "core/GxComponentsIDs.h"
#include "core/GxGlobal.h"
#include "engine/GxActionManager.h"
#include "engine/GxControlsManager.h"
#include "engine/GxManager.h"

namespace
{
constexpr int switchGroup = 478;
// First entries of the two pad ranges in GxGlobal::midiCommands: remix pads take 91..106 and track
// pads 117..124. The pads carry these names as component identifiers, by which the MIDI-learn
// overlay finds them.
constexpr int firstRemixPadCommand = 91;
constexpr int firstTrackPadCommand = 117;
constexpr int animationStepMs = 15;
constexpr juce::uint8 padPreviewNote = 60;
constexpr juce::uint8 padPreviewVelocity = 100;
} // namespace

GxPadsPanel::GxPadsPanel (GxManager& managerToUse)
    : manager (managerToUse), remixManager (managerToUse.arrayOfRemixesManager)
{
    // Each look serves two buttons: leftLook for REMIX PADS and AUTO-FILL REMIX, rightLook for
    // SAMPLE TRIGGER and CLEAR. The corners are square where the two halves of a pair meet.
    leftLook.whiteTextWhenOff = true;
    leftLook.roundRightCorners = false;
    rightLook.whiteTextWhenOff = true;
    rightLook.roundLeftCorners = false;
    remixManager.addListener (this);

    // updatePadsToShow dereferences the pads and the lower buttons, so both builders must run
    // first.
    buildSwitches();
    buildPads();
    updatePadsToShow();

    closeButton = std::make_unique<juce::TextButton>();
    closeButton->setLookAndFeel (&closeLook);
    closeButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*closeButton);

    closeButton->onClick = [this] { manager.setCurrentEditorPanel (GxEditorPanel::None); };
    autoFillButton->onClick = [this] { manager.controlsManager.fillPadsWithRemix(); };
    clearButton->onClick = [this] { manager.controlsManager.clearAllPads(); };
    // A radio click can call the handlers of both switches, the one going on and the one going
    // off. They agree: with SAMPLE TRIGGER on and REMIX PADS off, each asks for setActive (false).
    sampleTriggerButton->onClick = [this] { remixManager.setActive (! sampleTriggerButton->getToggleState()); };
    remixPadsButton->onClick = [this] { remixManager.setActive (remixPadsButton->getToggleState()); };
}

GxPadsPanel::~GxPadsPanel()
{
    // Undoes the registrations made in buildPads, one track and one sample per track pad.
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        auto& track = manager.getTrack (i);
        track.removeListener (this);
        track.sample.removeListener (this);
    }
    remixManager.removeListener (this);

    // The looks are declared after the buttons and so are destroyed before them; the buttons must
    // let go of them first. The pads detach themselves.
    for (auto* button : { sampleTriggerButton.get(), remixPadsButton.get(), autoFillButton.get(), clearButton.get(),
                          closeButton.get() })
        button->setLookAndFeel (nullptr);
}

void GxPadsPanel::buildSwitches()
{
    auto make = [this] (const juce::String& text, juce::LookAndFeel& look)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setLookAndFeel (&look);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
        return button;
    };

    const auto active = remixManager.active.load();
    remixPadsButton = make ("REMIX PADS", leftLook);
    sampleTriggerButton = make ("SAMPLE TRIGGER", rightLook);
    for (auto* button : { remixPadsButton.get(), sampleTriggerButton.get() })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (switchGroup, juce::dontSendNotification);
    }
    remixPadsButton->setToggleState (active, juce::dontSendNotification);
    sampleTriggerButton->setToggleState (! active, juce::dontSendNotification);

    autoFillButton = make ("AUTO-FILL REMIX", leftLook);
    autoFillButton->setComponentID (GxComponentsIDs::autoFillRemix);
    clearButton = make ("CLEAR", rightLook);
    clearButton->setComponentID (GxComponentsIDs::clearArrayOfSequences);
}

void GxPadsPanel::buildPads()
{
    // The bank has one empty flag for all its slots, so the sixteen remix pads start out alike.
    const auto filled = ! remixManager.empty.load();

    for (int i = 0; i < (int) remixPads.size(); ++i)
    {
        auto& pad = remixPads[(size_t) i];
        pad = std::make_unique<GxPadButton> ((juce::uint8) i, manager, false);
        addAndMakeVisible (*pad);
        pad->isLit = filled;
        pad->onClick = [this, i] { remixPadClicked (i); };
        pad->setComponentID (GxGlobal::midiCommands[(size_t) (firstRemixPadCommand + i)].name);

        // The first eight rounds also build a track pad; from i = 8 on only remix pads remain.
        if (i >= (int) trackPads.size())
            continue;

        auto& trackPad = trackPads[(size_t) i];
        trackPad = std::make_unique<GxPadButton> ((juce::uint8) i, manager, true);
        addAndMakeVisible (*trackPad);
        auto& track = manager.getTrack (i);
        track.sample.addListener (this);
        track.addListener (this);
        trackPad->isLit = track.sample.loaded.load();
        trackPad->onStateChange = [this, i] { trackPadStateChanged (i); };
        trackPad->setComponentID (GxGlobal::midiCommands[(size_t) (firstTrackPadCommand + i)].name);
    }
}

//==============================================================================
void GxPadsPanel::remixPadClicked (int index)
{
    // An unlit pad stands for a bank without content, so there is nothing to load.
    if (! remixManager.active.load() || ! remixPads[(size_t) index]->isLit)
        return;

    manager.actionManager.beginAction();
    remixManager.loadSlot ((juce::uint8) index);
    manager.actionManager.endAction();
}

void GxPadsPanel::trackPadStateChanged (int index)
{
    // The MIDI edition has no samples to audition.
    if (GxGlobal::isMidiEdition || followingModel || remixManager.active.load())
        return;

    // Normal and hovered both count as released.
    const auto down = trackPads[(size_t) index]->getState() == juce::Button::buttonDown;
    // Hovering in and out changes the state too; only press and release start and end the audition.
    if (down == padAuditioning[(size_t) index])
        return;

    // Stored before the call, so that a report arriving from within it already finds the flag in
    // step.
    padAuditioning[(size_t) index] = down;
    manager.getTrack (index).setPreviewed (down, padPreviewNote, padPreviewVelocity);
}

// Remix pads only change visibility here; their light is left to showBankContents, which may be
// animating it.
void GxPadsPanel::updatePadsToShow()
{
    const auto active = remixManager.active.load();

    for (auto& pad : remixPads)
        pad->setVisible (active);

    for (size_t i = 0; i < trackPads.size(); ++i)
    {
        trackPads[i]->setVisible (! active);
        trackPads[i]->setLit (manager.getTrack ((int) i).sample.loaded.load());
    }

    autoFillButton->setVisible (active);
    clearButton->setVisible (autoFillButton->isVisible());
}

//==============================================================================
void GxPadsPanel::arrayActiveChanged (bool active)
{
    // No notification, or showing the new mode would call setActive again.
    remixPadsButton->setToggleState (active, juce::dontSendNotification);
    sampleTriggerButton->setToggleState (! active, juce::dontSendNotification);
    updatePadsToShow();
    // The first column starts elsewhere in each mode.
    resized();
}

void GxPadsPanel::fileUpdated (GxSample*)
{
    // Which sample changed does not matter, since the light of all eight track pads is read again.
    updatePadsToShow();
    resized();
}

void GxPadsPanel::arrayUpdated()
{
    showBankContents (isShowing());
}

void GxPadsPanel::showBankContents (bool onScreen)
{
    const auto filled = ! remixManager.empty.load();

    if (! onScreen)
    {
        for (auto& pad : remixPads)
            pad->setLit (filled);
        return;
    }

    // The pads go out first, so that the fill lights them up again one after another.
    if (filled)
        for (auto& pad : remixPads)
            pad->setLit (false);

    lightRemixPadsInTurn();
}

void GxPadsPanel::lightRemixPadsInTurn()
{
    // The counter is the index of the next pad and must be back at 0 before the series starts.
    animationCounter = 0;
    padAnimation.start (animationStepMs, (int) remixPads.size(),
                        [this]
                        {
                            // The empty flag is read anew at each step, so a bank cleared during
                            // the series leaves the remaining pads dark. The bound keeps a surplus
                            // step from indexing past the last pad.
                            if (animationCounter < (int) remixPads.size())
                                remixPads[(size_t) animationCounter]->setLit (! remixManager.empty.load());
                            ++animationCounter;
                        });
}

void GxPadsPanel::loadSlotChanged (juce::uint8)
{
    // The current slot is read while painting, so a repaint is enough to dim the old slot's pad
    // and brighten the new one. setLit would do nothing here, as isLit has not changed.
    for (auto& pad : remixPads)
        if (pad->isShowing())
            pad->repaint();
}

void GxPadsPanel::previewChanged (juce::uint8 track, bool on)
{
    if (track >= trackPads.size())
        return;

    // The model reports an audition that is already running (or ended): showing it must not start it again.
    const juce::ScopedValueSetter<bool> following (followingModel, true);
    padAuditioning[track] = on;
    // setState runs the pad's state handler at once, which returns early because followingModel is
    // still set.
    trackPads[track]->setState (on ? juce::Button::buttonDown : juce::Button::buttonNormal);
}

//==============================================================================
void GxPadsPanel::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto active = remixManager.active.load();

    const auto side = (int) (h * 0.058f);
    closeButton->setBounds ((int) (w * 0.949f), (int) (h * 0.051f), side, side);

    const auto pad = (int) (h * 0.28f);
    // Eight remix columns need the full width, four track columns start further in. At 1010 by 510
    // a pad is 142 wide: remix pads start at x = 20 and the last column ends at 868 + 142 = 1010,
    // while track pads start at 284 + 18 = 302.
    const auto x0 = active ? (int) (w * 0.02f) : 2 * pad + (int) (w * 0.018f);
    const int rows[] = { (int) (h * 0.243f), (int) (h * 0.516f) };
    const auto column = [&] (int c) { return x0 + (int) ((float) c * w * 0.12f); };

    // Index to column and row: remix pad 10 is column 2 of the second row, and track pad 5 below
    // is column 1 of the second row.
    for (int i = 0; i < (int) remixPads.size(); ++i)
        remixPads[(size_t) i]->setBounds (column (i % 8), rows[i / 8], pad, pad);
    for (int i = 0; i < (int) trackPads.size(); ++i)
        trackPads[(size_t) i]->setBounds (column (i % 4), rows[i / 4], pad, pad);

    const auto switchW = (int) (w * 0.153f);
    const auto switchH = (int) (h * 0.057f);
    // The pair meets near the middle: at width 1010, switchW is 154, leftX is 505 - 1 - 154 = 350
    // and rightX is 350 + 154 + 1 = 505. The lower pair uses the same two positions.
    const auto leftX = getWidth() / 2 - (int) (w * 0.001f) - switchW;
    const auto rightX = leftX + switchW + (int) (w * 0.001f);
    remixPadsButton->setBounds (leftX, (int) (h * 0.118f), switchW, switchH);
    sampleTriggerButton->setBounds (rightX, (int) (h * 0.118f), switchW, switchH);
    autoFillButton->setBounds (leftX, (int) (h * 0.863f), switchW, switchH);
    clearButton->setBounds (rightX, (int) (h * 0.863f), switchW, switchH);
}
