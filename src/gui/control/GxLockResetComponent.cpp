/*
 * Links a LOCK toggle and a reset arrow to the manager's step locks. A click goes to the controls
 * manager, and the tracks report mode changes back through the listener callback, which only
 * updates the button. The component is registered with every track from construction to
 * destruction, and it also serves as the look of its LOCK button.
 */
#include "gui/control/GxLockResetComponent.h"

#include "core/GxColours.h"
#include "engine/GxManager.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

GxLockResetComponent::GxLockResetComponent (GxManager& managerToUse) : manager (managerToUse)
{
    // LOCK starts lit only if every track is in the mode; a single track outside it leaves the
    // button off.
    bool allLocking = true;
    for (int i = 0; i < GxGlobal::numTracks; ++i)
    {
        manager.getTrack (i).addListener (this);
        allLocking = allLocking && manager.getTrack (i).lockStepsModeActive;
    }

    lockButton = std::make_unique<juce::TextButton> ("LOCK");
    lockButton->setClickingTogglesState (true);
    lockButton->setLookAndFeel (this);
    // A reopened editor shows the mode the tracks are in, not a default.
    lockButton->setToggleState (allLocking, juce::dontSendNotification);
    addAndMakeVisible (*lockButton);
    // JUCE flips the toggle before it calls onClick, so the state read here is already the new
    // one.
    lockButton->onClick = [this] { manager.controlsManager.lockStepsActive (lockButton->getToggleState()); };

    resetLockButton = std::make_unique<GxDrawableButton> ("resetLock", juce::DrawableButton::ImageFitted);
    resetLockButton->setImages (GxImages::get ("resetLockOff_svg"), nullptr, GxImages::images().undoOn.get());
    resetLockButton->imageMarginPercent = 27;
    resetLockButton->onClick = [this] { manager.controlsManager.resetLockSteps(); };
    addAndMakeVisible (*resetLockButton);
}

GxLockResetComponent::~GxLockResetComponent()
{
    for (int i = 0; i < GxGlobal::numTracks; ++i)
        manager.getTrack (i).removeListener (this);
    // The button borrows this object as its look, so the link is cut while both are alive.
    lockButton->setLookAndFeel (nullptr);
    resetLockButton->setLookAndFeel (nullptr);
}

void GxLockResetComponent::lockStepsModeActiveChanged (juce::uint8, bool active)
{
    // Sending a notification here could run onClick and pass the report back to the manager as a
    // new command.
    lockButton->setToggleState (active, juce::dontSendNotification);
}

void GxLockResetComponent::resized()
{
    // The right button takes the remainder, so an odd width leaves no gap: 101 px splits into 50
    // and 51.
    const auto half = juce::jmin (getWidth(), (int) (0.5f * (float) getWidth()));
    lockButton->setBounds (0, 0, half, getHeight());
    resetLockButton->setBounds (half, 0, getWidth() - half, getHeight());
}

void GxLockResetComponent::paint (juce::Graphics& g)
{
    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * (float) getHeight());
}

void GxLockResetComponent::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    g.setColour (shouldDrawButtonAsDown || button.getToggleState() ? GxColours::orangeControl
                                                                   : GxColours::exportNumberEllipse);
    g.setFont (GxFonts::nexaBold (0.342f * (float) h, 0.1f));
    // The text box keeps the full button size but is shifted, which moves the centred caption: a
    // 50 px wide button puts it 6 px to the right.
    g.drawFittedText (button.getButtonText(), (int) (0.135f * (float) w), (int) (0.05f * (float) h), w, h,
                      juce::Justification::centred, 1);
}
