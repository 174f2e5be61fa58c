/*
 * Runs one mixer strip, with edits and model changes taking separate paths. A user's edit goes
 * from a control to the controls manager or, for solo and mute, to the track; model changes come
 * back through the listener callbacks, which set the controls without notification and so end the
 * loop. The track controls exist only when the strip is not the master, so code that touches them
 * checks isMaster first. Drags and double-clicks on the volume bar are bracketed as actions, and
 * each begin needs its matching end.
 */
#include "gui/panels/GxVolumeChannelView.h"

#include "core/GxColours.h"
#include "core/GxGlobal.h"
#include "core/GxHosting.h"
#include "engine/GxActionManager.h"
#include "engine/GxControlsManager.h"
#include "engine/GxExposedParameter.h"
#include "gui/shell/GxFonts.h"
#include "gui/shell/GxImages.h"

namespace
{
constexpr float defaultVolume = 0.9f;
// Index of channel 0's pan entry in the command table; channel 7 uses 136.
constexpr int firstPanCommand = 129;

// The button refuses keyboard focus, so clicking it does not take the focus from whatever holds
// it.
std::unique_ptr<GxDrawableButton> makePanButton (const juce::String& name, const juce::Drawable* normal,
                                                 const juce::Drawable* down)
{
    auto button = std::make_unique<GxDrawableButton> (name, juce::DrawableButton::ImageFitted);
    button->setImages (normal, nullptr, down);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button->imageMarginPercent = 18;
    button->setWantsKeyboardFocus (false);
    return button;
}
} // namespace

GxVolumeChannelView::GxVolumeChannelView (GxManager& managerToUse, juce::uint8 channelToUse)
    : channel (channelToUse), isMaster (channelToUse == GxVolumeMeterView::masterChannel), manager (managerToUse)
{
    manager.addListener (this);

    volumeSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    volumeSlider->setLookAndFeel (&volumeLook);
    volumeSlider->setRange (0.0, 1.0, 0.001);
    // The value goes in silently and before the listener is added, so building a strip does not
    // write the volume back.
    volumeSlider->setValue (isMaster ? manager.masterVolume.load() : manager.getTrack (channel).volume,
                            juce::dontSendNotification);
    // A press leaves the value where it is and only dragging moves it, so clicking the bar does
    // not make the volume jump.
    volumeSlider->setSliderSnapsToMousePosition (false);
    volumeSlider->addListener (this);
    // The slider receives its own mouse events, so the strip listens in on them to catch
    // double-clicks on the bar as well.
    volumeSlider->addMouseListener (this, false);
    addAndMakeVisible (*volumeSlider);

    meter = std::make_unique<GxVolumeMeterView> (manager, channel);
    // Only the window's ground lies under a strip's meter, so it can stand alone at every tick.
    meter->setPaintsGround (true);
    addAndMakeVisible (*meter);

    if (! isMaster)
        buildTrackControls();
}

GxVolumeChannelView::~GxVolumeChannelView()
{
    // Mirrors the constructor: only a track strip registered with a track.
    if (! isMaster)
        manager.getTrack (channel).removeListener (this);
    manager.removeListener (this);

    volumeSlider->removeMouseListener (this);
    // The looks are declared after the controls and are therefore destroyed first, so every
    // control must let go of its look here.
    volumeSlider->setLookAndFeel (nullptr);
    if (! isMaster)
    {
        soloButton->setLookAndFeel (nullptr);
        muteButton->setLookAndFeel (nullptr);
        panSlider->setLookAndFeel (nullptr);
    }
}

void GxVolumeChannelView::buildTrackControls()
{
    auto& track = manager.getTrack (channel);

    // Builds the solo and mute buttons alike; setter is the GxTrack member function that a click
    // calls.
    auto makeSwitch = [this] (const juce::String& text, juce::LookAndFeel& look, bool on, auto setter)
    {
        auto button = std::make_unique<juce::TextButton> (text);
        button->setLookAndFeel (&look);
        button->setClickingTogglesState (true);
        button->setToggleState (on, juce::dontSendNotification);
        button->setWantsKeyboardFocus (false);
        // The button has already toggled when this runs, so getToggleState gives the new state.
        // The raw pointer stays valid because the button owns the callback.
        button->onClick = [this, b = button.get(), setter]
        {
            manager.actionManager.beginAction();
            (manager.getTrack (channel).*setter) (b->getToggleState(), true);
            manager.actionManager.endAction();
        };
        addAndMakeVisible (*button);
        return button;
    };

    soloButton = makeSwitch ("S", soloLook, track.solo.load(), &GxTrack::setSolo);
    soloButton->setColour (juce::TextButton::buttonOnColourId, GxColours::gradientLeft);
    muteButton = makeSwitch ("M", muteLook, track.mute.load(), &GxTrack::setMute);

    panSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    panSlider->setSliderSnapsToMousePosition (false);
    panSlider->setColour (juce::Slider::textBoxTextColourId, GxColours::whiteText);
    panSlider->setTextBoxIsEditable (true);
    panSlider->setLookAndFeel (&panLook);
    panSlider->setRange (-50.0, 50.0, 1.0);
    panSlider->textFromValueFunction = [] (double v) { return panText (v); };
    panSlider->valueFromTextFunction = [] (const juce::String& t) { return panValue (t); };
    // Set silently: opening the mixer must not send the model (or the host) the value it already holds.
    panSlider->setValue (track.pan, juce::dontSendNotification);
    // The slider's range of -50 to 50 fits an int8. The comparison keeps a value the track already
    // holds from being sent again.
    panSlider->onValueChange = [this]
    {
        const auto pan = (juce::int8) juce::roundToInt (panSlider->getValue());
        if (pan != manager.getTrack (channel).pan)
            manager.controlsManager.setPanForTrack (channel, pan, false);
    };
    // The ID is the name of this channel's pan command, so the table's order and firstPanCommand
    // must stay in step.
    panSlider->setComponentID (GxGlobal::midiCommands[(size_t) (firstPanCommand + channel)].name);
    addAndMakeVisible (*panSlider);
    // With a pan of 0 setValue changes nothing, so the box is refreshed here to show "C" through
    // the text function set above.
    panSlider->updateText();

    auto& images = GxImages::images();
    panIncButton = makePanButton ("panIncButtonMixer", images.incArrowInactive.get(), images.incArrowActive.get());
    panDecButton = makePanButton ("panDecButtonMixer", images.decArrowInactive.get(), images.decArrowActive.get());
    panIncButton->onClick = [this] { stepPan (1); };
    panDecButton->onClick = [this] { stepPan (-1); };
    addAndMakeVisible (*panIncButton);
    addAndMakeVisible (*panDecButton);

    // Registered last, once the controls that the callbacks write to exist.
    track.addListener (this);
}

//==============================================================================
juce::String GxVolumeChannelView::panText (double value)
{
    // Rounding comes before the sign test, so -0.4 reads "C" and not "L0".
    const auto n = juce::roundToInt (value);
    if (n < 0)
        return "L" + juce::String (-n);
    if (n > 0)
        return "R" + juce::String (n);
    return "C";
}

double GxVolumeChannelView::panValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("C"))
        return 0.0;

    // Only the digits at the end count: "L 12" gives 12 and then -12, and text without trailing
    // digits gives 0. The result is not limited here; the slider confines it to its range, so "80"
    // ends up as 50.
    const auto n = trimmed.getTrailingIntValue();
    return trimmed.startsWithIgnoreCase ("L") ? -n : n;
}

// Steps through the slider with a synchronous notification, so onValueChange has passed the pan on
// before this returns. At 50 a step up gives 51 and is ignored.
void GxVolumeChannelView::stepPan (int delta)
{
    const auto next = panSlider->getValue() + delta;
    if (next >= panSlider->getMinimum() && next <= panSlider->getMaximum())
        panSlider->setValue (next, juce::sendNotificationSync);
}

//==============================================================================
juce::AudioProcessorParameter* GxVolumeChannelView::hostParameter() const
{
    if (gxIsStandaloneProgram())
        return nullptr;

    const auto& parameters = manager.controlsManager.exposedParameters;
    // The master's parameter comes first and the tracks follow, so channel 0 is at index 1 and
    // channel 7 at index 8. An index past the end gives null.
    const auto index = isMaster ? (size_t) 0 : (size_t) channel + 1;
    return index < parameters.size() ? parameters[index] : nullptr;
}

// Opens or closes the host's change gesture and does nothing when the strip has no parameter.
// Calls must come in pairs, which the drag start and drag end callbacks provide.
void GxVolumeChannelView::setHostGesture (bool open)
{
    auto* parameter = static_cast<GxControlsManager::ExposedParameter*> (hostParameter());
    if (parameter == nullptr)
        return;

    // Marked first, so that every value of the drag goes to the host inside this one gesture.
    if (open)
    {
        parameter->inGesture = true;
        parameter->beginChangeGesture();
    }
    else
    {
        parameter->inGesture = false;
        parameter->endChangeGesture();
    }
}

// The one way from this strip to the model's volume, shared by the slider and the double-click.
void GxVolumeChannelView::setVolume (float volume)
{
    if (isMaster)
        manager.controlsManager.setVolumeForMasterTrack (volume, false);
    else
        manager.controlsManager.setVolumeForTrack (channel, volume, false);
}

void GxVolumeChannelView::sliderValueChanged (juce::Slider* slider)
{
    if (slider == volumeSlider.get())
        setVolume ((float) slider->getValue());
}

void GxVolumeChannelView::sliderDragStarted (juce::Slider* slider)
{
    if (slider != volumeSlider.get())
        return;

    // Both brackets open before the drag's values arrive, so the whole drag falls inside one
    // action and one gesture.
    manager.actionManager.beginAction();
    setHostGesture (true);
}

void GxVolumeChannelView::sliderDragEnded (juce::Slider* slider)
{
    if (slider != volumeSlider.get())
        return;

    manager.actionManager.endAction();
    setHostGesture (false);
}

void GxVolumeChannelView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks on the meter, the buttons and the pan control stay theirs.
    if (e.eventComponent != this && e.eventComponent != volumeSlider.get())
        return;

    // The slider is not set here; it follows when the model reports the new volume.
    manager.actionManager.beginAction();
    setVolume (defaultVolume);
    manager.actionManager.endAction();
}

//==============================================================================
void GxVolumeChannelView::volumeChanged (juce::uint8 track, double volume)
{
    // Set silently, since a notification would come back through sliderValueChanged and write the
    // volume again.
    if (! isMaster && track == channel)
        volumeSlider->setValue (volume, juce::dontSendNotification);
}

void GxVolumeChannelView::panChanged (juce::uint8 track, double pan)
{
    // The master strip has no pan slider, so isMaster is tested before the pointer is used; solo
    // and mute do the same.
    if (! isMaster && track == channel)
        panSlider->setValue (pan, juce::dontSendNotification);
}

void GxVolumeChannelView::soloChanged (juce::uint8 track, bool on)
{
    if (! isMaster && track == channel)
        soloButton->setToggleState (on, juce::dontSendNotification);
}

void GxVolumeChannelView::muteChanged (juce::uint8 track, bool on)
{
    if (! isMaster && track == channel)
        muteButton->setToggleState (on, juce::dontSendNotification);
}

void GxVolumeChannelView::masterVolumeChanged (float volume)
{
    if (isMaster)
        volumeSlider->setValue (volume, juce::dontSendNotification);
}

//==============================================================================
void GxVolumeChannelView::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float) w;
    const auto fh = (float) h;

    // The top band is reserved on the master strip too, so its bar and meter line up with those of
    // a track strip of equal height. At 90 by 420 the band is 76 high.
    const auto top = std::min (h, (int) (fh * 0.182f));
    auto rest = h - top;

    if (! isMaster)
    {
        // Solo, mute and pan are stacked in rows of equal height. In the 90 by 420 strip side is
        // 26, so they start at 0, 26 and 52.
        const auto side = (int) ((float) top * 0.3433f);
        const auto x = (int) (fw * 0.21f);
        soloButton->setBounds (x, 0, side, side);
        muteButton->setBounds (x, side, side, side);

        const auto m = (int) (fw * 0.046f);
        const auto pan = juce::Rectangle<int> (x - m, 2 * side, side + 2 * m, side);
        panSlider->setBounds (pan);

        const auto d = (int) (fw * 0.12f);
        // The arrows are the pan box less a margin on each side, and never negative in a small
        // strip. Here the box is 34 by 26 and the margin 10, which leaves 14 by 6.
        const auto buttonW = std::max (0, pan.getWidth() - 2 * d);
        const auto buttonH = std::max (0, pan.getHeight() - 2 * d);
        panIncButton->setBounds (pan.getRight(), pan.getY() + d, buttonW, buttonH);
        panDecButton->setBounds (pan.getX() - buttonW, pan.getY() + d, buttonW, buttonH);
    }

    const auto bottom = (int) (fh * 0.107f);
    // The label's share comes off the bottom, stopping at 0 when there is no room. At a height of
    // 420, 344 less 44 leaves 300, and the gap of 8 leaves 292 for the bar and the meter.
    rest = rest < bottom ? 0 : rest - bottom;
    const auto gap = std::min (rest, (int) (fh * 0.02f));
    const auto meterW = std::min (w, (int) (fw * 0.34f));
    meter->setBounds (0, top + gap, meterW, rest - gap);
    volumeSlider->setBounds (meterW, top + gap, w - meterW, rest - gap);
}

void GxVolumeChannelView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (GxColours::whiteText);
    g.setFont (GxFonts::nexaBold (h * (isMaster ? 0.028f : 0.037f), 0.1f));

    // A track's number starts under the volume bar, so paint relies on the bounds set in resized.
    const auto labelX = isMaster ? w * 0.025f : (float) volumeSlider->getX() + w * 0.025f;
    const auto labelBox = juce::Rectangle<float> (labelX, h * 0.9f, w * (isMaster ? 0.8f : 0.5f), h * 0.1f);
    // Channels count from 0 but are shown from 1. The sum is an int, so the string holds a number
    // and not a character.
    g.drawFittedText (isMaster ? juce::String ("MASTER") : juce::String (channel + 1), labelBox.toNearestInt(),
                      juce::Justification::centredLeft, 1);

    if (isMaster)
        return;

    if (auto* waveform = GxImages::get ("waveform_svg"))
        waveform->drawWithin (g, { 0.0f, h * 0.9f + h * 0.022f, w * 0.5f - h * 0.044f, h * 0.1f - h * 0.044f },
                              juce::RectanglePlacement::centred, 1.0f);

    // The strip paints before its children, so this ground lies beneath the pan slider's text.
    const auto pan = panSlider->getBounds().toFloat().reduced (w * 0.05f);
    g.setColour (GxColours::sliderInactive);
    g.fillRoundedRectangle (pan, (float) panSlider->getHeight() * 0.2f);
}
