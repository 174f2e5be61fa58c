/*
 * Shows and controls the play head's transport: host sync, tempo and play. The controls write to
 * the play head, whose callbacks set the controls again without notification, so a change never
 * echoes back as a new edit. Following the host takes the space bar from the play button and the
 * mouse from the tempo slider. A tempo drag becomes one undo action, opened only when the value
 * first changes.
 */
#include "gui/sequencer/GxTransportComponent.h"

#include "core/GxColours.h"
#include "core/GxHosting.h"
#include "engine/GxManager.h"
#include "gui/shell/GxImages.h"
#include "gui/shell/GxLookMetrics.h"
#include "library/presets/GxPresetManager.h"

namespace
{
const juce::KeyPress spaceBar { juce::KeyPress::spaceKey };

// The slider constrains what it is given, so a play head tempo outside these limits shows as the
// nearer one.
constexpr double minimumTempo = 10.0;
constexpr double maximumTempo = 999.0;
} // namespace

GxTransportComponent::GxTransportComponent (GxManager& managerToUse) : manager (managerToUse)
{
    auto& playhead = manager.playhead;
    playhead.addListener (this);

    const auto isPlugin = ! gxIsStandaloneProgram();
    const auto synced = playhead.syncToHost.load();

    syncButton = std::make_unique<juce::TextButton> ("SYNC");
    syncButton->setClickingTogglesState (true);
    syncButton->setLookAndFeel (&syncLook);
    // The standalone program has no host to follow: the toggle neither shows nor takes clicks there.
    syncButton->setInterceptsMouseClicks (isPlugin, isPlugin);
    syncButton->setToggleState (synced, juce::dontSendNotification);
    addAndMakeVisible (*syncButton);
    // The button has already toggled when this runs, so its state is the one being asked for.
    syncButton->onClick = [this] { manager.playhead.setSyncToHost (syncButton->getToggleState()); };
    syncButton->setVisible (isPlugin);

    tempoSlider = std::make_unique<GxTransportSlider>();
    tempoSlider->setSliderStyle (juce::Slider::LinearBarVertical);
    // A press must not make the tempo jump to the pointer, so the drag is relative. Spreading the
    // 989 bpm of the range over 3000 pixels gives about a third of a bpm per pixel.
    tempoSlider->setSliderSnapsToMousePosition (false);
    tempoSlider->setMouseDragSensitivity (3000);
    // A step of a hundredth gives the value box its two decimals.
    tempoSlider->setRange (minimumTempo, maximumTempo, 0.01);
    tempoSlider->setValue (playhead.tempo.load(), juce::dontSendNotification);
    tempoLook.fontHeightPercent = 27.7f;
    tempoSlider->setColour (juce::Slider::textBoxTextColourId, GxColours::whiteText);
    tempoSlider->setLookAndFeel (&tempoLook);
    tempoSlider->setMouseClickGrabsKeyboardFocus (true);
    addAndMakeVisible (*tempoSlider);
    tempoSlider->addListener (this);

    playButton = std::make_unique<GxDrawableButton> ("playButton", juce::DrawableButton::ImageStretched);
    auto& images = GxImages::images();
    // The last picture belongs to the toggled state, so the button shows stop while the transport
    // runs.
    playButton->setImages (images.play.get(), nullptr, nullptr, nullptr, images.stop.get());
    playButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    playButton->imageMarginPercent = 28;
    playButton->imageOffsetPercent = { -4.3f, -3.6f };
    addAndMakeVisible (*playButton);
    playButton->setToggleState (playhead.playing.load(), juce::dontSendNotification);
    playButton->onClick = [this] { playClicked(); };

    // Applies the starting sync state to the shortcut and the slider's mouse input; it needs all
    // three controls to exist.
    syncToHostChanged (synced);
}

GxTransportComponent::~GxTransportComponent()
{
    manager.playhead.removeListener (this);
    tempoSlider->removeListener (this);
    // A JUCE look-and-feel must not be destroyed while a component still uses it, so the controls
    // let go of theirs first.
    tempoSlider->setLookAndFeel (nullptr);
    syncButton->setLookAndFeel (nullptr);
}

//==============================================================================
void GxTransportComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // For a width of 200 the pill runs from 12.7 to 142 in the standalone program and to 197.2 in
    // the plug-in.
    const auto left = w * 6.35f * 0.01f;
    // In the plug-in the pill also runs under "SYNC".
    const auto right = w * (gxIsStandaloneProgram() ? 71.0f : 98.6f) * 0.01f;
    const auto top = h * 20.9f * 0.01f;
    const auto height = std::max (0.0f, h * 51.3f * 0.01f);
    const auto x = std::min (left, right);

    g.setColour (GxColours::controlButtonBackground);
    g.fillRoundedRectangle (x, top, std::max (0.0f, right - x), height, height / 2.0f);
}

void GxTransportComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The sync button's share is set aside in the standalone program too, so the other controls
    // keep the same places in both.
    const auto syncWidth = std::min (w, GxLookMetrics::percentOf (w, 31.5f));
    syncButton->setBounds (w - syncWidth, 0, syncWidth, h);
    playButton->setBounds (0, 0, std::min (w - syncWidth, h), h);
    tempoSlider->setBounds (GxLookMetrics::percentOf (w, 25.0f), 0, GxLookMetrics::percentOf (w, 46.0f), h);
}

//==============================================================================
void GxTransportComponent::syncToHostChanged (bool synced)
{
    // While the host drives the transport and the tempo, neither the space bar nor a drag may fight it.
    if (synced)
    {
        playButton->clearShortcuts();
        tempoSlider->setInterceptsMouseClicks (false, false);
    }
    else
    {
        // This may run again with sync still off, and the check keeps the space bar from being
        // added twice.
        if (! playButton->isRegisteredForShortcut (spaceBar))
            playButton->addShortcut (spaceBar);
        tempoSlider->setInterceptsMouseClicks (true, false);
    }

    // Without notification, so onClick does not send the state back to the play head.
    syncButton->setToggleState (synced, juce::dontSendNotification);
}

void GxTransportComponent::transportChanged (bool playing)
{
    playButton->setToggleState (playing, juce::dontSendNotification);
}

void GxTransportComponent::tempoChanged (double bpm)
{
    tempoSlider->setValue (bpm, juce::dontSendNotification);
}

//==============================================================================
void GxTransportComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != tempoSlider.get())
        return;

    // The snapshot is taken before the new tempo goes in, so the step undoes back to the old one.
    if (isTempoGestureRunning && ! hasTempoGestureChanged)
    {
        hasTempoGestureChanged = true;
        manager.actionManager.beginAction();
    }

    // Runs for every change, inside a gesture or not; only a gesture gets an undo action here.
    manager.playhead.setTempo (tempoSlider->getValue());
}

void GxTransportComponent::sliderDragStarted (juce::Slider* slider)
{
    if (slider != tempoSlider.get())
        return;

    isTempoGestureRunning = true;
    hasTempoGestureChanged = false;
}

void GxTransportComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider != tempoSlider.get())
        return;

    // Closes only what sliderValueChanged opened: a press that changes nothing leaves no action
    // behind.
    if (hasTempoGestureChanged)
        manager.actionManager.endAction();

    isTempoGestureRunning = false;
    hasTempoGestureChanged = false;
}

void GxTransportComponent::playClicked()
{
    auto& presets = manager.getPresetManager();

    // An audition started the transport itself; play ends it and goes back to the state from before.
    if (presets.previewedPreset.isNotEmpty())
    {
        presets.previewPreset ({});
        return;
    }

    // While synced the click does nothing. Otherwise it asks for the opposite of the state shown,
    // and transportChanged updates the button once the play head reports the change.
    if (! manager.playhead.syncToHost.load())
        manager.playhead.setPlaying (! playButton->getToggleState());
}
